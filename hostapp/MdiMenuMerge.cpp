#include "hostapp/MdiMenuMerge.h"

#include "platform/widgets/TForm.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

MdiMenuMerge::MdiMenuMerge(QMdiArea* area, QMenuBar* frameMenu, QAction* before)
    : QObject(area), m_frameMenu(frameMenu), m_before(before) {
    connect(area, &QMdiArea::subWindowActivated, this, &MdiMenuMerge::follow);
}

void MdiMenuMerge::follow(QMdiSubWindow* window) {
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // The area keeps a hidden child as its active one: the menus follow its showing.
    if (window)
        window->installEventFilter(this);
    merge();
}

bool MdiMenuMerge::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        merge();
    return false;
}

void MdiMenuMerge::merge() {
    unmerge();
    auto* form = m_window && m_window->isVisible() ? qobject_cast<TForm*>(m_window->widget()) : nullptr;
    if (!form || !form->Menu())
        return;
    // The form's own actions, not copies: shortcuts, enabling and handlers stay as the form set them.
    for (QAction* menu : form->Menu()->actions()) {
        m_frameMenu->insertAction(m_before, menu);
        m_merged << menu;
    }
}

void MdiMenuMerge::unmerge() {
    for (const QPointer<QAction>& menu : std::as_const(m_merged))
        if (menu)
            m_frameMenu->removeAction(menu);
    m_merged.clear();
}
