// Cancelling a slow call of the management screen, end to end: a real
// application server with one worker, calls held back by a write lock on its
// database file, the overlay's "Cancelar" and Esc, the worker freed while the
// lock is still held, and the next call served once it is gone.

#include "ScreenTestFixture.h"

#include "tests/support/AppServerProcess.h"
#include "tests/support/SqliteWriteLock.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <functional>

namespace {

// A call that waits for a lock waits this long at most, then fails (the
// server's busy timeout on SQLite). A cancel must end it well before.
constexpr double kBusyTimeoutMs = 5000;
// How long a call waits in the server before the test cancels it.
constexpr int kWaitBeforeCancelMs = 300;

// The durations the test compares go to its XML report (--gtest_output=xml).
void record(const char* key, double ms) {
    ::testing::Test::RecordProperty(key, QString::number(ms, 'f', 1).toStdString());
}

double timedMs(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

class CancelSlowCallTest : public ScreenTest {
protected:
    static void SetUpTestSuite() {
        ScreenTest::SetUpTestSuite();
        s_suiteSetUp.run([] {
            AppServerProcess::Options options;
            options.extraArgs = {QStringLiteral("--workers"), QStringLiteral("1")};
            s_server = new AppServerProcess(options);
            s_server->start();
        });
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
        ScreenTest::TearDownTestSuite();
    }
    void SetUp() override {
        ScreenTest::SetUp();
        HostSettings::setCommandLine(
            {QStringLiteral("--server"), QStringLiteral("%1:%2").arg(s_server->host()).arg(s_server->port())});
    }

    static QWindow* frameWindow() { return s_frame->windowHandle(); }
    static QPoint onFrame(QWidget* widget) { return widget->mapTo(s_frame, widget->rect().center()); }
    static void pressOnFrame(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(frameWindow(), key, modifiers);
    }

    // What the user tries while the call waits: refresh by click and by F5,
    // the filter screen by Ctrl+L. None of it may run, then or later.
    void tryOtherCommands() {
        QTest::mouseClick(frameWindow(), Qt::LeftButton, {}, onFrame(screen()->sbtVerificar));
        pressOnFrame(Qt::Key_F5);
        pressOnFrame(Qt::Key_L, Qt::ControlModifier);
    }

    // Runs step under a write lock on the server's database, and once its
    // call has waited a while, tries other commands and then cancels as
    // `cancel` does. A dialog that any of it opened is closed again, so such
    // a fault cannot hang. The lock is held until the server has given the
    // call up, so that a worker still waiting for it would show.
    double cancelledWhileLocked(const std::function<void()>& step, const std::function<void(QPushButton*)>& cancel) {
        SqliteWriteLock lock(s_server->sqlitePath());
        const ModalWatch anyDialog(anyModal(), [](QWidget& dialog) { dialog.close(); });
        QTimer::singleShot(kWaitBeforeCancelMs, [&] {
            BusyOverlay* overlay = host::showAviOverlay();
            if (!overlay) {
                ADD_FAILURE() << "the busy overlay must be shown while the slow call waits";
                return;
            }
            tryOtherCommands();
            cancel(overlay->cancelButton());
        });
        const double ms = timedMs(step);
        QApplication::processEvents();
        EXPECT_FALSE(anyDialog.answered()) << "nothing tried while the call waited may open a dialog, then or later";
        expectWorkerFreedWhileLocked();
        return ms;
    }

    // With the lock still held, the one worker gives the abandoned call up
    // at once instead of waiting out the busy timeout.
    void expectWorkerFreedWhileLocked() {
        static const QRegularExpression abandoned(
            QStringLiteral("(GetAtividades|GetFiliais) ([0-9.]+) ms abandonada: o cliente fechou a conexão"));
        const qsizetype before = m_abandonedSeen;
        QString serverLog;
        const bool logged = QTest::qWaitFor(
            [&] {
                serverLog = s_server->log();
                return serverLog.count(abandoned) > before;
            },
            int(kBusyTimeoutMs / 2));
        ASSERT_TRUE(logged) << "the server must give the call up while the lock is still held:\n"
                            << qPrintable(serverLog);
        m_abandonedSeen = serverLog.count(abandoned);
        QRegularExpressionMatch last;
        for (const QRegularExpressionMatch& match : abandoned.globalMatch(serverLog))
            last = match;
        EXPECT_LT(last.captured(2).toDouble(), kBusyTimeoutMs / 2) << "the wait must end, not run out";
    }

    qsizetype m_abandonedSeen = 0;

    static inline AppServerProcess* s_server = nullptr;
};

TEST_F(CancelSlowCallTest, CancellingAbandonsTheCallAtOnceFreesTheWorkerAndDropsWhatWasTriedMeanwhile) {
    ASSERT_TRUE(openScreen());
    ASSERT_EQ(currentBranch(), QStringLiteral("0001"));
    ASSERT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
    focusBranchGrid();
    pressDown(screen()->dbgPadrao);
    ASSERT_EQ(currentBranch(), QStringLiteral("0002"));
    const QStringList tasksOf0002 = activityTasks();
    ASSERT_FALSE(tasksOf0002.isEmpty()) << "the demo has activities today for every branch";
    ASSERT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));

