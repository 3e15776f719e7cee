#pragma once
// A screen module loaded into the host by name: a shared library that exports
// the undecorated entry IniProc.

#include <QLibrary>
#include <QString>
#include <QStringList>

class ModuleLibrary {
public:
    // name: the module's name without platform prefix or suffix ("KPU51200").
    // searchPath: directories tried in order before the executable's own.
    ModuleLibrary(QString name, QStringList searchPath);
    // Leaves the library loaded: at the host's end the application object
    // frees every form, and the library stays mapped until the process ends.
    ~ModuleLibrary() = default;
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    const QString& name() const { return m_name; }
    bool isLoaded() const { return m_library.isLoaded(); }
    QString fileName() const { return m_library.fileName(); }

    // Throws std::runtime_error naming the module and every place tried.
    void load();
    // Calls the module's IniProc; failures pass on to the caller.
    void callIniProc();
    // Destroys the module's windows, then unloads the library.
    void unload();

    // The address of an exported symbol of the loaded library, or nullptr.
    void* symbol(const char* name) const;

    // True when the object's class comes from this module's library.
    bool ownsClassOf(const QObject* object) const;

private:
    void destroyWindows();
    // The module's file in that folder, whatever the loader made of it; empty when none.
    QString existingFile(const QString& directory) const;

    QString m_name;
    QStringList m_searchPath;
    QLibrary m_library;
    using EntryPoint = void (*)();
    EntryPoint m_iniProc = nullptr;
};
