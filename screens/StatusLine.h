#pragma once
// The management screen's line in the frame's status bar: how many rows it
// shows, then the filter in force, e.g.
// "12 filiais · 348 atividades | Período: 01/12/2026 a 18/12/2026 · Filial: 2 · Conclusão: 3 operadores".
// The period is always there; a list criterion only with a list in force,
// given by its count; a situation only when it is not "either".

#include <QString>

struct TFiltroAtual;

QString statusLine(int branches, int activities, const TFiltroAtual& filter);
