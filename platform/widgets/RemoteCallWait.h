#pragma once

#include <QObject>

#include <functional>

#include "platform/widgets/PlatformWidgetsExport.h"

class QAbstractButton;

// The time the UI thread waits for a remote call. Meanwhile the window keeps
// painting, but the user's keys and clicks are dropped, never kept for after
// the call, so that nothing done while waiting runs once the call is over.
// Only the cancel control passes: clicks on it go through and Esc presses it.
// Cancelling abandons the waiting call: its connection is closed and the
// call fails with ECallAbandoned.
class PLATFORM_WIDGETS_EXPORT RemoteCallWait : public QObject {
    Q_OBJECT
public:
    // The wait lasts as long as this object; abandon gives the call up and may
    // be called more than once.
    explicit RemoteCallWait(std::function<void()> abandon);
    ~RemoteCallWait() override;

    static bool waiting();
    // Gives up the call that waits now; does nothing when none waits.
    static void abandonWaitingCall();

    // The control that offers to cancel a waiting call (the busy overlay's
    // button), or null: then a wait cannot be cancelled.
    static void setCancelControl(QAbstractButton* control);
    static QAbstractButton* cancelControl();

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    static bool reachesCancelControl(QObject* receiver, QEvent* event);

    std::function<void()> m_abandon;
    RemoteCallWait* m_outer;
};
