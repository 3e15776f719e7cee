// Copy and export from the management screen's grids: Ctrl+C copies the
// selected rows of the branch grid and the selected cells of the activity
// grid, the context menu copies everything or writes a CSV file; clipboard
// and file are checked byte for byte.

#include "ScreenTestFixture.h"

#include "tests/support/Eventually.h"
#include "tests/support/FullDisk.h"
#include "tests/support/ModalDriver.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Copies and exports from the screen's two grids and compares the whole result, so titles,
// separators, quoting and line ends are all pinned. The clipboard form puts tabs between fields
// and a line feed after each row, the CSV form semicolons and CRLF. Tests that need particular
// rows hand them to the server object before openScreen(); the others work with the data the
// fixture already has.
class ManagementScreenCopy : public ScreenTest {
protected:
    static std::string clipboard() { return QApplication::clipboard()->text().toStdString(); }
    static void pressCtrlC(TDBGrid* grid) { QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier); }
    static QAction* menuItem(TDBGrid* grid, const char* name) {
        return grid->contextMenu()->findChild<QAction*>(QLatin1String(name));
    }
    // The flags decide what happens to earlier cells: ClearAndSelect starts a new selection,
    // Select adds to it. The current cell moves in both cases.
    static void select(TDBGrid* grid, int row, int column, QItemSelectionModel::SelectionFlags how) {
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, column), how);
    }

    QTemporaryDir folder;
};

// concludedAt counts days, with the time of day as the fraction: 46009.5 is shown as 18/12/2025
// 12:00:00, half a day being noon. An activity not yet concluded passes an empty name and 0.
ActivityRow activity(const std::string& task, const std::string& concludedBy, double concludedAt) {
    ActivityRow row;
    row.task = task;
    row.concludedBy = concludedBy;
    row.concludedAt = concludedAt;
    return row;
}

TEST_F(ManagementScreenCopy, CtrlCOnTheBranchGridCopiesTheSelectedRows) {
    ASSERT_TRUE(openScreen());
    focusBranchGrid();
    pressCtrlC(screen()->dbgPadrao);
    EXPECT_EQ(clipboard(), "Código\tNome\n0001\tMatriz\n") << "the current row, with the titles";

    QTest::keyClick(screen()->dbgPadrao, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(currentBranch(), "0002") << "Shift+Down moves the current branch as Down does";
    // The activity grid has to follow as well: extending the selection changes the current branch,
    // and with it the activities shown.
    EXPECT_EQ(activityTasks(), QStringList({"Fechar caixa"}));
    pressCtrlC(screen()->dbgPadrao);
    EXPECT_EQ(clipboard(), "Código\tNome\n0001\tMatriz\n0002\tFilial Centro\n") << "Shift+Down adds the next row";
}

TEST_F(ManagementScreenCopy, CtrlCOnTheActivityGridCopiesTheSelectedCells) {
    server.setActivities("0001", {activity("Abrir caixa", "Ana Souza", 46009.5), activity("Conferir\testoque", "", 0),
                                  activity("Sangria \"extra\"", "", 0)});
    ASSERT_TRUE(openScreen());
    focusActivityGrid();
    TDBGrid* grid = screen()->dbgAtividades;
    // Selects Tarefa and Conclusão in row 0 but only Tarefa in row 2. The copy spans rows 0 and 2
    // and both columns, so row 2 ends in a tab with nothing after it, and row 1 is left out.
    select(grid, 0, 2, QItemSelectionModel::ClearAndSelect);
    select(grid, 0, 3, QItemSelectionModel::Select);
    select(grid, 2, 2, QItemSelectionModel::Select);
    pressCtrlC(grid);
    EXPECT_EQ(clipboard(), "Tarefa\tConclusão\n"
                           "Abrir caixa\t18/12/2025 12:00:00 - Ana Souza\n"
                           "\"Sangria \"\"extra\"\"\"\t\n")
        << "the rows and columns of the selected cells; an unselected cell among them is empty";

    // Back to a single cell: the other column drops out of the copy, title included.
    select(grid, 1, 2, QItemSelectionModel::ClearAndSelect);
    pressCtrlC(grid);
    EXPECT_EQ(clipboard(), "Tarefa\n\"Conferir\testoque\"\n") << "a tab inside a text is quoted";
}

TEST_F(ManagementScreenCopy, TheContextMenuCopiesEverythingAndExportsACsvFile) {
    server.setBranches({{"0001", "Matriz"}, {"0002", "Sul; \"Loja\" Nova"}, {"0003", "=1+1"}, {"0004", "São José"}});
    ASSERT_TRUE(openScreen());
    focusBranchGrid();
    TDBGrid* grid = screen()->dbgPadrao;
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid->viewport(), &rightClick);
    ASSERT_EVENTUALLY(grid->contextMenu()->isVisible()) << "a right click opens the grid's menu";
    QStringList items;
    for (QAction* item : grid->contextMenu()->actions())
        if (!item->isSeparator())
            items << item->text();
    EXPECT_EQ(items,
              QStringList({"&Copiar", "Copiar &tudo", "&Exportar CSV...", "Exportar todas as &filiais da lista..."}))
        << "each with its mnemonic";
    grid->contextMenu()->close();

    menuItem(grid, "actCopiarTudo")->trigger();
    EXPECT_EQ(clipboard(), "Código\tNome\n0001\tMatriz\n0002\t\"Sul; \"\"Loja\"\" Nova\"\n0003\t=1+1\n0004\tSão José\n")
        << "every row as displayed";

    const QString path = folder.filePath("filiais.csv");
    const ModalWatch dialog([](QWidget& w) { return qobject_cast<QFileDialog*>(&w) != nullptr; },
                            [&](QWidget& w) {
                                auto& chooser = static_cast<QFileDialog&>(w);
                                chooser.selectFile(path);
                                static_cast<QDialog&>(chooser).accept();
                            });
    menuItem(grid, "actExportarCsv")->trigger();
    EXPECT_TRUE(dialog.answered()) << "the export asks for the file";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the file was written";
    EXPECT_EQ(file.readAll().toStdString(), "\xEF\xBB\xBF"
                                            "Código;Nome\r\n"
                                            "0001;Matriz\r\n"
                                            "0002;\"Sul; \"\"Loja\"\" Nova\"\r\n"
                                            "0003;'=1+1\r\n"
                                            "0004;São José\r\n")
        << "UTF-8 with BOM, ';' between fields, CRLF, quoted where needed, no formula";
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

TEST_F(ManagementScreenCopy, AnExportThatCannotBeWrittenSaysWhichFile) {
    ASSERT_TRUE(openScreen());
    // The subfolder is never created, so the file cannot be opened for writing, whatever rights
    // the user has.
    const QString path = folder.filePath("nao-existe/atividades.csv");
    // Calls the export with a path, so no file dialog is involved. The failure has to arrive as
    // exactly one reported text, not as an exception that leaves runHandler.
    runHandler([&] { screen()->dbgAtividades->exportCsvTo(path); });
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts.first().contains(path)) << qPrintable(errors.texts.first());
    EXPECT_TRUE(errors.texts.first().startsWith("Não foi possível gravar o arquivo"))
        << qPrintable(errors.texts.first());
}

