#pragma once
// Drives the next modal dialog from the event loop, so that a test can call
// a function that opens one and waits in it (a picker, a message box, a modal
// screen). The dialog is acted on once it is shown; a matcher that needs the
// activation too asks isActiveWindow(). A watch polls every 10 ms and gives up
// at its deadline: then it closes the modal window that is up if that one
// opened after the watch began, so a fault cannot hang the suite, while a
// screen that was already open (the one a test works in) stays.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;

class ModalWatch : public QObject {
public:
    using Match = std::function<bool(QWidget&)>;
    using Action = std::function<void(QWidget&)>;
    static constexpr std::chrono::milliseconds defaultDeadline{5000};

    // A watch that ends with its scope: the action runs at most once meanwhile.
    ModalWatch(Match matches, Action act, std::chrono::milliseconds deadline = defaultDeadline);

    // Whether the action ran.
    bool answered() const { return m_answered; }

    // A watch that frees itself once it answered or gave up.
    static QPointer<ModalWatch> answerNext(Match matches, Action act,
                                           std::chrono::milliseconds deadline = defaultDeadline);

private:
    void poll();
    void end();

    Match m_matches;
    Action m_act;
    QList<QPointer<QWidget>> m_modalsBefore;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_answered = false;
    bool m_freesItself = false;
};

// Matches every modal dialog.
ModalWatch::Match anyModal();
// Matches the dialog with that objectName.
ModalWatch::Match modalNamed(const QString& objectName);

// Answers the next modal dialog of type T.
template <class T>
QPointer<ModalWatch> whenModal(std::function<void(T*)> act) {
    return ModalWatch::answerNext([](QWidget& w) { return qobject_cast<T*>(&w) != nullptr; },
                                  [act](QWidget& w) { act(qobject_cast<T*>(&w)); });
}
