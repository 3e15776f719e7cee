/*
 * Keeps one ModuleLibrary for each name asked for, created on first use by library(); find() only
 * looks and may return null.
 */
#include "hostapp/ModuleHost.h"

#include <utility>

ModuleHost::ModuleHost(QStringList searchPath) : m_searchPath(std::move(searchPath)) {}

ModuleLibrary& ModuleHost::library(const QString& name) {
    auto& slot = m_libraries[name];
    if (!slot)
        slot = std::make_unique<ModuleLibrary>(name, m_searchPath);
    return *slot;
}

ModuleLibrary* ModuleHost::find(const QString& name) const {
    const auto it = m_libraries.find(name);
    return it == m_libraries.end() ? nullptr : it->second.get();
}

void ModuleHost::open(const QString& name) { library(name).callIniProc(); }

void ModuleHost::reload(const QString& name) {
    ModuleLibrary& module = library(name);
    // Does nothing for a module not yet loaded, so reload then simply loads it.
    module.unload();
    module.load();
}
