#include "tests/support/Eventually.h"
#include "tests/support/ModalDriver.h"

#include "host/PesquisaLista.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/wire/SelectionString.h"
#include "platform/widgets/TDataSource.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The branch picker's dataset: a mark field, code and name, and a hidden
// float key like the process list's.
class PesquisaListaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fields are created in the order their columns appear, so the mark takes column 0,
        // the code column 1 and the name column 2. IDMARCADO is calculated and therefore has no
        // entry in the packet below.
        new TStringField(&cds, QStringLiteral("IDMARCADO"), 1, fkCalculated);
        auto* code = new TStringField(&cds, QStringLiteral("CDFILIAL"), 4);
        code->setDisplayLabel(QStringLiteral("Código"));
        auto* name = new TStringField(&cds, QStringLiteral("NMFILIAL"), 30);
        name->setDisplayLabel(QStringLiteral("Nome"));
        name->setDisplayWidth(38);
        auto* number = new TFloatField(&cds, QStringLiteral("NRPROCESSOFILIAL"));
        // The field is left out of the grid but can still serve as the key, as the float key test
        // does.
        number->setVisible(false);
        // The names overlap on purpose: "Sul" occurs in 0002 and 0004, "Filial" in 0002 and 0003.
        // The float keys mix whole numbers with 3.5 and are not in ascending order.
        cds.SetData(QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                              {"name": "NMFILIAL", "type": "string", "size": 30},
                                              {"name": "NRPROCESSOFILIAL", "type": "float"}],
                                   "rows": [["0001", "Matriz São Paulo", 3], ["0002", "Filial Sul", 12],
                                            ["0003", "Filial Norte", 3.5], ["0004", "Sul Fluminense", 40]]})"));
        dts.SetDataSet(&cds);
    }

    // Returns a dialog that is shown and active, which the simulated focus and keys depend on; the
    // caller owns it. The check is an EXPECT because a gtest ASSERT returns without a value and
    // would not compile in a function that returns one.
    std::unique_ptr<TfrmPesquisaLista> open(const QString& key, const QString& selection) {
        auto dialog = std::make_unique<TfrmPesquisaLista>(&dts, key, QStringLiteral("Filial"), false, selection);
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }
    // Gives the list the focus and makes the row's mark cell current. The row counts the rows
    // shown, so it equals the dataset position only while the filter is empty.
    static void moveTo(TfrmPesquisaLista& d, int row) {
        d.grdLista->setFocus();
        d.grdLista->setCurrentIndex(d.grdLista->model()->index(row, 0));
    }

    // Members are destroyed in reverse order, so dts goes before the dataset it points to.
    TClientDataSet cds;
    TDataSource dts;
};

}  // namespace

TEST_F(PesquisaListaTest, ShowsTheVisibleFieldsWithTheMarkInPlaceOfIdmarcado) {
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("T"));
    QAbstractItemModel* model = d->grdLista->model();
    ASSERT_EQ(model->columnCount(), 3) << "mark, code, name; the hidden number is not shown";
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QString());
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Código"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Nome"));
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), QStringLiteral("Filial Sul"));
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_LT(d->grdLista->columnWidth(1), d->grdLista->columnWidth(2)) << "display width is in characters";
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Filial"));
    EXPECT_EQ(d->selection(), QStringLiteral("T"));
}

TEST_F(PesquisaListaTest, SpaceTogglesAndTheSelectionFollowsDatasetOrder) {
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("T"));
    // Row 2 is ticked before row 0, yet 0001 comes first in the result, so the order of ticking
    // does not count. The last Space falls on row 0, still current, and unticks it.
    moveTo(*d, 2);
    QTest::keyClick(d->grdLista, Qt::Key_Space);
    moveTo(*d, 0);
    QTest::keyClick(d->grdLista, Qt::Key_Space);
    EXPECT_EQ(d->selection(), QStringLiteral("[\"0001\",\"0003\"]"));
    QTest::keyClick(d->grdLista, Qt::Key_Space);
    EXPECT_EQ(d->checkedKeys(), QStringList{QStringLiteral("0003")});
}

