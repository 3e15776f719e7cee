// While a remote call waits: the user's input is dropped, not kept for later,
// except on the cancel control; cancelling abandons the call at once.

#include "RemoteErrorOf.h"
#include "tests/support/HttpPeer.h"

#include "tests/support/Eventually.h"

#include "platform/widgets/RemoteCallWait.h"
#include "platform/widgets/RemoteObject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kObject = "KPU51200.rdmGerenciaProcessoUnidade";

// A window with two edits, a button and a shortcut, and a cancel button
// registered as the cancel control, each counting what reaches it.
class InputGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        // The layout belongs to the window, so adding the widgets makes them its children.
        for (QWidget* w : std::initializer_list<QWidget*>{&first, &second, &other, &cancel})
            layout->addWidget(w);
        QObject::connect(&other, &QPushButton::clicked, [this] { ++otherClicks; });
        QObject::connect(&cancel, &QPushButton::clicked, [this] { ++cancelClicks; });
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &window);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        // A click on the button must not take the focus from the edit, which a test checks after
        // cancelling.
        cancel.setFocusPolicy(Qt::NoFocus);
        // The registration is static and outlasts the fixture object. TearDown clears it before
        // the button is destroyed, and later tests start without a cancel control.
        RemoteCallWait::setCancelControl(&cancel);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        first.setFocus();
        // Focus may arrive some events later, and keys sent to the window go to whichever widget
        // holds it.
        ASSERT_EVENTUALLY(first.hasFocus());
    }
    void TearDown() override { RemoteCallWait::setCancelControl(nullptr); }

    // Input as the window system delivers it: to the window, which passes it on.
    void clickThroughWindow(QWidget* target) {
        // The window handle expects window coordinates, so the centre of the target is mapped to
        // them.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, target->mapTo(&window, target->rect().center()));
    }
    void keyThroughWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window.windowHandle(), key, modifiers);
    }
    // The order matters. With no call waiting, the click on second moves the focus there, so the A
    // lands in second, while "xyz" is sent straight to first whatever holds the focus.
    void everyKindOfInput() {
        clickThroughWindow(&other);
        clickThroughWindow(&second);
        keyThroughWindow(Qt::Key_A);
        keyThroughWindow(Qt::Key_L, Qt::ControlModifier);
        keyThroughWindow(Qt::Key_Tab);
        QTest::keyClicks(&first, "xyz");
    }

    // Declared before its child widgets so that it is destroyed after them. Each child then
    // detaches itself first, and the window does not try to delete a member.
    QWidget window;
    QLineEdit first;
    QLineEdit second;
    QPushButton other{"Outro"};
    QPushButton cancel{"Cancelar"};
    int otherClicks = 0;
    int cancelClicks = 0;
    int shortcuts = 0;
};

TEST_F(InputGateTest, dropsKeysAndClicksWhileACallWaitsAndKeepsNoneForAfter) {
    int abandons = 0;
    {
        // The wait lasts as long as this object, so the inner block marks the start and end of the
        // simulated call.
        const RemoteCallWait wait([&] { ++abandons; });
        EXPECT_TRUE(RemoteCallWait::waiting());
        everyKindOfInput();
        // Runs whatever was queued while the wait is still on. The second processEvents, after the
        // block, would bring out input that had been held back for later.
        QApplication::processEvents();
        EXPECT_TRUE(first.hasFocus()) << "a click or Tab while waiting must not move the focus";
        // Sent straight to the widget, as no window system does: the focus
        // has moved before any filter sees it, but the click still runs nothing.
        QTest::mouseClick(&other, Qt::LeftButton);
    }
    EXPECT_FALSE(RemoteCallWait::waiting());
    QApplication::processEvents();
    EXPECT_EQ(otherClicks, 0) << "a click while waiting must not run, neither then nor after the call";
    EXPECT_EQ(shortcuts, 0) << "a shortcut while waiting must not fire";
    EXPECT_EQ(first.text(), "") << "keys typed while waiting must not reach the edit";
    EXPECT_EQ(abandons, 0) << "no input but the cancel control abandons the call";

    // The direct click above moved the focus to the button, so it is put back before the same
    // input is repeated.
    first.setFocus();
    everyKindOfInput();
    EXPECT_EQ(otherClicks, 1) << "without a call the same input works as always";
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(second.text(), "a");
}

TEST_F(InputGateTest, theCancelControlAndEscAbandonTheWaitingCall) {
    int abandons = 0;
    const RemoteCallWait wait([&] { ++abandons; });
    // Pressing the button runs two handlers: the fixture's counter, and this one, which makes the
    // wait call its callback. One press therefore raises both cancelClicks and abandons by 1.
    QObject::connect(&cancel, &QPushButton::clicked, [] { RemoteCallWait::abandonWaitingCall(); });

    clickThroughWindow(&cancel);
    EXPECT_EQ(cancelClicks, 1) << "a click on the cancel control must reach it";
    EXPECT_EQ(abandons, 1);
    keyThroughWindow(Qt::Key_Escape);
    EXPECT_EQ(cancelClicks, 2) << "Esc must press the cancel control";
    EXPECT_EQ(abandons, 2);
    EXPECT_TRUE(first.hasFocus()) << "cancelling must leave the focus where it was";

    // The Esc above was turned into a press of the button, so the button's enabled state has to be
    // respected on that path as well.
    cancel.setEnabled(false);
    keyThroughWindow(Qt::Key_Escape);
    EXPECT_EQ(cancelClicks, 2) << "a disabled cancel control is not pressed";
}

