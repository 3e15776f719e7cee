#include "host/BusyOverlay.h"

#include <QEvent>
#include <QPainter>

BusyOverlay::BusyOverlay(QWidget* covered, const QString& caption) : QWidget(covered), m_caption(caption) {
    setObjectName(QStringLiteral("busyOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(covered->rect());
    covered->installEventFilter(this);

    m_spin.setStartValue(0);
    m_spin.setEndValue(360);
    m_spin.setDuration(900);
    m_spin.setLoopCount(-1);
    // A turn repaints the box alone: the whole cover is translucent, and
    // repainting it would repaint every widget of the window beneath it.
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toInt();
        ++m_frame;
        update(box());
    });
    m_spin.start();
    raise();
    show();
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

QRect BusyOverlay::box() const {
    const int side = 72;
    return QRect(width() / 2 - 90, height() / 2 - side / 2 - 20, 180, side + 40);
}

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 70));

    const QRect box = this->box();
    p.setPen(Qt::NoPen);
    p.setBrush(palette().window());
    p.drawRoundedRect(box, 8, 8);

    const QRect ring(box.center().x() - 20, box.top() + 14, 40, 40);
    p.setPen(QPen(palette().mid(), 5));
    p.drawEllipse(ring);
    p.setPen(QPen(palette().highlight(), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, -m_angle * 16, 100 * 16);

    if (!m_caption.isEmpty()) {
        p.setPen(palette().windowText().color());
        p.drawText(QRect(box.left(), ring.bottom() + 8, box.width(), box.bottom() - ring.bottom() - 8),
                   Qt::AlignHCenter | Qt::AlignTop, m_caption);
    }
}
