#pragma once

#include "host/HostExport.h"
#include "host/ScreenKeys.h"
#include "host/TButtonFlat.h"
#include "platform/widgets/TForm.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QTabWidget;
class TDataSource;
class TDBGrid;
class TDBNavigator;
class TDBText;

// The standard browse screen: a toolbar, one page with the main grid over
// dtsPadrao, and a status panel with the current row's name and a navigator.
// Handlers are bound by name: a derived screen overrides the virtual member of
// the same name and may call the base's.
//
// Base behaviour: sbtProcurar searches the focused grid's dataset (Procura);
// sbtVerificar reopens dtsPadrao's dataset; sbtFechar closes the screen, and
// closing frees it (caFree); sbtAjuda (and F1, actAjuda) shows the screen's
// code, caption and keys (keyHelp). FormCreate keeps the screen's layout per
// user (FormLayout). dbgPadraoKeyDown runs the grid keys of gridKeys(): Ctrl+F
// searches, F5 refreshes. dbgPadraoKeyPress: letters typed in quick succession
// go to the row whose current column starts with them. The tab order runs from
// the list to the toolbar and the navigator. dtsPadraoStateChange enables
// mnuConfirmar and mnuCancelar while a record is being inserted or edited and
// the other maintenance items otherwise. mnuListagem and sbtImprimir write the
// main list to a PDF file.
class HOST_EXPORT TfrmPadraoGrid : public TForm {
    Q_OBJECT
public:
    explicit TfrmPadraoGrid(QWidget* AOwner = nullptr);
    ~TfrmPadraoGrid() override;

    QMenuBar* mnuMenu;
    QMenu* mnuOperacao;
    QAction* mnuListagem;
    QAction* mnuConfigImpressora;
    QMenu* mnuManutencao;
    QAction* mnuIncluir;
    QAction* mnuAlterar;
    QAction* mnuExcluir;
    QAction* mnuCancelar;
    QAction* mnuConfirmar;

    QFrame* panMenu;  // children placed by position (move/setGeometry)
    QLabel* lblCodTela;
    TButtonFlat* sbtProcurar;
    TButtonFlat* sbtVerificar;
    TButtonFlat* sbtAjuda;
    TButtonFlat* sbtImprimir;
    TButtonFlat* sbtFechar;

    QTabWidget* pgcPadrao;
    QWidget* tshPadrao;  // has a QVBoxLayout holding panDbgPadrao
    QFrame* panDbgPadrao;
    QScrollArea* scbFolhaDados;
    TDBGrid* dbgPadrao;

    QFrame* panNavigator;
    TDBText* dbtNome;
    TDBNavigator* dbnPadrao;

    TDataSource* dtsPadrao;
    QAction* actAjuda;  // F1

    // The keys the grids' key handler answers; a screen adds its own here, so
    // that the help lists them.
    ScreenKeys& gridKeys() { return m_gridKeys; }
    // Every key of the screen for its help: the shortcuts of its actions and
    // of its MDI window, then the grid keys.
    QList<KeyHelpLine> keyHelp() const;

    void FormCreate(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;

    virtual void sbtProcurarClick(QObject* Sender);
    virtual void sbtVerificarClick(QObject* Sender);
    virtual void sbtAjudaClick(QObject* Sender);
    virtual void sbtImprimirClick(QObject* Sender);
    virtual void sbtFecharClick(QObject* Sender);
    virtual void dtsPadraoStateChange(QObject* Sender);
    virtual void dbgPadraoKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    virtual void dbgPadraoKeyPress(QObject* Sender, QChar& Key);
    virtual void mnuIncluirClick(QObject* Sender);
    virtual void mnuAlterarClick(QObject* Sender);
    virtual void mnuCancelarClick(QObject* Sender);
    virtual void mnuConfirmarClick(QObject* Sender);

    // The grid a handler was called for: Sender when it is a grid, else dbgPadrao.
    TDBGrid* gridOf(QObject* Sender) const;

    // F6: the focus goes to the screen's next grid in the tab order, from any
    // other control to the first.
    void focusNextGrid();

private:
    void buildToolbar();
    void buildMenu();
    void buildPage();
    void buildNavigator();
    void bindHandlers();
    void setUpKeyboard();
    void bindGridKeys();

    ScreenKeys m_gridKeys;
};
