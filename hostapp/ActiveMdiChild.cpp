#include "hostapp/ActiveMdiChild.h"

#include "platform/widgets/TForm.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

ActiveMdiChild::ActiveMdiChild(QMdiArea* area) : QObject(area) {
    connect(area, &QMdiArea::subWindowActivated, this, &ActiveMdiChild::follow);
}

void ActiveMdiChild::follow(QMdiSubWindow* window) {
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // The area keeps a hidden child as its active one: its showing counts.
    if (window)
        window->installEventFilter(this);
    update();
}

bool ActiveMdiChild::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        update();
    return false;
}

void ActiveMdiChild::update() {
    // A window being destroyed is no QMdiSubWindow any more: its child has gone.
    auto* window = qobject_cast<QMdiSubWindow*>(m_window.data());
    TForm* form = window && window->isVisible() ? qobject_cast<TForm*>(window->widget()) : nullptr;
    if (form == m_form.data())
        return;
    m_form = form;
    if (form)
        connect(form, &QObject::destroyed, this, &ActiveMdiChild::update, Qt::UniqueConnection);
    emit formChanged(form);
}
