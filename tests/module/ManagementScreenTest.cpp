// The management screen's behaviour against a scripted application server:
// loads, moves, refresh, search, the filter command and failures.

#include "ScreenTestFixture.h"
#include "host/BusyOverlay.h"
#include "host/ShowAvi.h"
#include "tests/support/ErrorCapture.h"
#include <QPaintEvent>
#include <QPointer>
#include <memory>

#include "tests/support/Eventually.h"

#include "host/Procura.h"
#include "host/TBtnPesquisa.h"
#include "host/TDBNavigator.h"
#include "platform/widgets/HandlerBoundary.h"

#include <QComboBox>
#include <QMessageBox>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>

namespace {

using Avi = std::vector<std::string>;
const Avi oneCall{"avi start", "avi stop"};

// Runs the whole screen against the scripted server: GetFiliais fills the branch list, and a
// change of its current row asks GetAtividades for that branch. A test scripts the answers, opens
// the screen, clears what the opening recorded where that would blur the counts, and acts through
// keys, clicks or direct calls. It then compares the server's calls, the log of animation and
// error events, or the rows on show. Script before openScreen what the first load is to see, and
// after it what a later reload is to see.
class ManagementScreen : public ScreenTest {};

TEST_F(ManagementScreen, FirstLoadShowsTheBranchesAndTheFirstBranchsActivities) {
    ASSERT_TRUE(openScreen());
    EXPECT_EQ(branchCodes(), QStringList({"0001", "0002", "0003"}));
    EXPECT_EQ(currentBranch(), "0001");
    EXPECT_EQ(activityTasks(), QStringList({"Abrir caixa", "Conferir estoque"}));
    // Opening costs one request for the list and one for its first row; a second activity request
    // would mean that loading the list had set off the row reaction as well.
    EXPECT_EQ(server.count("GetFiliais"), 1);
    EXPECT_EQ(server.activityBranches(), std::vector<std::string>({"0001"}));
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
    EXPECT_EQ(screen()->dbgPadrao->model()->rowCount(), 3);
    EXPECT_EQ(screen()->dbgAtividades->model()->rowCount(), 2);
}

TEST_F(ManagementScreen, ActivitiesGoWithTheFilterInForce) {
    ASSERT_TRUE(openScreen());
    const std::vector<boost::json::array> calls = server.params("GetAtividades");
    ASSERT_EQ(calls.size(), 1u);
    const boost::json::array& args = calls[0];
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[0], boost::json::value("0001")) << "the branch code goes by value, first";
    // A date travels as an object whose single key, $date, holds the numeric value of the date.
    // First and last day are both today until the filter is changed.
    EXPECT_EQ(args[1], boost::json::value({{"$date", Date().Value}}));
    EXPECT_EQ(args[2], boost::json::value({{"$date", Date().Value}}));
    // The other six criteria start as "T". The index counts from 0 and the message from 1.
    for (std::size_t i = 3; i < 9; ++i)
        EXPECT_EQ(args[i], boost::json::value("T")) << "argument " << i + 1;

    // Every criterion in its place, read from FiltroAtual at each load; the
    // responsible selection comes ninth, after the two operator selections.
    FiltroAtual.dtDataIni = EncodeDate(2025, 1, 2);
    FiltroAtual.dtDataFin = EncodeDate(2025, 1, 31);
    FiltroAtual.stProcesso = QStringLiteral("[\"3\"]");
    FiltroAtual.stConcluida = QStringLiteral("S");
    FiltroAtual.stValidada = QStringLiteral("N");
    FiltroAtual.stOperConcl = QStringLiteral("[\"7\"]");
    FiltroAtual.stOperValid = QStringLiteral("[\"8\"]");
    FiltroAtual.stResponsavel = QStringLiteral("[\"O12\"]");
    // An ordinary row move is enough to send the changed criteria; nothing has to be told that
    // FiltroAtual was changed.
    focusBranchGrid();
    pressDown(screen()->dbgPadrao);
    ASSERT_EVENTUALLY_EQ(server.count("GetAtividades"), 2);
    const boost::json::array later = server.params("GetAtividades").back();
    // The nine values differ from one another, so two arguments in each other's place would show
    // in the comparison.
    const boost::json::array expected{"0002",
                                      boost::json::object{{"$date", EncodeDate(2025, 1, 2).Value}},
                                      boost::json::object{{"$date", EncodeDate(2025, 1, 31).Value}},
                                      "[\"3\"]",
                                      "S",
                                      "N",
                                      "[\"7\"]",
                                      "[\"8\"]",
                                      "[\"O12\"]"};
    EXPECT_EQ(later, expected);
    EXPECT_EQ(server.byReference("GetAtividades").back(),
              std::vector<bool>({false, true, true, true, true, true, true, true, true}))
        << "the branch code by value, the eight criteria by reference";
}

