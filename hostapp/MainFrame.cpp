#include "hostapp/MainFrame.h"

#include "hostapp/ActiveMdiChild.h"
#include "hostapp/ActiveScreenStatus.h"
#include "hostapp/MdiMenuMerge.h"
#include "hostapp/ModuleHost.h"

#include "host/FormLayout.h"
#include "host/LayoutStore.h"
#include "platform/widgets/ClientLog.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TApplication.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>

namespace {

const QString managementModule = QStringLiteral("KPU51200");
const QString geometryKey = QStringLiteral("frmPrincipal/janela");
const QSize defaultSize(1200, 780);
// Room for the window manager's frame round the default size.
const QSize frameAllowance(16, 48);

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
    // A screen larger than the area is reached by scrolling.
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);
    buildMenus();
    statusBar()->setObjectName(QStringLiteral("stbPrincipal"));
    auto* activeChild = new ActiveMdiChild(m_mdiArea);
    // buildMenus must have run by now: the window menu's action is the point before which a
    // child's menus are inserted, and m_windowMenu is null until then. The merger is owned by
    // activeChild, so no pointer to it is kept.
    new MdiMenuMerge(activeChild, menuBar(), m_windowMenu->menuAction());
    new ActiveScreenStatus(activeChild, statusBar());
    // restoreGeometry returns false for empty or unreadable data, as at a first start.
    if (!restoreGeometry(LayoutStore::windowGeometry(geometryKey)))
        placeAtDefault();
}

void MainFrame::placeAtDefault() {
    const QRect area = screen()->availableGeometry();
    // The default needs 1216 × 828 of free area: 1920 × 1040 passes, while 1366 × 728 fails on its
    // height and maximizes.
    if (area.width() < defaultSize.width() + frameAllowance.width() ||
        area.height() < defaultSize.height() + frameAllowance.height()) {
        // On a small screen the frame takes all of it.
        setWindowState(Qt::WindowMaximized);
        return;
    }
    // The restore command may come while the frame is maximized, so that state is cleared before
    // the size is set.
    setWindowState(Qt::WindowNoState);
    QRect frame(QPoint(0, 0), defaultSize);
    frame.moveCenter(area.center());
    // setGeometry places the area inside the window manager's frame, which is why frameAllowance
    // is counted separately above.
    setGeometry(frame);
}

void MainFrame::restoreDefaultLayout() {
    FormLayout::restoreDefaults();
    placeAtDefault();
}

void MainFrame::closeEvent(QCloseEvent* event) {
    LayoutStore::setWindowGeometry(geometryKey, saveGeometry());
    const QString failure = LayoutStore::flush();
    if (!failure.isEmpty())
        Application->showError(failure);
    QMainWindow::closeEvent(event);
}

void MainFrame::buildMenus() {
    // Alt+D: Alt+M is the screens' "Manutenção", which stands beside it while a screen is active.
    QMenu* modulesMenu = menuBar()->addMenu(QStringLiteral("Mó&dulos"));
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

    m_windowMenu = menuBar()->addMenu(QStringLiteral("&Janela"));
    m_windowMenu->setObjectName(QStringLiteral("mnuJanela"));
    QAction* restoreLayout = m_windowMenu->addAction(QStringLiteral("Restaurar layout padrão"));
    restoreLayout->setObjectName(QStringLiteral("actRestaurarLayout"));
    restoreLayout->setStatusTip(
        QStringLiteral("Volta as janelas, as colunas e as divisões das telas aos tamanhos de fábrica"));
    connectHandler(restoreLayout, &QAction::triggered, this, [this] { restoreDefaultLayout(); });

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("A&juda"));
    helpMenu->setObjectName(QStringLiteral("mnuAjuda"));
    QAction* about = helpMenu->addAction(QStringLiteral("Sobre"));
    about->setObjectName(QStringLiteral("actSobre"));
    connectHandler(about, &QAction::triggered, this, [this] { showAbout(); });
}

QString MainFrame::aboutText() {
    const QString log = ClientLog::filePath();
    return QStringLiteral("Sistema de Gestão da Unidade\nVersão %1\n\nRegistro de erros: %2")
        .arg(QStringLiteral(PROJECT_VERSION_TEXT), log.isEmpty() ? QStringLiteral("(desligado)") : log);
}

void MainFrame::showAbout() {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Sobre"), aboutText(), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("dlgSobre"));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}
