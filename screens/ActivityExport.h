#pragma once
// The management screen's activity reports: the current branch's activities,
// or those of every branch of the list fetched one branch after another, into
// a CSV or XLSX file the user names; then an offer to open it.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QUrl;

class ActivityReport;
class QProgressDialog;
class TClientDataSet;
class TfrmGerenciaProcessoUnidade;

class ActivityExport : public QObject {
    Q_OBJECT
public:
    explicit ActivityExport(TfrmGerenciaProcessoUnidade* screen);

    // "Exportar relatório...": the activities on show.
    void exportShown();
    // "Exportar todas as filiais da lista...": one GetAtividades call per
    // branch of the list, under a progress window with Cancelar.
    void exportAllBranches();

    // The file formats the report is written in, chosen by the file's suffix.
    static void writeReport(const QString& path, const ActivityReport& report, const QString& title);

    // What "Abrir" opens the file with; empty = the desktop's program for it
    // (QDesktopServices). Tests put a recorder in its place.
    using Opener = std::function<bool(const QUrl&)>;
    static void setOpener(Opener opener);

signals:
    // Before each branch's call: the branch's place in the list and the rows gathered so far.
    void branchStarted(int number, int count, int rows);
    // After a file was written.
    void exported(const QString& path, int rows);

private:
    QString askPath(const QString& suggestedName);
    bool gatherAllBranches(ActivityReport& report);
    void offerToOpen(const QString& path, int rows);

    TfrmGerenciaProcessoUnidade* m_screen;
    TClientDataSet* m_rows;  // one branch's activities at a time
    QPointer<QProgressDialog> m_progress;
};
