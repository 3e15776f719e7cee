#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QWidget>

ModalWatch::ModalWatch(Match matches, Action act, std::chrono::milliseconds deadline)
    : m_matches(std::move(matches)), m_act(std::move(act)), m_deadline(std::chrono::steady_clock::now() + deadline) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isModal())
            m_modalsBefore << window;
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start();
}

QPointer<ModalWatch> ModalWatch::answerNext(Match matches, Action act, std::chrono::milliseconds deadline) {
    auto* watch = new ModalWatch(std::move(matches), std::move(act), deadline);
    watch->m_freesItself = true;
    return watch;
}

void ModalWatch::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && m_matches(*modal)) {
        m_answered = true;
        // A watch that frees itself may be deleted while the action runs: an
        // action that waits (QTest::qWait) delivers the deferred delete. The
        // action, and what it captured, must outlive that.
        const Action act = m_act;
        end();
        act(*modal);
    } else if (std::chrono::steady_clock::now() >= m_deadline) {
        end();
        if (modal && !m_modalsBefore.contains(modal))
            modal->close();
    }
}

void ModalWatch::end() {
    m_timer.stop();
    if (m_freesItself)
        deleteLater();
}

ModalWatch::Match anyModal() {
    return [](QWidget&) { return true; };
}

ModalWatch::Match modalNamed(const QString& objectName) {
    return [objectName](QWidget& w) { return w.objectName() == objectName; };
}
