// The module's entry and the create-once life of its two screens.

#include "module/ModuleState.h"
#include "screens/Cli_KPU51200.h"
#include "screens/Cli_KPU51210.h"

#include "platform/widgets/TApplication.h"
#include "platform/widgets/TScreen.h"

TfrmGerenciaProcessoUnidade* frmGerenciaProcessoUnidade = nullptr;
bool boIdCriado = false;
TfrmFiltroAtividades* frmFiltroAtividades = nullptr;
bool boCriado = false;

namespace {

// Puts the default cursor back on every way out, so a failure that passes
// on to the host does not leave the hourglass behind.
class HourGlassCursor {
public:
    HourGlassCursor() { Screen->setCursor(crHourGlass); }
    ~HourGlassCursor() { Screen->setCursor(crDefault); }
    HourGlassCursor(const HourGlassCursor&) = delete;
    HourGlassCursor& operator=(const HourGlassCursor&) = delete;
};

// The base close may free a screen; the module must then forget it so the
// next request creates a new one with its whole start-up.
template <class Form>
void forgetWhenDestroyed(Form* form, Form*& reference, bool& createdFlag) {
    QObject::connect(form, &QObject::destroyed, [form, &reference, &createdFlag] {
        if (reference == form) {
            reference = nullptr;
            createdFlag = false;
        }
    });
}

}  // namespace

void CriaGerenciaProcessoUnidade() {
    {
        HourGlassCursor hourGlass;
        if (!boIdCriado) {
            Application->CreateForm(frmGerenciaProcessoUnidade);
            boIdCriado = true;
            forgetWhenDestroyed(frmGerenciaProcessoUnidade, frmGerenciaProcessoUnidade, boIdCriado);
        }
    }
    frmGerenciaProcessoUnidade->Show();
}

void CriaFiltroAtividades(const QString& Modo) {
    HourGlassCursor hourGlass;
    const bool jaCriado = boCriado;
    if (!boCriado) {
        Application->CreateForm(frmFiltroAtividades);
        boCriado = true;
        forgetWhenDestroyed(frmFiltroAtividades, frmFiltroAtividades, boCriado);
    }
    if (Modo == QLatin1String("MOSTRAR")) {
        frmFiltroAtividades->ShowModal();
        return;
    }
    // A screen that already existed may still hold edits the user abandoned
    // by cancelling; the filter applied is the one in force.
    if (jaCriado)
        frmFiltroAtividades->AtualizaFiltro();
    frmFiltroAtividades->sbtConfirmaClick(frmFiltroAtividades->sbtConfirma);
}

extern "C" Q_DECL_EXPORT void IniProc() { CriaGerenciaProcessoUnidade(); }
