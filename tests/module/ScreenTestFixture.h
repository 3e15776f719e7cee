#pragma once
// A host frame, the module's management screen opened through IniProc, and
// the scripted application server behind it; helpers read like the user's
// steps.

#include "ScreenServer.h"

#include "tests/support/ErrorCapture.h"
#include "tests/support/Eventually.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SuiteSetUp.h"

#include "module/ModuleState.h"
#include "screens/Cli_KPU51200.h"
#include "screens/Cli_KPU51210.h"

#include "host/BusyOverlay.h"
#include "host/HostSettings.h"
#include "host/ShowAvi.h"
#include "host/TButtonFlat.h"
#include "platform/core/TClientDataSet.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TScreen.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class ScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The member is shared with every fixture derived from this one, so each suite starts from
        // a fresh value and does not inherit the outcome of the suite before it.
        s_suiteSetUp = SuiteSetUp{};
        s_suiteSetUp.run([] {
            s_frame = new QMainWindow;
            s_frame->setObjectName(QStringLiteral("frmPrincipal"));
            s_frame->setCentralWidget(new QMdiArea(s_frame));
            s_frame->resize(1280, 800);
            Application->setMainForm(s_frame);
            s_frame->show();
            QApplication::setActiveWindow(s_frame);
            if (!QTest::qWaitForWindowExposed(s_frame))
                throw std::runtime_error("the host's main window was never shown");
        });
    }

    static void TearDownTestSuite() {
        // The central QMdiArea is a child of the frame and goes with it. The pointer is cleared
        // because it is static and outlives the suite.
        delete s_frame;
        s_frame = nullptr;
    }

    void SetUp() override {
        ASSERT_SUITE_SET_UP(s_suiteSetUp);
        // Shortcuts reach a screen only in the active window. An earlier test's
        // window, gone, may still have its deactivation queued: the request
        // goes through the same queue, after it.
        s_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(s_frame))
            << "the host's main window must be active as each test starts";
        HostSettings::setCommandLine({QStringLiteral("--server"), server.address()});
        host::setShowAviObserver([this](host::ShowAviEvent event, TShowAvi kind) {
            switch (event) {
                case host::ShowAviEvent::Started:
                    // The animation of kind 1 over the host's main window, never over the
                    // screen; over the modal window that is up over the main window.
                    if (kind == saProcessando && host::showAviOverlay() &&
                        (host::showAviOverlay()->parentWidget() == s_frame ||
                         host::showAviOverlay()->parentWidget() == QApplication::activeModalWidget()))
                        log.push_back("avi start");
                    else
                        log.push_back("avi start: wrong kind or window");
                    cursorsAtAviStart.push_back(Screen->Cursor());
                    break;
                case host::ShowAviEvent::Stopped: log.push_back("avi stop"); break;
                default: log.push_back("avi misuse"); break;
            }
        });
        server.setBranches({{"0001", "Matriz"}, {"0002", "Filial Centro"}, {"0003", "Filial Norte"}});
        server.setActivities("0001", {task("0001", "Abrir caixa"), task("0001", "Conferir estoque")});
        server.setActivities("0002", {task("0002", "Fechar caixa")});
        server.setActivities("0003", {task("0003", "Inventário"), task("0003", "Balanço"), task("0003", "Sangria")});
    }

    void TearDown() override {
        // The screens go while the observer and the command line are still in place, so whatever
        // closing them triggers is still logged and still has a server address.
        closeScreens();
        host::setShowAviObserver({});
        HostSettings::clearCommandLine();
    }

    // Sets the branch and the task only; the other members keep what ActivityRow gives them.
    static ActivityRow task(const std::string& branch, const std::string& name) {
        ActivityRow row;
        row.branch = branch;
        row.task = name;
        return row;
    }

    // Frees both screens as the host would; the module forgets them.
    static void closeScreens() {
        // A screen inside an MDI frame is destroyed with that frame, so exactly one of the two is
        // deleted; deleting both would free the screen twice.
        if (frmGerenciaProcessoUnidade) {
            if (QMdiSubWindow* frame = frmGerenciaProcessoUnidade->mdiSubWindow())
                delete frame;
            else
                delete frmGerenciaProcessoUnidade;
        }
        delete frmFiltroAtividades;
    }

    // Returns null when IniProc left no screen. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value, so the caller has to assert on the result before
    // using it.
    TfrmGerenciaProcessoUnidade* openScreen() {
        IniProc();
        EXPECT_NE(frmGerenciaProcessoUnidade, nullptr) << "IniProc must leave the management screen";
        if (frmGerenciaProcessoUnidade)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(frmGerenciaProcessoUnidade));
        return frmGerenciaProcessoUnidade;
    }

    static TfrmGerenciaProcessoUnidade* screen() { return frmGerenciaProcessoUnidade; }

    // A widget has focus only while its window is active, hence the activation first. The
    // assertion leaves this helper only: after a failure the calling test runs on.
    static void focus(QWidget* widget) {
        QApplication::setActiveWindow(s_frame);
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_EVENTUALLY(widget->hasFocus());
    }
    static void focusBranchGrid() { focus(screen()->dbgPadrao); }
    static void focusActivityGrid() { focus(screen()->dbgAtividades); }
    static void focusNothing() {
        if (QWidget* focused = screen()->ActiveControl())
            focused->clearFocus();
        ASSERT_EVENTUALLY(screen()->ActiveControl() == nullptr);
    }

    static void click(TButtonFlat* button) { QTest::mouseClick(button, Qt::LeftButton); }
    static void clickRefresh() { click(screen()->sbtVerificar); }
    static void clickSearch() { click(screen()->sbtProcurar); }
    static void pressDown(TDBGrid* grid) { QTest::keyClick(grid, Qt::Key_Down); }
    // The row is 0-based and must be scrolled into view. visualRect answers in viewport
    // coordinates, so the click goes to the viewport and not to the grid itself.
    static void clickRow(TDBGrid* grid, int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    static void pressCtrlL(QWidget* target) { QTest::keyClick(target, Qt::Key_L, Qt::ControlModifier); }

    static QString currentBranch() { return screen()->cdsFiliaisCDFILIAL->AsString(); }

    // Reads by row index and leaves the current record where it is, so looking at a list does not
    // set off a scroll. A closed data set gives an empty list, the same as an open one without
    // rows.
    static QStringList column(TDataSet* dataSet, const QString& field) {
        QStringList values;
        if (!dataSet->Active())
            return values;
        const int index = dataSet->FieldByName(field)->Index();
        for (int row = 0; row < dataSet->RecordCount(); ++row)
            values << dataSet->valueAt(row, index).toString();
        return values;
    }
    static QStringList branchCodes() { return column(screen()->cdsFiliais, QStringLiteral("CDFILIAL")); }
    static QStringList activityTasks() { return column(screen()->cdsAtividades, QStringLiteral("NMATIVIDADEFILIAL")); }

    // rfind with position 0 is a prefix test: it keeps the starts, the stops and the misuse
    // entries, and drops "error".
    std::vector<std::string> aviEvents() const {
        std::vector<std::string> events;
        for (const std::string& entry : log)
            if (entry.rfind("avi", 0) == 0)
                events.push_back(entry);
        return events;
    }

    ScreenServer server;
    std::vector<std::string> log;  // avi start / avi stop / error, in order
    // Declared after log because its callback writes there: members are destroyed in reverse
    // order, so the capture ends while log still exists.
    ErrorCapture errors{[this](const QString&) { log.push_back("error"); }};
    std::vector<TCursor> cursorsAtAviStart;

    static inline SuiteSetUp s_suiteSetUp;
    static inline QMainWindow* s_frame = nullptr;
};
