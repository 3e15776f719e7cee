/*
 * Drives a search dialog over an in-memory dataset of four rows by setting its widgets and
 * clicking its buttons, and judges it by the dataset's current record and the result label. Some
 * tests build the dialog directly; others call Procura, which shows it modally, so a ModalWatch
 * has to be in place before the call blocks. A match moves the dataset's cursor, and a grid joined
 * to it through a data source follows.
 */
#include "tests/support/Eventually.h"
#include "tests/support/ModalDriver.h"

#include "host/Procura.h"
#include "platform/core/TClientDataSet.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TDataSource.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ProcuraTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* code = new TStringField(&cds, QStringLiteral("CDFILIAL"), 4);
        code->setDisplayLabel(QStringLiteral("Código"));
        auto* name = new TStringField(&cds, QStringLiteral("NMFILIAL"), 30);
        name->setDisplayLabel(QStringLiteral("Nome"));
        auto* hidden = new TStringField(&cds, QStringLiteral("OCULTO"), 10);
        hidden->setVisible(false);
        // In NMFILIAL, "sul" occurs in rows 2 and 4. Row 1 has it in the hidden field alone, so a
        // search that strayed from the chosen column would stop at 1.
        cds.SetData(QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                              {"name": "NMFILIAL", "type": "string", "size": 30},
                                              {"name": "OCULTO", "type": "string", "size": 10}],
                                   "rows": [["0001", "Matriz", "sul"], ["0002", "Filial Sul", ""],
                                            ["0003", "Sudeste", ""], ["0004", "Extremo Sul", ""]]})"));
    }
    void search(TfrmProcura& d, const QString& text, bool anywhere) {
        d.edtTexto->setText(text);
        (anywhere ? d.rbtQualquerParte : d.rbtInicio)->setChecked(true);
        QTest::mouseClick(d.btnLocalizar, Qt::LeftButton);
    }
    TClientDataSet cds;
};

}  // namespace

TEST_F(ProcuraTest, OffersTheVisibleFieldsAndStartsOnTheGivenOne) {
    // The field is given in lower case although it is declared in upper case, so the lookup must
    // ignore case.
    TfrmProcura d(&cds, QStringLiteral("nmfilial"));
    ASSERT_EQ(d.cbxCampo->count(), 2);
    EXPECT_EQ(d.cbxCampo->itemText(0), QStringLiteral("Código"));
    EXPECT_EQ(d.cbxCampo->currentText(), QStringLiteral("Nome"));
}

TEST_F(ProcuraTest, FindsFirstAndNextCaseInsensitivelyAtTheStartOrAnywhere) {
    TfrmProcura d(&cds, QStringLiteral("NMFILIAL"));
    search(d, QStringLiteral("su"), false);
    EXPECT_EQ(cds.RecNo(), 3) << "at the start: Sudeste";
    // The cursor stands on row 3 and the match is row 2, so btnLocalizar must search from the top
    // and not from the current row.
    search(d, QStringLiteral("SUL"), true);
    EXPECT_EQ(cds.RecNo(), 2);
    // Going on from row 2 passes Sudeste, which has "su" but not "sul", and stops at row 4.
    QTest::mouseClick(d.btnProximo, Qt::LeftButton);
    EXPECT_EQ(cds.RecNo(), 4);
    EXPECT_TRUE(d.lblResultado->text().isEmpty());
    QTest::mouseClick(d.btnProximo, Qt::LeftButton);
    EXPECT_EQ(cds.RecNo(), 4) << "no further match leaves the row";
    EXPECT_TRUE(d.lblResultado->text().contains(QStringLiteral("não encontrado")));

    search(d, QStringLiteral("Brasília"), true);
    EXPECT_EQ(cds.RecNo(), 4);
    EXPECT_EQ(d.lblResultado->text(), QStringLiteral("\"Brasília\" não encontrado."));
}

TEST_F(ProcuraTest, DefaultsToTheFocusedGridColumnAndMovesTheGrid) {
    TDataSource dts;
    dts.SetDataSet(&cds);
    // Declared after the data source, the grid is destroyed before the source it reads from.
    TDBGrid grid;
    grid.SetDataSource(&dts);
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
    // Column 1 is NMFILIAL, so the dialog is expected to offer Nome and not the first field.
    grid.setCurrentIndex(grid.model()->index(0, 1));
    ASSERT_EVENTUALLY(grid.hasFocus());

    // Typed straight away, as a user does: the cursor waits in the text, and
    // Enter finds.
    QString offered;
    QString focusedAtOpen;
    // The first function holds the answer back until the dialog is active and the focus is inside
    // it. Keys sent earlier would go to another widget or to none.
    const ModalWatch watch(
        [](QWidget& w) {
            return qobject_cast<TfrmProcura*>(&w) && w.isActiveWindow() && w.isAncestorOf(QApplication::focusWidget());
        },
        [&](QWidget& w) {
            auto* d = qobject_cast<TfrmProcura*>(&w);
            offered = d->cbxCampo->currentText();
            QWidget* focused = QApplication::focusWidget();
            focusedAtOpen = focused->objectName();
            // The keys go to whatever has the focus, not to edtTexto by name, so a dialog that
            // opened with the focus elsewhere would fail here.
            QTest::keyClicks(focused, QStringLiteral("extremo"));
            QTest::keyClick(focused, Qt::Key_Return);
            QTest::mouseClick(d->btnFechar, Qt::LeftButton);
        });
    Procura(&cds);
    ASSERT_TRUE(watch.answered());
    EXPECT_EQ(focusedAtOpen, QStringLiteral("edtTexto")) << "the search opens in the text to search";
    EXPECT_EQ(offered, QStringLiteral("Nome"));
    EXPECT_EQ(cds.RecNo(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3) << "the found row is the grid's row too";
}

TEST_F(ProcuraTest, DoesNothingForAClosedDataset) {
    cds.Close();
    // Should a dialog open by mistake, the watch closes it, so the test fails and doesn't hang.
    const ModalWatch watch(anyModal(), [](QWidget& modal) { modal.close(); });
    Procura(&cds);
    Procura(nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(watch.answered()) << "no search dialog over a closed or missing dataset";
}
