// The host's sign-in: asked at start only by a server that requires it, the
// server's refusals shown in the dialog, the name remembered and the password
// never kept, and a token refused later asked for again while the call waits.

#include "host/HostSignIn.h"
#include "host/HostSettings.h"
#include "host/LastSignInName.h"
#include "host/SignInDialog.h"
#include "host/TNetConnection.h"
#include "host/WebAddress.h"
#include "platform/widgets/RemoteObject.h"
#include "platform/widgets/SignInSession.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/Eventually.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SigningPeer.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QStringList g_logged;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message) { g_logged << message; }

class HostSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        qputenv("HOSTAPP_CONFIG_DIR", config.path().toUtf8());
        HostSettings::clearCommandLine();
        HostSettings::forgetServerInUse();
        SignInSession::instance().clear();
        g_logged.clear();
        m_previousHandler = qInstallMessageHandler(keepMessage);
        // As the module sets its connection up.
        net.ServerName = QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade");
        net.BeforeConnect = [this](QObject*) {
            net.Host = WebURL();
            net.Port = WebPort();
        };
    }
    void TearDown() override {
        qInstallMessageHandler(m_previousHandler);
        SignInSession::instance().clear();
        SignInSession::instance().setPrompt({});
        qunsetenv("HOSTAPP_SERVER");
        qunsetenv("HOSTAPP_CONFIG_DIR");
    }
    void useServer(const SigningPeer& server) {
        qputenv("HOSTAPP_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    }
    static void enter(SignInDialog* dialog, const QString& name, const QString& password) {
        dialog->edtUsuario->setText(name);
        dialog->edtSenha->setText(password);
        dialog->btnEntrar->click();
    }
    // Every file the host wrote, and everything it logged, as one text.
    QString everythingKept() const {
        QString text = g_logged.join('\n');
        QDirIterator files(config.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    QTemporaryDir config;
    QWidget frame;
    TNetConnection net{QStringLiteral("netGerenciaProcessoUnidade"), nullptr};
    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(HostSignInTest, atStartTheServersRefusalsShowInTheDialogAndOnlyTheNameIsKept) {
    SigningPeer server;
    useServer(server);
    QStringList shown;
    bool stayedOpen = true;
    bool fieldsWhole = true;
    const auto watch = whenModal<SignInDialog>([&](SignInDialog* dialog) {
        EXPECT_TRUE(dialog->edtUsuario->text().isEmpty()) << "nobody signed in before";
        for (int attempt = 0; attempt < 2; ++attempt) {
            enter(dialog, "ana", "errada");
            shown << dialog->lblMensagem->text();
            stayedOpen = stayedOpen && dialog->isVisible() && dialog->edtSenha->text().isEmpty();
            // The message makes room for itself rather than squeezing the fields.
            QCoreApplication::processEvents();
            for (const QLineEdit* field : {dialog->edtUsuario, dialog->edtSenha})
                fieldsWhole = fieldsWhole && field->height() >= field->sizeHint().height();
        }
        enter(dialog, "ana", SigningPeer::kPassword);
    });
    EXPECT_TRUE(HostSignIn::atStart(&frame));
    EXPECT_EQ(shown, (QStringList{"Usuário ou senha inválidos.", "Usuário ou senha inválidos."}));
    EXPECT_TRUE(stayedOpen) << "a refusal must leave the dialog open with the password cleared";
    EXPECT_TRUE(fieldsWhole) << "the refusal's message squeezed the name and password fields";
    EXPECT_EQ(SignInSession::instance().user(), "ana");
    EXPECT_EQ(LastSignInName::load(), "ana");

    const QString kept = everythingKept();
    EXPECT_FALSE(kept.contains(SigningPeer::kPassword)) << qPrintable(kept);
    EXPECT_FALSE(kept.contains("errada")) << qPrintable(kept);
    EXPECT_FALSE(kept.contains("token-1")) << qPrintable(kept);
}

TEST_F(HostSignInTest, theNextStartOffersTheLastNameAndCancellingOpensNothing) {
    SigningPeer server;
    useServer(server);
    LastSignInName::save("ana");
    QString offered;
    bool passwordFocused = false;
    const auto watch = whenModal<SignInDialog>([&](SignInDialog* dialog) {
        offered = dialog->edtUsuario->text();
        passwordFocused = dialog->focusWidget() == dialog->edtSenha;
        // Throttled: the server's text, as it gave it.
        for (int attempt = 0; attempt < 3; ++attempt)
            enter(dialog, "ana", "errada");
        EXPECT_EQ(dialog->lblMensagem->text(), "Muitas tentativas de entrada; tente novamente em 30 s.");
        dialog->btnCancelar->click();
    });
    EXPECT_FALSE(HostSignIn::atStart(&frame)) << "cancelling must end the host";
    EXPECT_EQ(offered, "ana");
    EXPECT_TRUE(passwordFocused);
    EXPECT_FALSE(SignInSession::instance().signedIn());
}

TEST_F(HostSignInTest, anInsecureServerOpensWithoutAsking) {
    SigningPeer server(true);
    useServer(server);
    ModalWatch watch(
        anyModal(), [](QWidget& dialog) { dialog.close(); }, std::chrono::milliseconds(500));
    EXPECT_TRUE(HostSignIn::atStart(&frame));
    EXPECT_FALSE(watch.answered()) << "a server that requires no sign-in must not ask for one";
}

TEST_F(HostSignInTest, anExpiredTokenIsAskedForAgainAndTheModulesCallCarriesOn) {
    SigningPeer server;
    useServer(server);
    HostSignIn::installPrompt(&frame);
    ErrorCapture errors;
    {
        const auto watch = whenModal<SignInDialog>(
            [](SignInDialog* dialog) { enter(dialog, SigningPeer::kUser, SigningPeer::kPassword); });
        EXPECT_EQ(net.AppServer().invoke("GetProcesso"), QVariant("feito")) << "a first call signs in when asked";
    }
    server.expire();
    QString reason;
    QString offered;
    const auto watch = whenModal<SignInDialog>([&](SignInDialog* dialog) {
        reason = dialog->lblMotivo->text();
        offered = dialog->edtUsuario->text();
        dialog->edtSenha->setText(SigningPeer::kPassword);
        dialog->btnEntrar->click();
    });
    EXPECT_EQ(net.AppServer().invoke("GetProcesso"), QVariant("feito"));
    EXPECT_EQ(reason, "Sessão expirada: entre novamente.");
    EXPECT_EQ(offered, "ana") << "asked again, the operator types only the password";
    EXPECT_EQ(server.authorizationsOf("GetProcesso"),
              (QList<QByteArray>{"", "Bearer token-1", "Bearer token-1", "Bearer token-2"}));
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

// Runs "appserver ARGS..." with input on its standard input; its output when it failed.
QString appserverCommand(const QStringList& arguments, const QByteArray& input = {}) {
    const AppServerProcess::Command command = AppServerProcess::runCommand(arguments, input);
    return command.exitCode == 0 ? QString() : command.output;
}

// A real appserver with sign-in and a two-second token: the host renews its
// token when due, and once the server lets it expire a module's call asks for
// the password again and carries on.
TEST_F(HostSignInTest, aRealServersTokenIsRenewedAndAfterItsExpiryTheCallCarriesOn) {
    const QString key = config.filePath("token.key");
    ASSERT_EQ(appserverCommand({"token-key", key}), QString());
    AppServerProcess server(
        AppServerProcess::Options{.extraArgs = {"--token-key", key, "--token-lifetime", "2"}, .insecure = false});
    server.start();
    const QString password = "senha-de-teste-1";
    ASSERT_EQ(appserverCommand({"user", "add", "ana", "--database", server.databaseUrl()}, password.toUtf8() + "\n"),
              QString());
    ASSERT_EQ(appserverCommand({"user", "grant", "ana", "--all", "--database", server.databaseUrl()}), QString());
    qputenv("HOSTAPP_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    // The host's clock stands still unless moved: it renews only when told to.
    auto now = std::chrono::steady_clock::now();
    SignInSession::instance().setClock([&now] { return now; });

    {
        const auto watch = whenModal<SignInDialog>([&](SignInDialog* dialog) { enter(dialog, "ana", password); });
        ASSERT_TRUE(HostSignIn::atStart(&frame));
    }
    HostSignIn::installPrompt(&frame);
    ErrorCapture errors;
    EXPECT_TRUE(net.AppServer().invoke("GetGrupoFilial").isValid());

    now += std::chrono::seconds(2);
    EXPECT_TRUE(net.AppServer().invoke("GetGrupoFilial").isValid()) << "the renewed token must be accepted";
    EXPECT_TRUE(server.log().contains("rpc.renew")) << qPrintable(server.log());

    // The server's own clock runs: wait until it no longer takes the token.
    RemoteObject probe;
    probe.openSystem({{"127.0.0.1", server.port()}}, 5000);
    ASSERT_EVENTUALLY(probe.whoAmI().user.isEmpty());
    int asked = 0;
    const auto watch = whenModal<SignInDialog>([&](SignInDialog* dialog) {
        ++asked;
        EXPECT_EQ(dialog->lblMotivo->text(), "Sessão expirada: entre novamente.");
        dialog->edtSenha->setText(password);
        dialog->btnEntrar->click();
    });
    EXPECT_TRUE(net.AppServer().invoke("GetGrupoFilial").isValid()) << "the refused call must carry on";
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
    EXPECT_FALSE(server.log().contains(password)) << "a password reached the server's log";
    EXPECT_FALSE(everythingKept().contains(password));
}

}  // namespace