TEST_F(PesquisaListaTest, NarrowingIgnoresCaseAndAccents) {
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("T"));
    // Text is looked for in the code as well as the name: "0003" finds a code, "sul" two names.
    // Each setText replaces the filter before it, so the cases do not build on one another.
    const std::pair<const char*, QStringList> cases[] = {
        {"sao", {"0001"}},
        {"SÃO", {"0001"}},
        {"são paulo", {"0001"}},
        {"sul", {"0002", "0004"}},
        {"FLUMINENSE", {"0004"}},
        {"0003", {"0003"}},
        {"filial", {"0002", "0003"}},
        {"sul fl", {"0004"}},
        {"x", {}},
    };
    for (const auto& [typed, codes] : cases) {
        d->edtFiltro->setText(QString::fromUtf8(typed));
        QStringList shown;
        // The codes are read from column 1, since column 0 holds the mark, and visibleRowCount
        // covers just the rows the filter leaves.
        for (int row = 0; row < d->visibleRowCount(); ++row)
            shown << d->grdLista->model()->index(row, 1).data().toString();
        EXPECT_EQ(shown, codes) << "narrowed by \"" << typed << "\"";
    }
    // The filter is emptied first, so the text expected in it can only have come from the keys
    // sent to the list.
    d->edtFiltro->clear();
    d->grdLista->setFocus();
    QTest::keyClicks(d->grdLista, QStringLiteral("sul"));
    EXPECT_EQ(d->edtFiltro->text(), QStringLiteral("sul")) << "typing in the list goes to the filter";
}

TEST_F(PesquisaListaTest, TheCurrentRowStaysCurrentWhileNarrowingShowsIt) {
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("T"));
    moveTo(*d, 3);  // 0004 Sul Fluminense
    const auto currentCode = [&] { return d->grdLista->currentIndex().siblingAtColumn(1).data().toString(); };
    d->edtFiltro->setText(QStringLiteral("s"));
    EXPECT_EQ(currentCode(), QStringLiteral("0004")) << "still shown, still current";
    d->edtFiltro->setText(QStringLiteral("sul"));
    EXPECT_EQ(currentCode(), QStringLiteral("0004"));
    EXPECT_TRUE(d->grdLista->selectionModel()->isRowSelected(d->grdLista->currentIndex().row()));
    d->edtFiltro->setText(QStringLiteral("norte"));
    EXPECT_EQ(currentCode(), QStringLiteral("0003")) << "narrowed away: the first row shown";
    d->edtFiltro->clear();
    EXPECT_EQ(currentCode(), QStringLiteral("0003")) << "widening keeps it too";
}

