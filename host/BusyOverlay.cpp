#include "host/BusyOverlay.h"

#include "platform/widgets/RemoteCallWait.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kBoxWidth = 180;
constexpr int kRingSide = 40;
constexpr int kCaptionHeight = 20;
constexpr int kButtonHeight = 26;
constexpr int kMargin = 12;

}  // namespace

BusyOverlay::BusyOverlay(QWidget* covered, const QString& caption)
    : QWidget(covered), m_caption(caption), m_cancel(new QPushButton(QStringLiteral("Cancelar"), this)) {
    setObjectName(QStringLiteral("busyOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);

    m_cancel->setObjectName(QStringLiteral("btnCancelarChamada"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setToolTip(QStringLiteral("Cancelar a chamada ao servidor de aplicação (Esc)"));
    connect(m_cancel, &QPushButton::clicked, this, [] { RemoteCallWait::abandonWaitingCall(); });
    RemoteCallWait::setCancelControl(m_cancel);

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
        update(boxRect());
    });
    m_spin.start();
    raise();
    show();
}

BusyOverlay::~BusyOverlay() {
    if (RemoteCallWait::cancelControl() == m_cancel)
        RemoteCallWait::setCancelControl(nullptr);
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

QRect BusyOverlay::boxRect() const {
    const int boxHeight = kMargin + kRingSide + 8 + kCaptionHeight + kButtonHeight + kMargin;
    return QRect(width() / 2 - kBoxWidth / 2, height() / 2 - boxHeight / 2, kBoxWidth, boxHeight);
}

void BusyOverlay::resizeEvent(QResizeEvent*) {
    const QRect box = boxRect();
    const int buttonWidth = 100;
    m_cancel->setGeometry(box.center().x() - buttonWidth / 2, box.bottom() - kMargin - kButtonHeight + 1, buttonWidth,
                          kButtonHeight);
}

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 70));

    const QRect box = boxRect();
    p.setPen(Qt::NoPen);
    p.setBrush(palette().window());
    p.drawRoundedRect(box, 8, 8);

    const QRect ring(box.center().x() - kRingSide / 2, box.top() + kMargin, kRingSide, kRingSide);
    p.setPen(QPen(palette().mid(), 5));
    p.drawEllipse(ring);
    p.setPen(QPen(palette().highlight(), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, -m_angle * 16, 100 * 16);

    if (!m_caption.isEmpty()) {
        p.setPen(palette().windowText().color());
        p.drawText(QRect(box.left(), ring.bottom() + 8, box.width(), kCaptionHeight), Qt::AlignHCenter | Qt::AlignTop,
                   m_caption);
    }
}
