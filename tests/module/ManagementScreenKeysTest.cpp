// The management screen from the keyboard: cells and controls with Tab and
// Ctrl+Tab, F6 between the two grids, and type-ahead in both grids.

#include "ScreenTestFixture.h"

#include "tests/support/Eventually.h"

#include "host/TDBNavigator.h"
#include "platform/widgets/TypeAhead.h"

#include <QToolButton>

namespace {

// Drives the open screen with synthetic key events and reads back where the focus, the current
// cell and the current branch ended up. Key presses go to the focused widget, so one press decides
// where the next one lands. The type-ahead tests call useSteppedClock and then move `now` by hand,
// so the pause that separates two typed texts does not depend on real time.
class ManagementScreenKeys : public ScreenTest {
protected:
    void TearDown() override {
        // The clock set by useSteppedClock captures this fixture; left in place, it would read
        // `now` of a destroyed object the next time type-ahead asks for the time.
        TypeAhead::setClock({});
        ScreenTest::TearDown();
    }

    // Without a focused widget this gives a placeholder, so a comparison fails with readable text
    // instead of dereferencing null.
    static std::string focused() {
        QWidget* widget = QApplication::focusWidget();
        return widget ? widget->objectName().toStdString() : "(nenhum)";
    }
    // Sends the key to whatever has the focus now, so a run of presses follows the focus from
    // control to control. The ASSERT returns from this helper alone; the calling test goes on to
    // its next check.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "some control has the focus";
        QTest::keyClick(target, key, modifiers);
    }
    // The lambda reads the member at each call, so raising `now` afterwards is enough and the
    // clock need not be set again.
    void useSteppedClock() {
        TypeAhead::setClock([this] { return now; });
    }

    // Milliseconds, as it is advanced by keyboardInputInterval(); it stands still unless a test
    // adds to it.
    qint64 now = 1000000;
};

TEST_F(ManagementScreenKeys, TabMovesBetweenCellsAndCtrlTabLeavesTheGrid) {
    ASSERT_TRUE(openScreen());
    focusActivityGrid();
    TDBGrid* activities = screen()->dbgAtividades;
    activities->setCurrentIndex(activities->model()->index(0, 0));
    press(Qt::Key_Tab);
    EXPECT_EQ(activities->currentIndex().column(), 1) << "Tab goes to the next cell";
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so the test sends that rather
    // than Key_Tab.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(activities->currentIndex().column(), 0) << "Shift+Tab goes back one cell";
    EXPECT_EQ(focused(), "dbgAtividades") << "Tab keeps the focus in the grid";

    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(focused(), "dbgPadrao") << "Ctrl+Shift+Tab leaves for the previous control";
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), "dbgAtividades") << "Ctrl+Tab leaves for the next control";
    // Ctrl+Tab is also QMdiArea's own key for changing subwindows, so the screen has to use it up
    // before the area sees it.
    EXPECT_EQ(Application->mdiArea()->activeSubWindow(), screen()->mdiSubWindow())
        << "Ctrl+Tab does not switch MDI windows";
}

TEST_F(ManagementScreenKeys, TheTabOrderRunsBranchGridActivityGridThenTheRest) {
    ASSERT_TRUE(openScreen());
    QApplication::setActiveWindow(s_frame);
    // Activation gives the focus through the event loop, so it may not be there right after the
    // call.
    ASSERT_EVENTUALLY(QApplication::focusWidget() != nullptr);
    EXPECT_EQ(focused(), "dbgPadrao") << "the screen opens with the focus in the branch grid";
    std::vector<std::string> order{focused()};
    // Plain Tab would walk the cells inside a grid, so grids are left with Ctrl+Tab. The nine
    // controls need nine presses, the ninth arriving back at dbgPadrao and ending the loop; the
    // limit of 12 stops a ring that does not return to its start, which then shows as extra names
    // in the list.
    for (int step = 0; step < 12; ++step) {
        const bool inGrid = qobject_cast<TDBGrid*>(QApplication::focusWidget()) != nullptr;
        press(Qt::Key_Tab, inGrid ? Qt::ControlModifier : Qt::NoModifier);
        if (focused() == order.front())
            break;
        order.push_back(focused());
    }
    // sbtImprimir is disabled, and so are the navigator's first and prior on the first branch.
    EXPECT_EQ(order, std::vector<std::string>({"dbgPadrao", "dbgAtividades", "sbtProcurar", "sbtVerificar",
                                               "sbtFiltrar", "sbtAjuda", "sbtFechar", "btnNext", "btnLast"}));
}

