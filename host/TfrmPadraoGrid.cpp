#include "host/TfrmPadraoGrid.h"

#include "host/FormLayout.h"
#include "host/PageControlStyle.h"
#include "host/Procura.h"
#include "host/RecordSearch.h"
#include "host/ScreenFont.h"
#include "host/TDBNavigator.h"
#include "host/TDBText.h"
#include "platform/core/SearchText.h"
#include "platform/core/TDataSet.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/SharedProxyStyle.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TDataSource.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSize>
#include <QPdfWriter>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

constexpr int kButtonWidth = 34;
constexpr int kButtonHeight = 24;
// The designed heights of the toolbar and the status panel: with the page
// control's 445 between them they fill the MDI child's client height of 511.
constexpr int kToolbarHeight = 28;
constexpr int kNavigatorHeight = 38;

TButtonFlat* toolButton(QWidget* parent, const QString& name, QStyle::StandardPixmap icon, const QString& hint,
                        int left) {
    auto* button = new TButtonFlat(name, parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(18, 18));
    button->setHint(hint);
    button->setGeometry(left, 2, kButtonWidth, kButtonHeight);
    return button;
}

// Keeps the screen code at the right end of the toolbar.
class RightAligner : public QObject {
public:
    RightAligner(QWidget* panel, QWidget* label) : QObject(panel), m_label(label) { panel->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            auto* panel = static_cast<QWidget*>(watched);
            m_label->move(panel->width() - m_label->width() - 6, (panel->height() - m_label->height()) / 2);
        }
        return false;
    }

private:
    QWidget* m_label;
};

// The field of a grid's current column.
TField* currentField(TDBGrid* grid) { return grid ? grid->fieldAt(grid->currentIndex().column()) : nullptr; }

