// The management screen's status line: row counts, the period, each list in
// force with its count, and the situations that are not "either".

#include "screens/StatusLine.h"
#include "screens/Cli_KPU51210.h"

#include "platform/core/TDateTime.h"

#include <gtest/gtest.h>

namespace {

// The starting point of the cases: "T" leaves a criterion open, so none of the eight appears in
// the line, and equal first and last days give a single date.
TFiltroAtual defaults() {
    TFiltroAtual filter;
    for (QString* selection : {&filter.stGrupoFilial, &filter.stFilial, &filter.stProcesso, &filter.stResponsavel,
                               &filter.stOperConcl, &filter.stOperValid, &filter.stConcluida, &filter.stValidada})
        *selection = QStringLiteral("T");
    filter.dtDataIni = filter.dtDataFin = EncodeDate(2026, 12, 18);
    return filter;
}

// An empty change means the defaults are used as they are.
struct Case {
    const char* what;
    int branches;
    int activities;
    std::function<void(TFiltroAtual&)> change;
    const char* expected;
};

TEST(StatusLine, CountsThenTheFilterInForce) {
    const Case cases[] = {
        {"defaults: one day, every criterion open", 12, 348, {}, "12 filiais · 348 atividades | Período: 18/12/2026"},
        {"one of each", 1, 1, {}, "1 filial · 1 atividade | Período: 18/12/2026"},
        {"none", 0, 0, {}, "0 filiais · 0 atividades | Período: 18/12/2026"},
        {"a period of several days", 3, 9, [](TFiltroAtual& f) { f.dtDataIni = EncodeDate(2026, 12, 1); },
         "3 filiais · 9 atividades | Período: 01/12/2026 a 18/12/2026"},
        {"the example's lists", 12, 348,
         [](TFiltroAtual& f) {
             f.stFilial = QStringLiteral(R"(["0001","0002"])");
             f.stOperConcl = QStringLiteral(R"(["7","8","9"])");
         },
         "12 filiais · 348 atividades | Período: 18/12/2026 · Filial: 2 · Conclusão: 3 operadores"},
        {"every list, in the filter screen's order", 2, 5,
         [](TFiltroAtual& f) {
             f.stGrupoFilial = QStringLiteral(R"(["1"])");
             f.stFilial = QStringLiteral(R"(["0001"])");
             f.stProcesso = QStringLiteral(R"(["3","4"])");
             f.stResponsavel = QStringLiteral(R"(["O12","G3","O4"])");
             f.stOperConcl = QStringLiteral(R"(["7"])");
             f.stOperValid = QStringLiteral(R"(["8","9"])");
         },
         "2 filiais · 5 atividades | Período: 18/12/2026 · Grupo de filiais: 1 · Filial: 1 · Processo: 2 · "
         "Responsável: 3 · Conclusão: 1 operador · Validação: 2 operadores"},
        {"situations", 2, 5,
         [](TFiltroAtual& f) {
             f.stConcluida = QStringLiteral("S");
             f.stValidada = QStringLiteral("N");
         },
         "2 filiais · 5 atividades | Período: 18/12/2026 · Concluída: sim · Validada: não"},
        {"a selection that cannot be read", 2, 5, [](TFiltroAtual& f) { f.stProcesso = QStringLiteral("[3,"); },
         "2 filiais · 5 atividades | Período: 18/12/2026 · Processo: lista inválida"},
        {"large counts grouped as the picker writes them", 1200, 59929,
         [](TFiltroAtual& f) {
             QStringList keys;
             for (int i = 0; i < 12000; ++i)
                 keys << QString::number(i);
             f.stOperConcl = QStringLiteral("[\"") + keys.join(QStringLiteral("\",\"")) + QStringLiteral("\"]");
         },
         "1.200 filiais · 59.929 atividades | Período: 18/12/2026 · Conclusão: 12.000 operadores"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFiltroAtual filter = defaults();
        if (c.change)
            c.change(filter);
        EXPECT_EQ(statusLine(c.branches, c.activities, filter).toStdString(), c.expected);
    }
    EXPECT_EQ(statusLine(0, 0, TFiltroAtual()).toStdString(), "0 filiais · 0 atividades")
        << "before the first filter is saved, the counts only";
}

}  // namespace
