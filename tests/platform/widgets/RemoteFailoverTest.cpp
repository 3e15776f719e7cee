// A remote object over several servers: which server a call goes to when
// another fails, and which calls are never sent twice.

#include "RemoteErrorOf.h"
#include "tests/support/HttpPeer.h"

#include "platform/widgets/RemoteObject.h"

#include <QTcpServer>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kObject = "KPU51200.rdmGerenciaProcessoUnidade";
constexpr int kDeadlineMs = 5000;

std::string methodOf(const HttpPeer::Request& request) {
    return std::string(request.body.as_object().at("method").as_string());
}

// A port on which nothing listens.
quint16 closedPort() {
    // The system picks a free port, which is read while the probe still listens. The probe closes
    // on return, so a later connection there is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// A peer that answers rpc.ping and treats every other call as `fate` says.
enum class Fate { Answer, DropBeforeReply, CutReply };

struct Peer {
    // The script reads fate at each request, so a test can open normally and change it afterwards.
    // Pings are answered whatever the fate, and calls() leaves them out.
    explicit Peer(Fate initial = Fate::Answer) : fate(initial) {
        http.setScript([this](const HttpPeer::Request& request) {
            if (methodOf(request) == "rpc.ping")
                return HttpPeer::result(request, true);
            HttpPeer::Reply reply = HttpPeer::result(request, "feito");
            // A cut at 0 sends no byte at all, so the client sees the connection close without the
            // start of a reply.
            if (fate == Fate::DropBeforeReply)
                reply.cutAfter = 0;
            // For an id of one digit the body has 62 bytes and the header 77. The cut falls at 62
            // / 2 + 60 = 91, which lets the whole header and 14 bytes of the body through.
            if (fate == Fate::CutReply)
                reply.cutAfter = qsizetype(reply.body.size() / 2) + 60;  // the header and part of the body
            return reply;
        });
    }
    ServerAddress address() const { return {"127.0.0.1", http.port()}; }
    int calls() const {
        int count = 0;
        for (const HttpPeer::Request& request : http.requests())
            count += methodOf(request) != "rpc.ping";
        return count;
    }

    HttpPeer http;
    Fate fate;
};

class RemoteFailoverTest : public ::testing::Test {
protected:
    void open(const ServerList& servers) {
        // Set before opening, because the opening itself may move to another server and that move
        // must be recorded too.
        remote.setServerChangeHandler([this](const ServerAddress& server) { changes.append(server); });
        remote.open(servers, kObject, kDeadlineMs);
        ASSERT_TRUE(remote.isOpen());
    }

    RemoteObject remote;
    ServerList changes;
};

TEST_F(RemoteFailoverTest, aRefusedConnectionMovesToTheNextServerAndStaysThere) {
    Peer b;
    const ServerAddress a{"127.0.0.1", closedPort()};
    open({a, b.address()});
    EXPECT_EQ(remote.server(), b.address()) << "the opening must move past the server that refuses";
    // The first server in the list is not reported when it fails, just the one finally used.
    EXPECT_EQ(changes, ServerList{b.address()}) << "the move is reported once";
    EXPECT_EQ(remote.invoke("GetProcesso").toString(), "feito");
    // The opening and the call after it share one connection.
    EXPECT_EQ(b.http.connections(), 1) << "later calls stay on the server in use";
}

TEST_F(RemoteFailoverTest, aCallWhoseConnectionDiesBeforeItsReplyIsSentOnceToTheNextServer) {
    Peer a;
    Peer b;
    open({a.address(), b.address()});
    a.fate = Fate::DropBeforeReply;
    EXPECT_EQ(remote.invoke("GetProcesso").toString(), "feito");
    EXPECT_EQ(a.calls(), 1);
    EXPECT_EQ(b.calls(), 1);
    const QByteArray sentId = a.http.requests().last().requestId;
    EXPECT_EQ(sentId.size(), 36) << "a UUID";
    EXPECT_EQ(b.http.requests().last().requestId, sentId) << "the call sent again keeps its request id";
    EXPECT_NE(a.http.requests().first().requestId, sentId) << "each call has its own";
    EXPECT_EQ(remote.server(), b.address());
    EXPECT_EQ(changes, ServerList{b.address()});

    // From b on, the next server wraps round to a.
    a.fate = Fate::Answer;
    b.fate = Fate::DropBeforeReply;
    EXPECT_EQ(remote.invoke("GetProcesso").toString(), "feito");
    EXPECT_EQ(remote.server(), a.address());
}

TEST_F(RemoteFailoverTest, aCallIsNeverSentMoreThanTwiceNorAgainAfterPartOfItsReply) {
    struct Case {
        const char* name;
        Fate a, b;
        int callsOnA, callsOnB;
        const char* message;  // with %1 for a, %2 for b and %3 for the call's request id
    } cases[] = {
        {"both die before replying", Fate::DropBeforeReply, Fate::DropBeforeReply, 1, 1,
         "Nenhum servidor de aplicação atendeu a chamada; tentados: %1 (o servidor encerrou a conexão), "
         "%2 (o servidor encerrou a conexão) (pedido %3)"},
        {"part of the reply arrived", Fate::CutReply, Fate::Answer, 1, 0,
         "A comunicação com o servidor de aplicação (%1) falhou: o servidor encerrou a conexão (pedido %3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer a;
        Peer b;
        open({a.address(), b.address()});
        a.fate = c.a;
        b.fate = c.b;
        const QString message = remoteErrorOf([&] { remote.invoke("GetProcesso"); });
        EXPECT_EQ(message, QString(c.message)
                               .replace("%1", a.address().text())
                               .replace("%2", b.address().text())
                               .replace("%3", QString::fromLatin1(a.http.requests().last().requestId)));
        EXPECT_EQ(a.calls(), c.callsOnA);
        EXPECT_EQ(b.calls(), c.callsOnB);
    }
}

TEST_F(RemoteFailoverTest, withEveryServerDownTheErrorNamesEachOneTried) {
    const ServerAddress a{"127.0.0.1", closedPort()};
    const ServerAddress b{"127.0.0.1", closedPort()};
    // Calls remote.open directly, since the fixture's own open asserts that opening succeeds.
    const QString message = remoteErrorOf([&] { remote.open({a, b}, kObject, kDeadlineMs); });
    EXPECT_EQ(message, QString("Nenhum servidor de aplicação atendeu a chamada; tentados: %1 (conexão recusada), "
                               "%2 (conexão recusada)")
                           .arg(a.text(), b.text()));
    EXPECT_FALSE(remote.isOpen());

    // After a resend, a server whose connection fails is passed over too.
    Peer c;
    open({c.address(), a});
    c.fate = Fate::DropBeforeReply;
    const QString afterResend = remoteErrorOf([&] { remote.invoke("GetProcesso"); });
    // The call goes to c and is dropped, a refuses the connection, and the resend returns to c,
    // which drops it again. The refusal uses up no send, since the call never reached a.
    EXPECT_EQ(c.calls(), 2) << "the resend skipped the refusing server and wrapped round to the first";
    EXPECT_TRUE(afterResend.contains(a.text() + " (conexão recusada)")) << qPrintable(afterResend);
}

}  // namespace
