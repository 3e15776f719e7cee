#include "hostapp/ActiveScreenStatus.h"

#include "hostapp/ActiveMdiChild.h"
#include "platform/widgets/TForm.h"

#include <QLabel>
#include <QStatusBar>

ActiveScreenStatus::ActiveScreenStatus(ActiveMdiChild* active, QStatusBar* statusBar)
    : QObject(active), m_label(new QLabel(statusBar)) {
    m_label->setObjectName(QStringLiteral("lblStatusTela"));
    m_label->setTextFormat(Qt::PlainText);
    // A menu's status tip still shows over it for a while; the text comes back after.
    statusBar->addWidget(m_label, 1);
    connect(active, &ActiveMdiChild::formChanged, this, &ActiveScreenStatus::follow);
}

void ActiveScreenStatus::follow(TForm* form) {
    disconnect(m_textConnection);
    m_label->setText(form ? form->StatusText() : QString());
    if (form)
        m_textConnection = connect(form, &TForm::statusTextChanged, m_label, &QLabel::setText);
}
