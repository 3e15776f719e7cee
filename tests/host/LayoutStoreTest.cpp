// The layout file: what it keeps comes back, and a value that cannot be read
// is left out (the designed size holds) rather than applied.

#include "host/LayoutStore.h"
#include "tests/support/FullDisk.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

class LayoutStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        previous = qgetenv("HOSTAPP_CONFIG_DIR");
        qputenv("HOSTAPP_CONFIG_DIR", folder.path().toUtf8());
    }
    void TearDown() override { qputenv("HOSTAPP_CONFIG_DIR", previous); }

    // A file written as by a user's editor, in a folder of its own that the store has not read yet.
    void writeFile(const QByteArray& text) {
        written = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(written->isValid());
        qputenv("HOSTAPP_CONFIG_DIR", written->path().toUtf8());
        QFile file(LayoutStore::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir folder;
    std::unique_ptr<QTemporaryDir> written;
    QByteArray previous;
};

TEST_F(LayoutStoreTest, WhatIsKeptComesBack) {
    LayoutStore::setRect("tela/janela", QRect(284, 158, 859, 550));
    LayoutStore::setSizes("tela/grade/colunas", {49, 346});
    LayoutStore::flush();
    EXPECT_EQ(LayoutStore::rect("tela/janela"), QRect(284, 158, 859, 550));
    EXPECT_EQ(LayoutStore::sizes("tela/grade/colunas", 2), QList<int>({49, 346}));
    EXPECT_EQ(LayoutStore::sizes("tela/grade/colunas", 3), std::nullopt) << "a grid with another number of columns";
    LayoutStore::clear();
    EXPECT_EQ(LayoutStore::rect("tela/janela"), std::nullopt);
}

TEST_F(LayoutStoreTest, AValueThatCannotBeReadIsLeftOut) {
    struct Case {
        const char* line;
        bool isRect;
    };
    const Case cases[] = {
        {"valor=abc", false},          {"valor=\"49,x\"", false},     {"valor=\"0,346\"", false},
        {"valor=\"49,-3\"", false},    {"valor=\"49,99999\"", false}, {"valor=\"1,2,3\"", true},
        {"valor=\"1,2,0,10\"", true},  {"valor=\"1,2,10,-1\"", true}, {"valor=\"99999,2,10,10\"", true},
        {"valor=\"1,2,3,4,5\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        writeFile(QByteArray("[tela]\n") + c.line + "\n");
        if (c.isRect)
            EXPECT_EQ(LayoutStore::rect("tela/valor"), std::nullopt);
        else
            EXPECT_EQ(LayoutStore::sizes("tela/valor", 2), std::nullopt);
    }
}

}  // namespace

// The layout moved from the configuration folder to the state folder: an old
// file is moved once, and a write that cannot reach the disk leaves the file
// as it was and says why.
TEST_F(LayoutStoreTest, AnOldLayoutMovesToTheStateFolderOnce) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    qputenv("HOSTAPP_STATE_DIR", state.path().toUtf8());
    QFile old(folder.filePath("layout.ini"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[tela]\njanela=\"1,2,300,400\"\n");
    old.close();
    EXPECT_EQ(LayoutStore::filePath(), state.filePath("layout.ini"));
    EXPECT_EQ(LayoutStore::rect("tela/janela"), QRect(1, 2, 300, 400));
    EXPECT_FALSE(QFile::exists(folder.filePath("layout.ini")));
    EXPECT_TRUE(QFile::exists(state.filePath("layout.ini")));
    qunsetenv("HOSTAPP_STATE_DIR");
}

TEST_F(LayoutStoreTest, AFullDiskLeavesTheLayoutFileAsItWas) {
    for (const FullDiskKind kind : {FullDiskKind::FileSizeLimit, FullDiskKind::SmallTmpfs}) {
        QTemporaryDir state;
        ASSERT_TRUE(state.isValid());
        qputenv("HOSTAPP_CONFIG_DIR", state.path().toUtf8());
        const QString path = LayoutStore::filePath();
        QByteArray before;
        const FullDiskOutcome outcome = runOnFullDisk(
            kind, state.path(), kind == FullDiskKind::SmallTmpfs ? 64 * 1024 : 4096,
            [&] {
                LayoutStore::setRect("tela/janela", QRect(1, 2, 300, 400));
                LayoutStore::flush();
            },
            [&] {
                QFile file(path);
                const QByteArray old = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                file.close();
                // About 10 KB: less than a write buffer, so only a checked flush sees the failure.
                for (int i = 0; i < 100; ++i)
                    LayoutStore::setWindowGeometry(QStringLiteral("tela%1/geometria").arg(i), QByteArray(60, 'g'));
                const QString failure = LayoutStore::flush();
                if (failure.isEmpty() || !failure.contains(path)) {
                    std::fprintf(stderr, "flush said \"%s\"\n", qPrintable(failure));
                    return 1;
                }
                QFile after(path);
                if (old.isEmpty() || !after.open(QIODevice::ReadOnly) || after.readAll() != old) {
                    std::fprintf(stderr, "the layout file changed\n");
                    return 2;
                }
                return 0;
            });
        if (skippedHere(outcome, kind))
            continue;
        EXPECT_EQ(outcome.exitCode, 0) << fullDiskKindName(kind);
    }
}
