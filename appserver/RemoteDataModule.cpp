#include "appserver/RemoteDataModule.h"

const RemoteMethod* RemoteDataModule::findMethod(std::string_view method) const {
    for (const RemoteMethod& candidate : m_methods)
        if (candidate.name == method)
            return &candidate;
    return nullptr;
}
