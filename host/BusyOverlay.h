#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include "host/HostExport.h"

class QPushButton;

// The busy animation's box in the middle of a window: a turning arc, a
// caption and a "Cancelar" button. It is an opaque box, not a cover over the
// whole window, so that showing and hiding it repaints its own area alone;
// the user's clicks and keys meant for the window while a call waits are
// dropped by the wait (RemoteCallWait), not by the box. The box follows the
// window's resizes to stay centred. The button, and Esc, abandon the remote
// call that waits meanwhile; the button never takes the focus, so the
// window's focused control stays as it was.
//
// One box is kept per window, hidden between animations, so that an
// animation neither makes nor destroys widgets; it goes with its window.
class HOST_EXPORT BusyOverlay : public QWidget {
    Q_OBJECT
public:
    // The box of `covered`, made hidden the first time it is asked for.
    static BusyOverlay* of(QWidget* covered);
    ~BusyOverlay() override;

    // Shows the box, turning, raised over the window's other children, with
    // its button as the waiting call's cancel control.
    void start(const QString& caption);
    // Hides it again; its button stops being the cancel control.
    void stop();

    QString caption() const { return m_caption; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Turns of the arc so far; tests use it to see that the animation runs.
    int frame() const { return m_frame; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit BusyOverlay(QWidget* covered);

    void centre();
    void releaseCancelControl();
    QRect ringRect() const;

    QString m_caption;
    QPushButton* m_cancel;
    QVariantAnimation m_spin;
    int m_angle = 0;
    int m_frame = 0;
};
