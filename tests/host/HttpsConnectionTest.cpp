// The module's connection to a real appserver serving TLS with a throw-away
// authority: an https entry connects with the authority's file, and with
// another authority's it stops with the sentence the user sees.

#include "host/HostSettings.h"
#include "host/TNetConnection.h"
#include "host/WebAddress.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpsConnectionTest, anHttpsEntryConnectsWithTheRightAuthorityAndNamesTheServerWithAnother) {
    TestCertificates authority;
    TestCertificates other;
    ASSERT_TRUE(authority.isValid()) << qPrintable(authority.error());
    ASSERT_TRUE(other.isValid()) << qPrintable(other.error());
    AppServerProcess server(AppServerProcess::Options{
        .extraArgs = {"--tls-cert", authority.certificateFile(), "--tls-key", authority.keyFile()}});
    server.start();
    const QString entry = QString("https://127.0.0.1:%1").arg(server.port());
    qputenv("HOSTAPP_SERVER", entry.toUtf8());

    struct Case {
        const char* what;
        QString caFile;
        QString failure;  // empty: connects
    } cases[] = {
        {"the server's authority", authority.caFile(), {}},
        {"another authority", other.caFile(),
         QString("O certificado do servidor 127.0.0.1:%1 não é confiável: foi emitido por uma autoridade "
                 "certificadora que o arquivo de autoridades certificadoras %2 não reconhece.")
             .arg(server.port())
             .arg(other.caFile())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("HOSTAPP_CA_FILE", c.caFile.toUtf8());
        TNetConnection net{QStringLiteral("netGerenciaProcessoUnidade"), nullptr};
        net.ServerName = QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade");
        net.BeforeConnect = [&net](QObject*) {
            net.Host = WebURL();
            net.Port = WebPort();
        };
        try {
            EXPECT_TRUE(net.AppServer().invoke("GetGrupoFilial").isValid());
            EXPECT_TRUE(c.failure.isEmpty()) << "connected with an authority that did not sign the certificate";
        } catch (const ENetConnectionError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.failure);
        }
    }
    qunsetenv("HOSTAPP_SERVER");
    qunsetenv("HOSTAPP_CA_FILE");
}

}  // namespace
