// Cancelling a slow call of the management screen, end to end: a real
// application server with one worker, an activity query that really takes
// long, the overlay's "Cancelar" and Esc, and the next call served at once.

#include "ScreenTestFixture.h"

#include "tests/support/AppServerProcess.h"

#include "platform/core/TDateTime.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <functional>

namespace {

// Log rows of branch 0002 for today that belong to no responsible: the
// activity query reads each of them and shows none, so moving to that branch
// takes long while its reply stays small.
constexpr int kIdleRows = 2'000'000;

void addIdleRows(const QString& sqlitePath) {
    const QString connection = QStringLiteral("cancel-slow-call");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(sqlitePath);
        if (!db.open())
            throw std::runtime_error("cannot open the demo database: " + db.lastError().text().toStdString());
        QSqlQuery query(db);
        const QString sql = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
            " INSERT INTO LOGATIVFILIAL (NRLOGATIVFILIAL, CDFILIAL, NRATIVIDADEFILIAL, NRRESPATIVFILIAL,"
            " DTLOGATIVFILIAL, NRORDENAATIVIDADE) SELECT 100000000 + i, '0002', 1, -1, %2 + 0.9 * i / %1,"
            " (SELECT NRORDENAATIVIDADE FROM ATIVIDADEFILIAL WHERE NRATIVIDADEFILIAL = 1) FROM n");
        if (!query.exec(sql.arg(kIdleRows).arg(Date().Value, 0, 'f', 0)))
            throw std::runtime_error("cannot fill the log: " + query.lastError().text().toStdString());
    }
    QSqlDatabase::removeDatabase(connection);
}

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
            addIdleRows(s_server->sqlitePath());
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

    // Runs step, and once its call has waited for a quarter of a full slow
    // call, tries other commands and then cancels as `cancel` does. A dialog
    // that any of it opened is closed again, so such a fault cannot hang.
    double cancelledAfterAQuarter(double slowMs, const std::function<void()>& step,
                                  const std::function<void(QPushButton*)>& cancel) {
        const ModalWatch anyDialog(anyModal(), [](QWidget& dialog) { dialog.close(); });
        QTimer::singleShot(int(slowMs / 4), [&] {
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
        return ms;
    }

    static inline AppServerProcess* s_server = nullptr;
};

TEST_F(CancelSlowCallTest, CancellingAbandonsTheCallAtOnceFreesTheWorkerAndDropsWhatWasTriedMeanwhile) {
    ASSERT_TRUE(openScreen());
    ASSERT_EQ(currentBranch(), QStringLiteral("0001"));
    ASSERT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
    focusBranchGrid();
    const double slowMs = timedMs([] { pressDown(screen()->dbgPadrao); });
    ASSERT_EQ(currentBranch(), QStringLiteral("0002"));
    const QStringList tasksOf0002 = activityTasks();
    ASSERT_FALSE(tasksOf0002.isEmpty()) << "the demo has activities today for every branch";
    ASSERT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
    const double fastMs = timedMs([] { QTest::keyClick(screen()->dbgPadrao, Qt::Key_Up); });
    ASSERT_GT(slowMs, 10 * fastMs) << "the call to cancel must take long: " << slowMs << " ms against " << fastMs
                                   << " ms";

    // A refresh from the activity grid, cancelled with the button: the rows on show stay.
    pressDown(screen()->dbgPadrao);
    ASSERT_EQ(activityTasks(), tasksOf0002);
    focusActivityGrid();
    log.clear();
    errors.informations.clear();
    const double clickCancelMs = cancelledAfterAQuarter(
        slowMs, [] { clickRefresh(); },
        [](QPushButton* cancel) { QTest::mouseClick(frameWindow(), Qt::LeftButton, {}, onFrame(cancel)); });
    EXPECT_LT(clickCancelMs, slowMs * 0.75) << "Cancelar must end the call at once, not when the query ends";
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

    // The worker is free at once: the next call does not wait for the rest of the query.
    const double nextMs = timedMs([] { QTest::keyClick(screen()->dbgPadrao, Qt::Key_Up); });
    EXPECT_LT(nextMs, slowMs / 2) << "the next call must be served at once: " << nextMs << " ms, a full slow call "
                                  << slowMs << " ms";
    EXPECT_EQ(currentBranch(), QStringLiteral("0001"));
    EXPECT_TRUE(errors.texts.isEmpty()) << "the next call must work: " << qPrintable(errors.texts.join('\n'));
    EXPECT_EQ(errors.informations.size(), 1);

    // A move to the slow branch, cancelled with Esc: the branch stays current.
    focusBranchGrid();
    errors.informations.clear();
    const double escapeCancelMs = cancelledAfterAQuarter(
        slowMs, [] { pressDown(screen()->dbgPadrao); }, [](QPushButton*) { pressOnFrame(Qt::Key_Escape); });
    EXPECT_LT(escapeCancelMs, slowMs * 0.75) << "Esc must end the call at once";
    ASSERT_EQ(errors.informations.size(), 1);
    EXPECT_TRUE(errors.informations.first().startsWith(QStringLiteral("Operação cancelada pelo usuário")));
    EXPECT_EQ(currentBranch(), QStringLiteral("0002")) << "the new branch stays current after a failed load";
    EXPECT_TRUE(activityTasks().isEmpty()) << "rows of the branch before the move must not stay under the new one";
    const double afterEscapeMs = timedMs([] { QTest::keyClick(screen()->dbgPadrao, Qt::Key_Up); });
    EXPECT_LT(afterEscapeMs, slowMs / 2) << "the next call must be served at once";
    EXPECT_EQ(currentBranch(), QStringLiteral("0001"));
    EXPECT_FALSE(activityTasks().isEmpty());

    // A confirmed filter reloads the branches and the current one's activities
    // while the filter screen is still up: the overlay goes over that modal screen,
    // so that its Cancelar can be clicked, and the screen stays open.
    pressDown(screen()->dbgPadrao);
    ASSERT_EQ(currentBranch(), QStringLiteral("0002"));
    errors.informations.clear();
    QWidget* covered = nullptr;
    bool stayedOpen = false;
    double confirmMs = 0;
    const ModalWatch filterScreen(modalNamed(QStringLiteral("frmFiltroAtividades")), [&](QWidget& window) {
        auto* filter = static_cast<TfrmFiltroAtividades*>(&window);
        QTimer::singleShot(int(slowMs / 4), [&covered] {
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
        filter->Close();
    });
    pressCtrlL(screen()->dbgPadrao);
    ASSERT_TRUE(filterScreen.answered()) << "Ctrl+L must open the filter screen";
    EXPECT_EQ(covered, frmFiltroAtividades)
        << "the overlay must cover the modal filter screen, the only one that takes clicks";
    EXPECT_LT(confirmMs, slowMs * 0.75) << "Cancelar on the filter screen must end the reload at once";
    EXPECT_TRUE(stayedOpen) << "a confirmation whose reload failed leaves the filter screen open";
    ASSERT_EQ(errors.informations.size(), 1) << qPrintable(errors.informations.join('\n'));
    EXPECT_TRUE(errors.informations.first().startsWith(QStringLiteral("Operação cancelada pelo usuário")));

    record("slow_ms", slowMs);
    record("fast_ms", fastMs);
    record("cancel_by_click_ms", clickCancelMs);
    record("next_after_click_ms", nextMs);
    record("cancel_by_esc_ms", escapeCancelMs);
    record("next_after_esc_ms", afterEscapeMs);
    record("cancel_confirmed_filter_ms", confirmMs);

    const QRegularExpression abandoned(
        QStringLiteral("GetAtividades ([0-9.]+) ms abandonada: o cliente fechou a conexão"));
    QRegularExpressionMatch match;
    const QString serverLog = s_server->log();
    ASSERT_TRUE(serverLog.contains(abandoned, &match)) << qPrintable(serverLog);
    EXPECT_LT(match.captured(1).toDouble(), slowMs * 0.75) << "the server must stop the query, not run it to its end";
}

}  // namespace