// The grid's rows as an HTML table, columns as the grid shows them.
QString listAsHtml(TDBGrid* grid, const QString& title) {
    TDataSet* dataSet = grid->DataSource()->DataSet();
    QList<int> fields;
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        if (TField* field = grid->fieldAt(column))
            fields << field->Index();
    }
    QString html = QStringLiteral("<h3>%1</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>")
                       .arg(title.toHtmlEscaped());
    for (int f : fields)
        html += QStringLiteral("<th>%1</th>").arg(dataSet->Fields()[f]->DisplayLabel().toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (int row = 0; row < dataSet->RecordCount(); ++row) {
        html += QStringLiteral("<tr>");
        for (int f : fields)
            html += QStringLiteral("<td>%1</td>").arg(dataSet->displayTextAt(row, f).toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

}  // namespace

TfrmPadraoGrid::TfrmPadraoGrid(QWidget* AOwner) : TForm(AOwner) {
    setObjectName(QStringLiteral("frmPadraoGrid"));
    setFont(screenFont());
    resize(640, 480);
    buildMenu();
    buildToolbar();
    buildPage();
    buildNavigator();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setMenu(mnuMenu);
    layout->addWidget(panMenu);
    layout->addWidget(pgcPadrao, 1);
    layout->addWidget(panNavigator);

    bindHandlers();
    setUpKeyboard();
}

TfrmPadraoGrid::~TfrmPadraoGrid() = default;

void TfrmPadraoGrid::buildMenu() {
    mnuMenu = new QMenuBar(this);
    mnuMenu->setObjectName(QStringLiteral("mnuMenu"));
    mnuMenu->setNativeMenuBar(false);
    mnuOperacao = mnuMenu->addMenu(QStringLiteral("&Operação"));
    mnuOperacao->setObjectName(QStringLiteral("mnuOperacao"));
    mnuListagem = mnuOperacao->addAction(QStringLiteral("&Listagem..."));
    mnuListagem->setObjectName(QStringLiteral("mnuListagem"));
    mnuConfigImpressora = mnuOperacao->addAction(QStringLiteral("&Configurar impressora..."));
    mnuConfigImpressora->setObjectName(QStringLiteral("mnuConfigImpressora"));
    // Listings are written as PDF files; there is no printer to set up.
    mnuConfigImpressora->setEnabled(false);

    mnuManutencao = mnuMenu->addMenu(QStringLiteral("&Manutenção"));
    mnuManutencao->setObjectName(QStringLiteral("mnuManutencao"));
    const auto item = [this](const QString& caption, const QString& name) {
        QAction* action = mnuManutencao->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    mnuIncluir = item(QStringLiteral("&Incluir"), QStringLiteral("mnuIncluir"));
    mnuAlterar = item(QStringLiteral("&Alterar"), QStringLiteral("mnuAlterar"));
    mnuExcluir = item(QStringLiteral("&Excluir"), QStringLiteral("mnuExcluir"));
    mnuCancelar = item(QStringLiteral("&Cancelar"), QStringLiteral("mnuCancelar"));
    mnuConfirmar = item(QStringLiteral("C&onfirmar"), QStringLiteral("mnuConfirmar"));
    // The datasets have no record removal.
    mnuExcluir->setEnabled(false);
}

void TfrmPadraoGrid::buildToolbar() {
    panMenu = new QFrame(this);
    panMenu->setObjectName(QStringLiteral("panMenu"));
    panMenu->setFrameShape(QFrame::StyledPanel);
    panMenu->setFixedHeight(kToolbarHeight);
    sbtProcurar = toolButton(panMenu, QStringLiteral("sbtProcurar"), QStyle::SP_FileDialogContentsView,
                             QStringLiteral("Procurar (Ctrl+F)"), 5);
    sbtVerificar = toolButton(panMenu, QStringLiteral("sbtVerificar"), QStyle::SP_BrowserReload,
                              QStringLiteral("Atualizar (F5)"), 41);
    sbtImprimir = toolButton(panMenu, QStringLiteral("sbtImprimir"), QStyle::SP_DialogSaveButton,
                             QStringLiteral("Imprimir a lista em PDF"), 77);
    sbtAjuda =
        toolButton(panMenu, QStringLiteral("sbtAjuda"), QStyle::SP_DialogHelpButton, QStringLiteral("Ajuda (F1)"), 113);
    sbtFechar =
        toolButton(panMenu, QStringLiteral("sbtFechar"), QStyle::SP_DialogCloseButton, QStringLiteral("Fechar"), 149);
    sbtProcurar->setEnabled(false);
    sbtVerificar->setEnabled(false);

    lblCodTela = new QLabel(panMenu);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    lblCodTela->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCodTela->resize(53, 16);
    new RightAligner(panMenu, lblCodTela);
}

void TfrmPadraoGrid::buildPage() {
    pgcPadrao = new QTabWidget(this);
    pgcPadrao->setObjectName(QStringLiteral("pgcPadrao"));
    pgcPadrao->setStyle(sharedProxyStyle<PageControlStyle>());
    tshPadrao = new QWidget;
    tshPadrao->setObjectName(QStringLiteral("tshPadrao"));
    pgcPadrao->addTab(tshPadrao, QStringLiteral("Consulta"));
    pgcPadrao->tabBar()->hide();
    // With its tab row hidden the page control is no stop: the focus goes to the list.
    pgcPadrao->setFocusPolicy(Qt::NoFocus);
    pgcPadrao->tabBar()->setFocusPolicy(Qt::NoFocus);

    // A lowered bevel and a 2-pixel border round the list, as round the activities.
    panDbgPadrao = new QFrame(tshPadrao);
    panDbgPadrao->setObjectName(QStringLiteral("panDbgPadrao"));
    panDbgPadrao->setFrameShape(QFrame::Panel);
    panDbgPadrao->setFrameShadow(QFrame::Sunken);
    panDbgPadrao->setLineWidth(1);
    scbFolhaDados = new QScrollArea(panDbgPadrao);
    scbFolhaDados->setObjectName(QStringLiteral("scbFolhaDados"));
    scbFolhaDados->setWidgetResizable(true);
    scbFolhaDados->setFrameShape(QFrame::NoFrame);
    auto* sheet = new QWidget;
    dbgPadrao = new TDBGrid(sheet);
    dbgPadrao->setObjectName(QStringLiteral("dbgPadrao"));
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(dbgPadrao);
    scbFolhaDados->setWidget(sheet);

    auto* panelLayout = new QVBoxLayout(panDbgPadrao);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(scbFolhaDados);
    auto* pageLayout = new QVBoxLayout(tshPadrao);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(panDbgPadrao);

    dtsPadrao = new TDataSource(this);
    dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));
    dbgPadrao->SetDataSource(dtsPadrao);
}

void TfrmPadraoGrid::buildNavigator() {
    panNavigator = new QFrame(this);
    panNavigator->setObjectName(QStringLiteral("panNavigator"));
    panNavigator->setFrameShape(QFrame::StyledPanel);
    panNavigator->setFixedHeight(kNavigatorHeight);
    dbtNome = new TDBText(panNavigator);
    dbtNome->setObjectName(QStringLiteral("dbtNome"));
    dbtNome->setDataSource(dtsPadrao);
    dbnPadrao = new TDBNavigator(panNavigator);
    dbnPadrao->setObjectName(QStringLiteral("dbnPadrao"));
    dbnPadrao->setDataSource(dtsPadrao);
    auto* layout = new QHBoxLayout(panNavigator);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->addWidget(dbtNome, 1);
    layout->addWidget(dbnPadrao);
}

void TfrmPadraoGrid::bindHandlers() {
    sbtProcurar->OnClick = [this](QObject* s) { sbtProcurarClick(s); };
    sbtVerificar->OnClick = [this](QObject* s) { sbtVerificarClick(s); };
    sbtAjuda->OnClick = [this](QObject* s) { sbtAjudaClick(s); };
    sbtImprimir->OnClick = [this](QObject* s) { sbtImprimirClick(s); };
    sbtFechar->OnClick = [this](QObject* s) { sbtFecharClick(s); };
    dtsPadrao->OnStateChange = [this](QObject* s) { dtsPadraoStateChange(s); };
    dbgPadrao->OnKeyDown = [this](QObject* s, int& key, Qt::KeyboardModifiers shift) {
        dbgPadraoKeyDown(s, key, shift);
    };
    dbgPadrao->OnKeyPress = [this](QObject* s, QChar& key) { dbgPadraoKeyPress(s, key); };
    actAjuda = new QAction(QStringLiteral("Ajuda"), this);
    actAjuda->setObjectName(QStringLiteral("actAjuda"));
    actAjuda->setShortcut(QKeySequence(Qt::Key_F1));
    actAjuda->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actAjuda);
    connectHandler(actAjuda, &QAction::triggered, this, [this] { sbtAjudaClick(sbtAjuda); });
    connectHandler(mnuListagem, &QAction::triggered, this, [this] { sbtImprimirClick(mnuListagem); });
    connectHandler(mnuIncluir, &QAction::triggered, this, [this] { mnuIncluirClick(mnuIncluir); });
    connectHandler(mnuAlterar, &QAction::triggered, this, [this] { mnuAlterarClick(mnuAlterar); });
    connectHandler(mnuCancelar, &QAction::triggered, this, [this] { mnuCancelarClick(mnuCancelar); });
    connectHandler(mnuConfirmar, &QAction::triggered, this, [this] { mnuConfirmarClick(mnuConfirmar); });
    bindGridKeys();
}

