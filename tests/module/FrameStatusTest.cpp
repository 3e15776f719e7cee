// The frame's status bar shows the active screen's row counts and the filter
// in force, follows them as they change, and is empty while no screen is active.

#include "screens/Cli_KPU51210.h"

#include "tests/support/Eventually.h"
#include "tests/support/HostFrameTest.h"

#include <QAbstractItemView>
#include <QDate>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QTest>

namespace {

// Compares the text of the frame's status label with one built from the screen's own grid models,
// so the expectations follow the rows. One test takes the status through its life: the default
// filter, a changed filter after a refresh, another child in front, the screen in front again, and
// the screen closed. The filter is changed in the TFiltroAtual object that the loaded module
// exports, not through the filter screen.
class FrameStatus : public HostFrameTest {
protected:
    // A missing label gives a text of its own, so the checks for an empty status cannot pass
    // merely because the label is gone.
    std::string statusText() const {
        auto* label = frame->statusBar()->findChild<QLabel*>(QStringLiteral("lblStatusTela"));
        return label ? label->text().toStdString() : "(sem lblStatusTela)";
    }
    // Only exactly 1 takes the singular: 1 gives "1 filial", 0 gives "0 filiais". A grid that is
    // not found counts as -1.
    static std::string rowsOf(QWidget* screen, const char* grid, const char* one, const char* many) {
        auto* view = screen->findChild<QAbstractItemView*>(QLatin1String(grid));
        const int rows = view ? view->model()->rowCount() : -1;
        return std::to_string(rows) + " " + (rows == 1 ? one : many);
    }
    static std::string countsOf(QWidget* screen) {
        return rowsOf(screen, "dbgPadrao", "filial", "filiais") + " · " +
               rowsOf(screen, "dbgAtividades", "atividade", "atividades");
    }
    static std::string today() { return QDate::currentDate().toString("dd/MM/yyyy").toStdString(); }
};

TEST_F(FrameStatus, TheStatusBarShowsTheRowsAndTheFilterInForce) {
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(statusText(), countsOf(screen) + " | Período: " + today());
    // rfind from position 0 is a prefix test: 0 means the text starts so. It pins the number,
    // which the comparison above takes from the grid itself.
    EXPECT_EQ(countsOf(screen).rfind("12 filiais · ", 0), 0u) << "the demo data's twelve branches";

    ModuleLibrary* module = modules.find(QStringLiteral("KPU51200"));
    auto* filter = module ? static_cast<TFiltroAtual*>(module->symbol("FiltroAtual")) : nullptr;
    ASSERT_NE(filter, nullptr);
    // As a confirmed filter with two lists leaves it; the refresh from the branch grid reloads with it.
    filter->boFilialLista = true;
    filter->stFilial = QStringLiteral(R"(["0001","0002"])");
    filter->boOperConclLista = true;
    filter->stOperConcl = QStringLiteral(R"(["1","2","3"])");
    auto* branches = named<QAbstractItemView>(screen, "dbgPadrao");
    ASSERT_NE(branches, nullptr);
    focus(branches);
    QTest::keyClick(branches, Qt::Key_F5);
    ASSERT_EQ(branches->model()->rowCount(), 2);
    // The figures are list lengths: two codes in stFilial give "Filial: 2", three in stOperConcl
    // give "3 operadores". countsOf is called again because the reload changed the rows.
    EXPECT_EQ(statusText(), countsOf(screen) + " | Período: " + today() + " · Filial: 2 · Conclusão: 3 operadores");

    auto* other = frame->mdiArea()->addSubWindow(new QWidget);
    other->show();
    frame->mdiArea()->setActiveSubWindow(other);
    EXPECT_EQ(statusText(), "") << "another child has no status of this screen";
    frame->mdiArea()->setActiveSubWindow(subWindowOf(screen));
    EXPECT_EQ(statusText(), countsOf(screen) + " | Período: " + today() + " · Filial: 2 · Conclusão: 3 operadores");
    delete other;
    subWindowOf(screen)->close();
    ASSERT_EVENTUALLY(named(frame.get(), "frmGerenciaProcessoUnidade") == nullptr);
    EXPECT_EQ(statusText(), "") << "the status leaves with the screen";
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

}  // namespace
