#include "appserver/auth/TokenKey.h"

#include "appserver/auth/SecretFile.h"
#include "appserver/auth/Sodium.h"

#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

static_assert(TokenKey::kBytes == crypto_auth_KEYBYTES);

namespace {

[[noreturn]] void fail(const QString& message) { throw TokenKeyError(message.toStdString()); }

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

void TokenKey::create(const QString& path) {
    ensureSodium();
    Bytes key;
    crypto_auth_keygen(key.data());
    char text[sodium_base64_ENCODED_LEN(kBytes, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
    sodium_memzero(key.data(), key.size());
    std::string line = std::string(text) + '\n';
    sodium_memzero(text, sizeof text);

    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("não foi possível criar o arquivo de chave %1: %2").arg(path, systemError()));
    const bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd) == 0;
    const QString error = systemError();
    sodium_memzero(line.data(), line.size());
    ::close(fd);
    if (!written) {
        ::unlink(name.constData());
        fail(QStringLiteral("não foi possível gravar o arquivo de chave %1: %2").arg(path, error));
    }
}

TokenKey TokenKey::load(const QString& path) {
    ensureSodium();
    QByteArray text;
    try {
        text = readSecretFile(path, QStringLiteral("arquivo de chave"), 256);
    } catch (const SecretFileError& e) {
        fail(QStringLiteral("%1 (crie um com \"appserver token-key ARQUIVO\")").arg(QString::fromStdString(e.what())));
    }
    TokenKey key;
    size_t length = 0;
    const bool decoded =
        sodium_base642bin(key.m_bytes.data(), key.m_bytes.size(), text.constData(), size_t(text.size()), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0;
    sodium_memzero(text.data(), size_t(text.size()));
    if (!decoded || length != kBytes)
        fail(QStringLiteral("arquivo de chave %1: não é uma chave (esperava %2 bytes em base64, como \"appserver "
                            "token-key\" grava)")
                 .arg(path)
                 .arg(kBytes));
    return key;
}

TokenKey TokenKey::fromBytes(const Bytes& bytes) {
    TokenKey key;
    key.m_bytes = bytes;
    return key;
}
