#include "appserver/auth/SecretFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

QByteArray readSecretFile(const QString& path, const QString& what, qint64 maxBytes) {
    const auto fail = [&](const QString& why) {
        throw SecretFileError(QStringLiteral("%1 %2: %3").arg(what, path, why).toStdString());
    };
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        fail(QStringLiteral("outros usuários podem lê-lo (modo %1); use chmod 600 %2")
                 .arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'))
                 .arg(path));
    if (info.st_size > maxBytes)
        fail(QStringLiteral("grande demais para um segredo (%1 bytes)").arg(info.st_size));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    return file.read(maxBytes).trimmed();
}
