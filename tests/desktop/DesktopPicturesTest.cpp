// In real, managed windows: the status bar with a filter in force and the
// grids' context menu. With HOSTAPP_DOCS_PICTURES naming a folder, each test
// also saves the screen as the picture that docs/ shows.

#include "hostapp/AppIcon.h"
#include "screens/Cli_KPU51210.h"

#include "tests/support/Eventually.h"
#include "tests/support/HostFrameTest.h"

#include <QAbstractItemView>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

namespace {

class DesktopPictures : public HostFrameTest {
protected:
    void SetUp() override {
        QApplication::setWindowIcon(appIcon());  // as hostapp sets it
        HostFrameTest::SetUp();
    }

    static void savePictureIfAsked(const char* name) {
        const QString folder = qEnvironmentVariable("HOSTAPP_DOCS_PICTURES");
        if (folder.isEmpty())
            return;
        QTest::qWait(300);  // the window manager's frames drawn
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(screen.save(QDir(folder).filePath(QString::fromLatin1(name)), "PNG")) << name;
    }

    // The filter of a confirmed filter screen with two lists, then a refresh from the branch grid.
    void applyFilterWithLists(QWidget* screen) {
        ModuleLibrary* module = modules.find(QStringLiteral("KPU51200"));
        auto* filter = module ? static_cast<TFiltroAtual*>(module->symbol("FiltroAtual")) : nullptr;
        ASSERT_NE(filter, nullptr);
        filter->boFilialLista = true;
        filter->stFilial = QStringLiteral(R"(["0001","0002","0005"])");
        filter->boProcessoLista = true;
        filter->stProcesso = QStringLiteral(R"(["1","2"])");
        auto* branches = named<QAbstractItemView>(screen, "dbgPadrao");
        ASSERT_NE(branches, nullptr);
        focus(branches);
        QTest::keyClick(branches, Qt::Key_F5);
        ASSERT_EQ(branches->model()->rowCount(), 3);
    }
};

TEST_F(DesktopPictures, TheStatusBarShowsTheFilterInForce) {
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    applyFilterWithLists(screen);
    auto* status = frame->statusBar()->findChild<QLabel*>(QStringLiteral("lblStatusTela"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->text().startsWith("3 filiais · ")) << qPrintable(status->text());
    EXPECT_TRUE(status->text().endsWith(" · Filial: 3 · Processo: 2")) << qPrintable(status->text());
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->width()) << "the line is not cut";
    savePictureIfAsked("status-filtro.png");
}

TEST_F(DesktopPictures, EnterOnAnActivityOpensItsDetailView) {
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    auto* activities = named<QAbstractItemView>(screen, "dbgAtividades");
    ASSERT_NE(activities, nullptr);
    focus(activities);
    // An activity with an observation, which the tooltip shows too.
    for (int row = 0; row < activities->model()->rowCount(); ++row)
        if (!activities->model()->index(row, 0).data(Qt::ToolTipRole).isNull()) {
            activities->setCurrentIndex(activities->model()->index(row, 2));
            break;
        }
    QTest::keyClick(activities, Qt::Key_Return);
    QWidget* detail = nullptr;
    ASSERT_EVENTUALLY((detail = named(screen, "frmDetalheAtividade")) && detail->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(detail));
    // Beside the management screen, the activity grid in view.
    detail->move(frame->frameGeometry().right() - detail->frameGeometry().width() - 10,
                 frame->frameGeometry().top() + 120);
    savePictureIfAsked("detalhe-atividade.png");
    detail->close();
}

TEST_F(DesktopPictures, ARightClickOnAGridOpensItsMenu) {
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    auto* activities = named<QAbstractItemView>(screen, "dbgAtividades");
    ASSERT_NE(activities, nullptr);
    const QPoint at = activities->visualRect(activities->model()->index(1, 2)).center();
    // Through the window, as the X server delivers it: the window turns the right click into a menu request.
    QWindow* window = frame->windowHandle();
    const QPoint inWindow = activities->viewport()->mapTo(frame.get(), at);
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
    QTest::mouseClick(window, Qt::RightButton, {}, inWindow);
    QMenu* menu = nullptr;
    ASSERT_EVENTUALLY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr)
        << "the right click opens a menu";
    QStringList items;
    for (QAction* item : menu->actions())
        if (!item->isSeparator() && item->isVisible())
            items << item->text();
    EXPECT_EQ(items, QStringList({"&Detalhes...", "&Copiar", "Copiar &tudo", "&Exportar relatório...",
                                  "Exportar todas as &filiais da lista..."}));
    EXPECT_TRUE(menu->geometry().contains(activities->viewport()->mapToGlobal(at) + QPoint(2, 2)))
        << "the menu opens where the mouse is";
    savePictureIfAsked("menu-grade.png");
    menu->close();
}

}  // namespace
