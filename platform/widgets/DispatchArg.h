#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <variant>

#include "platform/core/TDateTime.h"

// One positional argument of a late-bound call: a value, or a variable of the
// caller passed by reference, into which the value after the call is written.
class DispatchArg {
public:
    using Reference = std::variant<QString*, TDateTime*, double*, bool*>;

    DispatchArg(const QVariant& value) : m_value(value) {}
    DispatchArg(const QString& value) : m_value(value) {}
    DispatchArg(const char* value) : m_value(QString::fromUtf8(value)) {}
    DispatchArg(double value) : m_value(value) {}
    DispatchArg(int value) : m_value(value) {}
    DispatchArg(TDateTime value) : m_value(QVariant::fromValue(value)) {}

    DispatchArg(QString* variable) : m_reference(variable) {}
    DispatchArg(TDateTime* variable) : m_reference(variable) {}
    DispatchArg(double* variable) : m_reference(variable) {}
    DispatchArg(bool* variable) : m_reference(variable) {}

    bool isReference() const { return m_reference.has_value(); }
    const Reference& reference() const { return *m_reference; }
    // The value to send: the variable's current value for a reference.
    QVariant value() const {
        if (!m_reference)
            return m_value;
        return std::visit([](auto* variable) { return QVariant::fromValue(*variable); }, *m_reference);
    }

private:
    QVariant m_value;
    std::optional<Reference> m_reference;
};
