// https servers: the chain checked against the CA file or the system's store,
// the name or address checked against the certificate, a refusal said in one
// sentence naming the server, and never a step back to plain HTTP.

#include "RemoteErrorOf.h"
#include "tests/support/HttpPeer.h"

#include "platform/widgets/RemoteObject.h"
#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kObject = "KPU51200.rdmGerenciaProcessoUnidade";
constexpr int kDeadlineMs = 5000;

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QSslConfiguration serverTls(const TestCertificates& certificates, const QString& name) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(contentsOf(certificates.certificateFile(name))));
    tls.setPrivateKey(QSslKey(contentsOf(certificates.keyFile(name)), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

HttpPeer::Script answering() {
    return [](const HttpPeer::Request& request) -> std::optional<HttpPeer::Reply> {
        return HttpPeer::result(request, request.body.as_object().at("method") == "rpc.ping" ? true : false);
    };
}

class RemoteTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        authority = std::make_unique<TestCertificates>();
        other = std::make_unique<TestCertificates>();
        if (authority->isValid())
            authority->issue("outro", "DNS:outro.exemplo,IP:127.0.0.9");
    }
    static void TearDownTestSuite() {
        authority.reset();
        other.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(authority->isValid()) << qPrintable(authority->error());
        ASSERT_TRUE(other->isValid()) << qPrintable(other->error());
    }

    std::unique_ptr<HttpPeer> tlsPeer(const QString& certificate = "server") {
        auto peer = std::make_unique<HttpPeer>(serverTls(*authority, certificate));
        peer->setScript(answering());
        return peer;
    }

    static inline std::unique_ptr<TestCertificates> authority;
    static inline std::unique_ptr<TestCertificates> other;
    RemoteObject remote;
};

TEST_F(RemoteTlsTest, connectsByAddressAndByNameWithTheRightAuthority) {
    const std::unique_ptr<HttpPeer> peer = tlsPeer();
    remote.setCaFile(authority->caFile());
    for (const QString host : {"127.0.0.1", "localhost"}) {
        remote.open({{host, peer->port(), true}}, kObject, kDeadlineMs);
        EXPECT_TRUE(remote.isOpen()) << qPrintable(host);
        EXPECT_EQ(remote.invoke("GetProcesso"), QVariant(false)) << qPrintable(host);
    }
    EXPECT_EQ(peer->requests().size(), 4);
}

struct Refusal {
    const char* what;
    const char* certificate;  // the server's
    const char* host;         // as the client names it
    bool otherAuthority;      // the client trusts another CA file
    bool systemStore;         // the client trusts only the system's store
    const char* cause;
};

const Refusal kRefusals[] = {
    {"another authority's file", "server", "127.0.0.1", true, false,
     "foi emitido por uma autoridade certificadora que o arquivo de autoridades certificadoras %CA% não reconhece"},
    {"the system's store", "server", "127.0.0.1", false, true,
     "foi emitido por uma autoridade certificadora que o repositório de certificados do sistema não reconhece"},
    {"another address", "outro", "127.0.0.1", false, false, "foi emitido para outro nome, não para 127.0.0.1"},
    {"another name", "outro", "localhost", false, false, "foi emitido para outro nome, não para localhost"},
};

TEST_F(RemoteTlsTest, aRefusedCertificateIsOneSentenceNamingTheServerAndNothingIsSent) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.what);
        const std::unique_ptr<HttpPeer> peer = tlsPeer(refusal.certificate);
        const QString caFile = refusal.systemStore      ? QString()
                               : refusal.otherAuthority ? other->caFile()
                                                        : authority->caFile();
        remote.setCaFile(caFile);
        const QString message = remoteErrorOf([&] {
            remote.open({{refusal.host, peer->port(), true}}, kObject, kDeadlineMs);
        });
        const QString server = QString("%1:%2").arg(refusal.host).arg(peer->port());
        EXPECT_EQ(message, QString("O certificado do servidor %1 não é confiável: %2.")
                               .arg(server, QString(refusal.cause).replace("%CA%", caFile)));
        EXPECT_FALSE(remote.isOpen());
        EXPECT_TRUE(peer->requests().isEmpty()) << "no request may go to a server that was not trusted";
    }
}

TEST_F(RemoteTlsTest, anHttpsEntryNeverFallsBackToPlainHttp) {
    HttpPeer plain;
    plain.setScript(answering());
    remote.setCaFile(authority->caFile());
    const QString message = remoteErrorOf([&] {
        remote.open({{"127.0.0.1", plain.port(), true}}, kObject, kDeadlineMs);
    });
    EXPECT_EQ(message, QString("A conexão segura (TLS) com o servidor de aplicação 127.0.0.1:%1 falhou: o servidor "
                               "não responde em TLS nesta porta.")
                           .arg(plain.port()));
    EXPECT_TRUE(plain.requests().isEmpty()) << "the request went out in clear";
}

TEST_F(RemoteTlsTest, aRefusedCertificateEndsTheCallRatherThanMovingToTheNextServer) {
    const std::unique_ptr<HttpPeer> untrusted = tlsPeer("outro");
    const std::unique_ptr<HttpPeer> good = tlsPeer();
    remote.setCaFile(authority->caFile());
    const QString message = remoteErrorOf([&] {
        remote.open({{"127.0.0.1", untrusted->port(), true}, {"127.0.0.1", good->port(), true}}, kObject, kDeadlineMs);
    });
    EXPECT_TRUE(
        message.startsWith(QString("O certificado do servidor 127.0.0.1:%1 não é confiável").arg(untrusted->port())))
        << qPrintable(message);
    EXPECT_TRUE(good->requests().isEmpty());
}

TEST_F(RemoteTlsTest, anUnreadableCaFileIsNamed) {
    const QString missing = authority->path("nao-existe.crt");
    const QString message = remoteErrorOf([&] { remote.setCaFile(missing); });
    EXPECT_TRUE(
        message.startsWith(QString("O arquivo de autoridades certificadoras %1 não pôde ser lido").arg(missing)))
        << qPrintable(message);
}

}  // namespace