TEST_F(ManagementScreen, BranchesGoWithTheGroupSelectionFirstAndTheBranchSelectionSecond) {
    ASSERT_TRUE(openScreen());
    FiltroAtual.stGrupoFilial = QStringLiteral("[\"SUL\"]");
    FiltroAtual.stFilial = QStringLiteral("[\"0001\",\"0002\"]");
    // Drops the request made while opening, which went out with the selections as they were
    // before.
    server.clearCalls();
    focusBranchGrid();
    clickRefresh();
    ASSERT_EQ(server.count("GetFiliais"), 1);
    EXPECT_EQ(server.params("GetFiliais").front(), boost::json::array({"[\"SUL\"]", "[\"0001\",\"0002\"]"}));
    EXPECT_EQ(server.byReference("GetFiliais").front(), std::vector<bool>({true, true}));
}

TEST_F(ManagementScreen, WhatTheServerSendsBackLandsInTheFilterOnlyFromTheActivityRequest) {
    // The branch request works on copies of the two selections; the activity
    // request refers to FiltroAtual's own fields.
    server.sendBack("GetFiliais", 0, QStringLiteral("[\"NORTE\"]"));
    // Arguments count from 0: index 1 is the branch selection, and index 8 below is the ninth
    // argument of the activity request, the responsible selection.
    server.sendBack("GetFiliais", 1, QStringLiteral("[\"0009\"]"));
    server.sendBack("GetAtividades", 8, QStringLiteral("[\"G4\"]"));
    ASSERT_TRUE(openScreen());
    ASSERT_EQ(server.count("GetAtividades"), 1);
    // Both keep their starting value although the server wrote to both arguments. Had the request
    // been given the fields themselves, merely loading the list would have changed the user's
    // filter.
    EXPECT_EQ(FiltroAtual.stGrupoFilial, "T");
    EXPECT_EQ(FiltroAtual.stFilial, "T");
    EXPECT_EQ(FiltroAtual.stResponsavel, "[\"G4\"]");
}

TEST_F(ManagementScreen, EachMoveOfTheBranchRowLoadsItsActivitiesOnce) {
    ASSERT_TRUE(openScreen());
    focusBranchGrid();
    pressDown(screen()->dbgPadrao);
    EXPECT_EQ(currentBranch(), "0002");
    EXPECT_EQ(activityTasks(), QStringList({"Fechar caixa"}));

    clickRow(screen()->dbgPadrao, 2);
    EXPECT_EQ(currentBranch(), "0003");
    EXPECT_EQ(activityTasks(), QStringList({"Inventário", "Balanço", "Sangria"}));

    // Two separate presses pass over 0002 on the way to 0001, so both rows are loaded.
    QTest::keyClick(screen()->dbgPadrao, Qt::Key_Up);
    QTest::keyClick(screen()->dbgPadrao, Qt::Key_Up);
    EXPECT_EQ(currentBranch(), "0001");
    // Five entries: the opening load of 0001 and four moves. 0001 and 0002 are asked for twice,
    // which shows that rows loaded earlier are not reused.
    EXPECT_EQ(server.activityBranches(), std::vector<std::string>({"0001", "0002", "0003", "0002", "0001"}))
        << "one request per move, no merging and no cache";
    EXPECT_EQ(server.count("GetFiliais"), 1);
}

