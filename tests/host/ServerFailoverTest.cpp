// A connection set up as the module sets it (host and port from WebURL and
// WebPort) over two real application servers, one of which is killed.

#include "tests/support/ErrorCapture.h"

#include "host/CheckResultServ.h"
#include "host/HostSettings.h"
#include "host/TNetConnection.h"
#include "host/WebAddress.h"
#include "platform/core/TClientDataSet.h"
#include "platform/widgets/EAbort.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/SocketQueue.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kServerName = QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade");

// The list in HOSTAPP_SERVER names a before b, so a is the server expected first and b the one to
// fall back on.
class ServerFailoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        a.start();
        b.start();
        qputenv("HOSTAPP_SERVER", QStringLiteral("%1,%2").arg(address(a).text(), address(b).text()).toUtf8());
        // The server in use is remembered outside the connection, so it is cleared before and
        // after a test. Otherwise a test could begin at the server the previous one ended on.
        HostSettings::forgetServerInUse();
        net.ServerName = kServerName;
        net.ThrowException = false;
        // Host and port are asked for whenever a connection is about to open, so a reconnection
        // picks up the server then in use, and net.Port tells the tests which one that was.
        net.BeforeConnect = [this](QObject*) {
            net.Host = WebURL();
            net.Port = WebPort();
        };
    }
    void TearDown() override {
        qunsetenv("HOSTAPP_SERVER");
        HostSettings::forgetServerInUse();
    }

    static ServerAddress address(const AppServerProcess& server) { return {server.host(), server.port()}; }

    static void kill(AppServerProcess& server) {
        ::kill(pid_t(server.pid()), SIGKILL);
        // SIGKILL can't be caught, so the server gets no chance to close in order. Its end is not
        // immediate, so the helper waits up to ten seconds for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.isRunning(); }, 10000)) << "the server must die";
    }

    // The process list, as the filter screen's picker reads it.
    int processCount() {
        // A new dataset for each call means the count comes from this reply and not from rows
        // loaded before.
        TClientDataSet processes;
        new TStringField(&processes, QStringLiteral("COD"), 40);
        processes.SetData(CheckResultServ(net.AppServer().invoke(QStringLiteral("GetProcesso")), true, 0));
        return processes.RecordCount();
    }

    // Must stay declared before b, whose initializer takes the database URL from it; members are
    // built in the order of declaration.
    AppServerProcess a;
    // The second server reads the first one's demo database.
    AppServerProcess b{AppServerProcess::Options{a.databaseUrl(), false}};
    TNetConnection net{QStringLiteral("netGerenciaProcessoUnidade"), nullptr};
    ErrorCapture errors;
};

TEST_F(ServerFailoverTest, AServerKilledBetweenCallsIsPassedOverUnseen) {
    net.SetConnected(true);
    const int processes = processCount();
    // With an empty list, the later comparisons of counts would prove little.
    ASSERT_GT(processes, 0);
    EXPECT_EQ(net.Port, a.port()) << "the first server of the list is in use";

    // The test doesn't reconnect by itself: the next call has to discover the loss and move on to
    // b.
    kill(a);
    EXPECT_EQ(processCount(), processes) << "the call must be answered by the other server";
    EXPECT_EQ(net.Port, b.port());
    EXPECT_EQ(WebPort(), b.port()) << "WebPort gives the server in use";

    // The next opening starts at the server in use.
    net.SetConnected(false);
    // The first server is still dead here, and reopening must work without an error being shown.
    net.SetConnected(true);
    EXPECT_EQ(processCount(), processes);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
}

TEST_F(ServerFailoverTest, AServerKilledDuringACallIsPassedOverUnseen) {
    net.SetConnected(true);
    const int processes = processCount();
    // Stopped, the server holds the next request unread; killed then, it
    // drops the connection before any byte of the reply.
    ::kill(pid_t(a.pid()), SIGSTOP);
    bool killedInFlight = false;
    // The calling thread is busy in processCount, so this timer can fire only while the call runs
    // an event loop. That puts the kill inside the call.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The flag stops later ticks from signalling a process that has already been killed.
        if (!killedInFlight && unreadBytesAtPort(a.port())) {
            ::kill(pid_t(a.pid()), SIGKILL);
            killedInFlight = true;
        }
    });
    watch.start(5);
    EXPECT_EQ(processCount(), processes);
    watch.stop();
    // Without this check the test could pass although the failure never fell within a call.
    EXPECT_TRUE(killedInFlight) << "the server was not killed while it held the call";
    EXPECT_EQ(net.Port, b.port());
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
}

TEST_F(ServerFailoverTest, WithBothServersDownTheUserIsToldWhatWasTried) {
    kill(a);
    kill(b);
    EXPECT_THROW(net.SetConnected(true), EAbort);
    // Two servers fail but one message is expected, naming them in the order of the list.
    ASSERT_EQ(errors.texts.size(), 1);
    const QString& text = errors.texts.first();
    EXPECT_EQ(text, QStringLiteral("Nenhum servidor de aplicação atendeu a chamada; tentados: %1 (conexão recusada), "
                                   "%2 (conexão recusada)")
                        .arg(address(a).text(), address(b).text()))
        << "one sentence with each server and its cause, without the remote object's name";
    EXPECT_FALSE(net.Connected());
}

}  // namespace
