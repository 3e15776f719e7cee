// The activity reports: the current branch's activities or every branch of
// the list, into CSV or XLSX, read back by independent readers (Python's csv
// and openpyxl); the progress window with Cancelar; "Abrir" afterwards.

#include "ScreenTestFixture.h"

#include "screens/ActivityExport.h"
#include "screens/ActivityReport.h"
#include "tests/support/FullDisk.h"

#include "platform/core/TDateTime.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace {

const QStringList activityTitles{"Data",
                                 "Dt. Processamento",
                                 "Tarefa",
                                 "Processo",
                                 "Responsável",
                                 "Conclusão",
                                 "Operador de Conclusão",
                                 "Validação",
                                 "Operador de Validação",
                                 "Observação",
                                 "Atualização",
                                 "Operador Última Alteração"};

// With HOSTAPP_DOCS_PICTURES naming a folder, the tests save the pictures docs/ shows.
QString picturesFolder() { return qEnvironmentVariable("HOSTAPP_DOCS_PICTURES"); }

class ActivityExportTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ActivityRow concluded;
        concluded.task = "=SOMA(A1)";
        concluded.process = "Caixa";
        concluded.operatorName = "Carla Dias";
        concluded.concludedBy = "Ana Souza";
        concluded.concludedAt = 46009.5;
        concluded.validatedAt = 46010.0;  // a moment without a name: no validation
        concluded.note = "linha 1\nlinha 2; com \"aspas\"";
        ActivityRow open;
        open.task = "Conferir estoque";
        open.logDate = 46011.75;
        open.groupName = "Estoque";
        server.setActivities("0001", {concluded, open});
    }
    void TearDown() override {
        ActivityExport::setOpener({});
        ScreenTest::TearDown();
    }

    static QJsonObject readBack(const QString& path) {
        QProcess reader;
        reader.start(QStringLiteral(REPORT_PYTHON), {QStringLiteral(READ_REPORT_SCRIPT), path});
        if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
            return {{"error", QString::fromUtf8(reader.readAllStandardError())}};
        return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    }
    static QJsonArray row(const QJsonObject& report, int index) { return report["rows"].toArray()[index].toArray(); }
    static QStringList texts(const QJsonArray& values) {
        QStringList list;
        for (const QJsonValue& value : values)
            list << (value.isObject() ? value["datetime"].toString() : value.toVariant().toString());
        return list;
    }

    // Answers the file dialog with path, noting the name it suggested.
    std::unique_ptr<ModalWatch> answerFileDialog(const QString& path) {
        return std::make_unique<ModalWatch>([](QWidget& w) { return qobject_cast<QFileDialog*>(&w) != nullptr; },
                                            [this, path](QWidget& w) {
                                                auto& chooser = static_cast<QFileDialog&>(w);
                                                suggested = QFileInfo(chooser.selectedFiles().value(0)).fileName();
                                                chooser.selectFile(path);
                                                // selectFile leaves the name box alone while it has the focus,
                                                // and a row the folder's loading selected wins over the name typed.
                                                if (auto* name = chooser.findChild<QLineEdit*>("fileNameEdit"))
                                                    name->setText(path);
                                                for (auto* view : chooser.findChildren<QAbstractItemView*>())
                                                    if (view->selectionModel())
                                                        view->selectionModel()->clearSelection();
                                                static_cast<QDialog&>(chooser).accept();
                                            });
    }
    // Answers the message box after the export with the named button, noting its text.
    std::unique_ptr<ModalWatch> answerMessage(const char* button) {
        return std::make_unique<ModalWatch>([](QWidget& w) { return qobject_cast<QMessageBox*>(&w) != nullptr; },
                                            [this, button](QWidget& w) {
                                                auto& box = static_cast<QMessageBox&>(w);
                                                message = box.text();
                                                messageIcon = box.icon();
                                                if (QPushButton* b = box.findChild<QPushButton*>(button))
                                                    b->click();
                                                else
                                                    box.reject();
                                            });
    }
    static QString today() { return FormatDateTime("YYYY-MM-DD", Date()); }

    QTemporaryDir folder;
    QString suggested;
    QString message;
    QMessageBox::Icon messageIcon = QMessageBox::NoIcon;
};

