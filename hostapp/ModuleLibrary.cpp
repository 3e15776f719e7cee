#include "hostapp/ModuleLibrary.h"

#include "platform/widgets/ClientLog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <stdexcept>
#include <utility>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// The base address of the loaded image that holds the given address.
const void* imageOf(const void* address) {
#if defined(Q_OS_WIN)
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT keeps this lookup from adding a reference, which would hold the DLL in
    // memory after unload.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
#else
    Dl_info info{};
    if (dladdr(address, &info) == 0)
        return nullptr;
    return info.dli_fbase;
#endif
}

}  // namespace

#ifndef HOSTAPP_LIBRARY_DIR
#error "HOSTAPP_LIBRARY_DIR must name the installed libraries' folder relative to the installed hostapp"
#endif

ModuleLibrary::ModuleLibrary(QString name, QStringList searchPath)
    : m_name(std::move(name)), m_searchPath(std::move(searchPath)) {}

void ModuleLibrary::load() {
    if (m_library.isLoaded())
        return;
    QStringList directories = m_searchPath;
    // Beside the executable in the build tree; in an installed tree the
    // libraries' folder, relative to bin/.
    const QDir executableDir(QCoreApplication::applicationDirPath());
    directories << executableDir.path() << QDir::cleanPath(executableDir.filePath(QStringLiteral(HOSTAPP_LIBRARY_DIR)));
    QStringList searched;
    for (const QString& directory : std::as_const(directories)) {
        // QLibrary adds the platform's prefix and suffix (libKPU51200.so, KPU51200.dll).
        m_library.setFileName(QDir(directory).filePath(m_name));
        searched << QDir::toNativeSeparators(QDir::cleanPath(directory));
        if (m_library.load()) {
            m_iniProc = reinterpret_cast<EntryPoint>(m_library.resolve("IniProc"));
            if (m_iniProc)
                return;
            const QString file = m_library.fileName();
            m_library.unload();
            throw std::runtime_error(
                QStringLiteral("O módulo %1 (\"%2\") não é um módulo de tela: não exporta IniProc.")
                    .arg(m_name, file)
                    .toStdString());
        }
        if (const QString found = existingFile(directory); !found.isEmpty()) {
            // The loader's own text (in English) goes to the log, for support.
            ClientLog::note(QStringLiteral("AVISO"), m_library.errorString());
            throw std::runtime_error(QStringLiteral("O módulo %1 foi encontrado em \"%2\" mas não pôde ser carregado: "
                                                    "o arquivo está danificado, é de outra versão ou falta uma "
                                                    "biblioteca de que ele depende (detalhes no registro).")
                                         .arg(m_name, found)
                                         .toStdString());
        }
    }
    searched.removeDuplicates();
    throw std::runtime_error(QStringLiteral("O módulo %1 não foi encontrado; pastas procuradas: %2.")
                                 .arg(m_name, searched.join(QStringLiteral(", ")))
                                 .toStdString());
}

QString ModuleLibrary::existingFile(const QString& directory) const {
    const QDir dir(directory);
    for (const QString& name : {QStringLiteral("lib%1.so").arg(m_name), QStringLiteral("%1.so").arg(m_name),
                                QStringLiteral("%1.dll").arg(m_name), QStringLiteral("lib%1.dylib").arg(m_name)})
        if (dir.exists(name))
            return dir.filePath(name);
    return QString();
}

void ModuleLibrary::callIniProc() {
    load();
    m_iniProc();
}

void* ModuleLibrary::symbol(const char* name) const {
    if (!m_library.isLoaded())
        return nullptr;
    // QLibrary::resolve is not const, though it changes nothing visible.
    return reinterpret_cast<void*>(const_cast<QLibrary&>(m_library).resolve(name));
}

bool ModuleLibrary::ownsClassOf(const QObject* object) const {
    if (!m_iniProc)
        return false;
    const void* moduleImage = imageOf(reinterpret_cast<const void*>(m_iniProc));
    // A class without Q_OBJECT reports its base's meta-object, so it counts as belonging to the
    // image of that base.
    return moduleImage && imageOf(object->metaObject()) == moduleImage;
}

void ModuleLibrary::destroyWindows() {
    // Every widget whose class the module defines goes, outermost first; an
    // MDI child goes with the subwindow that frames it.
    QList<QPointer<QWidget>> doomed;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (!ownsClassOf(widget))
            continue;
        bool insideAnother = false;
        // A module's own widget inside one of its forms is skipped here, because deleting the form
        // deletes it as a child.
        for (QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget())
            if (ownsClassOf(ancestor)) {
                insideAnother = true;
                break;
            }
        if (insideAnother)
            continue;
        QWidget* outer = widget;
        if (auto* frame = qobject_cast<QMdiSubWindow*>(widget->parentWidget()))
            outer = frame;
        // Deleting one window may destroy another in the list; its QPointer then turns null, and
        // deleting null does nothing.
        doomed << outer;
    }
    for (const QPointer<QWidget>& widget : std::as_const(doomed))
        delete widget.data();
}

void ModuleLibrary::unload() {
    if (!m_library.isLoaded())
        return;
    // The windows' destructors and virtual tables lie in the library, so the windows must go while
    // it is still mapped.
    destroyWindows();
    m_iniProc = nullptr;
    if (!m_library.unload())
        throw std::runtime_error(QStringLiteral("Não foi possível descarregar o módulo %1: %2")
                                     .arg(m_name, m_library.errorString())
                                     .toStdString());
}
