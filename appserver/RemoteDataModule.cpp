/*
 * Keeps methods in registration order and finds them by name.
 */
#include "appserver/RemoteDataModule.h"

RemoteDataModule::RemoteDataModule(std::string name) : m_name(std::move(name)) {
    addMethod({kPingMethod, {}, [](std::vector<QVariant>&, WorkerDatabase&, size_t) -> MethodResult {
                   return boost::json::value(true);
               }});
}

// The first match wins, so ping, registered first, can't be replaced; a later addMethod may
// invalidate the returned pointer.
const RemoteMethod* RemoteDataModule::findMethod(std::string_view method) const {
    for (const RemoteMethod& candidate : m_methods)
        if (candidate.name == method)
            return &candidate;
    return nullptr;
}
