#include "hostapp/MdiMenuMerge.h"

#include "hostapp/ActiveMdiChild.h"
#include "platform/widgets/TForm.h"

#include <QMenuBar>

MdiMenuMerge::MdiMenuMerge(ActiveMdiChild* active, QMenuBar* frameMenu, QAction* before)
    : QObject(active), m_frameMenu(frameMenu), m_before(before) {
    connect(active, &ActiveMdiChild::formChanged, this, &MdiMenuMerge::merge);
}

void MdiMenuMerge::merge(TForm* form) {
    for (const QPointer<QAction>& menu : std::as_const(m_merged))
        if (menu)
            m_frameMenu->removeAction(menu);
    m_merged.clear();
    if (!form || !form->Menu())
        return;
    // The form's own actions, not copies: shortcuts, enabling and handlers stay as the form set them.
    for (QAction* menu : form->Menu()->actions()) {
        m_frameMenu->insertAction(m_before, menu);
        m_merged << menu;
    }
}
