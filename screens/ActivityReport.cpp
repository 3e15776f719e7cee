#include "screens/ActivityReport.h"

#include "screens/Cli_KPU51210.h"

#include "host/EmptyString.h"
#include "platform/core/TDataSet.h"
#include "platform/core/TDateTime.h"
#include "platform/core/TField.h"

#include <QRegularExpression>

namespace {

// The grid's event texts and the moment and name each is made of.
struct EventText {
    const char* text;
    const char* moment;
    const char* name;
};
const EventText eventTexts[] = {
    {"CONCLUSAO", "DTCONCLUSAO", "NMOPERCONCL"},
    {"VALIDACAO", "DTVALIDACAO", "NMOPERVALID"},
    {"ATUALIZACAO", "DTATUALIZACAO", "NMOPERATU"},
};

const EventText* eventOf(const QString& field) {
    for (const EventText& event : eventTexts)
        if (field == QLatin1String(event.text))
            return &event;
    return nullptr;
}

int widthOf(const TField& field) {
    if (field.DataType() == ftDateTime)
        return 19;
    // Long texts (the observation) get the widest column; names and titles up to 40 characters.
    return field.Size() >= 1000 ? 60 : qBound(8, field.Size(), 40);
}

QString fileNamePart(const QString& text) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9-]"));
    return QString(text).replace(unsafe, QStringLiteral("_"));
}

QString isoDate(TDateTime date) { return FormatDateTime(QStringLiteral("YYYY-MM-DD"), date); }

}  // namespace

ActivityReport::ActivityReport(const TDataSet& layout, bool withBranch) : m_withBranch(withBranch) {
    if (withBranch) {
        m_table.columns << ReportColumn{QStringLiteral("Filial"), ReportColumn::Text, 8}
                        << ReportColumn{QStringLiteral("Nome da filial"), ReportColumn::Text, 30};
    }
    for (const TField* field : layout.Fields()) {
        if (!field->Visible())
            continue;
        const EventText* event = eventOf(field->FieldName());
        if (event) {
            m_sources << Source{QLatin1String(event->moment), QLatin1String(event->name)};
            m_table.columns << ReportColumn{field->DisplayLabel(), ReportColumn::Moment, 19};
        } else {
            m_sources << Source{field->FieldName(), {}};
            m_table.columns << ReportColumn{field->DisplayLabel(),
                                            field->DataType() == ftDateTime ? ReportColumn::Moment : ReportColumn::Text,
                                            widthOf(*field)};
        }
    }
}

void ActivityReport::add(const TDataSet& activities, const QString& branch, const QString& branchName) {
    if (!activities.Active())
        return;
    QList<int> fields, names;
    for (const Source& source : std::as_const(m_sources)) {
        fields << activities.FieldByName(source.field)->Index();
        names << (source.nameField.isEmpty() ? -1 : activities.FieldByName(source.nameField)->Index());
    }
    for (int row = 0; row < activities.RecordCount(); ++row) {
        QVariantList cells;
        if (m_withBranch)
            cells << branch << branchName;
        for (int i = 0; i < fields.size(); ++i) {
            // A moment of an event only where the event names its operator, as the grid shows it.
            const bool happened = names.at(i) < 0 || !EmptyString(activities.valueAt(row, names.at(i)).toString());
            cells << (happened ? activities.valueAt(row, fields.at(i)) : QVariant());
        }
        m_table.rows << cells;
    }
}

QString activityReportFileName(const QString& branch, const TFiltroAtual& filter, const QString& suffix) {
    return QStringLiteral("Atividades_%1_%2_%3.%4")
        .arg(branch.isEmpty() ? QStringLiteral("todas") : fileNamePart(branch), isoDate(filter.dtDataIni),
             isoDate(filter.dtDataFin), suffix);
}

QString activityReportTitle(const QString& branch, const TFiltroAtual& filter) {
    const QString first = FormatDateTime(QStringLiteral("DD/MM/YYYY"), filter.dtDataIni);
    const QString last = FormatDateTime(QStringLiteral("DD/MM/YYYY"), filter.dtDataFin);
    const QString where =
        branch.isEmpty() ? QStringLiteral("Todas as filiais da lista") : QStringLiteral("Filial ") + branch;
    return QStringLiteral("Atividades · %1 · %2 a %3").arg(where, first, last);
}