    // A refresh from the activity grid, cancelled with the button: the rows on show stay.
    focusActivityGrid();
    log.clear();
    errors.informations.clear();
    const double clickCancelMs = cancelledWhileLocked(
        [] { clickRefresh(); },
        [](QPushButton* cancel) { QTest::mouseClick(frameWindow(), Qt::LeftButton, {}, onFrame(cancel)); });
    EXPECT_LT(clickCancelMs, kBusyTimeoutMs / 2) << "Cancelar must end the call at once, not when the wait runs out";
    ASSERT_EQ(errors.informations.size(), 1) << qPrintable(errors.informations.join('\n'));
    EXPECT_TRUE(errors.informations.first().startsWith(QStringLiteral("Operação cancelada pelo usuário")))
        << qPrintable(errors.informations.first());
    EXPECT_FALSE(errors.informations.first().contains(QStringLiteral("127.0.0.1")))
        << "the user's own cancel names no host or port";
    EXPECT_TRUE(errors.texts.isEmpty()) << "a cancel is no error: " << qPrintable(errors.texts.join('\n'));
    EXPECT_EQ(aviEvents(), (std::vector<std::string>{"avi start", "avi stop"}))
        << "one animation, stopped by the cancel; nothing tried meanwhile may start another";
    EXPECT_FALSE(host::showAviActive());
    EXPECT_EQ(activityTasks(), tasksOf0002) << "a cancelled activity load keeps the rows it showed";
    EXPECT_TRUE(screen()->dbgAtividades->hasFocus()) << "cancelling must leave the focus where it was";

    // The lock gone, the next call is served.
    QTest::keyClick(screen()->dbgPadrao, Qt::Key_Up);
    EXPECT_EQ(currentBranch(), QStringLiteral("0001"));
    EXPECT_TRUE(errors.texts.isEmpty()) << "the next call must work: " << qPrintable(errors.texts.join('\n'));
    EXPECT_EQ(errors.informations.size(), 1);

    // A move to another branch, cancelled with Esc: the branch stays current.
    focusBranchGrid();
    errors.informations.clear();
    const double escapeCancelMs = cancelledWhileLocked([] { pressDown(screen()->dbgPadrao); },
                                                       [](QPushButton*) { pressOnFrame(Qt::Key_Escape); });
    EXPECT_LT(escapeCancelMs, kBusyTimeoutMs / 2) << "Esc must end the call at once";
    ASSERT_EQ(errors.informations.size(), 1);
    EXPECT_TRUE(errors.informations.first().startsWith(QStringLiteral("Operação cancelada pelo usuário")));
    EXPECT_EQ(currentBranch(), QStringLiteral("0002")) << "the new branch stays current after a failed load";
    EXPECT_TRUE(activityTasks().isEmpty()) << "rows of the branch before the move must not stay under the new one";
    QTest::keyClick(screen()->dbgPadrao, Qt::Key_Up);
    EXPECT_EQ(currentBranch(), QStringLiteral("0001"));
    EXPECT_FALSE(activityTasks().isEmpty());

    // A confirmed filter reloads the branches and the current one's activities
    // while the filter screen is still up: the overlay goes over that modal screen,
    // so that its Cancelar can be clicked, and the screen stays open.
    errors.informations.clear();
    QWidget* covered = nullptr;
    bool stayedOpen = false;
    double confirmMs = 0;
    const ModalWatch filterScreen(modalNamed(QStringLiteral("frmFiltroAtividades")), [&](QWidget& window) {
        auto* filter = static_cast<TfrmFiltroAtividades*>(&window);
        SqliteWriteLock lock(s_server->sqlitePath());
        QTimer::singleShot(kWaitBeforeCancelMs, [&covered] {
            if (BusyOverlay* overlay = host::showAviOverlay()) {
                covered = overlay->parentWidget();
                QWidget* cancel = overlay->cancelButton();
                QWidget* window = cancel->window();
                QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                                  cancel->mapTo(window, cancel->rect().center()));
            }
        });
        confirmMs = timedMs([&] { QTest::mouseClick(filter->sbtConfirma, Qt::LeftButton); });
        stayedOpen = filter->isVisible();
        expectWorkerFreedWhileLocked();
        lock.release();
        filter->Close();
    });
    pressCtrlL(screen()->dbgPadrao);
    ASSERT_TRUE(filterScreen.answered()) << "Ctrl+L must open the filter screen";
    EXPECT_EQ(covered, frmFiltroAtividades)
        << "the overlay must cover the modal filter screen, the only one that takes clicks";
    EXPECT_LT(confirmMs, kBusyTimeoutMs / 2) << "Cancelar on the filter screen must end the reload at once";
    EXPECT_TRUE(stayedOpen) << "a confirmation whose reload failed leaves the filter screen open";
    ASSERT_EQ(errors.informations.size(), 1) << qPrintable(errors.informations.join('\n'));
    EXPECT_TRUE(errors.informations.first().startsWith(QStringLiteral("Operação cancelada pelo usuário")));

    record("cancel_by_click_ms", clickCancelMs);
    record("cancel_by_esc_ms", escapeCancelMs);
    record("cancel_confirmed_filter_ms", confirmMs);
}

}  // namespace
