// The start-up of the module's two screen units when the library is loaded,
// and their shutdown when it is unloaded (the host destroys the module's
// screens before that).
//
// This file comes last in the library's sources: its object is then built
// after, and destroyed before, the screen units' own globals (FiltroAtual).

#include "module/ModuleState.h"
#include "module/UnitLifecycle.h"
#include "screens/Cli_KPU51210.h"

namespace {

UnitLifecycle& managementScreenUnit()
{
    static UnitLifecycle unit([] { boIdCriado = false; }, {});
    return unit;
}

UnitLifecycle& filterScreenUnit()
{
    // Releases the filter's strings: the record is empty again until the
    // next load's filter screen saves its defaults.
    static UnitLifecycle unit([] { boCriado = false; }, [] { FiltroAtual = TFiltroAtual{}; });
    return unit;
}

struct LibraryLoadHooks
{
    LibraryLoadHooks()
    {
        managementScreenUnit().requestStartUp();
        filterScreenUnit().requestStartUp();
    }
    ~LibraryLoadHooks()
    {
        filterScreenUnit().requestShutDown();
        managementScreenUnit().requestShutDown();
    }
    LibraryLoadHooks(const LibraryLoadHooks&) = delete;
    LibraryLoadHooks& operator=(const LibraryLoadHooks&) = delete;
};

const LibraryLoadHooks libraryLoadHooks;

} // namespace
