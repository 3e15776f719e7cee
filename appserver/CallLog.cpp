#include "appserver/CallLog.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace calllog {

static std::mutex g_mutex;

static void line(const QString& text) {
    const QByteArray out = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + ' ' + text + '\n').toUtf8();
    std::lock_guard lock(g_mutex);
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

void info(const QString& message) { line(message); }

void call(const std::string& peer, const std::string& method, double milliseconds, const std::string& outcome) {
    line(QStringLiteral("%1 %2 %3 ms %4")
             .arg(QString::fromStdString(peer), QString::fromStdString(method))
             .arg(milliseconds, 0, 'f', 2)
             .arg(QString::fromStdString(outcome)));
}

}  // namespace calllog
