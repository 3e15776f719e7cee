#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include "host/HostExport.h"

class QPushButton;

// A translucent cover over a window with a turning arc, a caption and a
// "Cancelar" button. It follows the size of the window it covers and takes
// the mouse clicks meant for it while shown. The button, and Esc, abandon the
// remote call that waits meanwhile (RemoteCallWait); the button never takes
// the focus, so the covered window's focused control stays as it was.
class HOST_EXPORT BusyOverlay : public QWidget {
    Q_OBJECT
public:
    BusyOverlay(QWidget* covered, const QString& caption);
    ~BusyOverlay() override;

    QString caption() const { return m_caption; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Turns of the arc so far; tests use it to see that the animation runs.
    int frame() const { return m_frame; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect boxRect() const;

    QString m_caption;
    QPushButton* m_cancel;
    QVariantAnimation m_spin;
    int m_angle = 0;
    int m_frame = 0;
};
