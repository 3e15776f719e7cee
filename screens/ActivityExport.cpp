#include "screens/ActivityExport.h"

#include "screens/ActivityReport.h"
#include "screens/Cli_KPU51200.h"
#include "screens/Cli_KPU51210.h"

#include "host/FieldCopy.h"
#include "host/NumberText.h"
#include "host/XlsxReport.h"
#include "platform/core/ExportFile.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/TField.h"
#include "platform/widgets/ERemoteError.h"
#include "platform/widgets/RemoteCallWait.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

namespace {

const QString csvFilter = QStringLiteral("Arquivos CSV (*.csv)");
const QString xlsxFilter = QStringLiteral("Planilhas do Excel (*.xlsx)");

struct Branch {
    QString code;
    QString name;
};

QList<Branch> branchesOf(const TDataSet& branches) {
    QList<Branch> list;
    if (!branches.Active())
        return list;
    const int code = branches.FieldByName(QStringLiteral("CDFILIAL"))->Index();
    const int name = branches.FieldByName(QStringLiteral("NMFILIAL"))->Index();
    for (int row = 0; row < branches.RecordCount(); ++row)
        list << Branch{branches.valueAt(row, code).toString(), branches.valueAt(row, name).toString()};
    return list;
}

QString progressText(int number, int count, const Branch& branch, int rows) {
    return QStringLiteral("Filial %1 de %2: %3 - %4\n%5 %6 até agora")
        .arg(numberText(number), numberText(count), branch.code, branch.name, numberText(rows),
             rows == 1 ? QStringLiteral("atividade") : QStringLiteral("atividades"));
}

ActivityExport::Opener& opener() {
    static ActivityExport::Opener theOpener;
    return theOpener;
}

bool openFile(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(path);
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
}

}  // namespace

void ActivityExport::setOpener(Opener replacement) { opener() = std::move(replacement); }

ActivityExport::ActivityExport(TfrmGerenciaProcessoUnidade* screen)
    : QObject(screen), m_screen(screen), m_rows(new TClientDataSet(this)) {
    m_rows->setObjectName(QStringLiteral("cdsExportacao"));
    declareFieldsLike(m_rows, *screen->cdsAtividades);
    m_rows->OnCalcFields = [screen](TDataSet* DataSet) { screen->cdsAtividadesCalcFields(DataSet); };
}

QString ActivityExport::askPath(const QString& suggestedName) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString filter = suggestedName.endsWith(QLatin1String(".xlsx")) ? xlsxFilter : csvFilter;
    QString path = QFileDialog::getSaveFileName(m_screen, QStringLiteral("Exportar atividades"),
                                                QDir(folder).filePath(suggestedName),
                                                csvFilter + QStringLiteral(";;") + xlsxFilter, &filter);
    if (path.isEmpty())
        return path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("csv") && suffix != QLatin1String("xlsx"))
        path += filter == xlsxFilter ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    return path;
}

void ActivityExport::writeReport(const QString& path, const ActivityReport& report, const QString& title) {
    const bool xlsx = QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
    writeExportFile(path, xlsx ? xlsxBytes(report.table(), QStringLiteral("Atividades"), title)
                               : reportCsvBytes(report.table()));
}

void ActivityExport::exportShown() {
    const QString branch = m_screen->cdsFiliaisCDFILIAL->AsString();
    const QString path = askPath(activityReportFileName(branch, FiltroAtual, QStringLiteral("csv")));
    if (path.isEmpty())
        return;
    ActivityReport report(*m_screen->cdsAtividades, false);
    report.add(*m_screen->cdsAtividades, branch, m_screen->cdsFiliaisNMFILIAL->AsString());
    writeReport(path, report, activityReportTitle(branch, FiltroAtual));
    emit exported(path, report.rowCount());
    offerToOpen(path, report.rowCount());
}

void ActivityExport::exportAllBranches() {
    if (branchesOf(*m_screen->cdsFiliais).isEmpty()) {
        QMessageBox::information(m_screen, QStringLiteral("Exportar todas as filiais da lista"),
                                 QStringLiteral("A lista não tem filiais: não há o que exportar."));
        return;
    }
    const QString path = askPath(activityReportFileName(QString(), FiltroAtual, QStringLiteral("xlsx")));
    if (path.isEmpty())
        return;
    ActivityReport report(*m_screen->cdsAtividades, true);
    if (!gatherAllBranches(report)) {
        QMessageBox::information(m_screen, QStringLiteral("Exportar todas as filiais da lista"),
                                 QStringLiteral("Exportação cancelada: nenhum arquivo foi gravado."));
        return;
    }
    writeReport(path, report, activityReportTitle(QString(), FiltroAtual));
    emit exported(path, report.rowCount());
    offerToOpen(path, report.rowCount());
}

bool ActivityExport::gatherAllBranches(ActivityReport& report) {
    const QList<Branch> branches = branchesOf(*m_screen->cdsFiliais);
    QProgressDialog progress(m_screen);
    m_progress = &progress;
    progress.setObjectName(QStringLiteral("frmExportacaoFiliais"));
    progress.setWindowTitle(QStringLiteral("Exportar todas as filiais da lista"));
    progress.setWindowModality(Qt::WindowModal);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), &progress);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    progress.setCancelButton(cancel);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    progress.setRange(0, int(branches.size()));
    // While a call waits, Cancelar is the one control that takes clicks; it gives the call up.
    connect(&progress, &QProgressDialog::canceled, this, [] { RemoteCallWait::abandonWaitingCall(); });
    QAbstractButton* const previousCancel = RemoteCallWait::cancelControl();
    const auto restore = qScopeGuard([previousCancel] { RemoteCallWait::setCancelControl(previousCancel); });
    progress.show();

    for (int i = 0; i < branches.size(); ++i) {
        const Branch& branch = branches.at(i);
        progress.setLabelText(progressText(i + 1, int(branches.size()), branch, report.rowCount()));
        progress.setValue(i);
        emit branchStarted(i + 1, int(branches.size()), report.rowCount());
        QCoreApplication::processEvents();
        if (progress.wasCanceled())
            return false;
        try {
            RemoteCallWait::setCancelControl(cancel);
            m_rows->SetData(m_screen->requestActivities(branch.code));
        } catch (const ECallAbandoned&) {
            return false;
        }
        report.add(*m_rows, branch.code, branch.name);
    }
    progress.setValue(int(branches.size()));
    return !progress.wasCanceled();
}

void ActivityExport::offerToOpen(const QString& path, int rows) {
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("Exportar atividades"),
        QStringLiteral("%1 %2 para %3.")
            .arg(numberText(rows),
                 rows == 1 ? QStringLiteral("atividade exportada") : QStringLiteral("atividades exportadas"),
                 QDir::toNativeSeparators(path)),
        QMessageBox::NoButton, m_screen);
    box.setObjectName(QStringLiteral("msgExportado"));
    QPushButton* open = box.addButton(QStringLiteral("&Abrir"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("btnAbrir"));
    box.addButton(QStringLiteral("&Fechar"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("btnFechar"));
    box.setDefaultButton(open);
    box.exec();
    if (box.clickedButton() == open && !openFile(path))
        throw std::runtime_error(
            QStringLiteral("Não foi possível abrir o arquivo %1: nenhum programa o abre.").arg(path).toStdString());
}
