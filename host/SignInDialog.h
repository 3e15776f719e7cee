#pragma once

#include <QDialog>
#include <QString>

#include "host/HostExport.h"
#include "platform/widgets/SignInSession.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks the operator's name and password for the application server and signs
// in with them. "Entrar" calls the login it was given: a refusal (wrong
// password, too many attempts: the server's own text) is shown in the dialog,
// which stays open with the password cleared; a sign-in accepts it.
// "Cancelar" (Esc) gives up. The name starts as the one last signed in with
// (LastSignInName); the password is never kept beyond the attempt.
class HOST_EXPORT SignInDialog : public QDialog {
    Q_OBJECT
public:
    // server: "host:port" as the operator knows it; reason: why the operator
    // is asked (empty at start; "Sessão expirada: entre novamente." later).
    SignInDialog(const QString& server, const QString& reason, const QString& name, SignInSession::Login login,
                 QWidget* parent);

    QLabel* lblMotivo;
    QLineEdit* edtUsuario;
    QLineEdit* edtSenha;
    QLabel* lblMensagem;
    QPushButton* btnEntrar;
    QPushButton* btnCancelar;

    void done(int result) override;

private:
    void enter();
    void refuse(const QString& text, QLineEdit* focus);

    SignInSession::Login m_login;
};
