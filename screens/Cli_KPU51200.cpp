#include "screens/Cli_KPU51200.h"

#include "module/ModuleState.h"
#include "module/UnitLifecycle.h"
#include "screens/ActivityDetailView.h"
#include "screens/ActivityExport.h"
#include "screens/Cli_KPU51210.h"
#include "screens/FunnelGlyph.h"
#include "screens/StatusLine.h"

#include "host/EmptyString.h"
#include "host/FieldDeclaration.h"
#include "host/Procura.h"
#include "host/ScreenFont.h"
#include "host/TButtonFlat.h"
#include "host/TDBText.h"
#include "host/TNetConnection.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/TDateTime.h"
#include "platform/core/TField.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TDataSource.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The unit's start-up at module load; it has nothing to release at unload.
const UnitInitialization gerenciaProcessoUnidadeUnit([] { boIdCriado = false; }, {});

// Shared by the CDFILIAL fields of both datasets, so that a branch code is treated alike in
// either.
const QString branchMask = QStringLiteral(">aaaa;0; ");
const QString momentPattern = QStringLiteral("DD/MM/YYYY HH:MM:SS");

}  // namespace

TfrmGerenciaProcessoUnidade::TfrmGerenciaProcessoUnidade(QWidget* AOwner) : TfrmPadraoGrid(AOwner) {
    setObjectName(QStringLiteral("frmGerenciaProcessoUnidade"));
    setWindowTitle(QStringLiteral("Gerenciamento de Processos da Unidade"));
    FormStyle = fsMDIChild;
    setBounds(284, 158, 859, 550);
    lblCodTela->setText(QStringLiteral("KPU51200"));
    lblCodTela->resize(53, lblCodTela->height());
    lblCodTela->setFont(fontFitting(lblCodTela->font(), lblCodTela->text(), lblCodTela->width()));

    netGerenciaProcessoUnidade = new TNetConnection(this);
    netGerenciaProcessoUnidade->setObjectName(QStringLiteral("netGerenciaProcessoUnidade"));
    netGerenciaProcessoUnidade->ServerName = QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade");
    netGerenciaProcessoUnidade->ThrowException = false;
    netGerenciaProcessoUnidade->BeforeConnect = [this](QObject* Sender) {
        netGerenciaProcessoUnidadeBeforeConnect(Sender);
    };

    createDataSets();
    createActivityArea();
    setUpBranchGrid();
    setUpActivityGrid();
    setUpCommands();
    setUpReports();
}

TfrmGerenciaProcessoUnidade::~TfrmGerenciaProcessoUnidade() {
    // The children go after this body; no dataset may call back into the
    // half-destroyed screen meanwhile.
    cdsFiliais->AfterScroll = nullptr;
    cdsAtividades->OnCalcFields = nullptr;
}

