#pragma once
// The host's main window: an MDI frame whose "Módulos" menu opens the screen
// modules and can reload them, and whose "Janela" menu restores the default
// layout. It opens where the user left it (within the screen's available
// area), at first 1200 × 780 in the middle of the screen, or maximized on a
// screen too small for that.

#include <QMainWindow>

class ModuleHost;
class QMdiArea;
class QMenu;

class MainFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit MainFrame(ModuleHost& modules, QWidget* parent = nullptr);

    QMdiArea* mdiArea() const { return m_mdiArea; }

    // "Restaurar layout padrão": the frame and every screen as at a first start.
    void restoreDefaultLayout();
    // "Ajuda > Sobre": the version and the client log's path.
    static QString aboutText();
    void showAbout();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void placeAtDefault();

    ModuleHost& m_modules;
    QMdiArea* m_mdiArea = nullptr;
    QMenu* m_windowMenu = nullptr;
};
