// The active screen's menus in the frame's menu bar: they come with the
// management screen's activation and leave when another child is active or
// the screen closes; their shortcuts and enabling stay the screen's.

#include "tests/support/Eventually.h"
#include "tests/support/HostFrameTest.h"
#include "tests/support/ModalDriver.h"

#include "platform/widgets/ClientLog.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

namespace {

// Drives the frame by activating, closing and pressing keys, then reads back what its menu bar
// holds. Menus are looked up by caption with the '&' marks removed, while items are compared by
// objectName. Both tests open the management screen first, because its menus are in the bar only
// while it is the active child.
class FrameMenus : public HostFrameTest {
protected:
    QStringList frameMenus() const {
        QStringList captions;
        for (QAction* menu : frame->menuBar()->actions())
            captions << menu->text().remove('&');
        return captions;
    }
    // Gives null when no caption matches, so the tests assert the pointer before they use the
    // menu.
    QMenu* frameMenu(const QString& caption) const {
        for (QAction* menu : frame->menuBar()->actions())
            if (menu->text().remove('&') == caption)
                return menu->menu();
        return nullptr;
    }
    static QStringList enabledItems(QMenu* menu) {
        QStringList items;
        for (QAction* item : menu->actions())
            if (item->isEnabled())
                items << item->objectName();
        return items;
    }
};

const QStringList withScreen{"Módulos", "Operação", "Manutenção", "Janela", "Ajuda"};
const QStringList frameOnly{"Módulos", "Janela", "Ajuda"};

TEST_F(FrameMenus, TheManagementScreensMenusStandBesideTheFramesWhileItIsActive) {
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(frameMenus(), withScreen);
    QMenu* manutencao = frameMenu("Manutenção");
    QMenu* operacao = frameMenu("Operação");
    ASSERT_TRUE(manutencao && operacao);
    EXPECT_EQ(enabledItems(operacao), QStringList()) << "listing and printer set-up stay disabled";
    EXPECT_EQ(enabledItems(manutencao), QStringList({"mnuExportarTodasFiliais", "mnuFiltrar"}))
        << "only the all-branches export and Filtrar are enabled";
    EXPECT_EQ(manutencao->actions().constLast()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));

    auto* other = frame->mdiArea()->addSubWindow(new QWidget);
    other->setWindowTitle("Outra janela");
    other->show();
    frame->mdiArea()->setActiveSubWindow(other);
    EXPECT_EQ(frameMenus(), frameOnly) << "another child's activation takes the screen's menus out";
    frame->mdiArea()->setActiveSubWindow(subWindowOf(screen));
    EXPECT_EQ(frameMenus(), withScreen) << "they come back with the screen";

    delete other;
    subWindowOf(screen)->close();
    ASSERT_EVENTUALLY(named(frame.get(), "frmGerenciaProcessoUnidade") == nullptr) << "closing frees the screen";
    EXPECT_EQ(frameMenus(), frameOnly) << "the menus leave with the screen";
}

TEST_F(FrameMenus, FiltrarInTheFramesMenuAndCtrlLOpenTheFilterScreen) {
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    QMenu* manutencao = frameMenu("Manutenção");
    ASSERT_NE(manutencao, nullptr);
    auto* branches = named(screen, "dbgPadrao");
    ASSERT_NE(branches, nullptr);

    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"the menu item", [&] { manutencao->actions().constLast()->trigger(); }},
        {"Ctrl+L in the branch grid",
         [&] {
             focus(branches);
             QTest::keyClick(branches, Qt::Key_L, Qt::ControlModifier);
         }},
    };
    for (const auto& [way, act] : ways) {
        // The watch must exist before act() runs, since the filter screen opens modally and is
        // closed from the handler. A new watch for each way keeps the first answer from counting
        // for the second.
        ModalWatch watch(modalNamed("frmFiltroAtividades"), [](QWidget& filter) { filter.close(); });
        act();
        EXPECT_TRUE(watch.answered()) << way << " opens the filter screen";
    }
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

TEST_F(FrameMenus, AjudaSobreShowsTheVersionAndTheLogsPath) {
    const QString log = QStringLiteral("/tmp/estado-do-teste/hostapp.log");
    ClientLog::setFilePath(log);
    QMenu* ajuda = frameMenu("Ajuda");
    ASSERT_NE(ajuda, nullptr);
    QAction* sobre = ajuda->findChild<QAction*>(QStringLiteral("actSobre"));
    ASSERT_NE(sobre, nullptr);
    EXPECT_EQ(sobre->text(), QStringLiteral("Sobre"));
    QString shown;
    ModalWatch watch(modalNamed("dlgSobre"), [&shown](QWidget& w) {
        shown = static_cast<QMessageBox&>(w).text();
        static_cast<QMessageBox&>(w).accept();
    });
    sobre->trigger();
    ClientLog::setFilePath(QString());
    EXPECT_TRUE(watch.answered()) << "Sobre opens its box";
    EXPECT_TRUE(shown.contains(QStringLiteral("Versão " PROJECT_VERSION_TEXT))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(log)) << qPrintable(shown);
}

}  // namespace
