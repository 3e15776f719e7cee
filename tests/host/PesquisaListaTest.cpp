#include "tests/support/ModalDriver.h"

#include "host/PesquisaLista.h"
#include "platform/core/TClientDataSet.h"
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
        new TStringField(&cds, QStringLiteral("IDMARCADO"), 1, fkCalculated);
        auto* code = new TStringField(&cds, QStringLiteral("CDFILIAL"), 4);
        code->setDisplayLabel(QStringLiteral("Código"));
        auto* name = new TStringField(&cds, QStringLiteral("NMFILIAL"), 30);
        name->setDisplayLabel(QStringLiteral("Nome"));
        name->setDisplayWidth(38);
        auto* number = new TFloatField(&cds, QStringLiteral("NRPROCESSOFILIAL"));
        number->setVisible(false);
        cds.SetData(QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                              {"name": "NMFILIAL", "type": "string", "size": 30},
                                              {"name": "NRPROCESSOFILIAL", "type": "float"}],
                                   "rows": [["0001", "Matriz São Paulo", 3], ["0002", "Filial Sul", 12],
                                            ["0003", "Filial Norte", 3.5], ["0004", "Sul Fluminense", 40]]})"));
        dts.SetDataSet(&cds);
    }

    std::unique_ptr<TfrmPesquisaLista> open(const QString& key, const QString& selection) {
        auto dialog = std::make_unique<TfrmPesquisaLista>(&dts, key, QStringLiteral("Filial"), false, selection);
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }
    static void moveTo(TfrmPesquisaLista& d, int row) {
        d.grdLista->setFocus();
        d.grdLista->setCurrentIndex(d.grdLista->model()->index(row, 0));
    }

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
    const int charWidth = d->grdLista->fontMetrics().averageCharWidth();
    EXPECT_GE(d->grdLista->columnWidth(2), 38 * charWidth) << "display width is in characters";
    EXPECT_LT(d->grdLista->columnWidth(1), d->grdLista->columnWidth(2));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Filial"));
    EXPECT_EQ(d->selection(), QStringLiteral("T"));
}

TEST_F(PesquisaListaTest, SpaceTogglesAndTheSelectionFollowsDatasetOrder) {
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("T"));
    moveTo(*d, 2);
    QTest::keyClick(d->grdLista, Qt::Key_Space);
    moveTo(*d, 0);
    QTest::keyClick(d->grdLista, Qt::Key_Space);
    EXPECT_EQ(d->selection(), QStringLiteral("[\"0001\",\"0003\"]"));
    QTest::keyClick(d->grdLista, Qt::Key_Space);
    EXPECT_EQ(d->checkedKeys(), QStringList{QStringLiteral("0003")});
}

TEST_F(PesquisaListaTest, TypingNarrowsTheRowsAndTickAllTicksOnlyThoseShown) {
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("T"));
    d->grdLista->setFocus();
    QTest::keyClicks(d->grdLista, QStringLiteral("sul"));
    EXPECT_EQ(d->edtFiltro->text(), QStringLiteral("sul")) << "typing in the list goes to the filter";
    EXPECT_EQ(d->visibleRowCount(), 2) << "case-insensitive, anywhere in any shown column";
    QTest::mouseClick(d->btnMarcarTodos, Qt::LeftButton);
    EXPECT_EQ(d->checkedKeys(), (QStringList{QStringLiteral("0002"), QStringLiteral("0004")}));

    d->edtFiltro->clear();
    EXPECT_EQ(d->visibleRowCount(), 4);
    d->edtFiltro->setText(QStringLiteral("SÃO"));
    EXPECT_EQ(d->visibleRowCount(), 1);
    QTest::mouseClick(d->btnMarcarTodos, Qt::LeftButton);
    d->edtFiltro->clear();
    EXPECT_EQ(d->checkedKeys().size(), 3);
    QTest::mouseClick(d->btnDesmarcarTodos, Qt::LeftButton);
    EXPECT_EQ(d->selection(), QStringLiteral("T"));
}

TEST_F(PesquisaListaTest, EntriesOfTheCurrentSelectionComeUpTicked) {
    auto d = open(QStringLiteral("CDFILIAL"), QStringLiteral("[\"0004\",\"0002\",\"9999\"]"));
    EXPECT_EQ(d->checkedKeys(), (QStringList{QStringLiteral("0002"), QStringLiteral("0004")}));
    EXPECT_TRUE(d->lblAviso->text().isEmpty());

    auto bad = open(QStringLiteral("CDFILIAL"), QStringLiteral("0001,0002"));
    EXPECT_TRUE(bad->checkedKeys().isEmpty());
    EXPECT_FALSE(bad->lblAviso->text().isEmpty()) << "an unreadable selection is said, not silently dropped";
}

TEST_F(PesquisaListaTest, AFloatKeyIsItsDecimalText) {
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

    auto e = open(QStringLiteral("CDFILIAL"), QStringLiteral("T"));
    moveTo(*e, 1);
    QTest::keyClick(e->grdLista, Qt::Key_Escape);
    EXPECT_EQ(e->result(), QDialog::Rejected);
    EXPECT_FALSE(e->isVisible());
}

TEST_F(PesquisaListaTest, ConfirmWritesTheMemberAndCancelLeavesIt) {
    QString member = QStringLiteral("[\"0001\"]");
    whenModal<TfrmPesquisaLista>([](TfrmPesquisaLista* d) {
        d->grdLista->setCurrentIndex(d->grdLista->model()->index(3, 0));
        QTest::keyClick(d->grdLista, Qt::Key_Space);
        QTest::keyClick(d->grdLista, Qt::Key_Return);
    });
    PesquisaLista(&dts, QStringLiteral("CDFILIAL"), QStringLiteral("Filial"), false, member);
    EXPECT_EQ(member, QStringLiteral("[\"0001\",\"0004\"]"));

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
    TClientDataSet operadores;
    new TStringField(&operadores, QStringLiteral("CDOPERADOR"), 12);
    new TStringField(&operadores, QStringLiteral("NMOPERADOR"), 40);
    operadores.CreateDataSet();
    TDataSource source;
    source.SetDataSet(&operadores);
    {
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
    one.setAllShown(true);
    EXPECT_EQ(one.selection(), QStringLiteral("[\"ana\"]"));

    EXPECT_THROW(TfrmPesquisaLista(&source, QStringLiteral("CHAVE"), QStringLiteral("x"), false, QStringLiteral("T")),
                 std::invalid_argument);
    operadores.Close();
    EXPECT_THROW(
        TfrmPesquisaLista(&source, QStringLiteral("CDOPERADOR"), QStringLiteral("x"), false, QStringLiteral("T")),
        std::invalid_argument);
}