TEST_F(ManagementScreenKeys, F6MovesBetweenTheTwoGrids) {
    ASSERT_TRUE(openScreen());
    focusBranchGrid();
    press(Qt::Key_F6);
    EXPECT_EQ(focused(), "dbgAtividades");
    press(Qt::Key_F6);
    EXPECT_EQ(focused(), "dbgPadrao");
    // This button lies outside both grids, so there is no "other" grid for F6 to choose.
    focus(screen()->sbtFechar);
    press(Qt::Key_F6);
    EXPECT_EQ(focused(), "dbgPadrao") << "from any other control F6 goes to the first grid";
    EXPECT_EQ(currentBranch(), "0001") << "F6 moves no row";
}

struct TypeAheadCase {
    const char* typed;      // letters typed in quick succession (UTF-8)
    const char* startsAt;   // the branch current before typing
    const char* arrivesAt;  // the branch current after
};

TEST_F(ManagementScreenKeys, TypeAheadFindsTheRowThatStartsWithTheLettersTyped) {
    // Set before openScreen, whose first load fetches the list. Four names start with S and three
    // of those with SA once accents are dropped, so one letter more or less can change the row
    // found.
    server.setBranches({{"0001", "Recife"},
                        {"0002", "Santos"},
                        {"0003", "Salvador"},
                        {"0004", "São Paulo"},
                        {"0005", "Sorocaba"},
                        {"0006", "Campinas"}});
    ASSERT_TRUE(openScreen());
    useSteppedClock();
    const int nameColumn = 1;
    const TypeAheadCase cases[] = {
        {"sal", "0001", "0003"},                            // "s" and "sa" find Santos, "sal" goes on to Salvador
        {"sao", "0001", "0004"},                            // accents ignored
        {"SÃO P", "0001", "0004"}, {"sa", "0002", "0002"},  // "s" goes on to Salvador, "sa" back to the first: Santos
        {"s", "0002", "0003"},                              // one letter: the next row that starts with it
        {"sss", "0001", "0004"},                            // the same letter again and again: row after row
        {"c", "0006", "0006"},                              // wraps round to the only one
        {"rec", "0004", "0001"},                            // wraps round to the top
        {"sx", "0003", "0004"},  // "s" goes on to São Paulo, where "sx" (found nowhere) leaves it
    };
    // The cases share one open screen; each sets its own starting row, so none depends on where
    // the one before ended.
    for (const TypeAheadCase& c : cases) {
        SCOPED_TRACE(c.typed);
        focusBranchGrid();
        ASSERT_TRUE(screen()->cdsFiliais->Locate("CDFILIAL", c.startsAt, {}));
        // RecNo counts from 1 and model rows from 0: branch 0004 is record 4 and row 3. The column
        // is set too, because the search runs over the focused column.
        screen()->dbgPadrao->setCurrentIndex(
            screen()->dbgPadrao->model()->index(screen()->cdsFiliais->RecNo() - 1, nameColumn));
        // The clock stands still while the letters go in, so they join into one text: "sss" from
        // 0001 passes 0002 and 0003 and stops at 0004.
        QTest::keyClicks(screen()->dbgPadrao, QString::fromUtf8(c.typed));
        EXPECT_EQ(currentBranch().toStdString(), c.arrivesAt);
        now += QApplication::keyboardInputInterval() + 1;  // a pause: the next case types anew
    }
}