TEST_F(ActivityExportTest, TheCurrentBranchsReportHasEveryFieldInItsOwnColumnInCsvAndXlsx) {
    ASSERT_TRUE(openScreen());
    QAction* command = screen()->dbgAtividades->contextMenu()->findChild<QAction*>("actExportarRelatorio");
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(screen()->dbgAtividades->contextMenu()->findChild<QAction*>("actExportarCsv")->isVisible())
        << "the report takes the place of the grid's five-column export";

    for (const QString suffix : {"csv", "xlsx"}) {
        SCOPED_TRACE(suffix.toStdString());
        const QString path = folder.filePath("relatorio." + suffix);
        {
            const auto file = answerFileDialog(path);
            const auto done = answerMessage("btnFechar");
            command->trigger();
            EXPECT_TRUE(file->answered() && done->answered());
        }
        EXPECT_EQ(suggested.toStdString(), QString("Atividades_0001_%1_%1.csv").arg(today()).toStdString())
            << "the branch and the period";
        EXPECT_EQ(message.toStdString(), QString("2 atividades exportadas para %1.").arg(path).toStdString());
        const QJsonObject report = readBack(path);
        ASSERT_FALSE(report.contains("error")) << qPrintable(report["error"].toString());
        ASSERT_EQ(report["rows"].toArray().size(), 3);
        EXPECT_EQ(texts(row(report, 0)), activityTitles);
        const bool xlsx = suffix == "xlsx";
        const QString concludedAt = xlsx ? "2025-12-18T12:00:00" : "18/12/2025 12:00:00";
        const QString loggedAt = xlsx ? "2025-12-18T00:00:00" : "18/12/2025 00:00:00";
        EXPECT_EQ(texts(row(report, 1)),
                  QStringList({loggedAt, loggedAt, xlsx ? "=SOMA(A1)" : "'=SOMA(A1)", "Caixa", "Carla Dias",
                               concludedAt, "Ana Souza", "", "", "linha 1\nlinha 2; com \"aspas\"", "", ""}))
            << "moments and names apart; no validation without its operator; a formula stays a text";
        EXPECT_EQ(texts(row(report, 2)).mid(0, 6),
                  QStringList({xlsx ? "2025-12-20T18:00:00" : "20/12/2025 18:00:00", loggedAt, "Conferir estoque",
                               "Processo", "Estoque", ""}));
        if (xlsx) {
            EXPECT_TRUE(row(report, 1)[0].isObject()) << "a real date, not a text";
            EXPECT_EQ(report["formats"].toArray()[0].toString(), "dd/mm/yyyy hh:mm:ss");
            const QJsonArray wrapped = report["wrapped"].toArray();
            EXPECT_TRUE(wrapped[9].toBool()) << "the observation's two lines both show";
            EXPECT_FALSE(wrapped[2].toBool()) << "a one-line text stays on one line";
            EXPECT_EQ(report["sheet"].toString(), "Atividades");
            EXPECT_EQ(report["title"].toString(),
                      QString("Atividades · Filial 0001 · %1 a %1").arg(FormatDateTime("DD/MM/YYYY", Date())));
            EXPECT_EQ(report["frozen"].toString(), "A2") << "the titles stay in view";
            const QJsonObject widths = report["widths"].toObject();
            EXPECT_GT(widths["J"].toDouble(), widths["A"].toDouble()) << "the observation is the widest column";
            EXPECT_GE(widths["A"].toDouble(), 19) << "a moment fits";
        }
    }
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

TEST_F(ActivityExportTest, AbrirOpensTheFileWrittenAndAFailureToWriteNamesIt) {
    ASSERT_TRUE(openScreen());
    QList<QUrl> opened;
    ActivityExport::setOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const QString path = folder.filePath("atividades.xlsx");
    {
        const auto file = answerFileDialog(path);
        const auto done = answerMessage("btnAbrir");
        screen()->activityExport()->exportShown();
    }
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(path)}));

    const QString nowhere = folder.filePath("nao-existe/atividades.xlsx");
    {
        const auto file = answerFileDialog(nowhere);
        runHandler([] { screen()->activityExport()->exportShown(); });
    }
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts.first().startsWith("Não foi possível gravar o arquivo " + nowhere))
        << qPrintable(errors.texts.first());
}

// A report over an earlier one on a full disk: the error says why in
// Portuguese and the earlier file is left whole, for XLSX as for CSV. Under a
// size limit the spreadsheet's own working file is the first to fail.
TEST_F(ActivityExportTest, AReportOnAFullDiskKeepsTheEarlierFileAndSaysWhy) {
    ASSERT_TRUE(openScreen());
    const struct {
        FullDiskKind kind;
        long bytes;
        const char* suffix;
        const char* reason;
    } cases[] = {
        {FullDiskKind::FileSizeLimit, 2048, "xlsx", "Arquivo grande demais"},
        {FullDiskKind::SmallTmpfs, 64 * 1024, "xlsx", "Não há espaço no dispositivo"},
        {FullDiskKind::SmallTmpfs, 64 * 1024, "csv", "Não há espaço no dispositivo"},
    };
    for (const auto& c : cases) {
        QTemporaryDir disk;
        ASSERT_TRUE(disk.isValid());
        const QString path = disk.filePath(QStringLiteral("atividades.") + QLatin1String(c.suffix));
        const QByteArray earlier = "relatório anterior";
        const FullDiskOutcome outcome = runOnFullDisk(
            c.kind, disk.path(), c.bytes,
            [&] {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(earlier) != earlier.size())
                    std::fprintf(stderr, "the earlier report could not be written\n");
            },
            [&] {
                ActivityReport report(*screen()->cdsAtividades, false);
                report.add(*screen()->cdsAtividades, QStringLiteral("0001"), QStringLiteral("Matriz"));
                try {
                    ActivityExport::writeReport(path, report, QStringLiteral("Atividades"));
                    std::fprintf(stderr, "the report was reported as written\n");
                    return 1;
                } catch (const std::runtime_error& e) {
                    const QString text = QString::fromUtf8(e.what());
                    if (!text.contains(QString::fromUtf8(c.reason))) {
                        std::fprintf(stderr, "message: %s\n", e.what());
                        return 2;
                    }
                }
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly) || file.readAll() != earlier) {
                    std::fprintf(stderr, "the earlier report is now %lld bytes\n", qlonglong(file.size()));
                    return 3;
                }
                return 0;
            });
        if (skippedHere(outcome, c.kind))
            continue;
        EXPECT_EQ(outcome.exitCode, 0) << fullDiskKindName(c.kind) << ", " << c.suffix;
    }
}

