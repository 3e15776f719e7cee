// Replacing a file on a full disk: the write fails with the system's reason in
// Portuguese and the old file stays as it was.

#include "platform/core/SafeFileWriter.h"
#include "tests/support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(não abriu)");
}

struct FullDiskCase {
    FullDiskKind kind;
    long bytes;
    const char* reason;
};

const FullDiskCase kFullDisks[] = {
    {FullDiskKind::FileSizeLimit, 8192, "Arquivo grande demais"},
    {FullDiskKind::SmallTmpfs, 64 * 1024, "Não há espaço no dispositivo"},
};

}  // namespace

TEST(SafeFileWriter, AFullDiskLeavesTheOldFileAndSaysWhy) {
    for (const FullDiskCase& c : kFullDisks) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("dados.csv"));
        const QByteArray old(3000, 'a');
        // Small replacements sit in a write buffer until the end: both sizes must fail.
        for (const qsizetype size : {qsizetype(9000), qsizetype(300 * 1024)}) {
            const FullDiskOutcome outcome = runOnFullDisk(
                c.kind, dir.path(), c.bytes, [&] { SafeFileWriter::writeWhole(path, old); },
                [&] {
                    const QString reason = SafeFileWriter::writeWhole(path, QByteArray(size, 'b'));
                    if (reason != QString::fromUtf8(c.reason)) {
                        std::fprintf(stderr, "reason \"%s\"\n", qPrintable(reason));
                        return 1;
                    }
                    if (contentsOf(path) != old) {
                        std::fprintf(stderr, "the old file was changed (%lld bytes now)\n",
                                     qlonglong(QFile(path).size()));
                        return 2;
                    }
                    const QStringList left =
                        QDir(dir.path()).entryList(QStringList{QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
                    if (!left.isEmpty()) {
                        std::fprintf(stderr, "left behind: %s\n", qPrintable(left.join(' ')));
                        return 3;
                    }
                    return 0;
                });
            if (skippedHere(outcome, c.kind))
                continue;
            EXPECT_EQ(outcome.exitCode, 0) << fullDiskKindName(c.kind) << ", " << size << " bytes";
        }
    }
}

TEST(SafeFileWriter, ReplacesWholeAndReportsAMissingFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    EXPECT_EQ(SafeFileWriter::writeWhole(path, "um texto longo"), QString());
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    ASSERT_TRUE(QFile::setPermissions(path, ownerOnly));
    EXPECT_EQ(SafeFileWriter::writeWhole(path, "curto"), QString());
    EXPECT_EQ(contentsOf(path), "curto");
    EXPECT_EQ(QFile::permissions(path), ownerOnly) << "the mode is kept";

    EXPECT_EQ(SafeFileWriter::writeWhole(dir.filePath(QStringLiteral("nao-existe/b.txt")), "x"),
              QStringLiteral("Arquivo ou pasta inexistente"));
    SafeFileWriter unopened(path);
    EXPECT_FALSE(unopened.commit()) << "a commit without open must fail, not replace";
    EXPECT_EQ(contentsOf(path), "curto");
}