TEST_F(PesquisaListaTest, TitlesSortTheListAndCellsShowTheirWholeTextAsTooltip) {
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("[\"0003\"]"));
    QAbstractItemModel* model = d->grdLista->model();
    const auto names = [&] {
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->index(row, 2).data().toString();
        return shown;
    };
    EXPECT_EQ(names(), QStringList({"Matriz São Paulo", "Filial Sul", "Filial Norte", "Sul Fluminense"}))
        << "opens in the dataset's order";
    QHeaderView* header = d->grdLista->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(names(), QStringList({"Filial Norte", "Filial Sul", "Matriz São Paulo", "Sul Fluminense"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(names().first(), QStringLiteral("Sul Fluminense")) << "a second click sorts downwards";
    d->grdLista->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(names().first(), QStringLiteral("Filial Norte")) << "the mark column puts the ticked rows first";
    EXPECT_EQ(d->selection(), QStringLiteral("[\"0003\"]")) << "sorting changes no selection";

    EXPECT_EQ(model->index(0, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("Filial Norte"));
}

TEST_F(PesquisaListaTest, DownFromTheFilterBoxLandsOnTheFirstRowAndTheFocusStaysVisible) {
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("T"));
    d->edtFiltro->setFocus();
    QTest::keyClick(d->edtFiltro, Qt::Key_Down);
    ASSERT_TRUE(d->grdLista->hasFocus());
    EXPECT_EQ(d->grdLista->currentIndex().row(), 0) << "the first Down lands on row 1";
    QTest::keyClick(d->grdLista, Qt::Key_Down);
    EXPECT_EQ(d->grdLista->currentIndex().row(), 1);

    d->edtFiltro->setText(QStringLiteral("filial"));
    d->edtFiltro->setFocus();
    QTest::keyClick(d->edtFiltro, Qt::Key_Down);
    EXPECT_EQ(d->grdLista->currentIndex().row(), 0) << "on the first row shown after narrowing too";

    // Shift+Tab back into the list from the buttons: the current row is selected, so the user sees where he is.
    d->btnMarcarTodos->setFocus();
    QTest::keyClick(d->btnMarcarTodos, Qt::Key_Backtab);
    ASSERT_EVENTUALLY(d->grdLista->hasFocus());
    EXPECT_TRUE(d->grdLista->currentIndex().isValid());
    EXPECT_TRUE(d->grdLista->selectionModel()->isRowSelected(d->grdLista->currentIndex().row()));
}

TEST_F(PesquisaListaTest, TheCountLineAndTheButtonsSayWhatTheyActOn) {
    // The count runs through the whole test: 0001 starts ticked (1), "sul" adds 0002 and 0004 (3),
    // "sao" removes 0001 (2), Space on row 2 adds 0003 (3), and the last button clears all (0).
    // Changing one step shifts every count after it.
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("[\"0001\"]"));
    EXPECT_EQ(d->lblMarcados->text(), QStringLiteral("1 de 4 marcados"));
    EXPECT_EQ(d->btnMarcarTodos->text(), QStringLiteral("&Marcar todos"));

    d->edtFiltro->setText(QStringLiteral("sul"));
    EXPECT_EQ(d->btnMarcarTodos->text(), QStringLiteral("&Marcar os 2 mostrados"))
        << "while narrowed the button says it acts on the rows shown";
    EXPECT_EQ(d->btnDesmarcarTodos->text(), QStringLiteral("&Desmarcar os 2 mostrados"));
    QTest::mouseClick(d->btnMarcarTodos, Qt::LeftButton);
    EXPECT_EQ(d->checkedKeys(), (QStringList{"0001", "0002", "0004"})) << "only the rows shown are ticked";
    EXPECT_EQ(d->lblMarcados->text(), QStringLiteral("3 de 4 marcados")) << "the count covers every row, shown or not";

    d->edtFiltro->setText(QStringLiteral("sao"));
    // With one row shown the caption switches to the singular, "o 1 mostrado".
    EXPECT_EQ(d->btnDesmarcarTodos->text(), QStringLiteral("&Desmarcar o 1 mostrado"));
    QTest::mouseClick(d->btnDesmarcarTodos, Qt::LeftButton);
    EXPECT_EQ(d->lblMarcados->text(), QStringLiteral("2 de 4 marcados"));

    d->edtFiltro->setText(QStringLiteral("nenhuma"));
    EXPECT_FALSE(d->btnMarcarTodos->isEnabled()) << "nothing shown, nothing to tick";
    EXPECT_FALSE(d->btnDesmarcarTodos->isEnabled());

    // Clearing the filter brings back the plain captions and the full list, so row 2 is 0003
    // again.
    d->edtFiltro->clear();
    EXPECT_EQ(d->btnMarcarTodos->text(), QStringLiteral("&Marcar todos"));
    moveTo(*d, 2);
    QTest::keyClick(d->grdLista, Qt::Key_Space);
    EXPECT_EQ(d->lblMarcados->text(), QStringLiteral("3 de 4 marcados"));
    QTest::mouseClick(d->btnDesmarcarTodos, Qt::LeftButton);
    EXPECT_EQ(d->lblMarcados->text(), QStringLiteral("0 de 4 marcados"));
    EXPECT_EQ(d->selection(), QStringLiteral("T"));
}

// A value of a column's display width in the widest letter or digit, and the
// column's title, are shown whole: the view's own measure of what a cell and
// a header section need never exceeds the column.
TEST_F(PesquisaListaTest, ColumnsHoldTheirTitleAndAValueOfTheirDisplayWidth) {
    // This dataset stresses the widths: a long title over a one-character field, a display width
    // of 12 on a field of size 40, and values that fill their column with W, M, m or digits.
    TClientDataSet wide;
    new TStringField(&wide, QStringLiteral("IDMARCADO"), 1, fkCalculated);
    auto* code = new TStringField(&wide, QStringLiteral("CDFILIAL"), 4);
    code->setDisplayLabel(QStringLiteral("Código"));
    auto* name = new TStringField(&wide, QStringLiteral("NMFILIAL"), 40);
    name->setDisplayLabel(QStringLiteral("Nome"));
    name->setDisplayWidth(12);
    auto* flag = new TStringField(&wide, QStringLiteral("SITUACAO"), 1);
    flag->setDisplayLabel(QStringLiteral("Situação do item"));
    auto* last = new TStringField(&wide, QStringLiteral("OBS"), 5);
    last->setDisplayLabel(QStringLiteral("Obs"));
    wide.SetData(QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                          {"name": "NMFILIAL", "type": "string", "size": 40},
                                          {"name": "SITUACAO", "type": "string", "size": 1},
                                          {"name": "OBS", "type": "string", "size": 5}],
                               "rows": [["0005", "ABERTURAABER", "W", "x"], ["WWWW", "WWWWWWWWWWWW", "M", "y"],
                                        ["MMMM", "mmmmmmmmmmmm", "0", "z"]]})"));
    TDataSource source;
    source.SetDataSet(&wide);
    TfrmPesquisaLista d(&source, QStringLiteral("CDFILIAL"), QStringLiteral("Filial"), false, QStringLiteral("T"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QHeaderView* header = d.grdLista->horizontalHeader();
    // The loop starts at 1 because column 0 is the mark, which has neither title nor text value.
    for (int column = 1; column < d.grdLista->model()->columnCount(); ++column) {
        const QString title = d.grdLista->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_LE(header->sectionSizeHint(column), d.grdLista->columnWidth(column))
            << "the title is cut: " << title.toStdString();
        // The view's measure of its widest cell (public on the item view).
        const QAbstractItemView* view = d.grdLista;
        EXPECT_LE(view->sizeHintForColumn(column), d.grdLista->columnWidth(column))
            << "a value of the display width is cut in " << title.toStdString();
    }

    // The list grows with the dialog; the last column takes the room.
    const int listWidth = d.grdLista->width();
    // These widths are taken before the resize, so the 200 extra pixels can be traced: the last
    // column must gain all of them and the code column none.
    const int lastColumn = d.grdLista->model()->columnCount() - 1;
    const int lastWidth = d.grdLista->columnWidth(lastColumn);
    const int codeWidth = d.grdLista->columnWidth(1);
    d.resize(d.width() + 200, d.height() + 100);
    // Layout changes arrive through the event loop, so the new width is waited for, not read
    // straight after resize.
    ASSERT_EVENTUALLY(d.grdLista->width() == listWidth + 200) << "the list must follow the dialog's width";
    EXPECT_GT(d.grdLista->height(), 300);
    EXPECT_EQ(d.grdLista->columnWidth(lastColumn), lastWidth + 200);
    EXPECT_EQ(d.grdLista->columnWidth(1), codeWidth);
}

TEST_F(PesquisaListaTest, EntriesOfTheCurrentSelectionComeUpTicked) {
    // The keys come back as 0002, 0004: in dataset order, whatever the order in the text. 9999
    // matches no row and is dropped without a warning in lblAviso.
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("[\"0004\",\"0002\",\"9999\"]"));
    EXPECT_EQ(d->checkedKeys(), (QStringList{QStringLiteral("0002"), QStringLiteral("0004")}));
    EXPECT_TRUE(d->lblAviso->text().isEmpty());

    // This is not a JSON array, so no key can be read from it. The dialog still opens, with
    // nothing ticked and a message in lblAviso.
    auto bad = open(QStringLiteral("CDFILIAL"), QStringLiteral("0001,0002"));
    EXPECT_TRUE(bad->checkedKeys().isEmpty());
    EXPECT_FALSE(bad->lblAviso->text().isEmpty()) << "an unreadable selection is said, not silently dropped";
}

