#include "platform/core/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The target's permissions when it exists (a replacement must not widen or
// narrow them), else what a new file gets under the umask.
mode_t modeFor(const QByteArray& target) {
    struct stat info {};
    if (::stat(target.constData(), &info) == 0)
        return info.st_mode & 07777;
    return 0666;
}

bool syncFolder(const QString& folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace

SafeFileWriter::SafeFileWriter(const QString& path) : m_path(path) {}

SafeFileWriter::~SafeFileWriter() { discard(); }

QString SafeFileWriter::systemReason(int code) {
    switch (code) {
        case ENOSPC: return QStringLiteral("Não há espaço no dispositivo");
        case EDQUOT: return QStringLiteral("Cota de disco excedida");
        case EFBIG: return QStringLiteral("Arquivo grande demais");
        case EACCES:
        case EPERM: return QStringLiteral("Permissão negada");
        case EROFS: return QStringLiteral("Sistema de arquivos somente para leitura");
        case ENOENT: return QStringLiteral("Arquivo ou pasta inexistente");
        case ENOTDIR: return QStringLiteral("Um componente do caminho não é uma pasta");
        case EISDIR: return QStringLiteral("É uma pasta");
        case EIO: return QStringLiteral("Erro de entrada e saída");
        case ENAMETOOLONG: return QStringLiteral("Nome de arquivo muito longo");
        case EMFILE:
        case ENFILE: return QStringLiteral("Arquivos abertos demais");
        case ELOOP: return QStringLiteral("Links simbólicos demais no caminho");
        case EXDEV: return QStringLiteral("O arquivo e a pasta estão em sistemas de arquivos diferentes");
        case EBUSY: return QStringLiteral("Dispositivo ou recurso ocupado");
        case ETXTBSY: return QStringLiteral("Arquivo em uso");
        default: break;
    }
    return QStringLiteral("%1 (erro %2 do sistema)").arg(QString::fromLocal8Bit(std::strerror(code))).arg(code);
}

bool SafeFileWriter::fail(int code) {
    if (!m_failed)
        m_error = systemReason(code);
    m_failed = true;
    discard();
    return false;
}

void SafeFileWriter::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(encoded(m_temporary).constData());
        m_temporary.clear();
    }
}

bool SafeFileWriter::open() {
    discard();
    m_failed = false;
    m_error.clear();
    m_written = 0;
    // A link is followed: the file it names is the one replaced.
    const QFileInfo info(m_path);
    m_target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QFileInfo target(m_target);
    if (target.isDir())
        return fail(EISDIR);
    const mode_t mode = modeFor(encoded(m_target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            QStringLiteral(".%1.%2.tmp").arg(target.fileName()).arg(QRandomGenerator::global()->generate64(), 0, 36);
        const QString candidate = target.dir().filePath(name);
        m_fd = ::open(encoded(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            m_temporary = candidate;
            // O_CREAT applies the umask; an existing target keeps its own mode.
            if (QFileInfo::exists(m_target))
                ::fchmod(m_fd, mode);
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

bool SafeFileWriter::write(const QByteArray& bytes) {
    if (m_failed || m_fd < 0)
        return m_failed ? false : fail(EBADF);
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            return fail(EIO);
        data += n;
        left -= n;
        m_written += n;
    }
    return true;
}

bool SafeFileWriter::commit() {
    if (m_failed || m_fd < 0)
        return m_failed ? false : fail(EBADF);
    // Space a file system only claims when the data reach the disk fails here.
    if (::fsync(m_fd) != 0)
        return fail(errno);
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return fail(errno);
    if (info.st_size != m_written)
        return fail(EIO);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(encoded(m_temporary).constData(), encoded(m_target).constData()) != 0)
        return fail(errno);
    m_temporary.clear();
    syncFolder(QFileInfo(m_target).absolutePath());
    return true;
}

QString SafeFileWriter::writeWhole(const QString& path, const QByteArray& bytes) {
    SafeFileWriter file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return QString();
    return file.errorString();
}
