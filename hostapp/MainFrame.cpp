#include "hostapp/MainFrame.h"

#include "hostapp/ModuleHost.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TApplication.h"

#include <QAction>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>

namespace {

const QString managementModule = QStringLiteral("KPU51200");

}  // namespace

MainFrame::MainFrame(ModuleHost& modules, QWidget* parent) : QMainWindow(parent), m_modules(modules) {
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Sistema de Gestão da Unidade"));
    // Every message box carries the frame's title, taken now: a maximised MDI
    // child adds its own to the frame's later.
    Application->setTitle(windowTitle());
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("mdiPrincipal"));
    m_mdiArea->setBackground(QColor(128, 128, 128));
    setCentralWidget(m_mdiArea);
    buildMenus();
    statusBar()->setObjectName(QStringLiteral("stbPrincipal"));
    resize(1200, 780);
}

void MainFrame::buildMenus() {
    QMenu* modulesMenu = menuBar()->addMenu(QStringLiteral("&Módulos"));
    modulesMenu->setObjectName(QStringLiteral("mnuModulos"));

    QAction* openManagement = modulesMenu->addAction(QStringLiteral("Gerenciamento de Processos da Unidade"));
    openManagement->setObjectName(QStringLiteral("actGerenciaProcessoUnidade"));
    connectHandler(openManagement, &QAction::triggered, this, [this] { m_modules.open(managementModule); });

    modulesMenu->addSeparator();
    QAction* reload = modulesMenu->addAction(QStringLiteral("Recarregar o módulo KPU51200"));
    reload->setObjectName(QStringLiteral("actRecarregarKPU51200"));
    reload->setStatusTip(QStringLiteral("Fecha as telas do módulo, descarrega-o e carrega-o novamente"));
    connectHandler(reload, &QAction::triggered, this, [this] { m_modules.reload(managementModule); });

    modulesMenu->addSeparator();
    QAction* quit = modulesMenu->addAction(QStringLiteral("Sair"));
    quit->setObjectName(QStringLiteral("actSair"));
    connect(quit, &QAction::triggered, this, &QMainWindow::close);
}
