#include "platform/widgets/ScrollWhenSmall.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QList<QPointer<QWidget>> focusChainOf(QWidget* window) {
    QList<QPointer<QWidget>> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (window->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
            chain << w;
    return chain;
}

// Moves the window's controls into a scroll area of their designed size.
void moveIntoScrollArea(QWidget* window, const QSize& designed) {
    const QList<QPointer<QWidget>> chain = focusChainOf(window);
    auto* area = new QScrollArea(window);
    area->setObjectName(window->objectName() + QStringLiteral("Rolagem"));
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setObjectName(window->objectName() + QStringLiteral("Conteudo"));
    content->setFixedSize(designed);
    for (QObject* child : window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget == area || widget->isWindow())
            continue;
        const QRect place = widget->geometry();
        const bool shown = !widget->isHidden();
        widget->setParent(content);
        widget->setGeometry(place);
        widget->setVisible(shown);
    }
    area->setWidget(content);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    // Reparenting appends each moved control to the chain: the designed order comes back.
    for (qsizetype i = 1; i < chain.size(); ++i)
        if (chain[i - 1] && chain[i])
            QWidget::setTabOrder(chain[i - 1], chain[i]);
}

class ScrollWhenSmall : public QObject {
public:
    explicit ScrollWhenSmall(QWidget* window) : QObject(window), m_window(window), m_designed(window->size()) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Resize &&
            (m_window->width() < m_designed.width() || m_window->height() < m_designed.height())) {
            m_window->removeEventFilter(this);
            moveIntoScrollArea(m_window, m_designed);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
    QSize m_designed;
};

}  // namespace

void scrollWhenSmallerThanDesigned(QWidget* window) {
    // A marker property, not findChild: the watcher has no meta-object of its own.
    static const char* const kWatched = "scrollWhenSmallerThanDesigned";
    if (!window || window->layout() || window->property(kWatched).toBool())
        return;
    if (window->width() < 1 || window->height() < 1)
        return;
    window->setProperty(kWatched, true);
    new ScrollWhenSmall(window);
}