TEST_F(ManagementScreenKeys, APauseStartsTheTypedTextAnew) {
    // Lages and Salvador tell the two readings of "l" apart: added to "sa" it gives "sal" and
    // branch 0004, on its own it gives branch 0003.
    server.setBranches({{"0001", "Recife"}, {"0002", "Santos"}, {"0003", "Lages"}, {"0004", "Salvador"}});
    ASSERT_TRUE(openScreen());
    useSteppedClock();
    focusBranchGrid();
    screen()->dbgPadrao->setCurrentIndex(screen()->dbgPadrao->model()->index(0, 1));
    QTest::keyClicks(screen()->dbgPadrao, "sa");
    ASSERT_EQ(currentBranch(), "0002");
    // The limit is inclusive: a gap of exactly the interval still continues the text, and the one
    // millisecond more used below starts a new one.
    now += QApplication::keyboardInputInterval();
    QTest::keyClicks(screen()->dbgPadrao, "l");
    EXPECT_EQ(currentBranch(), "0004") << "within the interval the letters add up: \"sal\"";
    now += QApplication::keyboardInputInterval() + 1;
    QTest::keyClicks(screen()->dbgPadrao, "l");
    EXPECT_EQ(currentBranch(), "0003") << "after a longer pause \"l\" is typed anew";
}

TEST_F(ManagementScreenKeys, TypeAheadInTheActivityGridSearchesItsFocusedColumn) {
    ASSERT_TRUE(openScreen());
    useSteppedClock();
    focusBranchGrid();
    // Two moves from 0001 reach 0003, whose three tasks start with different letters.
    pressDown(screen()->dbgPadrao);
    pressDown(screen()->dbgPadrao);
    ASSERT_EQ(activityTasks(), QStringList({"Inventário", "Balanço", "Sangria"}));
    focusActivityGrid();
    TDBGrid* activities = screen()->dbgAtividades;
    const int taskColumn = 2;
    activities->setCurrentIndex(activities->model()->index(0, taskColumn));
    QTest::keyClicks(activities, "sa");
    EXPECT_EQ(screen()->cdsAtividades->RecNo(), 3);
    now += QApplication::keyboardInputInterval() + 1;
    // The new text starts from record 3 and its match is record 2, above it, so the search wraps
    // round in this grid as well.
    QTest::keyClicks(activities, "BALANCO");
    EXPECT_EQ(screen()->cdsAtividades->RecNo(), 2) << "case and accents ignored";
    EXPECT_EQ(activities->currentIndex().column(), taskColumn) << "type-ahead moves rows, not columns";
}

}  // namespace

namespace {

TEST_F(ManagementScreenKeys, TypeAheadOverTheCodesFindsTheNameWhenNoCodeMatches) {
    server.setBranches({{"0001", "Recife"}, {"0002", "Santos"}, {"0010", "Salvador"}, {"0100", "Campinas"}});
    ASSERT_TRUE(openScreen());
    useSteppedClock();
    focusBranchGrid();
    screen()->dbgPadrao->setCurrentIndex(screen()->dbgPadrao->model()->index(0, 0));  // the code column
    const std::pair<const char*, const char*> cases[] = {
        {"sal", "0010"},  // no code starts with it: the name column
        {"001", "0010"},  // a code does: the code column first
        {"camp", "0100"},
    };
    for (const auto& [typed, arrivesAt] : cases) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(screen()->cdsFiliais->Locate("CDFILIAL", "0001", {}));
        QTest::keyClicks(screen()->dbgPadrao, QString::fromUtf8(typed));
        EXPECT_EQ(currentBranch().toStdString(), arrivesAt);
        EXPECT_EQ(screen()->dbgPadrao->currentIndex().column(), 0) << "the focused column stays";
        now += QApplication::keyboardInputInterval() + 1;
    }
}

TEST_F(ManagementScreenKeys, ShiftF10AndTheMenuKeyOpenTheGridsMenuAtTheCurrentRow) {
    ASSERT_TRUE(openScreen());
    for (TDBGrid* grid : {screen()->dbgPadrao, screen()->dbgAtividades}) {
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}}) {
            SCOPED_TRACE(grid->objectName().toStdString() + " " +
                         QKeySequence(key | modifiers).toString().toStdString());
            focus(grid);
            QTest::keyClick(grid, key, modifiers);
            ASSERT_EVENTUALLY(grid->contextMenu()->isVisible());
            const QRect cell = grid->visualRect(grid->currentIndex());
            EXPECT_NEAR(grid->contextMenu()->y(), grid->viewport()->mapToGlobal(cell.bottomLeft()).y(), 2)
                << "under the current cell";
            grid->contextMenu()->close();
        }
    }
}

}  // namespace
