/*
 * Plays the application server for the screen tests: it answers the ping, branch and activity
 * requests from rows held in memory and lets a test read back the calls it received. Tests set the
 * rows, and each request builds its packet from whatever is set at that moment. The handlers and
 * the setters of this data share m_mutex, so data can be replaced while requests are being
 * answered. Faults and the call record are kept by the scripted server underneath.
 */
#include "ScreenServer.h"

#include "tests/support/ScriptedAppServer.h"

#include "platform/core/TDateTime.h"

namespace {

// The packet is wrapped in a one-element array, giving {"ok": true, "data": [packet]}.
boost::json::value okEnvelope(boost::json::value packet) {
    return boost::json::object{{"ok", true}, {"data", boost::json::array{std::move(packet)}}};
}

boost::json::value typedValue(const QVariant& value) {
    // Tested ahead of the switch because a custom type gets its id at run time and cannot be a
    // case label.
    if (value.metaType() == QMetaType::fromType<TDateTime>())
        return boost::json::object{{"$date", value.value<TDateTime>().Value}};
    switch (value.metaType().id()) {
        case QMetaType::QString: return boost::json::string(value.toString().toStdString());
        case QMetaType::Double:
        // Integers become doubles too, so a test compares an argument of 3 with 3.0. Types not
        // listed, and an invalid QVariant, become null.
        case QMetaType::Int: return value.toDouble();
        case QMetaType::Bool: return value.toBool();
        default: return nullptr;
    }
}

// What the scripted server leaves in the call's by-reference arguments.
void applySentBack(const std::map<std::string, std::map<int, QVariant>>& sentBack, ScriptedAppServer::Call& call) {
    const auto it = sentBack.find(call.method.toStdString());
    if (it == sentBack.end())
        return;
    // An index beyond the call's arguments is skipped: a value set for argument 5 leaves a call
    // with two arguments unchanged.
    for (const auto& [index, value] : it->second)
        if (index < call.args.size())
            call.args[index] = value;
}

}  // namespace

ScreenServer::ScreenServer() : m_server(std::make_unique<ScriptedAppServer>()) {
    // The connection checks that the server object exists before any call.
    m_server->setHandler(QStringLiteral("rpc.ping"), [](ScriptedAppServer::Call&) { return boost::json::value(true); });
    m_server->setHandler(QStringLiteral("GetFiliais"), [this](ScriptedAppServer::Call& call) {
        const std::lock_guard lock(m_mutex);
        applySentBack(m_sentBack, call);
        return okEnvelope(branchPacket(m_branches));
    });
    m_server->setHandler(QStringLiteral("GetAtividades"), [this](ScriptedAppServer::Call& call) {
        const std::lock_guard lock(m_mutex);
        // Done before the branch is read, so a value sent back for argument 0 also decides whose
        // activities are returned.
        applySentBack(m_sentBack, call);
        const std::string branch = call.args.value(0).toString().toStdString();
        const auto it = m_activities.find(branch);
        // A branch without activities is not an error; the reply carries all the fields and no
        // rows.
        return okEnvelope(activityPacket(it == m_activities.end() ? std::vector<ActivityRow>() : it->second));
    });
}

// Defaulted here, where ScriptedAppServer is a complete type, as unique_ptr needs in order to
// delete it.
ScreenServer::~ScreenServer() = default;

// The value applies to every later call of the method until another one is set for the same
// argument.
void ScreenServer::sendBack(const std::string& method, int argument, const QVariant& value) {
    const std::lock_guard lock(m_mutex);
    m_sentBack[method][argument] = value;
}

// One inner list per recorded call, holding one flag per argument.
std::vector<std::vector<bool>> ScreenServer::byReference(const std::string& method) const {
    std::vector<std::vector<bool>> result;
    for (const ScriptedAppServer::Call& call : m_server->callsOf(QString::fromStdString(method)))
        result.emplace_back(call.byRef.begin(), call.byRef.end());
    return result;
}

QString ScreenServer::address() const { return QStringLiteral("%1:%2").arg(m_server->host()).arg(m_server->port()); }

void ScreenServer::setBranches(std::vector<BranchRow> branches) {
    const std::lock_guard lock(m_mutex);
    m_branches = std::move(branches);
}

// Replaces the branch's whole list instead of adding to it.
void ScreenServer::setActivities(const std::string& branch, std::vector<ActivityRow> activities) {
    const std::lock_guard lock(m_mutex);
    m_activities[branch] = std::move(activities);
}

void ScreenServer::fail(const std::string& method, const std::string& message) {
    ScriptedAppServer::Fault fault;
    fault.kind = ScriptedAppServer::Fault::ErrorEnvelope;
    fault.message = QString::fromStdString(message);
    m_server->setFault(QString::fromStdString(method), fault);
    // Remembered so that clearFailures can lift exactly the faults set through this method.
    m_failing.push_back(method);
}

void ScreenServer::clearFailures() {
    for (const std::string& method : m_failing)
        m_server->clearFault(QString::fromStdString(method));
    m_failing.clear();
}

int ScreenServer::count(const std::string& method) const {
    return static_cast<int>(m_server->callsOf(QString::fromStdString(method)).size());
}

std::vector<boost::json::array> ScreenServer::params(const std::string& method) const {
    std::vector<boost::json::array> result;
    for (const ScriptedAppServer::Call& call : m_server->callsOf(QString::fromStdString(method))) {
        boost::json::array args;
        for (const QVariant& value : call.args)
            args.push_back(typedValue(value));
        result.push_back(std::move(args));
    }
    return result;
}

std::vector<std::string> ScreenServer::activityBranches() const {
    std::vector<std::string> branches;
    for (const ScriptedAppServer::Call& call : m_server->callsOf(QStringLiteral("GetAtividades")))
        branches.push_back(call.args.value(0).toString().toStdString());
    return branches;
}

void ScreenServer::clearCalls() { m_server->clearCalls(); }
