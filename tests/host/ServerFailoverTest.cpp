// A connection set up as the module sets it (host and port from WebURL and
// WebPort) over two real application servers, one of which is killed.

#include "tests/support/ErrorCapture.h"

#include "host/CheckResultServ.h"
#include "host/HostSettings.h"
#include "host/TNetConnection.h"
#include "host/WebAddress.h"
#include "platform/core/TClientDataSet.h"
#include "platform/widgets/EAbort.h"
#include "platform/widgets/ERemoteError.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/SocketQueue.h"
#include "tests/support/UnansweredListener.h"

#include <QElapsedTimer>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kServerName = QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade");

// Whether every thread of the process is stopped (state "T" in its stat
// line). SIGSTOP is delivered on its own time: until then a thread of the
// server can still read a request.
bool allThreadsStopped(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "pid (name) state ...": the name may hold spaces, the state follows its ')'.
        const QByteArray line = stat.readAll();
        const qsizetype state = line.lastIndexOf(')') + 2;
        if (state < 2 || state >= line.size() || line.at(state) != 'T')
            return false;
    }
    return !threads.isEmpty();
}

class ServerFailoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        a.start();
        b.start();
        qputenv("HOSTAPP_SERVER", QStringLiteral("%1,%2").arg(address(a).text(), address(b).text()).toUtf8());
        HostSettings::forgetServerInUse();
        net.ServerName = kServerName;
        net.ThrowException = false;
        net.BeforeConnect = [this](QObject*) {
            net.Host = WebURL();
            net.Port = WebPort();
        };
    }
    void TearDown() override {
        qunsetenv("HOSTAPP_SERVER");
        qunsetenv("HOSTAPP_CONNECT_TIMEOUT_MS");
        qunsetenv("HOSTAPP_CALL_TIMEOUT_MS");
        HostSettings::forgetServerInUse();
    }

    static ServerAddress address(const AppServerProcess& server) { return {server.host(), server.port()}; }
    static ServerAddress address(const UnansweredListener& dead) { return {QStringLiteral("127.0.0.1"), dead.port()}; }

    static void useServers(const ServerList& servers) {
        QStringList entries;
        for (const ServerAddress& server : servers)
            entries << server.text();
        qputenv("HOSTAPP_SERVER", entries.join(QLatin1Char(',')).toUtf8());
    }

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return allThreadsStopped(a.pid()); }, 10000)) << "the server must stop";
    bool killedInFlight = false;
    int looks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++looks;
        if (!killedInFlight && unreadBytesAtPort(a.port())) {
            ::kill(pid_t(a.pid()), SIGKILL);
            killedInFlight = true;
        }
    });
    QElapsedTimer clock;
    clock.start();
    watch.start(5);
    try {
        EXPECT_EQ(processCount(), processes);
    } catch (const std::exception& e) {
        // What the watch saw makes a rare failure readable.
        ADD_FAILURE() << e.what() << " after " << clock.elapsed() << " ms; the watch looked " << looks << " times and "
                      << (killedInFlight ? "killed the server" : "never saw the request unread");
    }
    watch.stop();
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

// The id in the user's message is the one the server logged the call under.
TEST_F(ServerFailoverTest, AFailedCallNamesTheRequestIdTheServerLogged) {
    net.SetConnected(true);
    QString requestId;
    QString text;
    try {
        net.AppServer().invoke(QStringLiteral("Inexistente"));
        ADD_FAILURE() << "an unknown method must fail";
    } catch (const ERemoteError& e) {
        requestId = e.requestId();
        text = e.text();
    }
    ASSERT_EQ(requestId.size(), 36) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("pedido %1)").arg(requestId))) << text.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.log().contains(QStringLiteral(" pedido %1").arg(requestId)); }, 5000))
        << a.log().toStdString();
}

// A machine that is down answers no SYN: the host gives it the connect
// timeout, not the call's whole deadline, and the call goes to the next server.
TEST_F(ServerFailoverTest, ADeadMachineFirstInTheListIsPassedOverWithinTheConnectTimeout) {
    const UnansweredListener dead;
    useServers({address(dead), address(a), address(b)});
    qputenv("HOSTAPP_CONNECT_TIMEOUT_MS", "400");
    QElapsedTimer clock;
    clock.start();
    net.SetConnected(true);
    const qint64 openedMs = clock.elapsed();
    EXPECT_GE(openedMs, 400) << "the dead machine must have been waited for (else the test shows nothing)";
    EXPECT_LT(openedMs, 5000) << "far inside the 15 s call deadline";
    EXPECT_EQ(net.Port, a.port()) << "the next server of the list took the call";
    EXPECT_GT(processCount(), 0);

    // Later calls stay on the server that answered; killed, it gives way to the other.
    kill(a);
    EXPECT_GT(processCount(), 0);
    EXPECT_EQ(net.Port, b.port());
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
}

TEST_F(ServerFailoverTest, TheCallDeadlineBoundsConnectTimeoutsTogether) {
    const UnansweredListener dead1;
    const UnansweredListener dead2;
    useServers({address(dead1), address(dead2)});
    // Two connect timeouts (3.6 s) against a deadline of 2 s: a bound of 3 s
    // lies far from both, so a loaded machine cannot blur them.
    qputenv("HOSTAPP_CONNECT_TIMEOUT_MS", "1800");
    qputenv("HOSTAPP_CALL_TIMEOUT_MS", "2000");
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(net.SetConnected(true), EAbort);
    EXPECT_LT(clock.elapsed(), 3000) << "two connect timeouts (3.6 s) must not outlast the 2 s deadline";
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_EQ(errors.texts.first(),
              QStringLiteral("O servidor de aplicação não respondeu em 2 s (%1); tentados antes: %2 (não aceitou a "
                             "conexão em 1,8 s)")
                  .arg(address(dead2).text(), address(dead1).text()));
}

TEST_F(ServerFailoverTest, WhenNoServerAcceptsTheMessageSaysSoForEach) {
    const UnansweredListener dead;
    kill(b);
    useServers({address(dead), address(b)});
    qputenv("HOSTAPP_CONNECT_TIMEOUT_MS", "300");
    EXPECT_THROW(net.SetConnected(true), EAbort);
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_EQ(errors.texts.first(),
              QStringLiteral("Nenhum servidor de aplicação atendeu a chamada; tentados: %1 (não aceitou a conexão em "
                             "0,3 s), %2 (conexão recusada)")
                  .arg(address(dead).text(), address(b).text()));
}

}  // namespace
