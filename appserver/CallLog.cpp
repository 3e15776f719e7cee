#include "appserver/CallLog.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace calllog {

namespace {

std::mutex g_mutex;

// Names and peers come from the request: control and line-separator
// characters are written as escapes so that one entry stays one line.
QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto category = c.category();
        if (category != QChar::Other_Control && category != QChar::Separator_Line &&
            category != QChar::Separator_Paragraph) {
            out += c;
        } else if (c == '\n') {
            out += QLatin1String("\\n");
        } else if (c == '\r') {
            out += QLatin1String("\\r");
        } else if (c == '\t') {
            out += QLatin1String("\\t");
        } else if (c.unicode() < 0x100) {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

void line(const QString& text) {
    const QByteArray out =
        (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + ' ' + escaped(text) + '\n').toUtf8();
    std::lock_guard lock(g_mutex);
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

void info(const QString& message) { line(message); }

void call(const std::string& peer, const std::string& method, double milliseconds, const std::string& outcome) {
    line(QStringLiteral("%1 %2 %3 ms %4")
             .arg(QString::fromStdString(peer), QString::fromStdString(method))
             .arg(milliseconds, 0, 'f', 2)
             .arg(QString::fromStdString(outcome)));
}

}  // namespace calllog