TEST_F(ManagementScreen, RefreshFromTheBranchGridReloadsBranchesAndKeepsTheCurrentOne) {
    ASSERT_TRUE(openScreen());
    focusBranchGrid();
    pressDown(screen()->dbgPadrao);
    server.clearCalls();

    // Refresh chooses what to reload by where the focus is, so the focus is set right before the
    // click.
    focusBranchGrid();
    clickRefresh();
    EXPECT_EQ(server.count("GetFiliais"), 1);
    EXPECT_EQ(currentBranch(), "0002");
    // Looks at the last request alone, since that is the one whose answer stays on show.
    EXPECT_EQ(server.activityBranches().back(), "0002") << "the kept branch's activities are requested again";
    EXPECT_EQ(activityTasks(), QStringList({"Fechar caixa"}));
}

TEST_F(ManagementScreen, RefreshFromAnywhereElseReloadsOnlyTheActivities) {
    ASSERT_TRUE(openScreen());
    // Three places outside the branch grid: the other grid, no focus, and a button of the
    // navigator that moves through the branches.
    const std::vector<std::function<void()>> places = {[] { focusActivityGrid(); }, [] { focusNothing(); },
                                                       [] { focus(screen()->dbnPadrao->btnLast); }};
    for (std::size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(i);
        server.clearCalls();
        places[i]();
        clickRefresh();
        EXPECT_EQ(server.count("GetFiliais"), 0) << "the branch list is not touched";
        // The current row stays on 0001 through the three rounds, so the same single request is
        // expected each time.
        EXPECT_EQ(server.activityBranches(), std::vector<std::string>({"0001"}));
    }
}

TEST_F(ManagementScreen, KeepBranchReloadFindsTheSavedCodeWhateverItsCase) {
    server.setBranches({{"ab01", "Loja Alfa"}, {"ab02", "Loja Beta"}});
    // The same branch in two spellings with different tasks: the rows on show tell which spelling
    // was sent.
    server.setActivities("ab02", {task("ab02", "Tarefa Beta")});
    server.setActivities("AB02", {task("AB02", "Tarefa BETA")});
    ASSERT_TRUE(openScreen());
    focusBranchGrid();
    pressDown(screen()->dbgPadrao);
    ASSERT_EQ(currentBranch(), "ab02");

    server.setBranches({{"AB01", "Loja Alfa"}, {"AB02", "Loja Beta"}});
    server.clearCalls();
    // The saved code is "ab02" and the new list holds "AB02". The row is found regardless of case,
    // and the request must then carry the code from the new list, not the saved one.
    screen()->GetFiliaisTela(true);
    EXPECT_EQ(currentBranch(), "AB02");
    EXPECT_EQ(server.activityBranches().back(), "AB02") << "the explicit run comes last";
    EXPECT_EQ(activityTasks(), QStringList({"Tarefa BETA"}));
}

TEST_F(ManagementScreen, KeepBranchReloadWithoutTheSavedBranchFallsBackToTheFirst) {
    ASSERT_TRUE(openScreen());
    focusBranchGrid();
    clickRow(screen()->dbgPadrao, 2);
    ASSERT_EQ(currentBranch(), "0003");

    server.setBranches({{"0001", "Matriz"}, {"0002", "Filial Centro"}});
    server.clearCalls();
    // The saved 0003 is gone, so the current row ends on the first. With the reaction still
    // attached during the load, placing the list on 0001 would ask once and the explicit run a
    // second time, giving two entries where one is expected.
    screen()->GetFiliaisTela(true);
    EXPECT_EQ(currentBranch(), "0001");
    EXPECT_EQ(server.activityBranches(), std::vector<std::string>({"0001"}))
        << "the load itself makes no request while the reaction is detached";
    EXPECT_EQ(activityTasks(), QStringList({"Abrir caixa", "Conferir estoque"}));
}

