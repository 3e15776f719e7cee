/*
 * Drives a TNetConnection against a scripted server and checks when it opens, where its calls go
 * and how failures surface. SetUp scripts the two methods the tests call and installs a
 * BeforeConnect handler that supplies host and port, since a test starts with the connection
 * closed. Tests that need another target replace that handler before they open. The handler's
 * counter tells a real opening from a call on an open connection or a reconnection after a drop.
 */
#include "tests/support/ErrorCapture.h"

#include "host/CheckResultServ.h"
#include "host/HostSettings.h"
#include "host/TNetConnection.h"
#include "platform/core/TClientDataSet.h"
#include "platform/widgets/EAbort.h"
#include "tests/support/ScriptedAppServer.h"

#include <QElapsedTimer>

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace {

const QString kServerName = QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade");

// A scripted server that has the remote data module, and a connection whose
// before-connect handler points at it and counts its runs.
class NetConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Opening the connection sends rpc.ping, so the tests that open against this server need
        // the method scripted.
        server.setHandler(QStringLiteral("rpc.ping"),
                          [](ScriptedAppServer::Call&) { return boost::json::value(true); });
        // One text column COD with the single row P1, which a test reads back through a dataset.
        server.setPacket(QStringLiteral("GetProcesso"),
                         ScriptedAppServer::packet({QStringLiteral("COD:string:40")}, {{QStringLiteral("P1")}}));
        net.ServerName = kServerName;
        net.BeforeConnect = [this](QObject* sender) {
            EXPECT_EQ(sender, &net);
            ++beforeConnects;
            net.Host = server.host();
            net.Port = server.port();
        };
    }

    int callCount(const QString& method) const { return server.callsOf(method).size(); }

    // Declared before net so that it is destroyed after it: the connection goes away while its
    // server still exists.
    ScriptedAppServer server;
    TNetConnection net{QStringLiteral("netGerenciaProcessoUnidade"), nullptr};
    int beforeConnects = 0;
};

}  // namespace

TEST_F(NetConnectionTest, BeforeConnectRunsBeforeEveryOpening) {
    EXPECT_FALSE(net.Connected());
    net.SetConnected(true);
    EXPECT_TRUE(net.Connected());
    EXPECT_EQ(beforeConnects, 1);
    // An ASSERT, because the next line takes the first element of the call list and needs it not
    // to be empty.
    ASSERT_EQ(callCount(QStringLiteral("rpc.ping")), 1) << "opening must check the server object";
    EXPECT_EQ(server.calls().first().serverName, kServerName);

    net.SetConnected(true);
    EXPECT_EQ(beforeConnects, 1) << "an open connection does not open again";
    net.SetConnected(false);
    EXPECT_FALSE(net.Connected());
    net.SetConnected(true);
    EXPECT_EQ(beforeConnects, 2);
}

TEST_F(NetConnectionTest, CallsGoToTheNamedObjectAndTheirRepliesPassTheCheck) {
    net.SetConnected(true);
    const OleVariant reply = net.AppServer().invoke(QStringLiteral("GetProcesso"));
    TClientDataSet cds;
    new TStringField(&cds, QStringLiteral("COD"), 40);
    cds.SetData(CheckResultServ(reply, true, 0));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("COD"))->AsString(), QStringLiteral("P1"));
    EXPECT_EQ(server.callsOf(QStringLiteral("GetProcesso")).first().serverName, kServerName);
}

TEST_F(NetConnectionTest, AppServerOpensAClosedConnection) {
    // There is no SetConnected here: AppServer itself must open the connection, which also runs
    // the handler once.
    net.AppServer().invoke(QStringLiteral("GetProcesso"));
    EXPECT_TRUE(net.Connected());
    EXPECT_EQ(beforeConnects, 1);
}

TEST_F(NetConnectionTest, AConnectionTheServerDroppedIsReopenedByTheNextCall) {
    net.SetConnected(true);
    ScriptedAppServer::Fault drop;
    drop.kind = ScriptedAppServer::Fault::DropConnection;
    server.setFault(QStringLiteral("GetProcesso"), drop, 1);
    // The dropped call itself may fail or be sent again on a new connection;
    // what matters is that the connection is usable afterwards.
    try {
        // Only ERemoteError is tolerated from the dropped call; an exception of another type still
        // fails the test.
        net.AppServer().invoke(QStringLiteral("GetProcesso"));
    } catch (const ERemoteError&) {
    }
    // Outside the try block on purpose: by now the connection must work again, so an exception
    // here fails the test.
    const OleVariant reply = net.AppServer().invoke(QStringLiteral("GetProcesso"));
    EXPECT_NO_THROW(CheckResultServ(reply, true, 0));
    EXPECT_TRUE(net.Connected());
    EXPECT_EQ(beforeConnects, 1) << "reopening after a drop is the transport's, not a new opening";
}

TEST_F(NetConnectionTest, AnUnknownServerObjectIsAClearError) {
    ScriptedAppServer without;  // no remote data module at all: rpc.ping is unknown there
    // The handler holds the local server by reference, so it may run only while this test's body
    // is active.
    net.BeforeConnect = [&](QObject*) {
        net.Host = without.host();
        net.Port = without.port();
    };
    net.ServerName = QStringLiteral("KPU51200.rdmInexistente");
    try {
        net.SetConnected(true);
        FAIL() << "opening an unknown server object must fail";
    } catch (const ENetConnectionError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("KPU51200.rdmInexistente"))) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1:%1").arg(without.port()))) << e.what();
    }
    EXPECT_FALSE(net.Connected());
}

TEST_F(NetConnectionTest, WithoutThrowExceptionAFailureIsReportedThenTheActionEnds) {
    ErrorCapture errors;
    // With the flag off, the caller gets EAbort instead of the ENetConnectionError of the previous
    // test, and the text goes to the error report that ErrorCapture collects.
    net.ThrowException = false;
    net.BeforeConnect = [&](QObject*) {
        net.Host = QStringLiteral("127.0.0.1");
        net.Port = 1;  // nothing listens there
    };
    EXPECT_THROW(net.SetConnected(true), EAbort);
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_EQ(errors.texts[0], QStringLiteral("Não foi possível conectar ao servidor de aplicação (127.0.0.1:1): "
                                              "conexão recusada"))
        << "one sentence, naming the server and the cause, without the remote object's name";
    EXPECT_FALSE(net.Connected());
}

TEST_F(NetConnectionTest, EveryCallHasTheDeadlineOfTheSettings) {
    // The variable is set only around the opening. The slow call comes after it is unset, so the
    // 300 ms must have been read by the time SetConnected returns and kept for later calls.
    qputenv("HOSTAPP_CALL_TIMEOUT_MS", "300");
    net.SetConnected(true);
    qunsetenv("HOSTAPP_CALL_TIMEOUT_MS");
    ScriptedAppServer::Fault slow;
    slow.kind = ScriptedAppServer::Fault::Delay;
    slow.delay = std::chrono::milliseconds(1500);
    server.setFault(QStringLiteral("GetProcesso"), slow, 1);
    QElapsedTimer clock;
    clock.start();
    EXPECT_ANY_THROW(net.AppServer().invoke(QStringLiteral("GetProcesso")));
    // The deadline is 300 ms and the answer comes after 1500 ms. A limit of 1200 leaves 900 ms of
    // slack for a busy machine and still tells the two apart.
    EXPECT_LT(clock.elapsed(), 1200) << "the call must end at its deadline, not when the server answers";
}