TEST_F(PesquisaListaTest, AFloatKeyIsItsDecimalText) {
    // Keys are compared and returned as text, a whole number without decimals: 12 matches "12",
    // and 3.5 gives "3.5". Rows 0 and 2 are ticked around it, and the result keeps row order, 3,
    // 12, 3.5, not numeric order.
    auto d = open(QStringLiteral("NRPROCESSOFILIAL"), QStringLiteral("[\"12\"]"));
    EXPECT_EQ(d->checkedKeys(), QStringList{QStringLiteral("12")});
    moveTo(*d, 0);
    QTest::keyClick(d->grdLista, Qt::Key_Space);
    moveTo(*d, 2);
    QTest::keyClick(d->grdLista, Qt::Key_Space);
    EXPECT_EQ(d->selection(), QStringLiteral("[\"3\",\"12\",\"3.5\"]"));
}

TEST_F(PesquisaListaTest, EnterConfirmsAndEscCancels) {
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("T"));
    moveTo(*d, 1);
    QTest::keyClick(d->grdLista, Qt::Key_Return);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(d->isVisible());

    // A second dialog is opened because the first is already closed with an Accepted result.
    auto e = open(QStringLiteral("CDFILIAL"), QStringLiteral("T"));
    moveTo(*e, 1);
    QTest::keyClick(e->grdLista, Qt::Key_Escape);
    EXPECT_EQ(e->result(), QDialog::Rejected);
    EXPECT_FALSE(e->isVisible());
}

