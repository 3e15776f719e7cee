#include "host/BusyOverlay.h"

#include "platform/widgets/RemoteCallWait.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kBoxWidth = 180;
constexpr int kRingSide = 40;
constexpr int kCaptionHeight = 20;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 26;
constexpr int kMargin = 12;
// 12 + 40 + 8 + 20 + 26 + 12 = 118, which puts the button's top at 80, just below the caption.
constexpr int kBoxHeight = kMargin + kRingSide + 8 + kCaptionHeight + kButtonHeight + kMargin;

}  // namespace

BusyOverlay* BusyOverlay::of(QWidget* covered) {
    // Only direct children count, so the box of a nested widget is not taken for this one's.
    if (auto* box = covered->findChild<BusyOverlay*>(QString(), Qt::FindDirectChildrenOnly))
        return box;
    return new BusyOverlay(covered);
}

BusyOverlay::BusyOverlay(QWidget* covered)
    : QWidget(covered), m_cancel(new QPushButton(QStringLiteral("Cancelar"), this)) {
    setObjectName(QStringLiteral("busyOverlay"));
    // Every pixel of the box is painted by it: nothing beneath is repainted
    // when it shows, turns or hides but the area it takes.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kBoxWidth, kBoxHeight);
    hide();

    m_cancel->setObjectName(QStringLiteral("btnCancelarChamada"));
    // A click leaves the keyboard focus where it was before the call.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setToolTip(QStringLiteral("Cancelar a chamada ao servidor de aplicação (Esc)"));
    m_cancel->setGeometry((kBoxWidth - kButtonWidth) / 2, kBoxHeight - kMargin - kButtonHeight, kButtonWidth,
                          kButtonHeight);
    connect(m_cancel, &QPushButton::clicked, this, [] { RemoteCallWait::abandonWaitingCall(); });

    covered->installEventFilter(this);

    m_spin.setStartValue(0);
    m_spin.setEndValue(360);
    m_spin.setDuration(900);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toInt();
        ++m_frame;
        // The pen is 5 wide, so it reaches 2.5 pixels beyond the ring; the margin of 4 covers that
        // and the smoothed edge.
        update(ringRect().adjusted(-4, -4, 4, 4));
    });
}

// RemoteCallWait must not be left with a pointer to a button about to be destroyed.
BusyOverlay::~BusyOverlay() { releaseCancelControl(); }

void BusyOverlay::start(const QString& caption) {
    if (caption != m_caption) {
        m_caption = caption;
        update();
    }
    RemoteCallWait::setCancelControl(m_cancel);
    centre();
    // Siblings created since the last time would otherwise lie above the box.
    raise();
    show();
    m_spin.start();
}

void BusyOverlay::stop() {
    m_spin.stop();
    const bool shown = isVisible();
    hide();
    releaseCancelControl();
    // Painted away now: a failure's message box comes next and must not show over the box's picture.
    if (shown && parentWidget())
        parentWidget()->repaint(geometry());
}

void BusyOverlay::releaseCancelControl() {
    // Another overlay may have set its own button since; that one must stay.
    if (RemoteCallWait::cancelControl() == m_cancel)
        RemoteCallWait::setCancelControl(nullptr);
}

void BusyOverlay::centre() {
    QRect box(QPoint(), size());
    box.moveCenter(parentWidget()->rect().center());
    move(box.topLeft());
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        centre();
    return QWidget::eventFilter(watched, event);
}

QRect BusyOverlay::ringRect() const { return QRect((kBoxWidth - kRingSide) / 2, kMargin, kRingSide, kRingSide); }

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The opaque attribute means Qt clears nothing beforehand, so the whole box has to be filled
    // first.
    p.fillRect(rect(), palette().window());
    p.setPen(palette().dark().color());
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    p.setRenderHint(QPainter::Antialiasing);
    const QRect ring = ringRect();
    p.setPen(QPen(palette().mid(), 5));
    p.drawEllipse(ring);
    p.setPen(QPen(palette().highlight(), 5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree, counterclockwise, so the minus sign turns the
    // 100-degree arc clockwise: at 90 it starts at -1440 and spans 1600.
    p.drawArc(ring, -m_angle * 16, 100 * 16);

    if (!m_caption.isEmpty()) {
        p.setPen(palette().windowText().color());
        p.drawText(QRect(0, ring.bottom() + 8, kBoxWidth, kCaptionHeight), Qt::AlignHCenter | Qt::AlignTop, m_caption);
    }
}