void TfrmPadraoGrid::bindGridKeys() {
    m_gridKeys.add(
        QKeyCombination(Qt::ControlModifier, Qt::Key_F), QStringLiteral("Procurar na lista"),
        [this](QObject* grid) {
            gridOf(grid)->setFocus();
            sbtProcurarClick(sbtProcurar);
        },
        [this] { return sbtProcurar->isEnabled(); });
    m_gridKeys.add(
        QKeyCombination(Qt::Key_F5), QStringLiteral("Atualizar"), [this](QObject*) { sbtVerificarClick(sbtVerificar); },
        [this] { return sbtVerificar->isEnabled(); });
    m_gridKeys.describe(QStringLiteral("Tab, Shift+Tab"), QStringLiteral("Ir à próxima ou à anterior célula da lista"));
    m_gridKeys.describe(QStringLiteral("Ctrl+Tab, Ctrl+Shift+Tab"),
                        QStringLiteral("Sair da lista para o próximo ou o anterior controle"));
    m_gridKeys.describe(QStringLiteral("Letras"),
                        QStringLiteral("Ir à primeira linha cuja coluna atual começa com as letras digitadas em "
                                       "sequência; a mesma letra repetida vai à próxima linha que começa com ela"));
}

QList<KeyHelpLine> TfrmPadraoGrid::keyHelp() const {
    QList<KeyHelpLine> lines = shortcutsOf(this);
    if (QMdiSubWindow* window = mdiSubWindow(); window && window->systemMenu())
        lines += shortcutsOf(window->systemMenu());
    return lines + m_gridKeys.helpLines();
}

