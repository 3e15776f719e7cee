/*
 * Turns plain C++ rows into JSON packets of the form {"fields": [...], "rows": [...]}, where every
 * row is an array of cells matched to the fields by position alone. A test fills BranchRow or
 * ActivityRow values, branchPacket or activityPacket builds the packet from them, and packetText
 * serialises it where bytes are needed. Nothing here checks that cells and fields agree, so a
 * column must be added or moved in both lists at once. An empty list of rows still yields the
 * complete field list.
 */
#pragma once
// Data packets as the application server sends them for the management
// screen: branches and activity log entries.

#include <boost/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct BranchRow {
    std::string code;
    std::string name;
};

// With extraColumn, the same flag adds both the field and its cell, keeping them aligned: {"0001",
// "Matriz"} becomes ["0001", "Matriz", "extra"]. The declared sizes are only stated in the packet;
// longer texts are not cut.
inline boost::json::value branchPacket(const std::vector<BranchRow>& rows, bool extraColumn = false) {
    boost::json::array fields{boost::json::object{{"name", "CDFILIAL"}, {"type", "string"}, {"size", 4}},
                              boost::json::object{{"name", "NMFILIAL"}, {"type", "string"}, {"size", 30}}};
    if (extraColumn)
        fields.push_back(boost::json::object{{"name", "DSEXTRA"}, {"type", "string"}, {"size", 10}});
    boost::json::array cells;
    for (const BranchRow& row : rows) {
        boost::json::array cell{row.code, row.name};
        if (extraColumn)
            cell.push_back("extra");
        cells.push_back(std::move(cell));
    }
    return boost::json::object{{"fields", std::move(fields)}, {"rows", std::move(cells)}};
}

// One activity log entry; absent values travel as null.
struct ActivityRow {
    std::string branch = "0001";
    std::string task = "Tarefa";
    // Both dates are set by default, so a test that wants a null date has to reset the optional
    // explicitly.
    std::optional<double> logDate = 46009.0;
    std::optional<double> processDate = 46009.0;
    std::string process = "Processo";
    std::string operatorName;
    std::string groupName;
    std::string concludedBy;
    std::optional<double> concludedAt;
    std::string validatedBy;
    std::optional<double> validatedAt;
    std::string changedBy;
    std::optional<double> changedAt;
    std::string note;
    // Fills two columns, NRORDENAATIVIDADE and NRATIVIDADEFILIAL, so rows that must differ in
    // either need different values here.
    double order = 1;
};

inline boost::json::value activityPacket(const std::vector<ActivityRow>& rows) {
    const auto text = [](const char* name, int size) {
        return boost::json::object{{"name", name}, {"type", "string"}, {"size", size}};
    };
    const auto date = [](const char* name) { return boost::json::object{{"name", name}, {"type", "datetime"}}; };
    const auto number = [](const char* name) { return boost::json::object{{"name", name}, {"type", "float"}}; };
    boost::json::array fields{
        date("DTLOGATIVFILIAL"),       date("DTPROCESSA"),          text("NMATIVIDADEFILIAL", 100),
        text("NMPROCESSOFILIAL", 100), text("NMOPERCONCL", 40),     text("NMOPERVALID", 40),
        text("DSLOGATIVFILIAL", 4000), text("NMOPERATU", 40),       text("NMOPERADOR", 40),
        text("DSGRUPOPER", 30),        date("DTCONCLUSAO"),         date("DTVALIDACAO"),
        text("CDFILIAL", 4),           number("NRORDENAATIVIDADE"), number("NRATIVIDADEFILIAL"),
        number("NRRESPATIVFILIAL"),    date("DTATUALIZACAO")};
    // The return type is spelled out because the two branches return different types, a double and
    // a null pointer.
    const auto moment = [](const std::optional<double>& value) -> boost::json::value {
        if (value)
            return *value;
        return nullptr;
    };
    // Used for the people and group columns only. Task, process, note and branch are sent as they
    // are, so an empty one travels as "" and not as null.
    const auto name = [](const std::string& value) -> boost::json::value {
        if (value.empty())
            return nullptr;
        return boost::json::string(value);
    };
    boost::json::array cells;
    // The cells follow the order of the 17 fields above, not the order of the struct's members:
    // branch, for instance, is declared first but goes into the thirteenth column.
    for (const ActivityRow& row : rows)
        cells.push_back(boost::json::array{moment(row.logDate), moment(row.processDate), row.task, row.process,
                                           name(row.concludedBy), name(row.validatedBy), row.note, name(row.changedBy),
                                           name(row.operatorName), name(row.groupName), moment(row.concludedAt),
                                           moment(row.validatedAt), row.branch, row.order, row.order, 1.0,
                                           moment(row.changedAt)});
    return boost::json::object{{"fields", std::move(fields)}, {"rows", std::move(cells)}};
}

inline QByteArray packetText(const boost::json::value& packet) {
    return QByteArray::fromStdString(boost::json::serialize(packet));
}
