// The module's connection to a real appserver over TLS with a throw-away
// authority, both where the deployment ends TLS: the appserver's own
// (--tls-cert) and haproxy in front of a plain one. An https entry connects
// with the authority's file, and with another authority's it stops with the
// sentence the user sees; a plain entry to the TLS port gets no reply.

#include "host/HostSettings.h"
#include "host/TNetConnection.h"
#include "host/WebAddress.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsFront.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The cases against one TLS port.
void checkTlsPort(quint16 port, const TestCertificates& authority, const TestCertificates& other) {
    const QString tlsEntry = QString("https://127.0.0.1:%1").arg(port);
    const QString plainEntry = QString("127.0.0.1:%1").arg(port);
    struct Case {
        const char* what;
        QString entry;
        QString caFile;
        QString failure;  // empty: connects
    } cases[] = {
        {"the server's authority", tlsEntry, authority.caFile(), {}},
        // Nothing useful: the TLS end closes the connection; no rows, no step back.
        {"plain HTTP to the TLS port", plainEntry, authority.caFile(),
         QString("A comunicação com o servidor de aplicação (127.0.0.1:%1) falhou: o servidor encerrou a conexão")
             .arg(port)},
        {"another authority", tlsEntry, other.caFile(),
         QString("O certificado do servidor 127.0.0.1:%1 não é confiável: foi emitido por uma autoridade "
                 "certificadora que o arquivo de autoridades certificadoras %2 não reconhece.")
             .arg(port)
             .arg(other.caFile())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("HOSTAPP_SERVER", c.entry.toUtf8());
        qputenv("HOSTAPP_CA_FILE", c.caFile.toUtf8());
        TNetConnection net{QStringLiteral("netGerenciaProcessoUnidade"), nullptr};
        net.ServerName = QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade");
        net.BeforeConnect = [&net](QObject*) {
            net.Host = WebURL();
            net.Port = WebPort();
        };
        try {
            EXPECT_TRUE(net.AppServer().invoke("GetGrupoFilial").isValid());
            EXPECT_TRUE(c.failure.isEmpty()) << "connected where it must not";
        } catch (const ENetConnectionError& e) {
            // A failure after the request went out names it: "(pedido UUID)".
            static const QRegularExpression requestId(QStringLiteral(" \\(pedido [0-9a-f-]+\\)$"));
            EXPECT_EQ(QString::fromUtf8(e.what()).remove(requestId), c.failure);
        }
    }
    qunsetenv("HOSTAPP_SERVER");
    qunsetenv("HOSTAPP_CA_FILE");
}

class HttpsConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(authority.isValid()) << qPrintable(authority.error());
        ASSERT_TRUE(other.isValid()) << qPrintable(other.error());
    }
    TestCertificates authority;
    TestCertificates other;
};

TEST_F(HttpsConnectionTest, theAppserversOwnTls) {
    AppServerProcess server(AppServerProcess::Options{
        .extraArgs = {"--tls-cert", authority.certificateFile(), "--tls-key", authority.keyFile()}});
    server.start();
    checkTlsPort(server.port(), authority, other);
}

TEST_F(HttpsConnectionTest, haproxysTlsInFrontOfAPlainAppserver) {
    AppServerProcess backend;
    backend.start();
    TlsFront front(backend.port(), authority.certificateFile(), authority.keyFile());
    front.start();
    checkTlsPort(front.port(), authority, other);
}

}  // namespace
