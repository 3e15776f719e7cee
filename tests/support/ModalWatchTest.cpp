// The modal-dialog driver's deadline: it never leaves a test hanging in a
// dialog nobody answers, and never closes the screen a test works in.

#include "tests/support/ModalDriver.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

TEST(ModalWatch, AtItsDeadlineClosesOnlyAModalThatOpenedAfterIt) {
    QDialog screen;
    screen.setObjectName(QStringLiteral("dlgTela"));
    // These starting values are the ones the checks below reject, so the test also fails if the
    // outer callback never runs.
    bool screenKeptOpen = false;
    int lateDialogResult = -1;
    bool answered = true;
    const ModalWatch inTheScreen(modalNamed(QStringLiteral("dlgTela")), [&](QWidget&) {
        // The 200 ms wait outlasts this 50 ms deadline while the screen is the only dialog open,
        // so the expiry has nothing newer to close.
        const ModalWatch stale(
            modalNamed(QStringLiteral("dlgNunca")), [](QWidget&) {}, 50ms);
        QTest::qWait(200);
        screenKeptOpen = screen.isVisible();

        // Armed before the dialog exists, because exec() blocks here until this watch's deadline
        // rejects it.
        const ModalWatch late(
            modalNamed(QStringLiteral("dlgNunca")), [](QWidget&) {}, 50ms);
        QDialog unexpected(&screen);
        lateDialogResult = unexpected.exec();
        answered = stale.answered() || late.answered();
        // Accepted tells this deliberate close from a watch's, which gives Rejected.
        screen.accept();
    });
    EXPECT_EQ(screen.exec(), QDialog::Accepted) << "the test's own steps must have closed the screen";
    EXPECT_TRUE(screenKeptOpen) << "a watch that gives up must leave the screen that was open before it";
    EXPECT_EQ(lateDialogResult, QDialog::Rejected) << "a watch that gives up must close a dialog opened after it";
    EXPECT_FALSE(answered) << "neither watch found its dialog";
}

// A watch that frees itself is deleted as soon as an event loop delivers its
// deferred delete, which an action that waits does: what the action captured
// must stay alive until it returns.
TEST(ModalWatch, AnActionThatWaitsKeepsWhatItCapturedUntilItReturns) {
    static std::weak_ptr<int> captured;
    static bool heldAfterTheWait = false;
    auto token = std::make_shared<int>(1);
    captured = token;
    ModalWatch::answerNext(anyModal(), [token](QWidget& dialog) {
        QTest::qWait(50);
        heldAfterTheWait = !captured.expired();
        static_cast<QDialog&>(dialog).accept();
    });
    token.reset();
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(heldAfterTheWait) << "the action's captures were freed while it ran";
}