TEST_F(ManagementScreen, AnEmptyBranchListEmptiesTheActivityGrid) {
    ASSERT_TRUE(openScreen());
    server.setBranches({});
    server.clearCalls();
    screen()->GetFiliaisTela(true);
    EXPECT_TRUE(screen()->cdsFiliais->IsEmpty());
    // The dataset ends up open with no rows rather than closed, so the grid still has a model to
    // take its titles from.
    EXPECT_TRUE(screen()->cdsAtividades->Active());
    EXPECT_TRUE(screen()->cdsAtividades->IsEmpty());
    EXPECT_EQ(screen()->dbgAtividades->model()->rowCount(), 0);
    EXPECT_EQ(screen()->dbgAtividades->model()->columnCount(), 5) << "titles stay";
    EXPECT_EQ(server.count("GetAtividades"), 0);

    // With the list empty, a refresh from the activity grid asks nothing.
    focusActivityGrid();
    clickRefresh();
    EXPECT_EQ(server.count("GetAtividades"), 0);
    // Three pairs: the branch request and the activity request of the opening, then the branch
    // request of the reload. Neither the reload nor the later refresh adds a pair for activities,
    // because no request goes out.
    EXPECT_TRUE(aviEvents() == Avi({"avi start", "avi stop", "avi start", "avi stop", "avi start", "avi stop"}));
}

TEST_F(ManagementScreen, AFirstLoadWithoutBranchesShowsNoActivities) {
    // Scripted before the opening, so the screen meets the empty list with no earlier activities
    // to clear.
    server.setBranches({});
    ASSERT_TRUE(openScreen());
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
    EXPECT_EQ(screen()->dbgAtividades->model()->rowCount(), 0);
    EXPECT_EQ(screen()->dbgAtividades->model()->columnCount(), 5);
    EXPECT_EQ(server.count("GetAtividades"), 0);
}

TEST_F(ManagementScreen, AnActivityDatasetNotYetOpenIsCreatedEmpty) {
    // Failing the first activity load leaves the dataset without a packet and so still closed. The
    // empty branch list that follows then has to open it, where in other tests it merely has to
    // clear it.
    server.fail("GetAtividades", "Banco de dados indisponível: teste");
    ASSERT_TRUE(openScreen());
    ASSERT_FALSE(screen()->cdsAtividades->Active()) << "the first activity load failed";
    server.clearFailures();
    server.setBranches({});
    screen()->GetFiliaisTela(true);
    EXPECT_TRUE(screen()->cdsAtividades->Active());
    EXPECT_TRUE(screen()->cdsAtividades->IsEmpty());
}

TEST_F(ManagementScreen, ABranchWithoutCodeMakesNoRequest) {
    // A code of four blanks is as wide as a real one but counts as no code.
    server.setBranches({{"0001", "Matriz"}, {"    ", "Sem código"}});
    ASSERT_TRUE(openScreen());
    server.clearCalls();
    log.clear();
    focusBranchGrid();
    pressDown(screen()->dbgPadrao);
    EXPECT_EQ(screen()->cdsFiliais->RecNo(), 2);
    EXPECT_EQ(server.count("GetAtividades"), 0);
    EXPECT_TRUE(aviEvents().empty()) << "no animation without a request";
    // The second row is current while the tasks are still those of 0001. This differs from a
    // request that is made and fails after a move, which empties the list.
    EXPECT_EQ(activityTasks(), QStringList({"Abrir caixa", "Conferir estoque"})) << "the list stays as it was";
}

TEST_F(ManagementScreen, AFailedActivityRequestOfAnotherBranchEmptiesTheList) {
    ASSERT_TRUE(openScreen());
    focusBranchGrid();
    // The failure is scripted after the opening, so the rows of 0001 are on show when the move to
    // 0002 fails.
    server.fail("GetAtividades", "Banco de dados indisponível: teste");
    log.clear();
    pressDown(screen()->dbgPadrao);
    EXPECT_EQ(currentBranch(), "0002") << "the new branch stays current";
    EXPECT_TRUE(activityTasks().isEmpty()) << "rows of branch 0001 must not stay on show under 0002";
    // Asserted, not merely expected, because the next line reads the first entry.
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains("Banco de dados indisponível: teste")) << qPrintable(errors.texts[0]);
    // The log takes animation and error events in one sequence, which is what makes their order
    // checkable.
    EXPECT_TRUE(log == Avi({"avi start", "avi stop", "error"})) << "the animation stops before the failure is reported";
}

