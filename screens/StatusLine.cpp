#include "screens/StatusLine.h"

#include "screens/Cli_KPU51210.h"

#include "host/NumberText.h"
#include "platform/core/TDateTime.h"
#include "platform/core/wire/SelectionString.h"

#include <QStringList>

namespace {

const QString separator = QStringLiteral(" · ");

QString counted(int count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(numberText(count), QString::fromUtf8(count == 1 ? one : many));
}

QString period(const TFiltroAtual& filter) {
    const QString first = FormatDateTime(QStringLiteral("DD/MM/YYYY"), filter.dtDataIni);
    const QString last = FormatDateTime(QStringLiteral("DD/MM/YYYY"), filter.dtDataFin);
    // The dates are compared as formatted text, so two times on one day count as a single date:
    // 08:00 and 18:00 of 01/12/2026 give "Período: 01/12/2026".
    return first == last ? QStringLiteral("Período: %1").arg(first)
                         : QStringLiteral("Período: %1 a %2").arg(first, last);
}

// The member pointer lets one loop in statusLine read a different string of the filter for each
// row. With a null `one` the count stands as a bare number, as in "Filial: 2".
struct ListCriterion {
    const char* label;
    QString TFiltroAtual::*selection;
    const char* one;  // what is counted, when the label does not say it
    const char* many;
};

const ListCriterion listCriteria[] = {
    {"Grupo de filiais", &TFiltroAtual::stGrupoFilial, nullptr, nullptr},
    {"Filial", &TFiltroAtual::stFilial, nullptr, nullptr},
    {"Processo", &TFiltroAtual::stProcesso, nullptr, nullptr},
    {"Responsável", &TFiltroAtual::stResponsavel, nullptr, nullptr},
    {"Conclusão", &TFiltroAtual::stOperConcl, "operador", "operadores"},
    {"Validação", &TFiltroAtual::stOperValid, "operador", "operadores"},
};

QString listText(const ListCriterion& criterion, const QString& selection) {
    QString error;
    const std::optional<QStringList> keys = wire::parseSelection(selection, &error);
    QString count;
    if (!keys)
        count = QStringLiteral("lista inválida");
    else if (criterion.one)
        count = counted(int(keys->size()), criterion.one, criterion.many);
    else
        count = numberText(keys->size());
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(criterion.label), count);
}

// statusLine calls this only for a code other than "T"; whatever is not "S" then reads as "não".
QString situationText(const char* label, const QString& code) {
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(label),
                                        code == QLatin1String("S") ? QStringLiteral("sim") : QStringLiteral("não"));
}

}  // namespace

QString statusLine(int branches, int activities, const TFiltroAtual& filter) {
    const QString rows =
        counted(branches, "filial", "filiais") + separator + counted(activities, "atividade", "atividades");
    // Before the first filter is saved the record holds no selection at all.
    if (filter.stFilial.isEmpty())
        return rows;
    QStringList criteria{period(filter)};
    for (const ListCriterion& criterion : listCriteria) {
        const QString& selection = filter.*criterion.selection;
        if (selection != wire::kNoSelection)
            criteria << listText(criterion, selection);
    }
    if (filter.stConcluida != wire::kNoSelection)
        criteria << situationText("Concluída", filter.stConcluida);
    if (filter.stValidada != wire::kNoSelection)
        criteria << situationText("Validada", filter.stValidada);
    return rows + QStringLiteral(" | ") + criteria.join(separator);
}