void TfrmPadraoGrid::setUpKeyboard() {
    // The list first, then the toolbar and the navigator; the scroll boxes only hold the grids.
    scbFolhaDados->setFocusPolicy(Qt::NoFocus);
    QWidget* previous = dbgPadrao;
    for (QWidget* next : std::initializer_list<QWidget*>{sbtProcurar, sbtVerificar, sbtImprimir, sbtAjuda, sbtFechar,
                                                         dbnPadrao->btnFirst, dbnPadrao->btnPrior, dbnPadrao->btnNext,
                                                         dbnPadrao->btnLast}) {
        setTabOrder(previous, next);
        previous = next;
    }

    auto* nextGrid = new QAction(QStringLiteral("Próxima lista"), this);
    nextGrid->setObjectName(QStringLiteral("actProximaLista"));
    nextGrid->setShortcut(QKeySequence(Qt::Key_F6));
    nextGrid->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(nextGrid);
    connectHandler(nextGrid, &QAction::triggered, this, [this] { focusNextGrid(); });
}

void TfrmPadraoGrid::focusNextGrid() {
    QList<TDBGrid*> grids;
    for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
        auto* grid = qobject_cast<TDBGrid*>(widget);
        if (grid && isAncestorOf(grid) && grid->isVisible() && grid->isEnabled())
            grids << grid;
    }
    if (grids.isEmpty())
        return;
    const int focused = grids.indexOf(qobject_cast<TDBGrid*>(ActiveControl()));
    grids.at((focused + 1) % grids.size())->setFocus(Qt::ShortcutFocusReason);
}

void TfrmPadraoGrid::FormCreate(QObject*) {
    dtsPadraoStateChange(dtsPadrao);
    FormLayout::keep(this);
}

void TfrmPadraoGrid::FormClose(QObject*, TCloseAction& Action) { Action = caFree; }

TDBGrid* TfrmPadraoGrid::gridOf(QObject* Sender) const {
    if (auto* grid = qobject_cast<TDBGrid*>(Sender))
        return grid;
    return dbgPadrao;
}

void TfrmPadraoGrid::sbtProcurarClick(QObject*) {
    auto* grid = qobject_cast<TDBGrid*>(ActiveControl());
    if (!grid)
        grid = dbgPadrao;
    TDataSet* dataSet = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (dataSet && dataSet->Active())
        Procura(dataSet);
}

void TfrmPadraoGrid::sbtVerificarClick(QObject*) {
    // The base list has no source to read again; what it can refresh is what
    // hangs on the current row.
    TDataSet* dataSet = dtsPadrao->DataSet();
    if (dataSet && dataSet->Active() && !dataSet->IsEmpty() && dataSet->AfterScroll)
        dataSet->AfterScroll(dataSet);
}

void TfrmPadraoGrid::sbtAjudaClick(QObject*) {
    QString rows;
    for (const KeyHelpLine& line : keyHelp())
        rows += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(line.keys.toHtmlEscaped(), line.description.toHtmlEscaped());
    QMessageBox help(QMessageBox::Information, Application->Title(),
                     QStringLiteral("<p>%1 — %2</p><p>Teclas desta tela:</p><table cellspacing=\"3\">%3</table>")
                         .arg(lblCodTela->text().toHtmlEscaped(), windowTitle().toHtmlEscaped(), rows),
                     QMessageBox::Ok, this);
    help.setObjectName(QStringLiteral("dlgAjuda"));
    help.setTextFormat(Qt::RichText);
    help.exec();
}