TEST_F(PesquisaListaTest, ConfirmWritesTheMemberAndCancelLeavesIt) {
    QString member = QStringLiteral("[\"0001\"]");
    // whenModal only starts a timer and returns; the action runs later, inside the call to
    // PesquisaLista. Armed after that call, it would come too late to close the dialog. Row 3 is
    // 0004, which joins the 0001 already ticked from member.
    whenModal<TfrmPesquisaLista>([](TfrmPesquisaLista* d) {
        d->grdLista->setCurrentIndex(d->grdLista->model()->index(3, 0));
        QTest::keyClick(d->grdLista, Qt::Key_Space);
        QTest::keyClick(d->grdLista, Qt::Key_Return);
    });
    PesquisaLista(&dts, QStringLiteral("CDFILIAL"), QStringLiteral("Filial"), false, member);
    EXPECT_EQ(member, QStringLiteral("[\"0001\",\"0004\"]"));

    // Everything is unticked before Esc, so if cancel wrote the result, member would become "T"
    // and the check would notice.
    whenModal<TfrmPesquisaLista>([](TfrmPesquisaLista* d) {
        QTest::mouseClick(d->btnDesmarcarTodos, Qt::LeftButton);
        QTest::keyClick(d->grdLista, Qt::Key_Escape);
    });
    PesquisaLista(&dts, QStringLiteral("CDFILIAL"), QStringLiteral("Filial"), false, member);
    EXPECT_EQ(member, QStringLiteral("[\"0001\",\"0004\"]")) << "cancel leaves the member unchanged";

    whenModal<TfrmPesquisaLista>([](TfrmPesquisaLista* d) {
        QTest::mouseClick(d->btnDesmarcarTodos, Qt::LeftButton);
        QTest::mouseClick(d->btnConfirmar, Qt::LeftButton);
    });
    PesquisaLista(&dts, QStringLiteral("CDFILIAL"), QStringLiteral("Filial"), false, member);
    EXPECT_EQ(member, QStringLiteral("T")) << "nothing ticked confirms as \"T\"";
}

