#pragma once
// The host's main window: an MDI frame whose "Módulos" menu opens the screen
// modules and can reload them.

#include <QMainWindow>

class ModuleHost;
class QMdiArea;

class MainFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit MainFrame(ModuleHost& modules, QWidget* parent = nullptr);

    QMdiArea* mdiArea() const { return m_mdiArea; }

private:
    void buildMenus();

    ModuleHost& m_modules;
    QMdiArea* m_mdiArea = nullptr;
};
