#pragma once
// State shared by the module's two screen units for one load of the library:
// the one instance of each screen, its created flag, and the entry points that
// create or show them.

#include <QString>
#include <QtGlobal>

class TfrmGerenciaProcessoUnidade;
class TfrmFiltroAtividades;

extern TfrmGerenciaProcessoUnidade* frmGerenciaProcessoUnidade;
extern bool boIdCriado;
extern TfrmFiltroAtividades* frmFiltroAtividades;
extern bool boCriado;

// Creates the management screen once per load (or again after it was
// destroyed), then shows it and brings it to the front.
void CriaGerenciaProcessoUnidade();

// Creates the filter screen once per load; "MOSTRAR" (exactly) shows it
// modally, any other mode applies its criteria without showing it.
void CriaFiltroAtividades(const QString& Modo);

extern "C" Q_DECL_EXPORT void IniProc();
