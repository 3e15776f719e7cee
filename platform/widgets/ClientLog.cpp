#include "platform/widgets/ClientLog.h"

#include "platform/core/SafeFileWriter.h"
#include "platform/widgets/ErrorDetails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct LogState {
    QMutex mutex;
    QString path;
    qint64 maxBytes = ClientLog::kDefaultMaxBytes;
    bool failureReported = false;
};

LogState& state() {
    static LogState s;
    return s;
}

// "scheme://user:secret@host" → "scheme://user:***@host"; "password=x" → "password=***".
QString withoutSecrets(QString text) {
    static const QRegularExpression userInfo(QStringLiteral("(://[^/\\s:@]*):[^@\\s/]*@"));
    static const QRegularExpression assignment(QStringLiteral("\\b(password|senha|passwd|pwd|token)=\\S*"),
                                               QRegularExpression::CaseInsensitiveOption);
    text.replace(userInfo, QStringLiteral("\\1:***@"));
    text.replace(assignment, QStringLiteral("\\1=***"));
    return text;
}

QString oneLine(QString text) {
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

QString field(const QString& value) { return value.isEmpty() ? QStringLiteral("-") : value; }

bool appendTo(const QString& path, const QByteArray& line, int& code) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        code = errno;
        return false;
    }
    // A line cut short by a full disk is taken back: the lines before stay
    // as they were, and no half line is left for the next one to run into.
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    const char* data = line.constData();
    qint64 left = line.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            code = n < 0 ? errno : EIO;
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
    if (ok && ::fdatasync(fd) != 0) {
        code = errno;
        ok = false;
    }
    if (!ok && sized)
        (void)::ftruncate(fd, before.st_size);
    if (::close(fd) != 0 && ok) {
        code = errno;
        ok = false;
    }
    return ok;
}

void writeLine(const QDateTime& time, const QString& kind, const QString& fields) {
    LogState& s = state();
    QMutexLocker locker(&s.mutex);
    if (s.path.isEmpty())
        return;
    const QString text =
        QStringLiteral("%1 %2 %3\n").arg(time.toString(Qt::ISODateWithMs), kind, oneLine(withoutSecrets(fields)));
    const QByteArray line = text.toUtf8();
    QDir().mkpath(QFileInfo(s.path).absolutePath());
    const QFileInfo info(s.path);
    if (info.exists() && info.size() + line.size() > s.maxBytes) {
        const QString older = s.path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(s.path, older);
    }
    int code = 0;
    if (!appendTo(s.path, line, code) && !s.failureReported) {
        s.failureReported = true;
        std::fprintf(stderr, "%s\n",
                     qPrintable(QStringLiteral("O registro \"%1\" não pôde ser gravado: %2")
                                    .arg(s.path, SafeFileWriter::systemReason(code))));
    }
}

}  // namespace

void ClientLog::setFilePath(const QString& path, qint64 maxBytes) {
    LogState& s = state();
    QMutexLocker locker(&s.mutex);
    s.path = path;
    s.maxBytes = maxBytes;
    s.failureReported = false;
}

QString ClientLog::filePath() {
    LogState& s = state();
    QMutexLocker locker(&s.mutex);
    return s.path;
}

void ClientLog::error(const ErrorDetails& details) {
    writeLine(details.time, QStringLiteral("ERRO"),
              QStringLiteral("servidor=%1 metodo=%2 id=%3 mensagem=%4")
                  .arg(field(details.server), field(details.method), field(details.requestId), details.message));
}

void ClientLog::note(const QString& kind, const QString& text) { writeLine(QDateTime::currentDateTime(), kind, text); }
