#include "appserver/CallLog.h"

#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <map>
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

QString bounded(QString text) {
    if (text.size() <= kMaxLineChars)
        return text;
    const qsizetype cut = text.size() - kMaxLineChars;
    text.truncate(kMaxLineChars);
    return text + QStringLiteral("… [linha cortada: mais %1 caracteres]").arg(cut);
}

void writeLine(const QString& text) {
    const QByteArray out =
        (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + ' ' + bounded(escaped(text)) + '\n').toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

void line(const QString& text) {
    std::lock_guard lock(g_mutex);
    writeLine(text);
}

struct RefusalsOfAStatus {
    std::chrono::steady_clock::time_point lastLine;
    long long leftOut = 0;
};

constexpr std::chrono::seconds kRefusalInterval{1};
constexpr qsizetype kMaxMethodChars = 200;

}  // namespace

void info(const QString& message) { line(message); }

void call(const std::string& peer, const QString& user, const std::string& method, double milliseconds,
          const std::string& outcome) {
    // A method name comes from the request: a long one must not crowd out the outcome.
    QString name = QString::fromStdString(method);
    if (name.size() > kMaxMethodChars)
        name = QStringLiteral("%1… (%2 caracteres)").arg(name.left(kMaxMethodChars)).arg(name.size());
    line(QStringLiteral("%1 %2 %3 %4 ms %5")
             .arg(QString::fromStdString(peer), user.isEmpty() ? QStringLiteral("-") : user, name)
             .arg(milliseconds, 0, 'f', 2)
             .arg(QString::fromStdString(outcome)));
}

void refusal(int status, const std::string& peer, const QString& reason) {
    static std::map<int, RefusalsOfAStatus> refusals;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(g_mutex);
    const auto [entry, first] = refusals.try_emplace(status);
    RefusalsOfAStatus& seen = entry->second;
    if (!first && now - seen.lastLine < kRefusalInterval) {
        ++seen.leftOut;
        return;
    }
    QString text = QStringLiteral("%1 recusada %2: %3").arg(QString::fromStdString(peer)).arg(status).arg(reason);
    if (seen.leftOut > 0)
        text += QStringLiteral(" (e mais %1 recusas %2 desde a linha anterior)").arg(seen.leftOut).arg(status);
    seen = {now, 0};
    writeLine(text);
}

}  // namespace calllog
