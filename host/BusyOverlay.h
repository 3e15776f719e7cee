#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include "host/HostExport.h"

// A translucent cover over a window with a turning arc and a caption. It
// follows the size of the window it covers and takes the mouse clicks meant
// for it while shown.
class HOST_EXPORT BusyOverlay : public QWidget {
    Q_OBJECT
public:
    BusyOverlay(QWidget* covered, const QString& caption);

    QString caption() const { return m_caption; }
    // Turns of the arc so far; tests use it to see that the animation runs.
    int frame() const { return m_frame; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect box() const;  // the ring and the caption

    QString m_caption;
    QVariantAnimation m_spin;
    int m_angle = 0;
    int m_frame = 0;
};
