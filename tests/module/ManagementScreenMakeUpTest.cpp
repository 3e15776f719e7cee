// The management screen's make-up: datasets and their fields, grids, layout
// and commands, as the screen is built (before its start-up runs).

#include "Packets.h"

#include "tests/support/FieldTable.h"

#include "screens/Cli_KPU51200.h"

#include "host/TButtonFlat.h"
#include "host/TNetConnection.h"
#include "platform/core/TClientDataSet.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TDataSource.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>

#include <gtest/gtest.h>

namespace {

// One grid column as the user sees it, title in UTF-8 and width in pixels; its place in the vector
// is its place in the grid.
struct ExpectedColumn {
    const char* title;
    int width;
};

// Compares titles through the model's header data and widths through the grid itself. The two
// ASSERTs come first because the loop goes by position: without a model, or with fewer columns
// than expected, it would ask for columns that are not there. They end this helper only, so a test
// calling it twice still checks its second grid.
void expectColumns(TDBGrid* grid, const std::vector<ExpectedColumn>& expected) {
    ASSERT_NE(grid->model(), nullptr);
    ASSERT_EQ(grid->model()->columnCount(), static_cast<int>(expected.size())) << qPrintable(grid->objectName());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int column = static_cast<int>(i);
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf8(expected[i].title));
        EXPECT_EQ(grid->columnWidth(column), expected[i].width);
    }
}

// Builds the form as a plain member and inspects it without opening it, so the tests see the state
// its constructor leaves. GoogleTest makes a new fixture for each test, so what one test changes
// on the screen does not reach the next.
class ManagementScreenMakeUp : public ::testing::Test {
protected:
    // Loads branches without asking a server for their activities.
    void loadBranches(const boost::json::value& packet) {
        // Loading places the dataset on its first row, and this handler would answer that with an
        // activity request. It is not put back, as the screen lasts for one test.
        screen.cdsFiliais->AfterScroll = nullptr;
        screen.cdsFiliais->SetData(packetText(packet));
    }

    TfrmGerenciaProcessoUnidade screen;
};

TEST_F(ManagementScreenMakeUp, BranchFieldsInOrder) {
    expectFieldTable(screen.cdsFiliais, "cdsFiliais",
                     {
                         {"CDFILIAL", ftString, fkData, 4, "Código", 4, true, ">aaaa;0; "},
                         {"NMFILIAL", ftString, fkData, 30, "Nome", 30, true},
                     });
    // The member and the lookup by name must give the same object, or code using the member would
    // work on a field outside the dataset.
    EXPECT_EQ(screen.cdsFiliaisCDFILIAL, screen.cdsFiliais->FieldByName("CDFILIAL"));
    EXPECT_EQ(screen.dtsPadrao->DataSet(), screen.cdsFiliais);
}

TEST_F(ManagementScreenMakeUp, ActivityFieldsInOrder) {
    // Twelve fields carry a title and the flag true; the other nine have nullptr and false. The
    // four fkCalculated ones are worked out on the client, so their values do not come from the
    // server's packet.
    expectFieldTable(screen.cdsAtividades, "cdsAtividades",
                     {
                         {"DTLOGATIVFILIAL", ftDateTime, fkData, 0, "Data", 19, true},
                         {"DTPROCESSA", ftDateTime, fkData, 0, "Dt. Processamento", 19, true},
                         {"NMATIVIDADEFILIAL", ftString, fkData, 100, "Tarefa", 100, true},
                         {"NMPROCESSOFILIAL", ftString, fkData, 100, "Processo", 100, true},
                         {"RESPONSAVEL", ftString, fkCalculated, 100, "Responsável", 100, true},
                         {"CONCLUSAO", ftString, fkCalculated, 100, "Conclusão", 100, true},
                         {"NMOPERCONCL", ftString, fkData, 40, "Operador de Conclusão", 40, true},
                         {"VALIDACAO", ftString, fkCalculated, 100, "Validação", 100, true},
                         {"NMOPERVALID", ftString, fkData, 40, "Operador de Validação", 40, true},
                         {"DSLOGATIVFILIAL", ftString, fkData, 4000, "Observação", 4000, true},
                         {"ATUALIZACAO", ftString, fkCalculated, 100, "Atualização", 100, true},
                         {"NMOPERATU", ftString, fkData, 40, "Operador Última Alteração", 40, true},
                         {"NMOPERADOR", ftString, fkData, 40, nullptr, 40, false},
                         {"DSGRUPOPER", ftString, fkData, 30, nullptr, 30, false},
                         {"DTCONCLUSAO", ftDateTime, fkData, 0, nullptr, 19, false},
                         {"DTVALIDACAO", ftDateTime, fkData, 0, nullptr, 19, false},
                         {"CDFILIAL", ftString, fkData, 4, nullptr, 4, false, ">aaaa;0; "},
                         {"NRORDENAATIVIDADE", ftFloat, fkData, 0, nullptr, 10, false},
                         {"NRATIVIDADEFILIAL", ftFloat, fkData, 0, nullptr, 10, false},
                         {"NRRESPATIVFILIAL", ftFloat, fkData, 0, nullptr, 10, false},
                         {"DTATUALIZACAO", ftDateTime, fkData, 0, nullptr, 19, false},
                     });
    // Rows reach the grid along this chain, from dataset to data source to grid; a break at either
    // link would leave the grid without rows.
    EXPECT_EQ(screen.dtsAtividades->DataSet(), screen.cdsAtividades);
    EXPECT_EQ(screen.dbgAtividades->DataSource(), screen.dtsAtividades);
}

