#include "platform/widgets/WindowFit.h"

#include "platform/widgets/TApplication.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

int fittedStart(int start, int length, int areaStart, int areaLength) {
    return std::clamp(start, areaStart, std::max(areaStart, areaStart + areaLength - length));
}

QMargins marginsOf(const QWidget* window) {
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool framedNormally(const QWidget* window) {
    return window && window->isVisible() && window->frameGeometry() != window->geometry() &&
           !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

// What the window manager adds around the window's client area: its own
// frame once it has one, else that of a window framed as it will be (its
// parent's window, the main window, any other), maximized ones aside.
QMargins frameMargins(const QWidget* window) {
    if (window->frameGeometry() != window->geometry())
        return marginsOf(window);
    QList<const QWidget*> candidates;
    if (window->parentWidget())
        candidates << window->parentWidget()->window();
    if (Application && Application->MainForm())
        candidates << Application->MainForm();
    for (const QWidget* other : QApplication::topLevelWidgets())
        candidates << other;
    for (const QWidget* candidate : std::as_const(candidates))
        if (candidate != window && framedNormally(candidate))
            return marginsOf(candidate);
    return Application && Application->MainForm() ? marginsOf(Application->MainForm()) : QMargins();
}

const QScreen* screenOf(const QWidget* window) {
    if (const QScreen* screen = QGuiApplication::screenAt(window->geometry().center()))
        return screen;
    if (Application && Application->MainForm())
        return Application->MainForm()->screen();
    return window->screen();
}

// Fits a window once more when the window manager has framed it: its frame
// is known only then. The frame's extents may come after the window's last
// move or exposure, so it is also looked for a while on a timer.
class RefitOnceFramed : public QObject {
public:
    explicit RefitOnceFramed(QWidget* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (++m_ticks > kMaxTicks)
                finish(false);
            else
                refitIfFramed();
        });
        m_poll.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool placed = event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                            event->type() == QEvent::Expose || event->type() == QEvent::WindowActivate;
        if (watched == m_window && placed)
            refitIfFramed();
        return false;
    }

private:
    static constexpr int kMaxTicks = 60;  // 3 s

    void refitIfFramed() {
        if (m_window->frameGeometry() != m_window->geometry())
            finish(true);
    }
    void finish(bool refit) {
        m_poll.stop();
        m_window->removeEventFilter(this);
        m_window->setProperty("refitOnceFramed", false);
        deleteLater();
        if (refit)
            fitIntoScreen(m_window);
    }

    QWidget* m_window;
    QTimer m_poll;
    int m_ticks = 0;
};

}  // namespace

void fitIntoScreenOnceFramed(QWidget* window) {
    fitIntoScreen(window);
    // A marker property, not findChild: the watcher has no meta-object of its own.
    static const char* const kRefitPending = "refitOnceFramed";
    if (window->frameGeometry() == window->geometry() && !window->property(kRefitPending).toBool()) {
        window->setProperty(kRefitPending, true);
        new RefitOnceFramed(window);
    }
}

QRect fittedRect(const QRect& wanted, const QRect& area, const QSize& minimum) {
    if (area.isEmpty())
        return wanted;
    const int width = std::clamp(wanted.width(), std::min(minimum.width(), wanted.width()),
                                 std::max(area.width(), std::min(minimum.width(), wanted.width())));
    const int height = std::clamp(wanted.height(), std::min(minimum.height(), wanted.height()),
                                  std::max(area.height(), std::min(minimum.height(), wanted.height())));
    return {fittedStart(wanted.x(), width, area.x(), area.width()),
            fittedStart(wanted.y(), height, area.y(), area.height()), width, height};
}

void fitIntoScreen(QWidget* window) {
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    // pos() is where the frame's corner is (or is to be, before the first showing).
    const QMargins frame = frameMargins(window);
    const QRect outer(window->pos(), window->size().grownBy(frame));
    const QSize minimumOuter = window->minimumSizeHint().expandedTo(window->minimumSize()).grownBy(frame);
    const QRect fitted = fittedRect(outer, screen->availableGeometry(), minimumOuter);
    if (fitted.size() != outer.size())
        window->resize(fitted.size().shrunkBy(frame));
    if (fitted.topLeft() != outer.topLeft())
        window->move(fitted.topLeft());
}

void fitIntoMdiArea(QMdiSubWindow* window) {
    QMdiArea* area = window ? window->mdiArea() : nullptr;
    if (!area || window->isMaximized() || window->isMinimized())
        return;
    const QRect viewport = area->viewport()->rect();
    const QRect fitted = fittedRect(window->geometry(), viewport, window->minimumSizeHint());
    if (fitted != window->geometry())
        window->setGeometry(fitted);
}