void TfrmGerenciaProcessoUnidade::createDataSets() {
    cdsFiliais = new TClientDataSet(this);
    cdsFiliais->setObjectName(QStringLiteral("cdsFiliais"));
    cdsFiliaisCDFILIAL = declareField<TStringField>(cdsFiliais, QStringLiteral("CDFILIAL"), 4)
                             .label(QStringLiteral("Código"))
                             .editMask(branchMask);
    cdsFiliaisNMFILIAL =
        declareField<TStringField>(cdsFiliais, QStringLiteral("NMFILIAL"), 30).label(QStringLiteral("Nome"));
    attachBranchScroll();
    dtsPadrao->SetDataSet(cdsFiliais);

    cdsAtividades = new TClientDataSet(this);
    cdsAtividades->setObjectName(QStringLiteral("cdsAtividades"));
    TDataSet* ds = cdsAtividades;
    cdsAtividadesDTLOGATIVFILIAL =
        declareField<TDateTimeField>(ds, QStringLiteral("DTLOGATIVFILIAL")).label(QStringLiteral("Data"));
    cdsAtividadesDTPROCESSA =
        declareField<TDateTimeField>(ds, QStringLiteral("DTPROCESSA")).label(QStringLiteral("Dt. Processamento"));
    cdsAtividadesNMATIVIDADEFILIAL =
        declareField<TStringField>(ds, QStringLiteral("NMATIVIDADEFILIAL"), 100).label(QStringLiteral("Tarefa"));
    cdsAtividadesNMPROCESSOFILIAL =
        declareField<TStringField>(ds, QStringLiteral("NMPROCESSOFILIAL"), 100).label(QStringLiteral("Processo"));
    cdsAtividadesRESPONSAVEL = declareField<TStringField>(ds, QStringLiteral("RESPONSAVEL"), 100, fkCalculated)
                                   .label(QStringLiteral("Responsável"));
    cdsAtividadesCONCLUSAO = declareField<TStringField>(ds, QStringLiteral("CONCLUSAO"), 100, fkCalculated)
                                 .label(QStringLiteral("Conclusão"));
    cdsAtividadesNMOPERCONCL = declareField<TStringField>(ds, QStringLiteral("NMOPERCONCL"), 40)
                                   .label(QStringLiteral("Operador de Conclusão"));
    cdsAtividadesVALIDACAO = declareField<TStringField>(ds, QStringLiteral("VALIDACAO"), 100, fkCalculated)
                                 .label(QStringLiteral("Validação"));
    cdsAtividadesNMOPERVALID = declareField<TStringField>(ds, QStringLiteral("NMOPERVALID"), 40)
                                   .label(QStringLiteral("Operador de Validação"));
    cdsAtividadesDSLOGATIVFILIAL =
        declareField<TStringField>(ds, QStringLiteral("DSLOGATIVFILIAL"), 4000).label(QStringLiteral("Observação"));
    cdsAtividadesATUALIZACAO = declareField<TStringField>(ds, QStringLiteral("ATUALIZACAO"), 100, fkCalculated)
                                   .label(QStringLiteral("Atualização"));
    cdsAtividadesNMOPERATU = declareField<TStringField>(ds, QStringLiteral("NMOPERATU"), 40)
                                 .label(QStringLiteral("Operador Última Alteração"));
    cdsAtividadesNMOPERADOR = declareField<TStringField>(ds, QStringLiteral("NMOPERADOR"), 40).hidden();
    cdsAtividadesDSGRUPOPER = declareField<TStringField>(ds, QStringLiteral("DSGRUPOPER"), 30).hidden();
    cdsAtividadesDTCONCLUSAO = declareField<TDateTimeField>(ds, QStringLiteral("DTCONCLUSAO")).hidden();
    cdsAtividadesDTVALIDACAO = declareField<TDateTimeField>(ds, QStringLiteral("DTVALIDACAO")).hidden();
    cdsAtividadesCDFILIAL = declareField<TStringField>(ds, QStringLiteral("CDFILIAL"), 4).editMask(branchMask).hidden();
    cdsAtividadesNRORDENAATIVIDADE = declareField<TFloatField>(ds, QStringLiteral("NRORDENAATIVIDADE")).hidden();
    cdsAtividadesNRATIVIDADEFILIAL = declareField<TFloatField>(ds, QStringLiteral("NRATIVIDADEFILIAL")).hidden();
    cdsAtividadesNRRESPATIVFILIAL = declareField<TFloatField>(ds, QStringLiteral("NRRESPATIVFILIAL")).hidden();
    cdsAtividadesDTATUALIZACAO = declareField<TDateTimeField>(ds, QStringLiteral("DTATUALIZACAO")).hidden();
    cdsAtividades->OnCalcFields = [this](TDataSet* DataSet) { cdsAtividadesCalcFields(DataSet); };

    dtsAtividades = new TDataSource(this);
    dtsAtividades->setObjectName(QStringLiteral("dtsAtividades"));
    dtsAtividades->SetDataSet(cdsAtividades);

    // The frame's status bar shows the rows on show and the filter they were loaded with.
    // The filter is the one the branch list on show was loaded with: a reload
    // that fails or is cancelled leaves the rows, and so the line, as they were.
    connect(cdsFiliais, &TDataSet::dataReset, this, [this] {
        m_loadedFilter = FiltroAtual;
        updateStatusText();
    });
    connect(cdsAtividades, &TDataSet::dataReset, this, &TfrmGerenciaProcessoUnidade::updateStatusText);
}