TEST_F(PesquisaListaTest, WorksWithoutAMarkFieldAndOnAnEmptyList) {
    // There is no IDMARCADO here, so the dialog must supply the mark column itself: two fields
    // give three columns. CreateDataSet opens the dataset with no rows.
    TClientDataSet operadores;
    new TStringField(&operadores, QStringLiteral("CDOPERADOR"), 12);
    new TStringField(&operadores, QStringLiteral("NMOPERADOR"), 40);
    operadores.CreateDataSet();
    TDataSource source;
    source.SetDataSet(&operadores);
    {
        // The scope ends this dialog before a row is appended, so the filled list is seen only by
        // a dialog built afterwards.
        TfrmPesquisaLista empty(&source, QStringLiteral("CDOPERADOR"), QStringLiteral("Operador"), false,
                                QStringLiteral("T"));
        EXPECT_EQ(empty.visibleRowCount(), 0);
        EXPECT_EQ(empty.grdLista->model()->columnCount(), 3) << "a mark column is added first";
    }
    operadores.Append();
    operadores.FieldByName(QStringLiteral("CDOPERADOR"))->SetAsString(QStringLiteral("ana"));
    operadores.Post();
    TfrmPesquisaLista one(&source, QStringLiteral("CDOPERADOR"), QStringLiteral("Operador"), false,
                          QStringLiteral("T"));
    // setAllShown ticks the rows shown, here the single one, and works on a dialog that has not
    // been displayed.
    one.setAllShown(true);
    EXPECT_EQ(one.selection(), QStringLiteral("[\"ana\"]"));

    // The constructor refuses a key field the dataset does not have, and further down a dataset
    // that is closed, both with invalid_argument.
    EXPECT_THROW(TfrmPesquisaLista(&source, QStringLiteral("CHAVE"), QStringLiteral("x"), false, QStringLiteral("T")),
                 std::invalid_argument);
    operadores.Close();
    EXPECT_THROW(
        TfrmPesquisaLista(&source, QStringLiteral("CDOPERADOR"), QStringLiteral("x"), false, QStringLiteral("T")),
        std::invalid_argument);
}

// The picker refuses to confirm a selection the server would refuse.
TEST(PesquisaListaLimit, ConfirmTakesTheLimitAndRefusesOneMore) {
    for (const int rows : {wire::kMaxSelectionKeys, wire::kMaxSelectionKeys + 1}) {
        SCOPED_TRACE(rows);
        TClientDataSet cds;
        new TStringField(&cds, QStringLiteral("CDOPERADOR"), 12);
        QByteArray packet = R"({"fields": [{"name": "CDOPERADOR", "type": "string", "size": 12}], "rows": [)";
        // A comma goes before each row but the first, so the packet begins ["op0"],["op1"] and
        // stays valid JSON.
        for (int i = 0; i < rows; ++i)
            packet += (i ? ",[\"op" : "[\"op") + QByteArray::number(i) + "\"]";
        cds.SetData(packet + "]}");
        TDataSource source;
        source.SetDataSet(&cds);
        QString member = QStringLiteral("T");
        bool refused = false;
        // Capturing by reference works because the action runs while PesquisaLista is still
        // waiting, when refused and the other locals are alive.
        whenModal<TfrmPesquisaLista>([&](TfrmPesquisaLista* d) {
            QTest::mouseClick(d->btnMarcarTodos, Qt::LeftButton);
            QTest::mouseClick(d->btnConfirmar, Qt::LeftButton);
            // A refused confirmation leaves the dialog on screen, while an accepted one has hidden
            // it by now.
            refused = d->isVisible();
            if (refused) {
                // The message writes the numbers with a dot for thousands. They are spelled out
                // here, so they must be changed along with wire::kMaxSelectionKeys.
                EXPECT_TRUE(d->lblAviso->text().contains(QStringLiteral("12.001")) &&
                            d->lblAviso->text().contains(QStringLiteral("12.000")))
                    << d->lblAviso->text().toStdString();
                // Without this the dialog would stay open and PesquisaLista would not return.
                d->reject();
            }
        });
        PesquisaLista(&source, QStringLiteral("CDOPERADOR"), QStringLiteral("Operador"), false, member);
        if (rows > wire::kMaxSelectionKeys) {
            EXPECT_TRUE(refused) << "one key over the limit must not be confirmed";
            EXPECT_EQ(member, QStringLiteral("T")) << "the member keeps its value";
        } else {
            EXPECT_FALSE(refused);
            const auto keys = wire::parseSelection(member, nullptr);
            ASSERT_TRUE(keys.has_value()) << "a selection at the limit must read back";
            EXPECT_EQ(keys->size(), rows);
        }
    }
}