// Paints, from its making on, of a window's widgets over the place of a box
// while the box is hidden: the window drawn again where the box was.
class PaintsUncovered : public QObject {
public:
    PaintsUncovered(QWidget* window, QWidget* box) : m_window(window), m_box(box) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintsUncovered() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Paint || !widget || !m_window || !m_box || m_box->isVisible() ||
            (widget != m_window && !m_window->isAncestorOf(widget)) || m_box->isAncestorOf(widget))
            return false;
        const QRegion painted =
            static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(m_window, QPoint()));
        if (painted.intersects(m_box->geometry()))
            ++count;
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_box;
};

TEST_F(ManagementScreen, TheBusyBoxIsPaintedAwayBeforeAFailureIsShown) {
    ASSERT_TRUE(openScreen());
    server.fail("GetAtividades", "Servidor fora do ar");
    std::unique_ptr<PaintsUncovered> paints;
    host::setShowAviObserver([&](host::ShowAviEvent event, TShowAvi) {
        if (event == host::ShowAviEvent::Started && host::showAviOverlay())
            paints = std::make_unique<PaintsUncovered>(host::showAviOverlay()->parentWidget(), host::showAviOverlay());
    });
    int paintsWhenShown = -1;
    bool boxHiddenWhenShown = false;
    {
        const ErrorCapture shown([&](const QString&) {
            paintsWhenShown = paints ? paints->count : -1;
            boxHiddenWhenShown = !host::showAviOverlay() || !host::showAviOverlay()->isVisible();
        });
        focusActivityGrid();
        QTest::keyClick(screen()->dbgAtividades, Qt::Key_F5);
    }
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains("Servidor fora do ar")) << qPrintable(errors.texts[0]);
    ASSERT_NE(paintsWhenShown, -1) << "the refresh ran under the busy box";
    EXPECT_TRUE(boxHiddenWhenShown);
    EXPECT_GE(paintsWhenShown, 1) << "the window under the box is drawn again before the message, not behind it";
}

TEST_F(ManagementScreen, AFailedActivityRequestOfTheSameBranchKeepsItsRows) {
    ASSERT_TRUE(openScreen());
    // The current branch does not change here, so the rows on show still belong to it and stay;
    // after a move to another branch the same failure clears them.
    server.fail("GetAtividades", "Banco de dados indisponível: teste");
    focusActivityGrid();
    clickRefresh();
    EXPECT_EQ(errors.texts.size(), 1);
    EXPECT_EQ(activityTasks(), QStringList({"Abrir caixa", "Conferir estoque"}));
}

TEST_F(ManagementScreen, AFailedBranchRequestKeepsTheListAndTheMoveReaction) {
    ASSERT_TRUE(openScreen());
    server.fail("GetFiliais", "Servidor em manutenção");
    log.clear();
    focusBranchGrid();
    clickRefresh();
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(log == Avi({"avi start", "avi stop", "error"}));
    EXPECT_EQ(branchCodes(), QStringList({"0001", "0002", "0003"}));

    server.clearFailures();
    server.clearCalls();
    // The reaction is detached while branches load. If a failure skipped attaching it again, later
    // moves would load nothing, and this press would leave the list of requests empty.
    pressDown(screen()->dbgPadrao);
    EXPECT_EQ(server.activityBranches(), std::vector<std::string>({"0002"})) << "the move reaction was attached again";
}

