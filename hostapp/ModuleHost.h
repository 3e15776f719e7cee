#pragma once
// The modules the host has loaded, by name; each is loaded on its first
// opening and stays loaded until it is reloaded or the host ends.

#include "hostapp/ModuleLibrary.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class ModuleHost {
public:
    explicit ModuleHost(QStringList searchPath);

    // Loads the module when needed and calls its IniProc.
    void open(const QString& name);
    // Destroys the module's windows, unloads it and loads it again.
    void reload(const QString& name);
    ModuleLibrary* find(const QString& name) const;

private:
    ModuleLibrary& library(const QString& name);

    QStringList m_searchPath;
    std::map<QString, std::unique_ptr<ModuleLibrary>> m_libraries;
};
