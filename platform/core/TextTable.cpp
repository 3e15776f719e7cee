/*
 * Writes a table as tab-separated or CSV text. Both formats share lines(), which passes titles and
 * cells alike through a per-format field function before joining them.
 */
#include "platform/core/TextTable.h"

namespace {

bool holdsAny(const QString& text, QLatin1String characters) {
    for (const char c : characters)
        if (text.contains(QLatin1Char(c)))
            return true;
    return false;
}

QString quoted(QString text) {
    // Turns a"b into "a""b". The parameter is a copy because replace() edits in place.
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString tabField(const QString& text) { return holdsAny(text, QLatin1String("\t\n\r\"")) ? quoted(text) : text; }

QString csvField(const QString& text) {
    QString field = text;
    // The apostrophe goes in before quoting, so it lands inside the quotes: =1;2 becomes "'=1;2".
    // front() needs the check for empty text.
    if (!field.isEmpty() && QLatin1String("=+-@\t\r").contains(field.front()))
        field.prepend(QLatin1Char('\''));
    return holdsAny(field, QLatin1String(";\"\n\r")) ? quoted(field) : field;
}

QString lines(const TextTable& table, QString (*field)(const QString&), QChar separator, const QString& end) {
    const auto line = [&](const QStringList& texts) {
        QStringList fields;
        fields.reserve(texts.size());
        for (const QString& text : texts)
            fields << field(text);
        // The end follows every line, the last one included.
        return fields.join(separator) + end;
    };
    QString text = line(table.titles);
    for (const QStringList& row : table.rows)
        text += line(row);
    return text;
}

}  // namespace

QString tabSeparatedText(const TextTable& table) {
    return lines(table, tabField, QLatin1Char('\t'), QStringLiteral("\n"));
}

QByteArray csvBytes(const TextTable& table) {
    return QByteArray("\xEF\xBB\xBF") + lines(table, csvField, QLatin1Char(';'), QStringLiteral("\r\n")).toUtf8();
}
