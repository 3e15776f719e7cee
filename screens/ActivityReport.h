#pragma once
// The activities as a report: every visible field in a column of its own, the
// conclusion, validation and last change as a moment and a name in two
// columns rather than the grid's one "date - name" text; with the branch in
// the first columns when the report holds several branches.

#include "platform/core/ReportTable.h"

#include <QList>
#include <QString>

class TDataSet;
struct TFiltroAtual;

class ActivityReport {
public:
    // The columns follow the visible fields of a dataset made like `layout`.
    ActivityReport(const TDataSet& layout, bool withBranch);

    // Every row of an open dataset made like the layout, in its order.
    void add(const TDataSet& activities, const QString& branch, const QString& branchName);

    const ReportTable& table() const { return m_table; }
    int rowCount() const { return int(m_table.rows.size()); }

private:
    struct Source {
        QString field;      // what the column shows
        QString nameField;  // for a moment of an event: the name that says whether it happened
    };
    bool m_withBranch;
    QList<Source> m_sources;
    ReportTable m_table;
};

// "Atividades_0001_2026-12-01_2026-12-31.csv"; "todas" for every branch of the list.
QString activityReportFileName(const QString& branch, const TFiltroAtual& filter, const QString& suffix);
// "Atividades · Filial 0001 · 01/12/2026 a 31/12/2026"
QString activityReportTitle(const QString& branch, const TFiltroAtual& filter);
