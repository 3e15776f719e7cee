/*
 * Keeps one owned module per name; a lookup lends a pointer the registry still owns, or null when
 * the name is unknown.
 */
#include "appserver/RemoteDataModuleRegistry.h"

#include <stdexcept>

void RemoteDataModuleRegistry::add(std::unique_ptr<RemoteDataModule> module) {
    // Copied before the module is moved away; the error text needs it too.
    std::string name = module->name();
    if (!m_modules.emplace(name, std::move(module)).second)
        throw std::logic_error("módulo de dados remoto registrado duas vezes: " + name);
}

const RemoteDataModule* RemoteDataModuleRegistry::find(std::string_view name) const {
    auto found = m_modules.find(name);
    return found == m_modules.end() ? nullptr : found->second.get();
}
