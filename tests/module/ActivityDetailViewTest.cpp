// The activity detail view: opened by Enter, a double click or the grid's
// menu, it shows every visible field of the current activity and follows the
// current row; a row's tooltip is its observation.

#include "ScreenTestFixture.h"

#include "screens/ActivityDetailView.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

class ActivityDetail : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ActivityRow first;
        first.task = "Abrir caixa";
        first.process = "ABERTURA DE CAIXA DA LOJA";
        first.operatorName = "";
        first.groupName = "Tesouraria";
        first.concludedBy = "Ana Souza";
        first.concludedAt = 46009.5;
        first.changedBy = "Bruno Lima";
        first.changedAt = 46010.25;
        first.note = std::string("Troco conferido;\nfaltaram R$ 2,00 <b>na</b> gaveta 3. ") + std::string(300, 'x');
        ActivityRow second;
        second.task = "Conferir estoque";
        second.operatorName = "Carla Dias";
        server.setActivities("0001", {first, second});
    }

    static ActivityDetailView* view() { return screen()->activityDetailView(); }
    static QString shown(const char* field) {
        if (auto* line = view()->findChild<QLineEdit*>(QStringLiteral("edt") + field))
            return line->text();
        if (auto* block = view()->findChild<QPlainTextEdit*>(QStringLiteral("edt") + field))
            return block->toPlainText();
        return QStringLiteral("<no such field>");
    }
};

TEST_F(ActivityDetail, EnterShowsEveryVisibleFieldOfTheCurrentActivity) {
    ASSERT_TRUE(openScreen());
    focusActivityGrid();
    QTest::keyClick(screen()->dbgAtividades, Qt::Key_Return);
    ASSERT_NE(view(), nullptr);
    ASSERT_EVENTUALLY(view()->isVisible());

    QStringList labels;
    for (QLabel* label : view()->findChildren<QLabel*>())
        if (label->buddy())
            labels << label->text();
    EXPECT_EQ(labels, QStringList({"Data:", "Dt. Processamento:", "Tarefa:", "Processo:", "Responsável:", "Conclusão:",
                                   "Operador de Conclusão:", "Validação:", "Operador de Validação:", "Observação:",
                                   "Atualização:", "Operador Última Alteração:"}))
        << "the twelve visible fields, in the dataset's order";
    EXPECT_EQ(shown("NMATIVIDADEFILIAL"), "Abrir caixa");
    EXPECT_EQ(shown("NMPROCESSOFILIAL"), "ABERTURA DE CAIXA DA LOJA");
    EXPECT_EQ(shown("RESPONSAVEL"), "Tesouraria") << "the group where no operator is named";
    EXPECT_EQ(shown("CONCLUSAO"), "18/12/2025 12:00:00 - Ana Souza");
    EXPECT_EQ(shown("VALIDACAO"), "");
    EXPECT_EQ(shown("ATUALIZACAO"), "19/12/2025 06:00:00 - Bruno Lima");
    EXPECT_EQ(shown("DSLOGATIVFILIAL").toStdString(),
              std::string("Troco conferido;\nfaltaram R$ 2,00 <b>na</b> gaveta 3. ") + std::string(300, 'x'))
        << "the observation in full, line breaks and all";
    for (QLineEdit* line : view()->findChildren<QLineEdit*>())
        EXPECT_TRUE(line->isReadOnly()) << qPrintable(line->objectName());
    EXPECT_TRUE(view()->findChild<QPlainTextEdit*>()->isReadOnly());
    EXPECT_EQ(screen()->dbgAtividades->model()->columnCount(), 5) << "the grid keeps its five columns";
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

TEST_F(ActivityDetail, TheViewFollowsTheCurrentRowAndMovesIt) {
    ASSERT_TRUE(openScreen());
    focusActivityGrid();
    screen()->showActivityDetail();
    ASSERT_EVENTUALLY(view()->isVisible());
    EXPECT_FALSE(view()->previousButton()->isEnabled()) << "on the first row";
    EXPECT_EQ(view()->findChild<QLabel*>("lblPosicao")->text(), "Atividade 1 de 2");

    pressDown(screen()->dbgAtividades);
    EXPECT_EQ(shown("NMATIVIDADEFILIAL"), "Conferir estoque") << "a move in the grid moves the view";
    EXPECT_EQ(shown("RESPONSAVEL"), "Carla Dias");
    EXPECT_FALSE(view()->nextButton()->isEnabled()) << "on the last row";

    view()->previousButton()->click();
    EXPECT_EQ(screen()->cdsAtividades->RecNo(), 1) << "Anterior moves the grid's row";
    EXPECT_EQ(screen()->dbgAtividades->currentIndex().row(), 0);
    EXPECT_EQ(shown("NMATIVIDADEFILIAL"), "Abrir caixa");

    pressDown(screen()->dbgPadrao);  // another branch: the view shows its first activity
    EXPECT_EQ(shown("NMATIVIDADEFILIAL"), "Fechar caixa");
    server.setActivities("0002", {});
    focusActivityGrid();
    clickRefresh();
    EXPECT_EQ(shown("NMATIVIDADEFILIAL"), "") << "no activity, no texts";
    EXPECT_EQ(view()->findChild<QLabel*>("lblPosicao")->text(), "Nenhuma atividade");
    EXPECT_FALSE(view()->nextButton()->isEnabled());
}

TEST_F(ActivityDetail, ADoubleClickAndTheMenuOpenItAndARowsTooltipIsItsObservation) {
    ASSERT_TRUE(openScreen());
    TDBGrid* grid = screen()->dbgAtividades;
    const QRect cell = grid->visualRect(grid->model()->index(1, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());  // puts the focus in the grid
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_NE(view(), nullptr);
    ASSERT_EVENTUALLY(view()->isVisible()) << "a double click opens the view";
    EXPECT_EQ(shown("NMATIVIDADEFILIAL"), "Conferir estoque") << "on the row clicked";
    view()->close();

    QAction* detail = grid->contextMenu()->findChild<QAction*>("actDetalhes");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(grid->contextMenu()->actions().first(), detail) << "first in the grid's menu";
    detail->trigger();
    EXPECT_TRUE(view()->isVisible());

    const QString tip = grid->model()->index(0, 4).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains("faltaram R$ 2,00 &lt;b&gt;na&lt;/b&gt; gaveta 3.")) << qPrintable(tip);
    EXPECT_TRUE(grid->model()->index(1, 0).data(Qt::ToolTipRole).isNull()) << "no observation, no tooltip";
}

}  // namespace
