#include "platform/widgets/RemoteCallWait.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

namespace {

RemoteCallWait* innermostWait = nullptr;
QPointer<QAbstractButton> theCancelControl;

bool isMouse(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: return true;
        default: return false;
    }
}

bool isKey(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

// What a user does with a device, and what it leads to (shortcuts, menus, drops).
bool isUserInput(QEvent::Type type) {
    if (isMouse(type) || isKey(type))
        return true;
    switch (type) {
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove: return true;
        default: return false;
    }
}

}  // namespace

RemoteCallWait::RemoteCallWait(std::function<void()> abandon) : m_abandon(std::move(abandon)), m_outer(innermostWait) {
    innermostWait = this;
    QCoreApplication::instance()->installEventFilter(this);
}

RemoteCallWait::~RemoteCallWait() { innermostWait = m_outer; }

bool RemoteCallWait::waiting() { return innermostWait != nullptr; }

void RemoteCallWait::abandonWaitingCall() {
    if (innermostWait && innermostWait->m_abandon)
        innermostWait->m_abandon();
}

void RemoteCallWait::setCancelControl(QAbstractButton* control) { theCancelControl = control; }

QAbstractButton* RemoteCallWait::cancelControl() { return theCancelControl.data(); }

bool RemoteCallWait::eventFilter(QObject* receiver, QEvent* event) {
    if (innermostWait != this || !isUserInput(event->type()))
        return false;
    if (isKey(event->type())) {
        // Accepting the shortcut override keeps the key from firing a shortcut;
        // the key itself is dropped next.
        event->accept();
        auto* key = static_cast<QKeyEvent*>(event);
        QAbstractButton* cancel = cancelControl();
        if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape && !key->isAutoRepeat() && cancel &&
            cancel->isEnabled())
            cancel->click();
        return true;
    }
    if (isMouse(event->type()) && reachesCancelControl(receiver, event))
        return false;
    event->accept();
    return true;
}

// Input from the window system reaches the window first and the widget under
// the mouse after it. A press given to a widget moves the focus before any
// filter sees it there, so a press is dropped at the window unless it lands on
// the cancel control; releases go on to the widget, which decides.
bool RemoteCallWait::reachesCancelControl(QObject* receiver, QEvent* event) {
    QAbstractButton* cancel = cancelControl();
    if (!cancel || !cancel->isVisible())
        return false;
    if (receiver->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(receiver);
        return widget == cancel || cancel->isAncestorOf(widget);
    }
    auto* window = qobject_cast<QWindow*>(receiver);
    if (!window || window != cancel->window()->windowHandle())
        return false;
    if (event->type() == QEvent::MouseButtonRelease)
        return true;
    const QRect area(cancel->mapTo(cancel->window(), QPoint(0, 0)), cancel->size());
    return area.contains(static_cast<QMouseEvent*>(event)->position().toPoint());
}
