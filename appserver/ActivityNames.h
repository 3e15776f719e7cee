#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "appserver/FieldTable.h"

class WorkerDatabase;

// The names the activity packet shows, as one snapshot of the database held
// in memory: each activity with its process, each responsible as the name of
// its operator or group, each operator. Read in one statement together with
// the version of the names (db/NameVersion.h), so the names are exactly those
// of that version.
class ActivityNames {
public:
    // What RowNames::name() gives, by the key of a log row's column.
    enum Which {
        Activity,             // NRATIVIDADEFILIAL: the activity's name
        Process,              // NRATIVIDADEFILIAL: its process's name
        Operator,             // an operator code: the operator's name
        ResponsibleOperator,  // NRRESPATIVFILIAL: the responsible operator's name
        ResponsibleGroup,     // NRRESPATIVFILIAL: the responsible group's description
    };

    // Throws what WorkerDatabase::query throws.
    static ActivityNames load(WorkerDatabase& db);

    const std::string& version() const { return m_version; }

    struct ActivityName {
        std::string activity, process;
    };
    struct ResponsibleName {
        std::optional<std::string> operatorName, groupName;
    };

    // The names of one row's keys: its activity and responsible looked up
    // once for every field that shows them.
    class RowNames final : public NameSource {
    public:
        explicit RowNames(const ActivityNames& names) : m_names(names) {}
        // False when the row's activity (with its process) or responsible is
        // gone: a row that joining those tables would leave out.
        bool find(const ResultRow& row, int activityColumn, int responsibleColumn);
        std::optional<std::string_view> name(int which, const ResultRow& row, int column) const override;

    private:
        const ActivityNames& m_names;
        const ActivityName* m_activity = nullptr;
        const ResponsibleName* m_responsible = nullptr;
    };

private:
    // Operator codes looked up by the row's own text, without a copy.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    std::string m_version;
    std::unordered_map<long long, ActivityName> m_activities;
    std::unordered_map<long long, ResponsibleName> m_responsibles;
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> m_operators;
};