TEST_F(ManagementScreen, TheStatusLineNamesTheFilterTheRowsOnShowWereLoadedWith) {
    ASSERT_TRUE(openScreen());
    const QString before = screen()->StatusText();
    ASSERT_TRUE(before.startsWith("3 filiais · 2 atividades | Período: ")) << qPrintable(before);
    const TFiltroAtual saved = FiltroAtual;
    FiltroAtual.stFilial = QStringLiteral(R"(["0001","0002"])");  // as a confirmed filter leaves it
    server.fail("GetFiliais", "Servidor em manutenção");
    focusBranchGrid();
    clickRefresh();
    EXPECT_EQ(screen()->StatusText(), before) << "the rows on show were loaded under the former filter";

    server.clearFailures();
    clickRefresh();
    EXPECT_TRUE(screen()->StatusText().endsWith(" · Filial: 2")) << qPrintable(screen()->StatusText());
    FiltroAtual = saved;
}

TEST_F(ManagementScreen, AFailureWhileRelocatingLeavesTheNewListAndTheReactionAttached) {
    ASSERT_TRUE(openScreen());
    focusBranchGrid();
    pressDown(screen()->dbgPadrao);
    // 0002 is in the new list too, so the reload finds the kept branch; the failure comes one step
    // later, from the request for its activities.
    server.setBranches({{"0002", "Filial Centro"}, {"0004", "Filial Sul"}});
    server.fail("GetAtividades", "Falha ao ler as atividades");
    focusBranchGrid();
    clickRefresh();
    EXPECT_EQ(errors.texts.size(), 1);
    EXPECT_EQ(branchCodes(), QStringList({"0002", "0004"}));
    EXPECT_EQ(currentBranch(), "0002");

    server.clearFailures();
    server.setActivities("0004", {task("0004", "Tarefa Sul")});
    server.clearCalls();
    // The step from 0002 to 0004 works on the new list and loads its tasks, so the failed request
    // has left neither the old list nor a detached reaction behind.
    pressDown(screen()->dbgPadrao);
    EXPECT_EQ(server.activityBranches(), std::vector<std::string>({"0004"}));
    EXPECT_EQ(activityTasks(), QStringList({"Tarefa Sul"}));
}

TEST_F(ManagementScreen, TheActivityPacketIsLoadedUnderTheAnimationTheBranchPacketAfterIt) {
    ASSERT_TRUE(openScreen());
    std::vector<std::string> loads;
    // dataReset marks the moment a packet goes into its dataset, and asking showAviActive at that
    // point tells whether the animation was still running.
    QObject::connect(screen()->cdsAtividades, &TDataSet::dataReset, screen(), [&loads] {
        loads.push_back(host::showAviActive() ? "activities under animation" : "activities");
    });
    QObject::connect(screen()->cdsFiliais, &TDataSet::dataReset, screen(),
                     [&loads] { loads.push_back(host::showAviActive() ? "branches under animation" : "branches"); });
    focusBranchGrid();
    log.clear();
    clickRefresh();
    // The branch packet goes in once its own animation has ended. The activity request that
    // follows starts a second animation, so loading the branches under the first would put one
    // inside the other.
    EXPECT_EQ(loads, std::vector<std::string>({"branches", "activities under animation"}));
    EXPECT_TRUE(aviEvents() == Avi({"avi start", "avi stop", "avi start", "avi stop"})) << "never nested";
}

TEST_F(ManagementScreen, ThePickersServerCallsShowNoAnimation) {
    ASSERT_TRUE(openScreen());
    // Both calls are made to fail, so each handler ends in an error; the counts below show that
    // the requests did go out first.
    server.fail("GetProcesso", "Falha ao ler os processos");
    server.fail("GetGrupoFilial", "Falha ao ler os grupos");
    log.clear();
    runHandler([] { frmFiltroAtividades->btnProcessoClick(frmFiltroAtividades->btnProcesso); });
    runHandler([] { frmFiltroAtividades->btnGrupoFilialClick(frmFiltroAtividades->btnGrupoFilial); });
    EXPECT_EQ(server.count("GetProcesso"), 1);
    EXPECT_EQ(server.count("GetGrupoFilial"), 1);
    EXPECT_TRUE(log == Avi({"error", "error"})) << "no busy animation around the picker calls";
}

