/*
 * Tests a data-bound grid by driving it with synthetic keys and clicks and comparing its state
 * with the dataset behind it. The fixture chains dataset, data source and grid, fills the dataset
 * from a generated JSON packet, and counts the scroll and calculation callbacks the dataset makes.
 * Each test loads rows, moves either the grid or the dataset, and checks that the other side
 * followed without extra callbacks. The last test leaves the grid out and checks a data source and
 * its state handler alone.
 */
#include "tests/support/ErrorCapture.h"
#include "tests/support/Eventually.h"

#include "platform/core/TClientDataSet.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TDataSource.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Codes are the row index padded with zeros to four digits, so row 2 becomes ["0002", "Filial 2"].
// Index 9999 is the last one that still fits the declared field size of 4. With rows at 0 the
// packet keeps its fields and has an empty row list.
QByteArray branchPacket(int rows, const QString& namePrefix = "Filial") {
    QJsonArray data;
    for (int i = 0; i < rows; ++i)
        data.append(QJsonArray{QString("%1").arg(i, 4, 10, QChar('0')), QString("%1 %2").arg(namePrefix).arg(i)});
    const QJsonObject packet{
        {"fields", QJsonArray{QJsonObject{{"name", "CDFILIAL"}, {"type", "string"}, {"size", 4}},
                              QJsonObject{{"name", "NMFILIAL"}, {"type", "string"}, {"size", 30}}}},
        {"rows", data}};
    return QJsonDocument(packet).toJson(QJsonDocument::Compact);
}

class GridTest : public ::testing::Test {
protected:
    // The fields exist before any data is loaded, and the chain is built from the dataset towards
    // the grid. A failed assertion in here makes gtest skip the test body.
    void SetUp() override {
        cds = std::make_unique<TClientDataSet>();
        cds->setObjectName("cdsFiliais");
        auto* code = new TStringField(cds.get(), "CDFILIAL", 4);
        code->setDisplayLabel("Código");
        auto* name = new TStringField(cds.get(), "NMFILIAL", 30);
        name->setDisplayLabel("Nome");
        auto* hidden = new TStringField(cds.get(), "RESUMO", 40, fkCalculated);
        hidden->setVisible(false);
        // Each calculation is counted, which shows how many rows the grid reads. The result copies
        // the code, so a test can tell which row a calculated cell came from.
        cds->OnCalcFields = [this](TDataSet* ds) {
            ++calculatedRows;
            ds->FieldByName("RESUMO")->SetAsString(ds->FieldByName("CDFILIAL")->AsString());
        };
        cds->AfterScroll = [this](TDataSet*) { ++scrolls; };
        dts = std::make_unique<TDataSource>();
        dts->SetDataSet(cds.get());

        grid = std::make_unique<TDBGrid>();
        grid->setObjectName("dbgPadrao");
        grid->Columns().add("CDFILIAL", 49);
        grid->Columns().add("NMFILIAL", 346);
        // dgEditing is absent and the grid is also set read-only, so a test that wants to edit has
        // to change both.
        grid->SetOptions(dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgRowSelect |
                         dgAlwaysShowSelection | dgConfirmDelete | dgCancelOnExit);
        grid->SetReadOnly(true);
        grid->SetDataSource(dts.get());
        grid->resize(500, 300);
        grid->show();
        // The click helper needs real cell geometry, so the window must be on screen before a test
        // starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    void load(int rows) {
        // Loading may itself scroll, so the count restarts afterwards and tests see their own
        // moves alone. calculatedRows is not reset and keeps counting from SetUp on.
        cds->SetData(branchPacket(rows));
        scrolls = 0;
    }

    // Grid rows count from 0 and RecNo from 1, so record 4 is grid row 3. Without a current cell
    // this gives -1.
    int gridRow() const { return grid->currentIndex().row(); }