TEST_F(ManagementScreenMakeUp, GridsShowExactlyTheirColumns) {
    expectColumns(screen.dbgPadrao, {{"Código", 49}, {"Nome", 346}});
    // Five columns out of the twelve titled fields: the grid has a column list of its own, so
    // giving a field a title does not put it on show.
    expectColumns(screen.dbgAtividades,
                  {{"Data", 100}, {"Dt. Processamento", 100}, {"Tarefa", 200}, {"Conclusão", 200}, {"Validação", 200}});

    // The two option sets differ in dgRowSelect alone: the branch grid selects whole rows and the
    // activity grid single cells, which the selectionBehavior checks below confirm on the Qt side.
    EXPECT_EQ(screen.dbgPadrao->Options(),
              TDBGridOptions({dgTitles, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgRowSelect,
                              dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit}));
    EXPECT_EQ(screen.dbgAtividades->Options(),
              TDBGridOptions({dgTitles, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgAlwaysShowSelection,
                              dgConfirmDelete, dgCancelOnExit}));
    EXPECT_TRUE(screen.dbgPadrao->ReadOnly());
    EXPECT_TRUE(screen.dbgAtividades->ReadOnly());
    EXPECT_EQ(screen.dbgPadrao->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(screen.dbgAtividades->selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_EQ(screen.dbgAtividades->frameShape(), QFrame::NoFrame);
    // Compares two palette roles rather than a fixed colour, so the check does not depend on the
    // palette the platform supplies.
    EXPECT_EQ(screen.dbgAtividades->palette().color(QPalette::Base),
              screen.dbgAtividades->palette().color(QPalette::ToolTipBase));
}

TEST_F(ManagementScreenMakeUp, ExtraPacketColumnsAreNeitherReachableNorShown) {
    // The packet carries a column, DSEXTRA, that the screen does not declare. Were the fields
    // taken from the packet, it would turn up as a third grid column.
    loadBranches(branchPacket({{"0001", "Matriz"}}, true));
    EXPECT_EQ(screen.cdsFiliais->FindField("DSEXTRA"), nullptr);
    EXPECT_EQ(screen.dbgPadrao->model()->columnCount(), 2);
}

TEST_F(ManagementScreenMakeUp, RowsKeepThePacketsOrder) {
    // Sorted neither by code nor by name: either order would put 0001 Alfa first.
    loadBranches(branchPacket({{"0009", "Zeta"}, {"0001", "Alfa"}, {"0005", "Meio"}}));
    // valueAt takes a row counted from 0 and the field's position in the dataset.
    const int code = screen.cdsFiliaisCDFILIAL->Index();
    EXPECT_EQ(screen.cdsFiliais->valueAt(0, code).toString(), "0009");
    EXPECT_EQ(screen.cdsFiliais->valueAt(1, code).toString(), "0001");
    EXPECT_EQ(screen.cdsFiliais->valueAt(2, code).toString(), "0005");
}

TEST_F(ManagementScreenMakeUp, FormLayoutAndConnection) {
    EXPECT_EQ(screen.objectName(), "frmGerenciaProcessoUnidade");
    EXPECT_EQ(screen.Caption(), "Gerenciamento de Processos da Unidade");
    EXPECT_EQ(screen.FormStyle, fsMDIChild);
    EXPECT_EQ(screen.lblCodTela->text(), "KPU51200");
    EXPECT_EQ(screen.lblCodTela->width(), 53);
    // The width is fixed, so a font with wider letters would cut the code off; the text is
    // measured in the label's own font.
    EXPECT_LE(QFontMetrics(screen.lblCodTela->font()).horizontalAdvance(screen.lblCodTela->text()), 53)
        << "the code fits its width";
    EXPECT_EQ(screen.netGerenciaProcessoUnidade->ServerName, "KPU51200.rdmGerenciaProcessoUnidade");
    EXPECT_FALSE(screen.netGerenciaProcessoUnidade->ThrowException);
    EXPECT_TRUE(screen.netGerenciaProcessoUnidade->Host.isEmpty()) << "host and port are set only when connecting";

    // Asserted before use, since a null splitter would crash the test program instead of failing
    // one test.
    ASSERT_NE(screen.splFilial, nullptr);
    // In Qt a vertical splitter stacks its widgets from top to bottom, so index 0 is the upper
    // one.
    EXPECT_EQ(screen.splFilial->orientation(), Qt::Vertical);
    EXPECT_EQ(screen.splFilial->widget(0), screen.panDbgPadrao) << "branches above";
    EXPECT_EQ(screen.splFilial->widget(1), screen.panAtividades) << "activities below";
    EXPECT_EQ(screen.scbAtividades->widget(), screen.dbgAtividades);
    EXPECT_TRUE(screen.tshPadrao->isAncestorOf(screen.splFilial));
}

TEST_F(ManagementScreenMakeUp, CommandsEnabledDisabledMovedAndAdded) {
    EXPECT_TRUE(screen.sbtProcurar->isEnabled());
    EXPECT_TRUE(screen.sbtVerificar->isEnabled());
    EXPECT_FALSE(screen.sbtImprimir->isEnabled());
    // These three buttons stand 36 pixels apart, at 205, 241 and 277. That leaves room on their
    // left for sbtFiltrar, which starts at 176, is 20 wide and so covers 176 to 195.
    EXPECT_EQ(screen.sbtImprimir->x(), 205);
    EXPECT_EQ(screen.sbtAjuda->x(), 241);
    EXPECT_EQ(screen.sbtFechar->x(), 277);

    ASSERT_NE(screen.sbtFiltrar, nullptr);
    EXPECT_EQ(screen.sbtFiltrar->parentWidget(), screen.panMenu);
    EXPECT_EQ(screen.sbtFiltrar->geometry(), QRect(176, 4, 20, 21));
    EXPECT_TRUE(screen.sbtFiltrar->autoRaise()) << "flat";
    EXPECT_EQ(screen.sbtFiltrar->Hint(), "Filtrar");
    EXPECT_EQ(screen.sbtFiltrar->NormalGlyph().size(), QSize(18, 18));
    EXPECT_EQ(screen.sbtFiltrar->DisabledGlyph().size(), QSize(18, 18));
    // Compared as images because QPixmap offers no comparison by pixels; with equal pictures the
    // user could not tell a disabled button from an enabled one.
    EXPECT_NE(screen.sbtFiltrar->NormalGlyph().toImage(), screen.sbtFiltrar->DisabledGlyph().toImage());

    // The object name goes into the message, so a failure tells which of the seven items is
    // enabled.
    for (QAction* item : {screen.mnuListagem, screen.mnuConfigImpressora, screen.mnuIncluir, screen.mnuAlterar,
                          screen.mnuExcluir, screen.mnuCancelar, screen.mnuConfirmar})
        EXPECT_FALSE(item->isEnabled()) << qPrintable(item->objectName());

    ASSERT_NE(screen.mnuFiltrar, nullptr);
    // Position counts here: an item added to this menu later has to go above mnuFiltrar, or this
    // check fails.
    EXPECT_EQ(screen.mnuManutencao->actions().constLast(), screen.mnuFiltrar) << "last item of Manutenção";
    EXPECT_EQ(screen.mnuFiltrar->text(), "Filtrar");
    EXPECT_EQ(screen.mnuFiltrar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
}

}  // namespace