TEST_F(ManagementScreen, SearchRunsOverTheFocusedGridsOpenDataset) {
    ASSERT_TRUE(openScreen());
    // A null expected dataset means that no dialog may open from that place.
    struct Place {
        const char* what;
        std::function<void()> focus;
        TDataSet* expected;
    };
    // Built after openScreen, as it takes pointers to the datasets of the open screen.
    const Place places[] = {
        {"branch grid", [] { focusBranchGrid(); }, screen()->cdsFiliais},
        {"activity grid", [] { focusActivityGrid(); }, screen()->cdsAtividades},
        {"no grid", [] { focusNothing(); }, nullptr},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        place.focus();
        QString searched;
        // Set up before the click, because a modal dialog holds the click back until it is closed;
        // the watch reads the dialog and rejects it from within.
        const ModalWatch watch(anyModal(), [&searched](QWidget& modal) {
            if (auto* dialog = qobject_cast<TfrmProcura*>(&modal)) {
                // The first entry of the field list gives the dataset away: its label is Código
                // for the branches and Data for the activities.
                searched = dialog->cbxCampo->count() > 0 ? dialog->cbxCampo->itemText(0) : QString();
                dialog->reject();
            }
        });
        clickSearch();
        if (!place.expected) {
            // Lets pending events run, so a dialog that opens slightly later is still noticed.
            QTest::qWait(0);
            EXPECT_FALSE(watch.answered()) << "no search without a focused grid";
            continue;
        }
        EXPECT_TRUE(watch.answered()) << "the search dialog opens";
        EXPECT_EQ(searched, place.expected->Fields().first()->DisplayLabel());
    }
}

TEST_F(ManagementScreen, NoSearchOverADatasetThatIsNotOpen) {
    // The one branch has a blank code, so no activity request is made and the dataset stays
    // closed.
    server.setBranches({{"    ", "Sem código"}});
    ASSERT_TRUE(openScreen());
    ASSERT_FALSE(screen()->cdsAtividades->Active());
    focusActivityGrid();
    // Closes a dialog that ought not to appear, so that a failure ends the test instead of leaving
    // it waiting.
    const ModalWatch watch(anyModal(), [](QWidget& modal) { modal.close(); });
    clickSearch();
    EXPECT_FALSE(watch.answered());
}

TEST_F(ManagementScreen, CtrlLOpensTheFilterScreenModally) {
    ASSERT_TRUE(openScreen());
    focusBranchGrid();
    server.clearCalls();
    QWidget* shown = nullptr;
    QString focused;
    const auto closeTheFilter = [&shown, &focused](QWidget& modal) {
        shown = &modal;
        const auto focusedName = [] {
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        };
        static_cast<void>(QTest::qWaitFor([&] { return focusedName() == "rbtGFTodos"; }, 2000));  // once activated
        focused = focusedName();
        frmFiltroAtividades->Close();
    };
    const ModalWatch watch(anyModal(), closeTheFilter);
    pressCtrlL(screen()->dbgPadrao);
    EXPECT_EQ(shown, frmFiltroAtividades);
    EXPECT_EQ(focused, "rbtGFTodos") << "the focus on the first criterion";
    EXPECT_FALSE(frmFiltroAtividades->isVisible());
    EXPECT_EQ(server.count("GetFiliais"), 0) << "closing without confirming changes nothing";
    EXPECT_EQ(server.count("GetAtividades"), 0);

    // The button and the menu item do the same.
    for (const auto& command : std::vector<std::function<void()>>{[] { click(screen()->sbtFiltrar); },
                                                                  [] { screen()->mnuFiltrar->trigger(); }}) {
        shown = nullptr;
        const ModalWatch next(anyModal(), closeTheFilter);
        command();
        EXPECT_EQ(shown, frmFiltroAtividades);
    }
}

