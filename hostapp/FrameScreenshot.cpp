/*
 * Polls on a timer until start-up has settled, then paints the frame and the windows over it into
 * one PNG and ends the application with exit code 0, or 1 if the file could not be written. poll()
 * counts the ready ticks in a row and hands over to takeAndQuit(), which gets the picture from
 * compose(). That one reads only the windows as they stand, so it also works without a started
 * timer.
 */
#include "hostapp/FrameScreenshot.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr int pollIntervalMs = 100;
// Ticks in a row with start-up over (or a modal window up) before the picture.
constexpr int quietTicksNeeded = 3;
constexpr int titleBarHeight = 24;

// A grab holds a window's client area only; a plain title bar over each
// window keeps the picture readable as a desktop.
void paintTitleBar(QPainter& painter, const QRect& bar, const QString& title, bool active) {
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, active ? QColor(10, 36, 106) : QColor(128, 128, 128));
    gradient.setColorAt(1, active ? QColor(166, 202, 240) : QColor(192, 192, 192));
    painter.fillRect(bar, gradient);
    QFont font = QApplication::font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(bar.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
}

QList<QWidget*> windowsOver(QWidget* frame) {
    QList<QWidget*> windows;
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWidget* window : topLevels) {
        // compose() paints the frame itself, below the windows gathered here; menus, tool tips and
        // popups stay out of the picture.
        if (window == frame || !window->isVisible() || qobject_cast<QMenu*>(window))
            continue;
        if (window->windowType() == Qt::ToolTip || window->windowType() == Qt::Popup)
            continue;
        windows << window;
    }
    // Modal windows lie above the others, the active modal window on top.
    QWidget* activeModal = QApplication::activeModalWidget();
    // The sort is stable, so windows of equal rank keep their order from topLevelWidgets(). The
    // active modal window, rank 2, ends up last, and compose() paints the last one on top with the
    // active title bar.
    std::stable_sort(windows.begin(), windows.end(), [activeModal](QWidget* a, QWidget* b) {
        const auto rank = [activeModal](QWidget* w) { return w == activeModal ? 2 : (w->isModal() ? 1 : 0); };
        return rank(a) < rank(b);
    });
    return windows;
}

}  // namespace

FrameScreenshot::FrameScreenshot(QWidget* frame, QString fileName, std::function<bool()> startUpDone, QObject* parent)
    : QObject(parent), m_frame(frame), m_fileName(std::move(fileName)), m_startUpDone(std::move(startUpDone)) {
    m_timer.setInterval(pollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameScreenshot::poll);
}

void FrameScreenshot::start() { m_timer.start(); }

void FrameScreenshot::poll() {
    const bool ready = m_startUpDone() || QApplication::activeModalWidget() != nullptr;
    // A tick that is not ready starts the count again, so a short gap between two start-up steps
    // does not trigger the picture. At 100 ms a tick, the third ready one comes about 200 ms after
    // the first.
    m_quietTicks = ready ? m_quietTicks + 1 : 0;
    if (m_quietTicks >= quietTicksNeeded)
        takeAndQuit();
}

void FrameScreenshot::takeAndQuit() {
    // Stopped before events are processed below: a further tick there would enter this method
    // again and save twice.
    m_timer.stop();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const QImage picture = compose(m_frame);
    const bool ok = picture.save(m_fileName, "PNG");
    if (!ok)
        std::fprintf(stderr, "Não foi possível gravar a imagem %s\n", qPrintable(m_fileName));
    emit saved(m_fileName, ok);
    // Ends every loop, nested ones included; later modal loops return at once.
    QCoreApplication::exit(ok ? 0 : 1);
}

QImage FrameScreenshot::compose(QWidget* frame) {
    const QList<QWidget*> windows = windowsOver(frame);
    const int bar = titleBarHeight;

    // Outer rectangles of every window in screen coordinates, title bars included.
    const auto outer = [bar](QWidget* w) { return w->geometry().adjusted(0, -bar, 0, 0); };
    QRect canvas = outer(frame);
    for (QWidget* window : windows)
        canvas = canvas.united(outer(window));

    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(58, 110, 165));
    QPainter painter(&image);
    const auto paintWindow = [&](QWidget* window, bool active) {
        // Turns screen coordinates into image ones. A frame whose client area starts at (100, 100)
        // has its outer corner at (100, 76); if that is also the canvas corner, its title bar is
        // painted at (0, 0) and its contents at (0, 24).
        const QRect rect = outer(window).translated(-canvas.topLeft());
        paintTitleBar(painter, QRect(rect.topLeft(), QSize(rect.width(), bar)), window->windowTitle(), active);
        painter.drawPixmap(rect.topLeft() + QPoint(0, bar), window->grab());
        painter.setPen(QColor(64, 64, 64));
        // An outline reaches one pixel past the rectangle's width and height, so it is drawn one
        // smaller to stay inside.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    };
    paintWindow(frame, windows.isEmpty());
    for (QWidget* window : windows)
        paintWindow(window, window == windows.last());
    painter.end();
    return image;
}
