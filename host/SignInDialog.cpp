#include "host/SignInDialog.h"

#include "host/LastSignInName.h"
#include "platform/widgets/ERemoteError.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SignInDialog::SignInDialog(const QString& server, const QString& reason, const QString& name,
                           SignInSession::Login login, QWidget* parent)
    : QDialog(parent), m_login(std::move(login)) {
    setObjectName(QStringLiteral("dlgEntrada"));
    setWindowTitle(QStringLiteral("Entrar"));

    auto* intro = new QLabel(
        QStringLiteral("Informe o seu usuário e a sua senha do servidor de aplicação %1.").arg(server), this);
    intro->setObjectName(QStringLiteral("lblEntrada"));
    intro->setWordWrap(true);
    lblMotivo = new QLabel(reason, this);
    lblMotivo->setObjectName(QStringLiteral("lblMotivo"));
    lblMotivo->setWordWrap(true);
    lblMotivo->setVisible(!reason.isEmpty());

    edtUsuario = new QLineEdit(name, this);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    auto* lblUsuario = new QLabel(QStringLiteral("&Usuário:"), this);
    lblUsuario->setObjectName(QStringLiteral("lblUsuario"));
    lblUsuario->setBuddy(edtUsuario);
    auto* lblSenha = new QLabel(QStringLiteral("&Senha:"), this);
    lblSenha->setObjectName(QStringLiteral("lblSenha"));
    lblSenha->setBuddy(edtSenha);

    lblMensagem = new QLabel(this);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setWordWrap(true);
    lblMensagem->setStyleSheet(QStringLiteral("color: #a00000;"));
    lblMensagem->hide();

    auto* buttons = new QDialogButtonBox(this);
    btnEntrar = buttons->addButton(QStringLiteral("Entrar"), QDialogButtonBox::AcceptRole);
    btnEntrar->setObjectName(QStringLiteral("btnEntrar"));
    btnEntrar->setDefault(true);
    btnCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SignInDialog::enter);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* fields = new QFormLayout;
    fields->addRow(lblUsuario, edtUsuario);
    fields->addRow(lblSenha, edtSenha);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(lblMotivo);
    layout->addLayout(fields);
    layout->addWidget(lblMensagem);
    layout->addWidget(buttons);
    // The dialog takes the size its contents ask for, and grows when a message
    // appears instead of squeezing the fields.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    intro->setMinimumWidth(360);

    (name.isEmpty() ? edtUsuario : edtSenha)->setFocus();
}

void SignInDialog::enter() {
    const QString name = edtUsuario->text().trimmed();
    if (name.isEmpty())
        return refuse(QStringLiteral("Informe o usuário."), edtUsuario);
    if (edtSenha->text().isEmpty())
        return refuse(QStringLiteral("Informe a senha."), edtSenha);
    try {
        m_login(name, edtSenha->text());
    } catch (const ERemoteError& e) {
        return refuse(e.text(), edtSenha);
    }
    LastSignInName::save(name);
    accept();
}

void SignInDialog::refuse(const QString& text, QLineEdit* focus) {
    lblMensagem->setText(text);
    lblMensagem->show();
    edtSenha->clear();
    focus->setFocus();
}

void SignInDialog::done(int result) {
    edtSenha->clear();
    QDialog::done(result);
}
