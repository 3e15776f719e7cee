#pragma once
// The application server as the management screen's tests script it: the
// branches it lists, the activities of each branch, failures on demand, and
// a record of every call it received.

#include "Packets.h"

#include <boost/json.hpp>

#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ScriptedAppServer;

class ScreenServer {
public:
    ScreenServer();
    ~ScreenServer();

    QString address() const;

    void setBranches(std::vector<BranchRow> branches);
    void setActivities(const std::string& branch, std::vector<ActivityRow> activities);
    // Until cleared, the method answers {"ok": false, "error": message}.
    void fail(const std::string& method, const std::string& message);
    void clearFailures();

    int count(const std::string& method) const;
    // The params of each call of the method, in order (by-reference values unwrapped).
    std::vector<boost::json::array> params(const std::string& method) const;
    // Whether each argument of each call of the method went by reference.
    std::vector<std::vector<bool>> byReference(const std::string& method) const;
    // From now on the method answers with value in its by-reference argument
    // of that 0-based index, as a server that changes the argument would.
    void sendBack(const std::string& method, int argument, const QVariant& value);
    // The branch code (argument 1) of each GetAtividades call.
    std::vector<std::string> activityBranches() const;
    void clearCalls();

private:
    std::unique_ptr<ScriptedAppServer> m_server;
    std::mutex m_mutex;  // the server answers on its own thread
    std::vector<BranchRow> m_branches;
    std::map<std::string, std::vector<ActivityRow>> m_activities;
    std::vector<std::string> m_failing;
    std::map<std::string, std::map<int, QVariant>> m_sentBack;
};