void TfrmPadraoGrid::sbtImprimirClick(QObject*) {
    TDataSet* dataSet = dtsPadrao->DataSet();
    if (!dataSet || !dataSet->Active())
        throw std::runtime_error("Não há lista aberta para imprimir.");
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Salvar listagem"),
                                     lblCodTela->text() + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // QPdfWriter gives no error of its own for a file it cannot write.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Não foi possível gravar a listagem em %1: %2")
                                     .arg(path, probe.errorString())
                                     .toStdString());
    probe.close();
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(windowTitle());
    QTextDocument document;
    document.setDefaultFont(screenFont());
    document.setHtml(listAsHtml(dbgPadrao, windowTitle()));
    document.print(&writer);
}

void TfrmPadraoGrid::sbtFecharClick(QObject*) { Close(); }

void TfrmPadraoGrid::dtsPadraoStateChange(QObject*) {
    TDataSet* dataSet = dtsPadrao->DataSet();
    const TDataSetState state = dataSet ? dataSet->State() : dsInactive;
    const bool editing = state == dsInsert || state == dsEdit;
    mnuIncluir->setEnabled(state == dsBrowse);
    mnuAlterar->setEnabled(state == dsBrowse && !dataSet->IsEmpty());
    mnuCancelar->setEnabled(editing);
    mnuConfirmar->setEnabled(editing);
}

void TfrmPadraoGrid::dbgPadraoKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) {
    if (m_gridKeys.run(Sender, QKeyCombination(Shift, Qt::Key(Key))))
        Key = 0;
}

void TfrmPadraoGrid::dbgPadraoKeyPress(QObject* Sender, QChar& Key) {
    // A letter typed alone (or the same letter again and again) goes to the
    // next row whose current column starts with it, wrapping round at the end;
    // letters typed in quick succession go to the first row that starts with
    // them. Case and accents are ignored.
    TDBGrid* grid = gridOf(Sender);
    TField* field = currentField(grid);
    if (!field || (Key.isSpace() && grid->typeAhead().current().isEmpty()) || !field->DataSet()->Active() ||
        field->DataSet()->State() != dsBrowse)
        return;
    TDataSet* dataSet = field->DataSet();
    const QString typed = grid->typeAhead().add(Key);
    const QString folded = foldedForSearch(typed);
    const bool oneLetter = folded.count(folded.front()) == folded.size();
    // The focused column first; where none of its rows starts with the text,
    // the grid's other columns in their order, so that a name typed over the
    // codes finds its row.
    QList<TField*> fields{field};
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        if (TField* other = grid->fieldAt(column); other && !fields.contains(other))
            fields << other;
    int row = -1;
    for (TField* candidate : std::as_const(fields)) {
        const RecordSearch search(dataSet, candidate->Index(), oneLetter ? QString(Key) : typed, RecordSearch::AtStart,
                                  RecordSearch::AccentInsensitive);
        // RecNo is 1-based: searching from row RecNo on starts after the current row.
        row = search.findFrom(oneLetter ? dataSet->RecNo() : 0);
        if (row < 0)
            row = search.findFrom(0);
        if (row >= 0)
            break;
    }
    Key = QChar();
    if (row >= 0 && row + 1 != dataSet->RecNo())
        dataSet->SetRecNo(row + 1);
}

void TfrmPadraoGrid::mnuIncluirClick(QObject*) {
    if (TDataSet* dataSet = dtsPadrao->DataSet())
        dataSet->Insert();
}

void TfrmPadraoGrid::mnuAlterarClick(QObject*) {
    if (TDataSet* dataSet = dtsPadrao->DataSet())
        dataSet->Edit();
}

void TfrmPadraoGrid::mnuCancelarClick(QObject*) {
    if (TDataSet* dataSet = dtsPadrao->DataSet())
        dataSet->Cancel();
}

void TfrmPadraoGrid::mnuConfirmarClick(QObject*) {
    if (TDataSet* dataSet = dtsPadrao->DataSet())
        dataSet->Post();
}