void TfrmGerenciaProcessoUnidade::updateStatusText() {
    const auto rows = [](TDataSet* dataSet) { return dataSet->Active() ? dataSet->RecordCount() : 0; };
    setStatusText(statusLine(rows(cdsFiliais), rows(cdsAtividades), m_loadedFilter));
}

void TfrmGerenciaProcessoUnidade::createActivityArea() {
    // The splitter takes the branch panel's place on the page and holds it
    // above the activity panel, which gets whatever height is left.
    splFilial = new QSplitter(Qt::Vertical, tshPadrao);
    splFilial->setObjectName(QStringLiteral("splFilial"));
    splFilial->setHandleWidth(1);
    splFilial->setChildrenCollapsible(false);  // its handle shows the vertical-split cursor
    // replaceWidget hands over the layout item it took out, and the caller owns it. Deleting the
    // item leaves the panel itself alive for the splitter.
    if (QLayout* pageLayout = tshPadrao->layout())
        delete pageLayout->replaceWidget(panDbgPadrao, splFilial);  // the panel's old layout item
    // Has to come after the swap: moving the panel into the splitter takes it out of the page
    // layout, and replaceWidget would no longer find its place.
    splFilial->addWidget(panDbgPadrao);

    panAtividades = new QFrame(splFilial);
    panAtividades->setObjectName(QStringLiteral("panAtividades"));
    panAtividades->setFrameShape(QFrame::Panel);
    panAtividades->setFrameShadow(QFrame::Sunken);
    panAtividades->setLineWidth(1);
    auto* panelLayout = new QVBoxLayout(panAtividades);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->setSpacing(0);

    scbAtividades = new QScrollArea(panAtividades);
    scbAtividades->setObjectName(QStringLiteral("scbAtividades"));
    scbAtividades->setFrameShape(QFrame::NoFrame);
    // The grid is stretched to fill the scroll area instead of keeping a size of its own.
    scbAtividades->setWidgetResizable(true);
    // Keeps the scroll area out of the focus chain, so that the focus lands on the grid inside it.
    // The refresh and search commands look at the focused control and expect a grid there.
    scbAtividades->setFocusPolicy(Qt::NoFocus);
    panelLayout->addWidget(scbAtividades);

    dbgAtividades = new TDBGrid(scbAtividades);
    dbgAtividades->setObjectName(QStringLiteral("dbgAtividades"));
    scbAtividades->setWidget(dbgAtividades);

    splFilial->addWidget(panAtividades);
    // The indexes follow the addWidget calls: 0 is the branch panel, 1 the activity panel. With
    // factors 0 and 1, extra height goes to the activities.
    splFilial->setStretchFactor(0, 0);
    splFilial->setStretchFactor(1, 1);
    // Together 434 pixels. When the splitter's real height differs, QSplitter shares out the
    // difference by weight, so the branches start with just under a third.
    splFilial->setSizes({137, 297});
    setTabOrder(dbgPadrao, dbgAtividades);
}

void TfrmGerenciaProcessoUnidade::setUpBranchGrid() {
    // The grids' captions for screen readers; the page's title would name both alike.
    dbgPadrao->setAccessibleName(QStringLiteral("Filiais"));
    dbgPadrao->SetDataSource(dtsPadrao);
    // Cleared first, so that the two columns below are the only ones, whatever the grid held
    // before.
    dbgPadrao->Columns().clear();
    dbgPadrao->Columns().add(QStringLiteral("CDFILIAL"), 49);
    dbgPadrao->Columns().add(QStringLiteral("NMFILIAL"), 346);
    dbgPadrao->SetOptions({dgTitles, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgRowSelect, dgAlwaysShowSelection,
                           dgConfirmDelete, dgCancelOnExit});
    dbgPadrao->SetReadOnly(true);
    dbgPadrao->setFont(gridFont());
    dbtNome->setDataField(QStringLiteral("NMFILIAL"));
}