TEST_F(ManagementScreen, TheActivityListTakesTheHeightTheBranchListLeaves) {
    ASSERT_TRUE(openScreen());
    const auto expectLayout = [] {
        TfrmGerenciaProcessoUnidade* s = screen();
        // The branch list fills pixel rows 0 to 136 and the splitter takes row 137, so the
        // activities start at 138.
        EXPECT_EQ(s->panDbgPadrao->height(), 137);
        EXPECT_EQ(s->panAtividades->y(), 138) << "under the 1-pixel splitter";
        // QRect::bottom() is the last row inside the rectangle, top plus height minus one, hence
        // the height less one on the other side.
        EXPECT_EQ(s->panAtividades->geometry().bottom(), s->splFilial->height() - 1) << "down to the bottom";
        EXPECT_EQ(s->panAtividades->width(), s->panDbgPadrao->width());
        EXPECT_EQ(s->scbAtividades->geometry(), s->panAtividades->rect().adjusted(3, 3, -3, -3));
        EXPECT_EQ(s->dbgAtividades->size(), s->scbAtividades->size());
        EXPECT_EQ(s->splFilial->handle(1)->cursor().shape(), Qt::SplitVCursor);
    };
    expectLayout();

    const int before = screen()->panAtividades->height();
    screen()->mdiSubWindow()->resize(859, 650);
    // The added height goes whole to the activities, while the branch list keeps its 137. The
    // layout may follow the resize through the event loop, so the new height is awaited and not
    // read at once.
    ASSERT_EVENTUALLY_EQ(screen()->panAtividades->height(), before + 100);
    expectLayout();
}

TEST_F(ManagementScreen, F1OpensTheHelpWithEveryKeyOfTheScreen) {
    ASSERT_TRUE(openScreen());
    focusActivityGrid();
    QString title;
    QString text;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    QTest::keyClick(screen()->dbgAtividades, Qt::Key_F1);
    ASSERT_FALSE(text.isEmpty()) << "F1 must open the help";
    EXPECT_EQ(title, Application->Title());
    EXPECT_TRUE(text.contains(QStringLiteral("KPU51200 — Gerenciamento de Processos da Unidade"))) << qPrintable(text);

    // What each key does is tested with its command; here, that the help has them all.
    QStringList keys;
    for (const KeyHelpLine& line : screen()->keyHelp()) {
        keys << line.keys;
        EXPECT_TRUE(text.contains(line.keys.toHtmlEscaped()) && text.contains(line.description.toHtmlEscaped()))
            << qPrintable(line.keys) << " missing in " << qPrintable(text);
    }
    EXPECT_EQ(keys, QStringList({"F1", "F6", "Ctrl+L", "Ctrl+C", "Enter", "Ctrl+F4, Ctrl+W", "Ctrl+F", "F5",
                                 "Tab, Shift+Tab", "Ctrl+Tab, Ctrl+Shift+Tab", "Letras"}));
}

TEST_F(ManagementScreen, CtrlWAsTheHelpSaysClosesTheScreen) {
    ASSERT_TRUE(openScreen());
    focusBranchGrid();
    QTest::keyClick(screen()->dbgPadrao, Qt::Key_W, Qt::ControlModifier);
    // The screen may be freed a little later, from the event loop, so the global pointer is
    // awaited. Nothing after this line may use the screen.
    ASSERT_EVENTUALLY(frmGerenciaProcessoUnidade == nullptr) << "the close frees the screen and the module forgets it";
    EXPECT_FALSE(boIdCriado);
}

TEST_F(ManagementScreen, TheActivityGridAnswersKeysLikeTheBranchGrid) {
    ASSERT_TRUE(openScreen());
    focusActivityGrid();
    // Leaves the opening requests out, so the one request found below is the one F5 made.
    server.clearCalls();
    // The base screen's key handler refreshes on F5, from whichever grid.
    QTest::keyClick(screen()->dbgAtividades, Qt::Key_F5);
    EXPECT_EQ(server.activityBranches(), std::vector<std::string>({"0001"}));
    EXPECT_EQ(server.count("GetFiliais"), 0);
}

}  // namespace
