// The management screen's calls to the application server: the connection
// set-up and the two calls that feed its lists.

#include "screens/Cli_KPU51200.h"

#include "screens/BusyAnimation.h"
#include "screens/Cli_KPU51210.h"

#include "host/CheckResultServ.h"
#include "host/EmptyString.h"
#include "host/TNetConnection.h"
#include "host/WebAddress.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/TField.h"
#include "platform/widgets/RemoteDispatch.h"

namespace {

// The activity rows on show say which branch they belong to.
bool showsAnotherBranch(TClientDataSet* activities, const QString& currentBranch) {
    if (!activities->Active() || activities->IsEmpty())
        return false;
    const int branchField = activities->FieldByName(QStringLiteral("CDFILIAL"))->Index();
    return activities->valueAt(0, branchField).toString().compare(currentBranch, Qt::CaseInsensitive) != 0;
}

}  // namespace

void TfrmGerenciaProcessoUnidade::netGerenciaProcessoUnidadeBeforeConnect(QObject* /*Sender*/) {
    netGerenciaProcessoUnidade->Host = WebURL();
    netGerenciaProcessoUnidade->Port = WebPort();
}

OleVariant TfrmGerenciaProcessoUnidade::GetFiliais(QString stGrupoFilial, QString stFilial) {
    const BusyAnimation busy;
    const OleVariant reply = netGerenciaProcessoUnidade->AppServer().invoke(
        QStringLiteral("GetFiliais"), {DispatchArg(&stGrupoFilial), DispatchArg(&stFilial)});
    return CheckResultServ(reply, true, 0);
}

void TfrmGerenciaProcessoUnidade::GetAtividades() {
    if (EmptyString(cdsFiliaisCDFILIAL->AsString()))
        return;
    try {
        const BusyAnimation busy;
        cdsAtividades->SetData(requestActivities(cdsFiliaisCDFILIAL->AsString()));
    } catch (...) {
        // Rows of the branch that was current before must not stay on show
        // under the new one; rows of the current branch stay.
        if (showsAnotherBranch(cdsAtividades, cdsFiliaisCDFILIAL->AsString()))
            cdsAtividades->EmptyDataSet();
        throw;
    }
}

OleVariant TfrmGerenciaProcessoUnidade::requestActivities(const QString& branch) {
    const OleVariant reply = netGerenciaProcessoUnidade->AppServer().invoke(
        QStringLiteral("GetAtividades"),
        {DispatchArg(QVariant(branch)), DispatchArg(&FiltroAtual.dtDataIni), DispatchArg(&FiltroAtual.dtDataFin),
         DispatchArg(&FiltroAtual.stProcesso), DispatchArg(&FiltroAtual.stConcluida),
         DispatchArg(&FiltroAtual.stValidada), DispatchArg(&FiltroAtual.stOperConcl),
         DispatchArg(&FiltroAtual.stOperValid), DispatchArg(&FiltroAtual.stResponsavel)});
    return CheckResultServ(reply, true, 0);
}