TEST_F(ActivityExportTest, EveryBranchOfTheListGoesIntoOneFileOneCallPerBranch) {
    ASSERT_TRUE(openScreen());
    server.clearCalls();
    QStringList progress;
    QObject::connect(screen()->activityExport(), &ActivityExport::branchStarted, screen(), [&](int number) {
        auto* dialog = screen()->findChild<QProgressDialog*>("frmExportacaoFiliais");
        progress << (dialog && dialog->isVisible() ? dialog->labelText() : QString("no progress window"));
        if (dialog && number == 3 && !picturesFolder().isEmpty())
            EXPECT_TRUE(dialog->grab().save(QDir(picturesFolder()).filePath("exportar-filiais.png")));
    });
    const QString path = folder.filePath("todas.xlsx");
    {
        const auto file = answerFileDialog(path);
        const auto done = answerMessage("btnFechar");
        screen()->findChild<QAction*>("mnuExportarTodasFiliais")->trigger();
        EXPECT_TRUE(done->answered());
    }
    EXPECT_EQ(suggested.toStdString(), QString("Atividades_todas_%1_%1.xlsx").arg(today()).toStdString());
    EXPECT_EQ(server.activityBranches(), std::vector<std::string>({"0001", "0002", "0003"}));
    EXPECT_EQ(progress, QStringList({"Filial 1 de 3: 0001 - Matriz\n0 atividades até agora",
                                     "Filial 2 de 3: 0002 - Filial Centro\n2 atividades até agora",
                                     "Filial 3 de 3: 0003 - Filial Norte\n3 atividades até agora"}));
    EXPECT_EQ(message.toStdString(), QString("6 atividades exportadas para %1.").arg(path).toStdString());
    const QJsonObject report = readBack(path);
    ASSERT_FALSE(report.contains("error")) << qPrintable(report["error"].toString());
    const QJsonArray rows = report["rows"].toArray();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(texts(row(report, 0)), QStringList({"Filial", "Nome da filial"}) + activityTitles);
    QStringList branchAndTask;
    for (int i = 1; i < rows.size(); ++i)
        branchAndTask << texts(row(report, i)).value(0) + " " + texts(row(report, i)).value(4);
    EXPECT_EQ(branchAndTask, QStringList({"0001 =SOMA(A1)", "0001 Conferir estoque", "0002 Fechar caixa",
                                          "0003 Inventário", "0003 Balanço", "0003 Sangria"}));
    if (!picturesFolder().isEmpty())
        // The workbook itself, for a spreadsheet program to show (docs/grids.md).
        EXPECT_TRUE(QFile::copy(path, QDir(picturesFolder()).filePath("exportacao.xlsx")));
    EXPECT_EQ(activityTasks(), QStringList({"=SOMA(A1)", "Conferir estoque"})) << "the screen's rows stay";
    EXPECT_EQ(currentBranch(), "0001");
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

TEST_F(ActivityExportTest, CancelarStopsTheExportAndWritesNothing) {
    ASSERT_TRUE(openScreen());
    server.clearCalls();
    QObject::connect(screen()->activityExport(), &ActivityExport::branchStarted, screen(), [](int number) {
        if (number == 2)
            screen()
                ->findChild<QProgressDialog*>("frmExportacaoFiliais")
                ->findChild<QPushButton*>("btnCancelar")
                ->click();
    });
    const QString path = folder.filePath("todas.csv");
    {
        const auto file = answerFileDialog(path);
        const auto done = answerMessage("none");
        screen()->activityExport()->exportAllBranches();
        EXPECT_TRUE(done->answered());
    }
    EXPECT_EQ(server.activityBranches(), std::vector<std::string>({"0001"})) << "no call after Cancelar";
    EXPECT_EQ(message, "Exportação cancelada: nenhum arquivo foi gravado.");
    EXPECT_EQ(messageIcon, QMessageBox::Information);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

TEST_F(ActivityExportTest, AFailingBranchEndsTheExportWithItsErrorAndWritesNothing) {
    ASSERT_TRUE(openScreen());
    server.fail("GetAtividades", "Filial 0002 indisponível");
    const QString path = folder.filePath("todas.csv");
    {
        const auto file = answerFileDialog(path);
        runHandler([] { screen()->activityExport()->exportAllBranches(); });
    }
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts.first().contains("Filial 0002 indisponível")) << qPrintable(errors.texts.first());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(screen()->findChild<QProgressDialog*>("frmExportacaoFiliais"), nullptr) << "the progress window is gone";
}

}  // namespace