void TfrmGerenciaProcessoUnidade::setUpActivityGrid() {
    dbgAtividades->setAccessibleName(QStringLiteral("Atividades"));
    dbgAtividades->SetDataSource(dtsAtividades);
    dbgAtividades->Columns().add(QStringLiteral("DTLOGATIVFILIAL"), 100);
    dbgAtividades->Columns().add(QStringLiteral("DTPROCESSA"), 100);
    dbgAtividades->Columns().add(QStringLiteral("NMATIVIDADEFILIAL"), 200);
    dbgAtividades->Columns().add(QStringLiteral("CONCLUSAO"), 200);
    dbgAtividades->Columns().add(QStringLiteral("VALIDACAO"), 200);
    dbgAtividades->SetOptions({dgTitles, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgAlwaysShowSelection,
                               dgConfirmDelete, dgCancelOnExit});
    dbgAtividades->SetReadOnly(true);
    dbgAtividades->setFont(gridFont());
    dbgAtividades->setFrameShape(QFrame::NoFrame);

    // clInfoBk: the tooltip background of the palette.
    QPalette palette = dbgAtividades->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    dbgAtividades->setPalette(palette);

    // Titles in the grids' 8-point face too, so that "Dt. Processamento" fits its column.
    dbgAtividades->horizontalHeader()->setFont(gridFont());

    // Both grids answer keys alike: the base screen's handlers serve this one too.
    dbgAtividades->OnKeyDown = [this](QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) {
        if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && !(Shift & ~Qt::KeypadModifier)) {
            showActivityDetail();
            Key = 0;
            return;
        }
        dbgPadraoKeyDown(Sender, Key, Shift);
    };
    // The observation, which no column shows, as each row's tooltip; the
    // detail view shows it and every other field in full.
    dbgAtividades->setToolTipField(QStringLiteral("DSLOGATIVFILIAL"));
    connectHandler(dbgAtividades, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            showActivityDetail();
    });
    QMenu* menu = dbgAtividades->contextMenu();
    auto* detail = new QAction(QStringLiteral("&Detalhes..."), menu);
    detail->setObjectName(QStringLiteral("actDetalhes"));
    detail->setShortcut(QKeySequence(Qt::Key_Return));
    detail->setShortcutContext(Qt::WidgetShortcut);  // the key itself goes through OnKeyDown
    menu->insertAction(menu->actions().value(0), detail);
    menu->insertSeparator(menu->actions().value(1));
    connectHandler(detail, &QAction::triggered, this, [this] { showActivityDetail(); });
    dbgAtividades->OnKeyPress = [this](QObject* Sender, QChar& Key) { dbgPadraoKeyPress(Sender, Key); };
}

void TfrmGerenciaProcessoUnidade::setUpCommands() {
    sbtProcurar->setEnabled(true);
    sbtVerificar->setEnabled(true);
    sbtImprimir->setEnabled(false);
    // Leaves room for the filter button, which covers x 176 to 195 (20 wide). The three buttons
    // after it stand 36 apart, at 205, 241 and 277.
    sbtImprimir->move(205, sbtImprimir->y());
    sbtAjuda->move(241, sbtAjuda->y());
    sbtFechar->move(277, sbtFechar->y());

    sbtFiltrar = new TButtonFlat(panMenu);
    sbtFiltrar->setObjectName(QStringLiteral("sbtFiltrar"));
    sbtFiltrar->setGeometry(176, 4, 20, 21);
    sbtFiltrar->setAutoRaise(true);
    sbtFiltrar->setHint(QStringLiteral("Filtrar"));
    sbtFiltrar->SetGlyph(funnelGlyphStrip(), 2);
    sbtFiltrar->OnClick = [this](QObject* Sender) { sbtFiltrarClick(Sender); };
    setTabOrder(sbtVerificar, sbtFiltrar);

    // Disabled rather than removed, in line with the two grids, which are both read-only.
    for (QAction* item :
         {mnuListagem, mnuConfigImpressora, mnuIncluir, mnuAlterar, mnuExcluir, mnuCancelar, mnuConfirmar})
        item->setEnabled(false);

    mnuFiltrar = new QAction(QStringLiteral("Filtrar"), this);
    mnuFiltrar->setObjectName(QStringLiteral("mnuFiltrar"));
    mnuFiltrar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // Limits Ctrl+L to the time when the focus is inside this form, so that another MDI child with
    // the same shortcut does not compete with it.
    mnuFiltrar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    mnuManutencao->addAction(mnuFiltrar);
    // The form has to carry the action as well as the menu: with the context above, the shortcut
    // works only while the focus is within a widget that holds the action, and here that takes in
    // both grids.
    addAction(mnuFiltrar);
    connectHandler(mnuFiltrar, &QAction::triggered, this, [this] { mnuFiltrarClick(mnuFiltrar); });
}

