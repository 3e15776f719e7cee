/*
 * Converts single values between QVariant and boost::json, with a date travelling as an object
 * whose one member is kDateTag. toJson throws ValueError for a value it can't express, while
 * fromJson returns nullopt and fills an optional error text. The way back does not restore the
 * number type: an int 7 is sent as 7 and read as the double 7. refTarget and kindName look at a
 * JSON value without converting it.
 */
#include "platform/core/wire/RpcValue.h"

#include "platform/core/TDateTime.h"

#include <boost/json.hpp>

#include <cmath>
#include <cstdint>

namespace wire {

namespace json = boost::json;

QString toQString(const json::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

json::string toJsonString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return json::string(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

namespace {

// Whole numbers go out as JSON integers (46009, not 4.6009E4); readers take any number.
json::value finiteNumber(double number) {
    constexpr double kExactLimit = 9007199254740992.0;  // 2^53
    // JSON has no literal for infinity or NaN, so they are refused here.
    if (!std::isfinite(number))
        throw ValueError("número não finito não pode ser enviado");
    // Up to 2^53 the cast is exact and well inside 64 bits. 46009.0 goes out as 46009, while
    // 46009.5 and 1e300 stay doubles.
    if (number == std::trunc(number) && std::fabs(number) <= kExactLimit)
        return json::value(static_cast<std::int64_t>(number));
    return json::value(number);
}

}  // namespace

json::value toJson(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return nullptr;
    const QMetaType type = value.metaType();
    // Tested before the switch because a type declared outside Qt has no QMetaType constant to use
    // as a case label.
    if (type == QMetaType::fromType<TDateTime>()) {
        json::object tagged;
        tagged[kDateTag] = finiteNumber(value.value<TDateTime>().Value);
        return tagged;
    }
    switch (type.id()) {
        case QMetaType::QString: return toJsonString(value.toString());
        case QMetaType::Bool: return value.toBool();
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short: return json::value(value.toLongLong());
        // Unsigned types go separately, since a value above 2^63 - 1 does not fit a signed 64-bit
        // integer.
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort: return json::value(value.toULongLong());
        case QMetaType::Double:
        case QMetaType::Float: return finiteNumber(value.toDouble());
        default: throw ValueError(std::string("tipo de valor sem representação no protocolo: ") + type.name());
    }
}

namespace {

// Lets a failing branch report and return in one statement; error may be null when the caller
// wants no text.
std::optional<QVariant> fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return std::nullopt;
}

}  // namespace

// An engaged optional holding an invalid QVariant means JSON null was read; nullopt means failure.
std::optional<QVariant> fromJson(const json::value& value, QString* error) {
    switch (value.kind()) {
        case json::kind::null: return QVariant();
        case json::kind::bool_: return QVariant(value.get_bool());
        // Integers become doubles like other numbers, so those beyond 2^53 may be rounded.
        case json::kind::int64: return QVariant(static_cast<double>(value.get_int64()));
        case json::kind::uint64: return QVariant(static_cast<double>(value.get_uint64()));
        case json::kind::double_:
            // A literal beyond a double's range, such as 1e400, parses as infinity.
            if (!std::isfinite(value.get_double()))
                return fail(error, QStringLiteral("número não finito (fora do intervalo de um double)"));
            return QVariant(value.get_double());
        case json::kind::string: return QVariant(toQString(value.get_string()));
        case json::kind::object: {
            const json::object& object = value.get_object();
            const auto* date = object.if_contains(kDateTag);
            // The tag must be the sole member: {"$date": 1, "x": 2} is refused, not read as a
            // date.
            if (object.size() != 1 || !date)
                return fail(error, QStringLiteral("objeto não é um valor tipado (esperava {\"$date\": n})"));
            if (!date->is_number())
                return fail(error, QStringLiteral("\"$date\" deve ser um número de dias desde 30/12/1899"));
            if (!std::isfinite(date->to_number<double>()))
                return fail(error, QStringLiteral("\"$date\" não é um número finito de dias desde 30/12/1899"));
            return QVariant::fromValue(TDateTime(date->to_number<double>()));
        }
        case json::kind::array: return fail(error, QStringLiteral("lista não é um valor tipado"));
    }
    return fail(error, QStringLiteral("valor desconhecido"));
}

// Returns a pointer into value, valid while value lives and is unchanged. {"$ref": null} gives a
// pointer to a JSON null, not nullptr, so an empty reference still counts as one.
const json::value* refTarget(const json::value& value) {
    const json::object* object = value.if_object();
    if (!object || object->size() != 1)
        return nullptr;
    return object->if_contains(kRefTag);
}

// Names a value's kind in Portuguese for messages. Tagged objects are told by their sole key,
// without looking at what it holds, so {"$date": "x"} is still "data".
QString kindName(const json::value& value) {
    switch (value.kind()) {
        case json::kind::null: return QStringLiteral("nulo");
        case json::kind::bool_: return QStringLiteral("booleano");
        case json::kind::int64:
        case json::kind::uint64:
        case json::kind::double_: return QStringLiteral("número");
        case json::kind::string: return QStringLiteral("texto");
        case json::kind::array: return QStringLiteral("lista");
        case json::kind::object: {
            const json::object& object = value.get_object();
            if (object.size() == 1 && object.contains(kDateTag))
                return QStringLiteral("data");
            if (object.size() == 1 && object.contains(kRefTag))
                return QStringLiteral("referência");
            return QStringLiteral("objeto");
        }
    }
    return QStringLiteral("desconhecido");
}

}  // namespace wire
