#pragma once

#include <QString>
#include <QStringList>

#include "host/HostExport.h"

// A list of "name=value" lines, the values a preset carries.
// Rules: setting a name's value replaces that name's line or adds one at the
// end; setting an empty value removes the line; reading an absent name gives
// an empty text. Names are matched exactly; the value is everything after the
// first "=".
class HOST_EXPORT OptionList {
public:
    QString value(const QString& name) const;
    // Throws std::invalid_argument when the name is empty or holds "=" or a
    // line break, or the value holds a line break: such a line could not be
    // read back as the same name and value.
    void setValue(const QString& name, const QString& value);

    const QStringList& lines() const { return m_lines; }
    // Takes the lines, except those holding a line break (from a file edited
    // by hand: no such value can be set), which it gives back.
    [[nodiscard]] QStringList setLines(const QStringList& lines);
    void clear() { m_lines.clear(); }
    bool isEmpty() const { return m_lines.isEmpty(); }

private:
    qsizetype indexOf(const QString& name) const;
    QStringList m_lines;
};
