#include "platform/widgets/ErrorBox.h"

#include "platform/widgets/ClientLog.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>

ErrorBox::ErrorBox(QWidget* parent, const QString& title, const ErrorDetails& details)
    : QMessageBox(QMessageBox::Critical, title, details.message, QMessageBox::Ok, parent), m_details(details) {
    setObjectName(QStringLiteral("ErrorBox"));
    QPushButton* copy = addButton(QStringLiteral("Copiar detalhes"), QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("btnCopiarDetalhes"));
    // The box closes on any of its buttons; this one only copies.
    copy->disconnect();
    connect(copy, &QPushButton::clicked, this, [this] { copyDetails(); });
    setDefaultButton(QMessageBox::Ok);
}

void ErrorBox::copyDetails() const { QApplication::clipboard()->setText(m_details.text(ClientLog::filePath())); }

void ErrorBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copyDetails();
        event->accept();
        return;
    }
    QMessageBox::keyPressEvent(event);
}