    // A failed assertion leaves this helper but not the calling test, which goes on without the
    // click. The click goes to the viewport because visualRect gives viewport coordinates.
    void clickRow(int row, int column = 0) {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        ASSERT_TRUE(cell.isValid()) << "row " << row << " is not on screen";
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Members are destroyed in reverse order: the grid goes first, then the data source, then the
    // dataset, so none outlives the object it was attached to.
    std::unique_ptr<TClientDataSet> cds;
    std::unique_ptr<TDataSource> dts;
    std::unique_ptr<TDBGrid> grid;
    int scrolls = 0;
    int calculatedRows = 0;
};

TEST_F(GridTest, persistentColumnsShowDisplayLabelsWidthsAndNoIndicator) {
    load(3);
    // The later checks index columns 0 and 1, so a wrong count ends the test here.
    ASSERT_EQ(grid->model()->columnCount(), 2) << "only the persistent columns, never the hidden field";
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Código");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Nome");
    EXPECT_EQ(grid->columnWidth(0), 49);
    EXPECT_EQ(grid->columnWidth(1), 346);
    EXPECT_FALSE(grid->verticalHeader()->isVisible()) << "no indicator column";
    EXPECT_TRUE(grid->horizontalHeader()->isVisible());
    EXPECT_EQ(grid->model()->index(2, 1).data().toString(), "Filial 2");
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(GridTest, keyboardMovesTheDataSetOneRowPerKey) {
    load(5);
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Down);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    // Two steps down from record 1 give record 3 and two scrolls. The step up then gives record 2,
    // a third scroll and grid row 1.
    EXPECT_EQ(cds->RecNo(), 3);
    EXPECT_EQ(scrolls, 2);
    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(cds->RecNo(), 2);
    EXPECT_EQ(scrolls, 3);
    EXPECT_EQ(gridRow(), 1);
}

TEST_F(GridTest, mouseClickMovesTheDataSetAndAClickOnTheCurrentRowDoesNot) {
    load(5);
    clickRow(3);
    EXPECT_EQ(cds->RecNo(), 4);
    EXPECT_EQ(scrolls, 1);
    clickRow(3, 1);
    EXPECT_EQ(scrolls, 1) << "another cell of the current row is no move";
}

TEST_F(GridTest, aMoveOfTheDataSetMovesTheGridWithoutAMoveBack) {
    load(5);
    cds->SetRecNo(4);
    EXPECT_EQ(gridRow(), 3);
    // If the grid answered the dataset's move with a move of its own, the count would pass 1.
    EXPECT_EQ(scrolls, 1);
    cds->Last();
    EXPECT_EQ(gridRow(), 4);
    EXPECT_EQ(scrolls, 2);
    // Qt keeps the selection apart from the current cell, so following the dataset has to be
    // checked for both.
    ASSERT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedRows().first().row(), 4);
}

TEST_F(GridTest, newDataPutTheGridOnTheFirstRow) {
    load(5);
    // Record 5 does not exist in the two-row packet that follows, so a grid that kept its old row
    // would be caught.
    cds->SetRecNo(5);
    cds->SetData(branchPacket(2, "Outra"));
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(gridRow(), 0);
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "Outra 0");
    cds->EmptyDataSet();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_FALSE(grid->currentIndex().isValid());
}

TEST_F(GridTest, rowSelectSelectsWholeRowsCellSelectOneCell) {
    load(3);
    clickRow(1, 1);
    // One selected row counts as two indexes, one for each column.
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 2);

    grid->SetOptions(grid->Options() & ~TDBGridOptions(dgRowSelect));
    clickRow(2, 1);
    const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first(), grid->model()->index(2, 1));
    EXPECT_EQ(cds->RecNo(), 3);
}

