// What support gets of an error: a line in the client log and the details
// that "Copiar detalhes" puts on the clipboard.

#include "tests/support/AppServerProcess.h"
#include "tests/support/FullDisk.h"
#include "tests/support/HttpPeer.h"
#include "tests/support/ModalDriver.h"

#include "platform/widgets/ClientLog.h"
#include "platform/widgets/ERemoteError.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/RemoteObject.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

class ClientLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ClientLog::setFilePath(logPath());
    }
    void TearDown() override { ClientLog::setFilePath(QString()); }
    QString logPath() const { return dir.filePath(QStringLiteral("hostapp.log")); }
    QString logText() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;
};

}  // namespace

// The server answers the call with an error: the box is shown and the log
// has a line with the server, the method and the request id the call was
// sent with, the same the server logs.
TEST_F(ClientLogTest, AFailedCallLeavesALineWithItsServerMethodAndRequestId) {
    HttpPeer peer;
    peer.setScript([](const HttpPeer::Request& request) -> std::optional<HttpPeer::Reply> {
        if (request.body.at("method").as_string() == "rpc.ping")
            return HttpPeer::result(request, nullptr);
        return HttpPeer::error(request, -32000, "Banco de dados indisponível");
    });
    QString shown;
    whenModal<ErrorBox>([&](ErrorBox* box) {
        shown = box->text();
        box->accept();
    });
    RemoteObject remote;
    runHandler([&] {
        remote.open({{QStringLiteral("127.0.0.1"), peer.port()}}, QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade"),
                    5000);
        remote.invoke(QStringLiteral("GetFiliais"));
    });
    ASSERT_FALSE(shown.isEmpty()) << "the error box was shown";
    ASSERT_EQ(peer.requests().size(), 2);
    const QString id = QString::fromLatin1(peer.requests().last().requestId);
    EXPECT_EQ(id.size(), 36) << "a UUID";
    const QString log = logText();
    ASSERT_EQ(log.count(QLatin1Char('\n')), 1) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral(" ERRO servidor=127.0.0.1:%1 metodo=GetFiliais id=%2 mensagem=%3")
                                 .arg(peer.port())
                                 .arg(id, QString(shown).replace('\n', QStringLiteral("\\n")))))
        << qPrintable(log);
}

// Against the real server: the id in the client's line is the one the
// server logged the call under, so support finds one from the other.
TEST_F(ClientLogTest, TheClientsLineAndTheServersCarryTheSameRequestId) {
    AppServerProcess server;
    server.start();
    whenModal<ErrorBox>([](ErrorBox* box) { box->accept(); });
    RemoteObject remote;
    runHandler([&] {
        remote.open({{server.host(), server.port()}}, QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade"), 5000);
        remote.invoke(QStringLiteral("MetodoQueNaoExiste"));
    });
    const QRegularExpressionMatch logged =
        QRegularExpression(
            QStringLiteral(" ERRO servidor=127\\.0\\.0\\.1:%1 metodo=MetodoQueNaoExiste id=([0-9a-f-]{36}) ")
                .arg(server.port()))
            .match(logText());
    ASSERT_TRUE(logged.hasMatch()) << qPrintable(logText());
    const QString id = logged.captured(1);
    EXPECT_EQ(server.terminate(), 0);
    const QStringList lines = server.log().split(QLatin1Char('\n'));
    const auto serverLine = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
        return line.contains(QLatin1String("MetodoQueNaoExiste")) && line.contains(id);
    });
    EXPECT_NE(serverLine, lines.end()) << "the server logged the call under " << qPrintable(id) << ":\n"
                                       << qPrintable(server.log());
}

TEST_F(ClientLogTest, KeepsNoPasswordAndRotatesBySize) {
    ClientLog::setFilePath(logPath(), 400);
    ClientLog::error(
        ErrorDetails::of(QStringLiteral("Banco postgresql://app:segredo@db1:5432/gpu recusou; password=abc")));
    EXPECT_FALSE(logText().contains(QStringLiteral("segredo")) || logText().contains(QStringLiteral("abc")))
        << qPrintable(logText());
    EXPECT_TRUE(logText().contains(QStringLiteral("postgresql://app:***@db1:5432/gpu"))) << qPrintable(logText());
    for (int i = 0; i < 10; ++i)
        ClientLog::note(QStringLiteral("AVISO"), QStringLiteral("linha %1 ").arg(i) + QString(60, QLatin1Char('.')));
    EXPECT_LE(QFile(logPath()).size(), 400);
    EXPECT_TRUE(QFile::exists(logPath() + QStringLiteral(".1")));
    EXPECT_TRUE(logText().contains(QStringLiteral("linha 9"))) << "the newest line is in the current file";
}

// A line that meets a full disk is taken back whole: the lines before stay
// and no half line is left.
TEST_F(ClientLogTest, ALineOnAFullDiskLeavesTheEarlierLinesAsTheyWere) {
    for (const FullDiskKind kind : {FullDiskKind::FileSizeLimit, FullDiskKind::SmallTmpfs}) {
        QTemporaryDir disk;
        ASSERT_TRUE(disk.isValid());
        const QString path = disk.filePath(QStringLiteral("hostapp.log"));
        const FullDiskOutcome outcome = runOnFullDisk(
            kind, disk.path(), kind == FullDiskKind::SmallTmpfs ? 64 * 1024 : 4096,
            [&] {
                ClientLog::setFilePath(path);
                for (int i = 0; i < 30; ++i)
                    ClientLog::note(QStringLiteral("AVISO"), QStringLiteral("linha %1 ").arg(i) + QString(60, 'a'));
            },
            [&] {
                QFile before(path);
                const QByteArray old = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
                before.close();
                // Past the page the earlier lines end in.
                ClientLog::error(ErrorDetails::of(QString(3000, QLatin1Char('m'))));
                QFile after(path);
                if (old.size() < 2000 || !after.open(QIODevice::ReadOnly) || after.readAll() != old) {
                    std::fprintf(stderr, "the log went from %lld to %lld bytes\n", qlonglong(old.size()),
                                 qlonglong(after.size()));
                    return 1;
                }
                return 0;
            });
        if (skippedHere(outcome, kind))
            continue;
        EXPECT_EQ(outcome.exitCode, 0) << fullDiskKindName(kind);
    }
}

TEST_F(ClientLogTest, CopiarDetalhesAndCtrlCPutTheDetailsOnTheClipboard) {
    ErrorDetails details = ErrorDetails::of(QStringLiteral("Falha na chamada ao servidor de aplicação"));
    details.server = QStringLiteral("10.0.0.5:8211");
    details.method = QStringLiteral("GetFiliais");
    details.requestId = QStringLiteral("6f1c2a9e-5d8b-4b8e-9b7a-1c2d3e4f5a6b");
    ErrorBox box(nullptr, QStringLiteral("Sistema"), details);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QStringList expected = {
        details.message, details.server, details.method, details.requestId, details.time.toString(Qt::ISODateWithMs),
        logPath()};

    QApplication::clipboard()->clear();
    box.findChild<QPushButton*>(QStringLiteral("btnCopiarDetalhes"))->click();
    const QString copied = QApplication::clipboard()->text();
    for (const QString& part : expected)
        EXPECT_TRUE(copied.contains(part)) << qPrintable(part) << " in " << qPrintable(copied);
    EXPECT_TRUE(box.isVisible()) << "copying leaves the box open";

    QApplication::clipboard()->clear();
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), copied);
}