void TfrmGerenciaProcessoUnidade::setUpReports() {
    m_export = new ActivityExport(this);
    // The activity grid exports its report in place of the grid's own CSV of five columns.
    QMenu* menu = dbgAtividades->contextMenu();
    QAction* gridExport = menu->findChild<QAction*>(QStringLiteral("actExportarCsv"));
    gridExport->setVisible(false);
    auto* report = new QAction(QStringLiteral("&Exportar relatório..."), menu);
    report->setObjectName(QStringLiteral("actExportarRelatorio"));
    menu->insertAction(gridExport, report);
    connectHandler(report, &QAction::triggered, this, [this] { m_export->exportShown(); });

    const auto addAllBranches = [this](QMenu* target, QAction* before) {
        auto* all = new QAction(QStringLiteral("Exportar todas as &filiais da lista..."), target);
        all->setObjectName(QStringLiteral("actExportarTodasFiliais"));
        target->insertAction(before, all);
        connectHandler(all, &QAction::triggered, this, [this] { m_export->exportAllBranches(); });
        return all;
    };
    addAllBranches(menu, gridExport);
    addAllBranches(dbgPadrao->contextMenu(), nullptr);
    // Before Filtrar, which stays the menu's last item.
    addAllBranches(mnuManutencao, mnuFiltrar)->setObjectName(QStringLiteral("mnuExportarTodasFiliais"));
}

void TfrmGerenciaProcessoUnidade::showActivityDetail() {
    if (!m_detailView)
        m_detailView = new ActivityDetailView(cdsAtividades, QStringLiteral("DSLOGATIVFILIAL"), this);
    m_detailView->open();
}

// Used by the constructor and again by GetFiliaisTela, so that both bind the same reaction.
void TfrmGerenciaProcessoUnidade::attachBranchScroll() {
    cdsFiliais->AfterScroll = [this](TDataSet* DataSet) { cdsFiliaisAfterScroll(DataSet); };
}

void TfrmGerenciaProcessoUnidade::FormCreate(QObject* Sender) {
    TfrmPadraoGrid::FormCreate(Sender);
    // Connected before the filter is applied, because applying it loads the branches through this
    // connection.
    netGerenciaProcessoUnidade->SetConnected(true);
    CriaFiltroAtividades(QStringLiteral("NAO_MOSTRAR"));
}

void TfrmGerenciaProcessoUnidade::FormClose(QObject* Sender, TCloseAction& Action) {
    // The base handler goes first: if it throws, the close is refused and the screen that stays
    // open still has its connection.
    TfrmPadraoGrid::FormClose(Sender, Action);
    netGerenciaProcessoUnidade->SetConnected(false);
}

void TfrmGerenciaProcessoUnidade::GetFiliaisTela(bool Manter) {
    // A start-up that failed before the filter screen existed left FiltroAtual
    // the zero record, which no load may send. The start-up apply creates the
    // screen hidden, saves its defaults and comes back here to load.
    if (!boCriado) {
        CriaFiltroAtividades(QStringLiteral("NAO_MOSTRAR"));
        return;
    }
    QString codigoSalvo;
    if (Manter)
        codigoSalvo = cdsFiliaisCDFILIAL->AsString();
    const bool relocalizar = Manter && !EmptyString(codigoSalvo);

    // The reaction is attached again on every way out, errors included.
    const auto reattach = qScopeGuard([this] { attachBranchScroll(); });
    if (relocalizar)
        cdsFiliais->AfterScroll = nullptr;

    cdsFiliais->SetData(GetFiliais(FiltroAtual.stGrupoFilial, FiltroAtual.stFilial));

    if (relocalizar) {
        attachBranchScroll();
        cdsFiliais->Locate(QStringLiteral("CDFILIAL"), codigoSalvo, loCaseInsensitive);
        cdsFiliaisAfterScroll(cdsFiliais);
    }
}