TEST_F(GridTest, selectionLooksTheSameWithoutTheFocus) {
    const QPalette pal = grid->palette();
    EXPECT_EQ(pal.brush(QPalette::Inactive, QPalette::Highlight), pal.brush(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(pal.brush(QPalette::Inactive, QPalette::HighlightedText),
              pal.brush(QPalette::Active, QPalette::HighlightedText));
}

TEST_F(GridTest, onlyTheRowsOnScreenAreRead) {
    grid->Columns().add("RESUMO", 80);
    load(10000);
    // Pending layout and paint events run first, so the forced repaint works on the loaded rows.
    QTest::qWait(0);
    grid->viewport()->repaint();
    EXPECT_GT(calculatedRows, 0) << "the shown rows are calculated";
    EXPECT_LT(calculatedRows, 100) << "a grid must not read every row of a large dataset";
    cds->Last();
    grid->viewport()->repaint();
    // The count is cumulative: the first screen and the jump to the end share this limit. The cell
    // read below comes after the check and cannot affect it.
    EXPECT_LT(calculatedRows, 200);
    EXPECT_EQ(grid->model()->index(9999, 2).data().toString(), "9999");
}

TEST_F(GridTest, keyHooksSeeKeysFirstAndCanSwallowThem) {
    load(5);
    QList<int> keysSeen;
    QString charsSeen;
    // The key arrives by reference, and it is recorded before being set to 0, so the swallowed
    // Down still shows up in keysSeen.
    grid->OnKeyDown = [&](QObject* sender, int& key, Qt::KeyboardModifiers) {
        EXPECT_EQ(sender, grid.get());
        keysSeen << key;
        if (key == Qt::Key_Down)
            key = 0;
    };
    grid->OnKeyPress = [&](QObject*, QChar& key) { charsSeen += key; };
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(cds->RecNo(), 1) << "a key set to 0 is swallowed";
    // QTest sends a press of the Control key itself before End, which is why Key_Control stands in
    // the expected list. Neither key yields a character for OnKeyPress.
    QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(cds->RecNo(), 5);
    QTest::keyClick(grid.get(), 'a');
    EXPECT_EQ(keysSeen, (QList<int>{Qt::Key_Down, Qt::Key_Control, Qt::Key_End, Qt::Key_A}));
    EXPECT_EQ(charsSeen, "a");
}

TEST_F(GridTest, aFailingAfterScrollIsReportedAndTheGridStaysOnTheDataSetRow) {
    load(5);
    ErrorCapture errors;
    // Set after loading, so that the click is what triggers the failure. It replaces the counting
    // handler, so scrolls stays 0 here.
    cds->AfterScroll = [](TDataSet*) { throw std::runtime_error("Servidor indisponível"); };
    clickRow(2);
    EXPECT_EQ(errors.texts, QStringList{"Servidor indisponível"});
    // This does not fix which row is current after the failure, just that grid and dataset agree
    // on it.
    EXPECT_EQ(gridRow(), cds->RecNo() - 1);
}

TEST_F(GridTest, aFailingCalculatedFieldShowsAnEmptyCellAndIsReportedOnce) {
    grid->Columns().add("RESUMO", 80);
    cds->OnCalcFields = [](TDataSet*) { throw std::runtime_error("Falha ao calcular o resumo"); };
    // Capturing starts before the load, since rows may be calculated from then on.
    ErrorCapture errors;
    load(5);
    grid->viewport()->repaint();
    EXPECT_EQ(grid->model()->index(1, 2).data().toString(), "") << "the failing cell stays empty";
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), "0001") << "data fields still show";
    ASSERT_EVENTUALLY_EQ(errors.texts, QStringList{"Falha ao calcular o resumo"});
    grid->viewport()->repaint();
    // Gives a late second report time to arrive; without the wait the size check could pass too
    // early.
    QTest::qWait(10);
    EXPECT_EQ(errors.texts.size(), 1) << "one report per load, not one per painted cell";
}

TEST_F(GridTest, editingWritesTheCellIntoTheDataSetOnlyWhenAllowed) {
    load(3);
    const QModelIndex name = grid->model()->index(1, 1);
    EXPECT_FALSE(grid->model()->flags(name).testFlag(Qt::ItemIsEditable)) << "read-only grid";

    grid->SetOptions(grid->Options() | dgEditing);
    grid->SetReadOnly(false);
    // Puts the calculated field in column 2, next to the editable name in column 1.
    grid->Columns().add("RESUMO", 80);
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(1, 2)).testFlag(Qt::ItemIsEditable))
        << "a calculated field is never edited";
    grid->setFocus();
    clickRow(1, 1);
    QTest::keyClick(grid.get(), Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, grid.get()) << "F2 must open an editor";
    // Selects the old text, "Filial 1", so that the typed text replaces it instead of being added
    // to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Matriz");
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits the editor's text once the key has been handled.
    EXPECT_EVENTUALLY(cds->FieldByName("NMFILIAL")->AsString() == "Matriz");
    EXPECT_EQ(cds->RecNo(), 2);
    // The edit must be finished as well as written: the dataset may not stay in an editing state.
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(grid->model()->index(1, 1).data().toString(), "Matriz");
}

TEST(DataSource, stateChangesReachTheHandlerThroughTheBoundary) {
    ErrorCapture errors;
    TClientDataSet cds;
    new TStringField(&cds, "CDFILIAL", 4);
    TDataSource dts;
    int changes = 0;
    dts.OnStateChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &dts);
        ++changes;
        throw std::runtime_error("Estado inesperado");
    };
    // Attaching a closed dataset is not counted as a change: the two expected calls come from
    // CreateDataSet and Close. Both calls must return normally although the handler throws, or the
    // test would end there.
    dts.SetDataSet(&cds);
    cds.CreateDataSet();
    cds.Close();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(errors.texts.size(), 2);
    dts.SetDataSet(nullptr);
    cds.CreateDataSet();
    EXPECT_EQ(changes, 2) << "a detached dataset no longer reaches the handler";
}

}  // namespace
