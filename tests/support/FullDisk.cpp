#include "tests/support/FullDisk.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kSkip = 77;

// Fills the file system that holds `folder` until a write fails with ENOSPC,
// then frees `leftFree` bytes of the filler again.
bool fill(const QString& folder, long leftFree) {
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const std::vector<char> block(4096, 'x');
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    // Single bytes take the end of a partly used block as well.
    while (::write(fd, "x", 1) == 1) {
    }
    const bool full = errno == ENOSPC;
    if (full && leftFree > 0) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (size < leftFree || ::ftruncate(fd, size - leftFree) != 0) {
            ::close(fd);
            return false;
        }
    }
    ::fsync(fd);
    ::close(fd);
    return full;
}

[[noreturn]] void skip(const char* why) {
    std::fprintf(stderr, "%s: %s\n", why, std::strerror(errno));
    std::fflush(stderr);
    ::_exit(kSkip);
}

}  // namespace

const char* fullDiskKindName(FullDiskKind kind) {
    return kind == FullDiskKind::FileSizeLimit ? "file-size limit" : "small tmpfs";
}

bool skippedHere(const FullDiskOutcome& outcome, FullDiskKind kind) {
    if (outcome.skipped.isEmpty())
        return false;
    std::printf("%s skipped: %s\n", fullDiskKindName(kind), qPrintable(outcome.skipped));
    return true;
}

FullDiskOutcome runOnFullDisk(FullDiskKind kind, const QString& folder, long bytes,
                              const std::function<void()>& prepare, const std::function<int()>& check, long leftFree) {
    int reasons[2];
    if (::pipe(reasons) != 0)
        return {QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return {QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    if (child == 0) {
        ::close(reasons[0]);
        ::dup2(reasons[1], STDERR_FILENO);
        if (kind == FullDiskKind::SmallTmpfs) {
            if (::unshare(CLONE_NEWNS) != 0)
                skip("no mount namespace of its own (needs root)");
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                skip("mounts cannot be made private");
            const QByteArray options = "size=" + QByteArray::number(qlonglong(bytes));
            if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
                skip("no tmpfs can be mounted");
            prepare();
            if (!fill(folder, leftFree))
                skip("the tmpfs could not be filled");
        } else {
            prepare();
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                skip("setrlimit(RLIMIT_FSIZE)");
        }
        const int result = check();
        std::fflush(nullptr);
        ::_exit(result);
    }
    ::close(reasons[1]);
    QByteArray said;
    char buffer[512];
    for (ssize_t n; (n = ::read(reasons[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        said.append(buffer, n);
    }
    ::close(reasons[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    FullDiskOutcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (outcome.exitCode == kSkip)
        outcome.skipped = QString::fromLocal8Bit(said).trimmed();
    else if (!said.isEmpty())
        std::fprintf(stderr, "%s", said.constData());
    return outcome;
}