// An export over an earlier one on a full disk: the error says why, and the
// earlier file is left whole. Fifty rows stay in a write buffer until the
// commit, five thousand do not; one page left free holds the start of them.
TEST_F(ManagementScreenCopy, AnExportOnAFullDiskKeepsTheEarlierFileAndSaysWhy) {
    const struct {
        FullDiskKind kind;
        long bytes;
        long leftFree;
        int rows;
        const char* reason;
    } cases[] = {
        {FullDiskKind::FileSizeLimit, 4096, 0, 5000, "Arquivo grande demais"},
        {FullDiskKind::SmallTmpfs, 64 * 1024, 0, 50, "Não há espaço no dispositivo"},
        {FullDiskKind::SmallTmpfs, 64 * 1024, 4096, 5000, "Não há espaço no dispositivo"},
    };
    for (const auto& c : cases) {
        std::vector<ActivityRow> rows;
        for (int i = 0; i < c.rows; ++i)
            rows.push_back(task("0001", "Tarefa " + std::to_string(i)));
        server.setActivities("0001", rows);
        ASSERT_TRUE(openScreen());
        ASSERT_EQ(screen()->dbgAtividades->model()->rowCount(), c.rows);
        QTemporaryDir disk;
        ASSERT_TRUE(disk.isValid());
        const QString path = disk.filePath(QStringLiteral("atividades.csv"));
        const QByteArray earlier = "Tarefa;Conclusão\r\nexportada antes\r\n";
        const FullDiskOutcome outcome = runOnFullDisk(
            c.kind, disk.path(), c.bytes,
            [&] {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(earlier) != earlier.size())
                    std::fprintf(stderr, "the earlier export could not be written\n");
            },
            [&] {
                try {
                    screen()->dbgAtividades->exportCsvTo(path);
                    std::fprintf(stderr, "the export was reported as done\n");
                    return 1;
                } catch (const std::runtime_error& e) {
                    const QString text = QString::fromUtf8(e.what());
                    if (!text.contains(path) || !text.contains(QString::fromUtf8(c.reason))) {
                        std::fprintf(stderr, "message: %s\n", e.what());
                        return 2;
                    }
                }
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly) || file.readAll() != earlier) {
                    std::fprintf(stderr, "the earlier export is now %lld bytes\n", qlonglong(file.size()));
                    return 3;
                }
                return 0;
            },
            c.leftFree);
        closeScreens();
        if (skippedHere(outcome, c.kind))
            continue;
        EXPECT_EQ(outcome.exitCode, 0) << fullDiskKindName(c.kind) << ", " << c.leftFree << " bytes free, " << c.rows
                                       << " rows";
    }
}

}  // namespace
