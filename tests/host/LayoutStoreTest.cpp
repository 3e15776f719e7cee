// The layout file: what it keeps comes back, and a value that cannot be read
// is left out (the designed size holds) rather than applied.

#include "host/LayoutStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
