#include "appserver/CallLog.h"

#include <QDateTime>
#include <QList>

#include <sys/stat.h>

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

// Runs on escaped text, so an escape counts with all its characters: 2300 characters keep 2000 and
// report 300 cut. The note itself comes on top of the limit.
QString bounded(QString text) {
    if (text.size() <= kMaxLineChars)
        return text;
    const qsizetype cut = text.size() - kMaxLineChars;
    text.truncate(kMaxLineChars);
    return text + QStringLiteral("… [linha cortada: mais %1 caracteres]").arg(cut);
}

// systemd sets JOURNAL_STREAM to "DEVICE:INODE" of the stream it connected to
// stderr; the variable alone may be inherited by a child whose stderr was
// redirected, so the descriptor itself must match.
bool stderrIsTheJournal() {
    const QList<QByteArray> ids = qgetenv("JOURNAL_STREAM").split(':');
    struct stat err {};
    if (ids.size() != 2 || ::fstat(2, &err) != 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = ids[0].toULongLong(&deviceOk);
    const qulonglong inode = ids[1].toULongLong(&inodeOk);
    return deviceOk && inodeOk && device == qulonglong(err.st_dev) && inode == qulonglong(err.st_ino);
}

void writeLine(Severity severity, const QString& text) {
    static const bool priorities = stderrIsTheJournal();
    QByteArray out;
    if (priorities)
        out = '<' + QByteArray::number(int(severity)) + '>';
    out += (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + ' ' + bounded(escaped(text)) + '\n').toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

void line(Severity severity, const QString& text) {
    std::lock_guard lock(g_mutex);
    writeLine(severity, text);
}

struct RefusalsOfAStatus {
    std::chrono::steady_clock::time_point lastLine;
    long long leftOut = 0;
};

constexpr std::chrono::seconds kRefusalInterval{1};
constexpr qsizetype kMaxMethodChars = 200;
constexpr size_t kMaxRequestIdChars = 64;

}  // namespace

void info(const QString& message) { line(Severity::Info, message); }
void warning(const QString& message) { line(Severity::Warning, message); }
void error(const QString& message) { line(Severity::Error, message); }

void call(const std::string& peer, const QString& user, const std::string& method, double milliseconds,
          const std::string& outcome, const std::string& requestId) {
    // A method name comes from the request: a long one must not crowd out the outcome.
    QString name = QString::fromStdString(method);
    if (name.size() > kMaxMethodChars)
        name = QStringLiteral("%1… (%2 caracteres)").arg(name.left(kMaxMethodChars)).arg(name.size());
    QString text = QStringLiteral("%1 %2 %3 %4 ms %5")
                       .arg(QString::fromStdString(peer), user.isEmpty() ? QStringLiteral("-") : user, name)
                       .arg(milliseconds, 0, 'f', 2)
                       .arg(QString::fromStdString(outcome));
    // The id comes from the request too: bounded, as the method name is.
    if (!requestId.empty())
        text += QStringLiteral(" pedido %1").arg(QString::fromStdString(requestId.substr(0, kMaxRequestIdChars)));
    line(outcome == "ok" ? Severity::Info : Severity::Warning, text);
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
    writeLine(Severity::Warning, text);
}

}  // namespace calllog
