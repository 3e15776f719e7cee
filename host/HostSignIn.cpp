#include "host/HostSignIn.h"

#include "host/HostSettings.h"
#include "host/LastSignInName.h"
#include "host/SignInDialog.h"
#include "platform/widgets/ERemoteError.h"
#include "platform/widgets/RemoteObject.h"
#include "platform/widgets/SignInSession.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

bool askOperator(QWidget* parent, const QString& reason, const QString& name, const SignInSession::Login& login) {
    QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : parent;
    SignInDialog dialog(HostSettings::load().serverInUse().text(), reason, name, login, over);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

bool HostSignIn::atStart(QWidget* parent) {
    RemoteObject server;
    RemoteObject::Identity identity;
    try {
        const HostSettings settings = HostSettings::load();
        server.setServerChangeHandler([](const ServerAddress& now) { HostSettings::noteServerInUse(now); });
        server.setCaFile(settings.caFile);
        server.openSystem(settings.serversFrom(settings.serverInUse()), settings.callTimeoutMs);
        identity = server.whoAmI();
    } catch (const ERemoteError&) {
        return true;  // the module's connection says what is wrong, in its own words
    }
    if (!identity.signInRequired)
        return true;
    return askOperator(parent, QString(), LastSignInName::load(),
                       [&server](const QString& name, const QString& password) { server.signIn(name, password); });
}

void HostSignIn::installPrompt(QWidget* parent) {
    SignInSession::instance().setPrompt(
        [window = QPointer<QWidget>(parent)](const QString& reason, const SignInSession::Login& login) {
            const QString name =
                SignInSession::instance().signedIn() ? SignInSession::instance().user() : LastSignInName::load();
            return askOperator(window, reason, name, login);
        });
}
