#include "platform/widgets/FormSubWindow.h"

#include "platform/widgets/MdiFrameStyle.h"
#include "platform/widgets/SharedProxyStyle.h"
#include "platform/widgets/TForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>

FormSubWindow::FormSubWindow(TForm* form) : m_form(form) {
    setObjectName(form->objectName() + QStringLiteral("SubWindow"));
    setStyle(sharedProxyStyle<MdiFrameStyle>());
    setWidget(form);
    bindCloseKeys();
}

// Ctrl+F4 and Ctrl+W close the window on every platform. Qt's own Close keys
// follow the desktop's conventions: on X11 outside KDE they hold only Ctrl+W.
void FormSubWindow::bindCloseKeys() {
    const QList<QKeySequence> platformClose = QKeySequence::keyBindings(QKeySequence::Close);
    if (!systemMenu() || platformClose.isEmpty())
        return;
    for (QAction* action : systemMenu()->actions())
        if (action->shortcuts() == platformClose)
            action->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)});
}

// The form is deleted with the other children once this object has become a
// plain QWidget; it must not reach this window through its pointer by then.
FormSubWindow::~FormSubWindow() {
    if (m_form)
        m_form->m_subWindow = nullptr;
}

void FormSubWindow::closeEvent(QCloseEvent* e) {
    const TCloseAction action = m_form ? m_form->queryCloseAction() : caFree;
    switch (action) {
        case caNone: e->ignore(); return;
        case caMinimize:
            e->ignore();
            showMinimized();
            return;
        case caHide:
            e->accept();
            hide();
            break;
        case caFree:
            e->accept();
            hide();
            deleteLater();
            break;
    }
}