// Keeps the lower grid in step with the upper one: a current branch gets its activities from the
// server, an empty branch list empties them without a call.
void TfrmGerenciaProcessoUnidade::cdsFiliaisAfterScroll(TDataSet* /*DataSet*/) {
    if (!cdsFiliais->IsEmpty()) {
        GetAtividades();
        return;
    }
    // If no activities were ever loaded, the dataset is still closed; it is opened from its
    // declared fields before it is emptied.
    if (!cdsAtividades->Active())
        cdsAtividades->CreateDataSet();
    cdsAtividades->EmptyDataSet();
}

// What is refreshed follows the focus. In the branch grid, the branches are reloaded around the
// current one, and their activities with them. Anywhere else, also with no focused control, only
// the activities are fetched again.
void TfrmGerenciaProcessoUnidade::sbtVerificarClick(QObject* /*Sender*/) {
    auto* grid = qobject_cast<TDBGrid*>(ActiveControl());
    if (grid && grid->objectName() == QLatin1String("dbgPadrao"))
        GetFiliaisTela(true);
    else
        GetAtividades();
}

void TfrmGerenciaProcessoUnidade::sbtProcurarClick(QObject* /*Sender*/) {
    auto* grid = qobject_cast<TDBGrid*>(ActiveControl());
    // The search works on the grid that has the focus. Without one, or with a grid not yet bound
    // to data, the click does nothing; the same goes for a closed dataset below.
    if (!grid || !grid->DataSource() || !grid->DataSource()->DataSet())
        return;
    TDataSet* dataSet = grid->DataSource()->DataSet();
    if (dataSet->Active())
        Procura(dataSet);
}

void TfrmGerenciaProcessoUnidade::sbtFiltrarClick(QObject* /*Sender*/) {
    CriaFiltroAtividades(QStringLiteral("MOSTRAR"));
}

// Goes through the button's handler, so that menu, shortcut and button cannot drift apart.
void TfrmGerenciaProcessoUnidade::mnuFiltrarClick(QObject* /*Sender*/) { sbtFiltrarClick(sbtFiltrar); }

void TfrmGerenciaProcessoUnidade::dtsPadraoStateChange(QObject* /*Sender*/) {
    // Switches off the base screen's reaction to state changes of the branches.
}

// Works out the calculated fields of one row from its other fields. It reads and writes through
// the DataSet it is given, not through the screen's field pointers.
void TfrmGerenciaProcessoUnidade::cdsAtividadesCalcFields(TDataSet* DataSet) {
    const auto text = [DataSet](const char* fieldName) {
        return DataSet->FieldByName(QLatin1String(fieldName))->AsString();
    };
    // An event text is the moment and the operator's name; the name alone
    // decides whether there is one.
    const auto eventText = [DataSet, &text](const char* output, const char* nameField, const char* momentField) {
        TField* target = DataSet->FieldByName(QLatin1String(output));
        const QString name = text(nameField);
        if (EmptyString(name)) {
            // Cleared, not left alone, so that an event that has not happened shows no text.
            target->Clear();
            return;
        }
        const TDateTime moment = DataSet->FieldByName(QLatin1String(momentField))->AsDateTime();
        // With the name OPER1 the text is the formatted moment, then " - ", then OPER1.
        target->SetAsString(FormatDateTime(momentPattern, moment) + QStringLiteral(" - ") + name);
    };

    TField* responsavel = DataSet->FieldByName(QStringLiteral("RESPONSAVEL"));
    const QString operador = text("NMOPERADOR");
    // The operator takes precedence; the group is used only when no operator is named. With
    // operator OPER1 and group GRP1 the result is OPER1, with an empty operator it is GRP1.
    responsavel->SetAsString(!EmptyString(operador) ? operador : text("DSGRUPOPER"));
    eventText("CONCLUSAO", "NMOPERCONCL", "DTCONCLUSAO");
    eventText("VALIDACAO", "NMOPERVALID", "DTVALIDACAO");
    eventText("ATUALIZACAO", "NMOPERATU", "DTATUALIZACAO");
}
