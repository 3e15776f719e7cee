#pragma once

#include <QString>
#include <QVariant>

#include <boost/json/value.hpp>

#include <optional>
#include <stdexcept>

// Typed values on the wire: strings, numbers, booleans, null and automation
// dates. A date is always tagged as {"$date": n} so that it is never taken for
// a number, nor a number for a date. By-reference arguments wrap a typed value
// as {"$ref": v}.
namespace wire {

inline constexpr std::string_view kDateTag = "$date";
inline constexpr std::string_view kRefTag = "$ref";

struct ValueError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// QString, numbers, bool, TDateTime and null/invalid variants; anything else,
// or a non-finite number, throws ValueError.
boost::json::value toJson(const QVariant& value);

// The typed value written in json, or std::nullopt with *error saying why not.
std::optional<QVariant> fromJson(const boost::json::value& json, QString* error = nullptr);

// {"$ref": v} gives v; anything else nullptr.
const boost::json::value* refTarget(const boost::json::value& json);

// Short Portuguese name of the kind of a JSON value ("texto", "número", "data", ...),
// for messages that say what came instead of what was expected.
QString kindName(const boost::json::value& json);

QString toQString(const boost::json::string& text);
boost::json::string toJsonString(const QString& text);

}  // namespace wire
