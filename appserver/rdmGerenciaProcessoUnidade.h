#pragma once

#include "appserver/RemoteDataModule.h"

// The remote data module of the process-management screen: branches, the
// activity log of a branch, processes and branch groups, each as a reply
// envelope holding one data packet.
class rdmGerenciaProcessoUnidade : public RemoteDataModule {
public:
    static constexpr const char* kServerName = "KPU51200.rdmGerenciaProcessoUnidade";

    rdmGerenciaProcessoUnidade();

    static MethodResult GetFiliais(std::vector<QVariant>& args, WorkerDatabase& db, size_t replyLimit);
    static MethodResult GetAtividades(std::vector<QVariant>& args, WorkerDatabase& db, size_t replyLimit);
    static MethodResult GetProcesso(std::vector<QVariant>& args, WorkerDatabase& db, size_t replyLimit);
    static MethodResult GetGrupoFilial(std::vector<QVariant>& args, WorkerDatabase& db, size_t replyLimit);
};
