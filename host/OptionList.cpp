/*
 * Keeps options as plain text lines and searches them from the top on each read or write, so the
 * first of two lines with the same name is the one used. Lines without "=" can enter through
 * setLines; they keep their place, but no lookup finds them.
 */
#include "host/OptionList.h"

#include <stdexcept>

namespace {

bool hasLineBreak(const QString& s) { return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')); }

}  // namespace

QStringList OptionList::setLines(const QStringList& lines) {
    QStringList refused;
    m_lines.clear();
    for (const QString& line : lines)
        (hasLineBreak(line) ? refused : m_lines).append(line);
    return refused;
}

qsizetype OptionList::indexOf(const QString& name) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString& line = m_lines[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq) == name)
            return i;
    }
    return -1;
}

QString OptionList::value(const QString& name) const {
    const qsizetype i = indexOf(name);
    if (i < 0)
        return QString();
    const QString& line = m_lines[i];
    // For "a=b=c" this gives "b=c", so a value may itself hold "=".
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void OptionList::setValue(const QString& name, const QString& value) {
    // The checks on name and value come before the list is touched, so a throw leaves the lines as
    // they were.
    if (name.isEmpty() || name.contains(QLatin1Char('=')) || hasLineBreak(name))
        throw std::invalid_argument(
            QStringLiteral("Nome de opção inválido: \"%1\" (não pode ser vazio nem conter \"=\" ou quebra de linha).")
                .arg(name)
                .toStdString());
    if (hasLineBreak(value))
        throw std::invalid_argument(
            QStringLiteral("O valor da opção \"%1\" não pode conter quebra de linha.").arg(name).toStdString());
    const qsizetype i = indexOf(name);
    if (value.isEmpty()) {
        if (i >= 0)
            m_lines.removeAt(i);
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    if (i >= 0)
        m_lines[i] = line;
    else
        m_lines.append(line);
}