TEST(RemoteCallWait, withoutACancelControlEscCancelsNothing) {
    int abandons = 0;
    QLineEdit edit;
    edit.show();
    // No fixture is used here, so no cancel control is registered and Esc has nothing to press.
    const RemoteCallWait wait([&] { ++abandons; });
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_EQ(abandons, 0);
    RemoteCallWait::abandonWaitingCall();
    EXPECT_EQ(abandons, 1) << "the waiting call is abandoned when asked";
}

// A peer that answers rpc.ping and, while `answer` is off, leaves every other call unanswered.
struct SilentPeer {
    // The script reads answer at each request, so a test can switch a silent peer to answering
    // between two calls. It captures this, so the struct must stay where it was built.
    SilentPeer() {
        http.setScript([this](const HttpPeer::Request& request) -> std::optional<HttpPeer::Reply> {
            const auto method = request.body.as_object().at("method").as_string();
            if (method == "rpc.ping" || answer)
                return HttpPeer::result(request, method == "rpc.ping" ? boost::json::value(true) : "feito");
            return std::nullopt;
        });
    }
    ServerAddress address() const { return {"127.0.0.1", http.port()}; }
    int calls() const {
        int count = 0;
        for (const HttpPeer::Request& request : http.requests())
            count += request.body.as_object().at("method").as_string() != "rpc.ping";
        // The comparison adds 1 for each call that is not a ping. Unanswered calls count as well,
        // because the peer records a request before asking the script.
        return count;
    }

    HttpPeer http;
    bool answer = false;
};

constexpr int kDeadlineMs = 10000;

// Calls the method and abandons it from the event loop once it has reached the peer.
QString abandonedCallMessage(RemoteObject& remote, const SilentPeer& peer, double* elapsedMs) {
    // The peer and this timer share the thread with the call, so both run while invoke waits in
    // its event loop. The peer must not have received a call before, or the first tick would
    // abandon this one before it arrives.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (peer.calls() > 0)
            RemoteCallWait::abandonWaitingCall();
    });
    poll.start(5);
    QElapsedTimer timer;
    timer.start();
    QString message;
    try {
        remote.invoke("GetAtividades");
        ADD_FAILURE() << "the abandoned call must fail";
    } catch (const ECallAbandoned& e) {
        message = e.text();
    }
    *elapsedMs = double(timer.elapsed());
    return message;
}

TEST(RemoteCallAbandon, endsTheCallAtOnceClosesItsConnectionAndTheNextCallWorks) {
    SilentPeer peer;
    RemoteObject remote;
    remote.open({peer.address()}, kObject, kDeadlineMs);
    double elapsedMs = 0;
    const QString message = abandonedCallMessage(remote, peer, &elapsedMs);
    EXPECT_TRUE(message.startsWith("Operação cancelada pelo usuário")) << qPrintable(message);
    EXPECT_FALSE(message.contains(peer.address().text())) << "the user's own cancel names no host or port";
    EXPECT_LT(elapsedMs, kDeadlineMs / 10.0) << "the call must end when abandoned, not at its deadline";
    ASSERT_EVENTUALLY(peer.http.closedByClient() == 1) << "the abandoned call's connection must be closed";
    EXPECT_FALSE(RemoteCallWait::waiting());

    peer.answer = true;
    EXPECT_EQ(remote.invoke("GetAtividades").toString(), "feito") << "the next call must work";
    EXPECT_EQ(peer.http.connections(), 2) << "the next call goes on a new connection";
    EXPECT_EQ(peer.calls(), 2) << "the abandoned call is never sent again";
}

TEST(RemoteCallAbandon, isNotRetriedOnTheNextServer) {
    SilentPeer first;
    SilentPeer second;
    // The second server would answer, so a call wrongly passed on to it would succeed and be
    // counted.
    second.answer = true;
    RemoteObject remote;
    remote.open({first.address(), second.address()}, kObject, kDeadlineMs);
    double elapsedMs = 0;
    abandonedCallMessage(remote, first, &elapsedMs);
    EXPECT_EQ(second.calls(), 0) << "the cancelled call must not go to the next server";
    EXPECT_EQ(remote.server(), first.address()) << "cancelling is no fault of the server in use";

    first.answer = true;
    EXPECT_EQ(remote.invoke("GetAtividades").toString(), "feito");
    // One is the abandoned call and one the call just made.
    EXPECT_EQ(first.calls(), 2);
}

}  // namespace
