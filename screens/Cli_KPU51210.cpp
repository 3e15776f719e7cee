#include "screens/Cli_KPU51210.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRadioButton>

#include <stdexcept>

#include "host/CheckResultServ.h"
#include "host/EmptyString.h"
#include "host/FieldDeclaration.h"
#include "host/MensErro.h"
#include "host/PesquisaLista.h"
#include "host/ScreenFont.h"
#include "host/SelectionSummary.h"
#include "host/TADOIBQuery.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "host/TMessages.h"
#include "host/TNetConnection.h"
#include "host/TdtmDBGeral.h"
#include "module/ModuleState.h"
#include "module/UnitLifecycle.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/TField.h"
#include "platform/core/wire/SelectionString.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TDataSource.h"
#include "screens/Cli_KPU51200.h"

// Outlives any single opening of the dialog. SalvaFiltro is the writer and AtualizaFiltro the
// reader, so edits that were not confirmed are lost when the dialog is next activated.
TFiltroAtual FiltroAtual;

namespace {

// The unit's start-up at module load and its shutdown at unload, which
// releases the filter's strings: the record is empty again until the next
// load's filter screen saves its defaults.
const UnitInitialization filtroAtividadesUnit([] { boCriado = false; }, [] { FiltroAtual = TFiltroAtual{}; });

// Means "no restriction" in all eight criterion strings. It does not parse as a selection, so a
// criterion set to "Lista" while its string is still "T" counts as having no list.
const QString kAll = QStringLiteral("T");

// Each entry is a key, a bar and the text. Code looks the text up by the key, so a key changed
// here must change in VerificarFiltro or in the picker handlers too. The first nine are refusals;
// the last six are picker titles.
const QStringList kMessages = {
    QStringLiteral("GrupoFilialNInf| Grupo de filial deve ser informado"),
    QStringLiteral("FilialNInf| Filial deve ser informada"),
    QStringLiteral("DataIniNInf| Data inicial deve ser informada"),
    QStringLiteral("DataFinNInf| Data final deve ser informada"),
    QStringLiteral("DataIni>DataFin|Data inicial não pode ser maior que a data final"),
    QStringLiteral("ResponsavelNInf| Responsável deve ser informado"),
    QStringLiteral("OperConclNInf| Operador de conclusão deve ser informado"),
    QStringLiteral("OperValidNInf| Operador de validação deve ser informado"),
    QStringLiteral("ProcessoNInf|Processo deve ser informado"),
    QStringLiteral("GrupoFilial|Grupo de Filial"),
    QStringLiteral("Filial|Filial"),
    QStringLiteral("Processo|Processo"),
    QStringLiteral("Responsavel|Responsável"),
    QStringLiteral("OperadorConclusao|Operador de Conclusão"),
    QStringLiteral("OperadorValidacao|Operador de Validação"),
};

// Sunday must stay first and all seven names present, because weekDayAbbreviation indexes the list
// with DayOfWeek minus one. The first three letters of each name are what the user sees.
const QStringList kWeekDayNames = {
    QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),  QStringLiteral("Quarta"),
    QStringLiteral("Quinta"),  QStringLiteral("Sexta"),   QStringLiteral("Sábado"),
};

const QColor clInfoBk(0xFF, 0xFF, 0xE1);
const QColor clBtnFace(0xF0, 0xF0, 0xF0);
const QColor clBlue(0x00, 0x00, 0xFF);
// Disabled text: a grey of 6:1 against clBtnFace, which stays above 4.5:1 once
// the small glyphs' edges are smoothed.
const QColor clGrayText(0x5A, 0x5A, 0x5A);

// Changes just the Base role on a copy of the control's current palette, so colours set earlier
// for other roles survive.
void setBackground(QWidget* control, const QColor& color) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, color);
    control->setPalette(palette);
}

// The search buttons' glyph: a magnifier, normal and greyed side by side.
QPixmap magnifierGlyph() {
    constexpr int side = 16;
    // The strip is 32 by 16 pixels: the normal image takes x 0 to 15 and the greyed one x 16 to
    // 31.
    QPixmap strip(2 * side, side);
    // A new pixmap has undefined contents, so it is cleared before the painter starts; otherwise
    // the area around the glyph could show noise.
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colors[2] = {QColor(0x00, 0x00, 0x80), QColor(0x80, 0x80, 0x80)};
    // Both passes draw the same shape, moved by x. In pass 0 the lens spans 2 to 10 and the handle
    // runs from (10,10) to (14,14); in pass 1 the handle runs from (26,10) to (30,14).
    for (int i = 0; i < 2; ++i) {
        const int x = i * side;
        painter.setPen(QPen(colors[i], 2));
        painter.setBrush(i == 0 ? QColor(0xC0, 0xE0, 0xFF) : QColor(0xE0, 0xE0, 0xE0));
        painter.drawEllipse(QRectF(x + 2, 2, 8, 8));
        painter.setPen(QPen(colors[i], 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(x + 10, 10), QPointF(x + 14, 14));
    }
    return strip;
}

// Keeps all three states apart, since grey is a real answer here ("either") and not a missing one.
// The switch has no default, so the final return serves the unchecked case.
TCheckBoxState boxState(const QCheckBox* box) {
    switch (box->checkState()) {
        case Qt::Checked: return cbChecked;
        case Qt::PartiallyChecked: return cbGrayed;
        case Qt::Unchecked: break;
    }
    return cbUnchecked;
}

// Exact inverse of boxState, so a state saved in FiltroAtual comes back unchanged.
Qt::CheckState qtCheckState(TCheckBoxState state) {
    switch (state) {
        case cbChecked: return Qt::Checked;
        case cbGrayed: return Qt::PartiallyChecked;
        case cbUnchecked: break;
    }
    return Qt::Unchecked;
}

// Save, restore and confirm always act on the one filter screen.
TfrmFiltroAtividades& theFilterScreen() {
    // FormCreate gets here through SalvaFiltro, so the global pointer must already be set when
    // FormCreate runs. Throwing gives a readable message instead of a null dereference.
    if (!frmFiltroAtividades)
        throw std::logic_error("A tela de filtro ainda não foi criada.");
    return *frmFiltroAtividades;
}

// Gives access to the server connection and the branch lists. Confirming and the pickers for
// groups, branches and processes go through it; the operator pickers use the local queries and
// work without it.
TfrmGerenciaProcessoUnidade& theManagementScreen() {
    if (!frmGerenciaProcessoUnidade)
        throw std::logic_error("A tela de gerenciamento de processos não está aberta.");
    return *frmGerenciaProcessoUnidade;
}

// Returns the object with its own type, so a widget can be created, named and assigned in one
// expression.
template <class T>
T* named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// The position is relative to the parent. Qt passes a group's font on to its children, which is
// why the factories below set screenFont(false) on whatever they put inside.
QGroupBox* newGroup(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                    int height) {
    auto* group = named(new QGroupBox(caption, parent), name);
    group->setFont(screenFont(true));
    group->setGeometry(left, top, width, height);
    return group;
}

QRadioButton* newRadio(QGroupBox* group, const char* name, const QString& caption, int top, int width, bool checked) {
    auto* radio = named(new QRadioButton(caption, group), name);
    radio->setFont(screenFont(false));
    radio->setGeometry(8, top, width, 17);
    radio->setChecked(checked);
    return radio;
}

TBtnPesquisa* newSearchButton(QGroupBox* group, const char* name, QRadioButton* listRadio) {
    auto* button = named(new TBtnPesquisa(group), name);
    button->setFont(screenFont(false));
    button->setGeometry(72, 47, 21, 21);
    button->setHint(QStringLiteral("Pesquisar"));
    // The 2 matches the two images that magnifierGlyph draws side by side.
    button->SetGlyph(magnifierGlyph(), 2);
    button->setAssociate(listRadio);
    button->setEnabled(false);
    return button;
}

TDateEditPlus* newDateEdit(QGroupBox* group, const char* name, int top) {
    auto* edit = named(new TDateEditPlus(group), name);
    edit->setFont(screenFont(false));
    edit->setGeometry(29, top, 121, 21);
    setBackground(edit, clInfoBk);
    edit->setValidDateColor(clBlue);
    edit->SaveTime = false;
    // weekDayAbbreviation reads the names back from the edit, so they must be set before a date is
    // shown.
    edit->NomeSemana = kWeekDayNames;
    return edit;
}

// Output only: disabled and outside the focus chain. The limit of three characters matches the
// length of the abbreviation.
QLineEdit* newWeekDayBox(QGroupBox* group, const char* name, int top) {
    auto* box = named(new QLineEdit(group), name);
    box->setFont(screenFont(false));
    box->setGeometry(154, top, 57, 21);
    box->setEnabled(false);
    box->setFocusPolicy(Qt::NoFocus);
    box->setMaxLength(3);
    setBackground(box, clBtnFace);
    // The palette is read again after setBackground, so writing this copy back keeps the new
    // background. The grey is set for the Disabled group because the box is never enabled here.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, clGrayText);
    box->setPalette(palette);
    return box;
}

// Created empty; showListCounts fills it. The width of 94 is fixed, and the font is shrunk to fit
// it rather than the label being widened.
QLabel* newCountLabel(QGroupBox* group, const char* name) {
    auto* label = named(new QLabel(group), name);
    label->setFont(screenFont(false));
    label->setGeometry(8, 69, 94, 15);
    return label;
}

QLabel* newLabel(QGroupBox* group, const char* name, const QString& text, int top) {
    auto* label = named(new QLabel(text, group), name);
    label->setFont(screenFont(false));
    label->move(8, top);
    // The size hint depends on the font, so this has to follow setFont.
    label->resize(label->sizeHint());
    return label;
}

// Grey is the starting state and means the criterion does not restrict. It agrees with the "T"
// that FormCreate puts in the matching string.
QCheckBox* newCheckBox(QGroupBox* group, const char* name, const QString& caption, int top) {
    auto* box = named(new QCheckBox(caption, group), name);
    box->setFont(screenFont(false));
    box->setGeometry(8, top, 97, 17);
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    return box;
}

// The picker marks rows in this column; nothing here computes it.
TStringField* markField(TClientDataSet* dataSet) {
    return declareField<TStringField>(dataSet, QStringLiteral("IDMARCADO"), 1, fkCalculated);
}

// Runs from the constructor and dereferences dtmDBGeral, so that data module must exist before
// this screen is created. Nothing is opened here; the picker handlers open the query on demand.
void setUpQuery(TADOIBQuery* query, const QStringList& sql) {
    query->ADOConnection = dtmDBGeral->adcGeral;
    query->DataBase = dtmDBGeral->dtbGeral;
    query->Transaction = dtmDBGeral->ibtGeral;
    query->SQL = sql;
    query->ADOLockType = ltReadOnly;
    query->ADOCursorLocation = clUseClient;
    query->ADOCursorType = ctKeyset;
    query->ADOCacheSize = 1;
    query->ADOMaxRecords = 0;
    query->ADOMarshalOptions = moMarshalAll;
    query->ADOEnableBCD = false;
    query->ADOFiltered = false;
    query->ADOPrepared = false;
    query->CachedUpdates = false;
    query->ObjectView = false;
    query->AutoCalcFields = true;
    query->ParamCheck = true;
}

}  // namespace

// The order of the calls matters. Tab order, the data set set-up (which configures btnFilial) and
// the handler bindings all use widgets that createCriteria makes, so it goes first. Handlers are
// bound last, so building the widgets does not trigger them.
TfrmFiltroAtividades::TfrmFiltroAtividades(QWidget* AOwner) : TfrmFiltroPadrao(AOwner) {
    setObjectName(QStringLiteral("frmFiltroAtividades"));
    setCaption(QStringLiteral("Filtro Gerenciamento de Processos da Unidade"));
    move(206, 140);
    setClientSize(631, 196);

    lblCodTela->setText(QStringLiteral("KPU51210"));
    lblCodTela->resize(53, lblCodTela->height());
    // Fitted after the resize, because the label's width of 53 is the space the text must fit.
    lblCodTela->setFont(fontFitting(screenFont(), lblCodTela->text(), lblCodTela->width()));
    // The criteria take x 0 to 575 and the menu starts at 576, which leaves it 55 of the 631
    // pixels. Widen one and the others must follow.
    grbFiltroPadrao->resize(576, 196);
    panMenu->setGeometry(576, panMenu->y(), panMenu->width(), 196);
    msgPadrao->Messages = kMessages;

    createCriteria();
    setUpTabOrder();
    createPickerDataSets();
    createOperatorQueries();
    bindHandlers();
}

void TfrmFiltroAtividades::createCriteria() {
    QWidget* area = grbFiltroPadrao;

    grbGrupoFilial = newGroup(area, "grbGrupoFilial", QStringLiteral("&Grupo de Filial"), 6, 8, 110, 90);
    rbtGFTodos = newRadio(grbGrupoFilial, "rbtGFTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtGFLista = newRadio(grbGrupoFilial, "rbtGFLista", QStringLiteral("Lista"), 49, 57, false);
    btnGrupoFilial = newSearchButton(grbGrupoFilial, "btnGrupoFilial", rbtGFLista);
    lblGFMarcados = newCountLabel(grbGrupoFilial, "lblGFMarcados");

    grbFilial = newGroup(area, "grbFilial", QStringLiteral("&Filial"), 120, 8, 110, 90);
    rbtFTodos = newRadio(grbFilial, "rbtFTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtFLista = newRadio(grbFilial, "rbtFLista", QStringLiteral("Lista"), 49, 57, false);
    btnFilial = newSearchButton(grbFilial, "btnFilial", rbtFLista);
    lblFMarcados = newCountLabel(grbFilial, "lblFMarcados");

    grbPeriodo = newGroup(area, "grbPeriodo", QStringLiteral("&Período"), 234, 8, 223, 90);
    lblDe = newLabel(grbPeriodo, "lblDe", QStringLiteral("De"), 25);
    lblAte = newLabel(grbPeriodo, "lblAte", QStringLiteral("Até"), 48);
    depDataIni = newDateEdit(grbPeriodo, "depDataIni", 21);
    depDataFin = newDateEdit(grbPeriodo, "depDataFin", 44);
    edtDiaSemanaIni = newWeekDayBox(grbPeriodo, "edtDiaSemanaIni", 21);
    edtDiaSemanaFin = newWeekDayBox(grbPeriodo, "edtDiaSemanaFin", 44);

    grbProcesso = newGroup(area, "grbProcesso", QStringLiteral("P&rocesso"), 461, 8, 110, 90);
    rbtPTodos = newRadio(grbProcesso, "rbtPTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtPLista = newRadio(grbProcesso, "rbtPLista", QStringLiteral("Lista"), 49, 65, false);
    btnProcesso = newSearchButton(grbProcesso, "btnProcesso", rbtPLista);
    lblPMarcados = newCountLabel(grbProcesso, "lblPMarcados");

    grbSituacao = newGroup(area, "grbSituacao", QStringLiteral("&Situação"), 6, 101, 110, 90);
    chbConcluida = newCheckBox(grbSituacao, "chbConcluida", QStringLiteral("Concluída"), 25);
    chbValidada = newCheckBox(grbSituacao, "chbValidada", QStringLiteral("Validada"), 49);

    grbResponsavel = newGroup(area, "grbResponsavel", QStringLiteral("R&esponsável"), 120, 101, 110, 90);
    rbtRTodos = newRadio(grbResponsavel, "rbtRTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtRLista = newRadio(grbResponsavel, "rbtRLista", QStringLiteral("Lista"), 49, 65, false);
    btnResponsavel = newSearchButton(grbResponsavel, "btnResponsavel", rbtRLista);
    lblRMarcados = newCountLabel(grbResponsavel, "lblRMarcados");

    grbOperConcl = newGroup(area, "grbOperConcl", QStringLiteral("&Conclusão"), 234, 101, 110, 90);
    rbtOCTodos = newRadio(grbOperConcl, "rbtOCTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtOCLista = newRadio(grbOperConcl, "rbtOCLista", QStringLiteral("Lista"), 49, 65, false);
    btnOperConcl = newSearchButton(grbOperConcl, "btnOperConcl", rbtOCLista);
    lblOCMarcados = newCountLabel(grbOperConcl, "lblOCMarcados");

    grbOperValid = newGroup(area, "grbOperValid", QStringLiteral("&Validação"), 348, 101, 110, 90);
    rbtOVTodos = newRadio(grbOperValid, "rbtOVTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtOVLista = newRadio(grbOperValid, "rbtOVLista", QStringLiteral("Lista"), 49, 65, false);
    btnOperValid = newSearchButton(grbOperValid, "btnOperValid", rbtOVLista);
    lblOVMarcados = newCountLabel(grbOperValid, "lblOVMarcados");
}

// The week day boxes are left out because they take no focus. A new input must be added here as
// well as in createCriteria.
void TfrmFiltroAtividades::setUpTabOrder() {
    // Focus moves group by group; inside a group "Todos" comes before "Lista".
    const QList<QWidget*> order = {
        rbtGFTodos, rbtGFLista, btnGrupoFilial, rbtFTodos,    rbtFLista,   btnFilial,    depDataIni, depDataFin,
        rbtPTodos,  rbtPLista,  btnProcesso,    chbConcluida, chbValidada, rbtRTodos,    rbtRLista,  btnResponsavel,
        rbtOCTodos, rbtOCLista, btnOperConcl,   rbtOVTodos,   rbtOVLista,  btnOperValid,
    };
    // Links each widget to the one before it, hence the start at 1: the 22 widgets give 21 links.
    // Qt needs the pairs made in running order, since a later call can move a widget that was
    // already placed.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Declares the columns before there is data; the rows arrive when a search button is clicked. The
// data sets and sources are children of the screen and are destroyed with it. Field names must
// match the columns in the server's replies, as well as the keys used by the picker handlers and
// kListCounts.
void TfrmFiltroAtividades::createPickerDataSets() {
    cdsGrupoFilial = named(new TClientDataSet(this), "cdsGrupoFilial");
    cdsGrupoFilialIDMARCADO = markField(cdsGrupoFilial);
    cdsGrupoFilialCDGRUPFILI = declareField<TStringField>(cdsGrupoFilial, QStringLiteral("CDGRUPFILI"), 10)
                                   .label(QStringLiteral("Código"))
                                   .width(15);
    cdsGrupoFilialNMGRUPFILI = declareField<TStringField>(cdsGrupoFilial, QStringLiteral("NMGRUPFILI"), 40)
                                   .label(QStringLiteral("Nome"))
                                   .width(38);
    dtsGrupoFilial = named(new TDataSource(this), "dtsGrupoFilial");
    dtsGrupoFilial->SetDataSet(cdsGrupoFilial);

    cdsFilial = named(new TClientDataSet(this), "cdsFilial");
    cdsFilialIDMARCADO = markField(cdsFilial);
    cdsFilialCDFILIAL =
        declareField<TStringField>(cdsFilial, QStringLiteral("CDFILIAL"), 4).label(QStringLiteral("Código"));
    cdsFilialNMFILIAL =
        declareField<TStringField>(cdsFilial, QStringLiteral("NMFILIAL"), 30).label(QStringLiteral("Nome"));
    dtsFilial = named(new TDataSource(this), "dtsFilial");
    dtsFilial->SetDataSet(cdsFilial);
    btnFilial->Title = QStringLiteral("Filial");
    btnFilial->FieldCodigo = QStringLiteral("CDFILIAL");
    btnFilial->FieldNome = QStringLiteral("NMFILIAL");
    btnFilial->DataSource = dtsFilial;

    cdsProcesso = named(new TClientDataSet(this), "cdsProcesso");
    cdsProcessoIDMARCADO = markField(cdsProcesso);
    cdsProcessoCOD =
        declareField<TStringField>(cdsProcesso, QStringLiteral("COD"), 40).label(QStringLiteral("Código")).width(5);
    cdsProcessoNMPROCESSOFILIAL = declareField<TStringField>(cdsProcesso, QStringLiteral("NMPROCESSOFILIAL"), 100)
                                      .label(QStringLiteral("Nome"))
                                      .width(20);
    cdsProcessoINICIO =
        declareField<TStringField>(cdsProcesso, QStringLiteral("INICIO"), 10).label(QStringLiteral("Início")).width(12);
    cdsProcessoFIM =
        declareField<TStringField>(cdsProcesso, QStringLiteral("FIM"), 10).label(QStringLiteral("Fim")).width(12);
    // Hidden, yet it is the key by which processes are selected and counted. The user sees COD and
    // the name instead.
    cdsProcessoNRPROCESSOFILIAL = declareField<TFloatField>(cdsProcesso, QStringLiteral("NRPROCESSOFILIAL"))
                                      .label(QStringLiteral("Código"))
                                      .width(5)
                                      .hidden();
    cdsProcessoDTINIVIGENCIA = declareField<TDateTimeField>(cdsProcesso, QStringLiteral("DTINIVIGENCIA"))
                                   .label(QStringLiteral("Início"))
                                   .width(12)
                                   .hidden();
    cdsProcessoDTFINVIGENCIA = declareField<TDateTimeField>(cdsProcesso, QStringLiteral("DTFINVIGENCIA"))
                                   .label(QStringLiteral("Fim"))
                                   .width(12)
                                   .hidden();
    dtsProcesso = named(new TDataSource(this), "dtsProcesso");
    dtsProcesso->SetDataSet(cdsProcesso);

    // Filled row by row in btnResponsavelClick rather than from a server reply, since it merges
    // operators and operator groups.
    cdsResponsavel = named(new TClientDataSet(this), "cdsResponsavel");
    cdsResponsavelIDMARCADO = markField(cdsResponsavel);
    // Holds a one-letter prefix plus the code. An operator code of the full 12 characters gives
    // 13, well within the 20 declared.
    cdsResponsavelCHAVE = declareField<TStringField>(cdsResponsavel, QStringLiteral("CHAVE"), 20).hidden();
    cdsResponsavelTIPO =
        declareField<TStringField>(cdsResponsavel, QStringLiteral("TIPO"), 10).label(QStringLiteral("Tipo")).width(12);
    cdsResponsavelCODIGO = declareField<TStringField>(cdsResponsavel, QStringLiteral("CODIGO"), 12)
                               .label(QStringLiteral("Código"))
                               .width(15);
    cdsResponsavelNOME =
        declareField<TStringField>(cdsResponsavel, QStringLiteral("NOME"), 100).label(QStringLiteral("Nome")).width(23);
    dtsResponsavel = named(new TDataSource(this), "dtsResponsavel");
    dtsResponsavel->SetDataSet(cdsResponsavel);
}

// qryOperador serves three pickers: responsible, conclusion and validation. A change to its SQL or
// fields therefore affects all of them.
void TfrmFiltroAtividades::createOperatorQueries() {
    qryOperador = named(new TADOIBQuery(this), "qryOperador");
    setUpQuery(qryOperador, {QStringLiteral("SELECT CDOPERADOR, NMOPERADOR"), QStringLiteral("FROM OPERADOR"),
                             QStringLiteral("ORDER BY CDOPERADOR")});
    qryOperadorCDOPERADOR = declareField<TADOIBStringField>(qryOperador, QStringLiteral("CDOPERADOR"), 12)
                                .label(QStringLiteral("Código"))
                                .width(15);
    qryOperadorNMOPERADOR =
        declareField<TADOIBStringField>(qryOperador, QStringLiteral("NMOPERADOR"), 40).label(QStringLiteral("Nome"));
    dtsOperador = named(new TDataSource(this), "dtsOperador");
    // The data source is given the inner data set that Query() returns, not the wrapper. The
    // picker and the counts for both operator criteria read through this source.
    dtsOperador->SetDataSet(qryOperador->Query());

    // Has no data source because it is never shown directly; its rows are copied into
    // cdsResponsavel.
    qryGrupoOperador = named(new TADOIBQuery(this), "qryGrupoOperador");
    setUpQuery(qryGrupoOperador, {QStringLiteral("SELECT CDGRUPOPER, DSGRUPOPER"), QStringLiteral("FROM GRUPOPER"),
                                  QStringLiteral("ORDER BY CDGRUPOPER")});
    qryGrupoOperadorCDGRUPOPER = declareField<TADOIBStringField>(qryGrupoOperador, QStringLiteral("CDGRUPOPER"), 2);
    qryGrupoOperadorDSGRUPOPER = declareField<TADOIBStringField>(qryGrupoOperador, QStringLiteral("DSGRUPOPER"), 30);
}

void TfrmFiltroAtividades::bindHandlers() {
    // Both radios of a group share the group's one handler.
    const auto bindRadio = [this](QRadioButton* radio, void (TfrmFiltroAtividades::*handler)(QObject*)) {
        // clicked is emitted for a user's click but not for setChecked. Code that changes a radio
        // itself must therefore set the search button's state too, as restoreCriterion does.
        connectHandler(radio, &QRadioButton::clicked, [this, radio, handler] { (this->*handler)(radio); });
    };
    bindRadio(rbtGFTodos, &TfrmFiltroAtividades::rbtGFListaClick);
    bindRadio(rbtGFLista, &TfrmFiltroAtividades::rbtGFListaClick);
    bindRadio(rbtFTodos, &TfrmFiltroAtividades::rbtFTodosClick);
    bindRadio(rbtFLista, &TfrmFiltroAtividades::rbtFTodosClick);
    bindRadio(rbtPTodos, &TfrmFiltroAtividades::rbtPListaClick);
    bindRadio(rbtPLista, &TfrmFiltroAtividades::rbtPListaClick);
    bindRadio(rbtRTodos, &TfrmFiltroAtividades::rbtRTodosClick);
    bindRadio(rbtRLista, &TfrmFiltroAtividades::rbtRTodosClick);
    bindRadio(rbtOCTodos, &TfrmFiltroAtividades::rbtOCTodosClick);
    bindRadio(rbtOCLista, &TfrmFiltroAtividades::rbtOCTodosClick);
    bindRadio(rbtOVTodos, &TfrmFiltroAtividades::rbtOVListaClick);
    bindRadio(rbtOVLista, &TfrmFiltroAtividades::rbtOVListaClick);

    depDataIni->OnExit = [this](QObject* s) { depDataIniExit(s); };
    depDataFin->OnExit = [this](QObject* s) { depDataFinExit(s); };
    depDataIni->OnDateChange = [this](QObject* s) { depDataIniDateChange(s); };
    depDataFin->OnDateChange = [this](QObject* s) { depDataFinDateChange(s); };

    // A pick shows in its criterion's count once the picker has closed.
    const auto bindSearch = [this](TBtnPesquisa* button, void (TfrmFiltroAtividades::*handler)(QObject*)) {
        // The count is redrawn after the handler returns, when the member holds the new pick. If
        // the handler throws, the redraw is skipped and the old count stays.
        button->OnClick = [this, handler](QObject* s) {
            (this->*handler)(s);
            showListCounts();
        };
    };
    bindSearch(btnGrupoFilial, &TfrmFiltroAtividades::btnGrupoFilialClick);
    bindSearch(btnFilial, &TfrmFiltroAtividades::btnFilialClick);
    bindSearch(btnProcesso, &TfrmFiltroAtividades::btnProcessoClick);
    bindSearch(btnResponsavel, &TfrmFiltroAtividades::btnResponsavelClick);
    bindSearch(btnOperConcl, &TfrmFiltroAtividades::btnOperConclClick);
    bindSearch(btnOperValid, &TfrmFiltroAtividades::btnOperValidClick);
    for (QRadioButton* lista : {rbtGFLista, rbtFLista, rbtPLista, rbtRLista, rbtOCLista, rbtOVLista})
        connect(lista, &QRadioButton::toggled, this, [this] { showListCounts(); });
}

// ---- Radios and dates --------------------------------------------------------

void TfrmFiltroAtividades::rbtGFListaClick(QObject*) { btnGrupoFilial->setEnabled(rbtGFLista->isChecked()); }
void TfrmFiltroAtividades::rbtFTodosClick(QObject*) { btnFilial->setEnabled(rbtFLista->isChecked()); }
void TfrmFiltroAtividades::rbtPListaClick(QObject*) { btnProcesso->setEnabled(rbtPLista->isChecked()); }
void TfrmFiltroAtividades::rbtRTodosClick(QObject*) { btnResponsavel->setEnabled(rbtRLista->isChecked()); }
void TfrmFiltroAtividades::rbtOCTodosClick(QObject*) { btnOperConcl->setEnabled(rbtOCLista->isChecked()); }
void TfrmFiltroAtividades::rbtOVListaClick(QObject*) { btnOperValid->setEnabled(rbtOVLista->isChecked()); }

// VerificarFiltro repeats this check for both dates, so a confirm does not depend on the edit
// having lost focus.
void TfrmFiltroAtividades::depDataIniExit(QObject*) { depDataIni->CheckValidDate(); }
void TfrmFiltroAtividades::depDataFinExit(QObject*) { depDataFin->CheckValidDate(); }

namespace {
// DayOfWeek counts from 1 for Sunday, while the list counts from 0. A Wednesday gives 4, index 3,
// "Quarta", and so "Qua".
QString weekDayAbbreviation(const TDateEditPlus* edit) {
    return edit->NomeSemana.at(DayOfWeek(edit->GetDate()) - 1).left(3);
}

void showWeekDay(const TDateEditPlus* edit, QLineEdit* box) {
    // An emptied edit has no date to name, so the box is blanked rather than left with the
    // previous day.
    if (EmptyString(edit->text()))
        box->clear();
    else
        box->setText(weekDayAbbreviation(edit));
}
}  // namespace

void TfrmFiltroAtividades::depDataIniDateChange(QObject*) { showWeekDay(depDataIni, edtDiaSemanaIni); }
void TfrmFiltroAtividades::depDataFinDateChange(QObject*) { showWeekDay(depDataFin, edtDiaSemanaFin); }

// ---- Verification ------------------------------------------------------------

namespace {
// Focus first, so the user lands on the control at fault when the message closes.
void refuse(TfrmFiltroAtividades* screen, QWidget* control, const QString& key) {
    control->setFocus();
    // Neither this nor VerificarFiltro returns a result, and sbtConfirmaClick tests none. A
    // refusal therefore holds back the save only through MensErro leaving by an exception.
    MensErro(screen->msgPadrao->Msg(key), true);
}

// "Lista" needs a list the server can read. Without one ("T", an empty text
// of a preset without the key, an empty list) the screen's own message says
// the criterion must be given; a list that is there but cannot be used (an
// unreadable text, too many keys) is refused saying what is wrong with it.
void checkList(TfrmFiltroAtividades* screen, QRadioButton* lista, const QString& member, const QString& missingKey,
               const QString& labelKey) {
    if (!lista->isChecked())
        return;
    QString error;
    if (wire::parseSelection(member, &error))
        return;
    if (member.isEmpty() || member == kAll || member.trimmed() == QLatin1String("[]")) {
        refuse(screen, lista, missingKey);
        return;
    }
    lista->setFocus();
    MensErro(QStringLiteral("%1: a lista não pode ser usada (%2). Escolha os itens de novo.")
                 .arg(screen->msgPadrao->Msg(labelKey).trimmed(), error),
             true);
}
}  // namespace

void TfrmFiltroAtividades::VerificarFiltro() {
    depDataIni->CheckValidDate();
    depDataFin->CheckValidDate();
    checkList(this, rbtGFLista, stGrupoFilial, QStringLiteral("GrupoFilialNInf"), QStringLiteral("GrupoFilial"));
    checkList(this, rbtFLista, stFilial, QStringLiteral("FilialNInf"), QStringLiteral("Filial"));
    if (EmptyString(depDataIni->text()))
        refuse(this, depDataIni, QStringLiteral("DataIniNInf"));
    if (EmptyString(depDataFin->text()))
        refuse(this, depDataFin, QStringLiteral("DataFinNInf"));
    if (depDataFin->GetDate() < depDataIni->GetDate())
        refuse(this, depDataFin, QStringLiteral("DataIni>DataFin"));
    checkList(this, rbtPLista, stProcesso, QStringLiteral("ProcessoNInf"), QStringLiteral("Processo"));
    checkList(this, rbtRLista, stResponsavel, QStringLiteral("ResponsavelNInf"), QStringLiteral("Responsavel"));
    checkList(this, rbtOCLista, stOperConcl, QStringLiteral("OperConclNInf"), QStringLiteral("OperadorConclusao"));
    checkList(this, rbtOVLista, stOperValid, QStringLiteral("OperValidNInf"), QStringLiteral("OperadorValidacao"));
    VerificaListas();
    stConcluida = VdChk(chbConcluida);
    stValidada = VdChk(chbValidada);
}

QString TfrmFiltroAtividades::presetListKey(const QGroupBox* group) const {
    const std::pair<const QGroupBox*, const char*> keys[] = {
        {grbGrupoFilial, "stGrupoFilial"}, {grbFilial, "stFilial"},       {grbProcesso, "stProcesso"},
        {grbResponsavel, "stResponsavel"}, {grbOperConcl, "stOperConcl"}, {grbOperValid, "stOperValid"}};
    for (const auto& [box, key] : keys)
        if (box == group)
            return QString::fromLatin1(key);
    return QString();
}

void TfrmFiltroAtividades::VerificaListas() {
    if (rbtGFTodos->isChecked())
        stGrupoFilial = kAll;
    if (rbtFTodos->isChecked())
        stFilial = kAll;
    if (rbtPTodos->isChecked())
        stProcesso = kAll;
    if (rbtRTodos->isChecked())
        stResponsavel = kAll;
    if (rbtOCTodos->isChecked())
        stOperConcl = kAll;
    if (rbtOVTodos->isChecked())
        stOperValid = kAll;
}

// Grey gives "T", checked gives "S" and unchecked gives "N". A box left untouched since the screen
// was built is grey and so yields "T".
QString TfrmFiltroAtividades::VdChk(QCheckBox* Check) {
    switch (boxState(Check)) {
        case cbGrayed: return kAll;
        case cbChecked: return QStringLiteral("S");
        case cbUnchecked: break;
    }
    return QStringLiteral("N");
}

// ---- Defaults, save, restore, confirm ---------------------------------------

void TfrmFiltroAtividades::FormCreate(QObject* Sender) {
    TfrmFiltroPadrao::FormCreate(Sender);
    // Both ends are set to today, which makes the default period a single day.
    depDataIni->SetDate(Date());
    // Written directly, so the first display does not depend on SetDate raising the date change
    // event.
    edtDiaSemanaIni->setText(weekDayAbbreviation(depDataIni));
    depDataFin->SetDate(Date());
    edtDiaSemanaFin->setText(weekDayAbbreviation(depDataFin));
    stGrupoFilial = kAll;
    stFilial = kAll;
    stProcesso = kAll;
    stResponsavel = kAll;
    stOperConcl = kAll;
    stOperValid = kAll;
    stConcluida = kAll;
    stValidada = kAll;
    // Puts the defaults in FiltroAtual before the first FormActivate. Without it that activation
    // would restore an empty record over the values just set.
    SalvaFiltro();
}

// Stores both halves of each criterion: the widget state, needed to redraw the dialog, and the
// string with its value. AtualizaFiltro must restore every field written here, so a new criterion
// belongs in both.
void TfrmFiltroAtividades::SalvaFiltro() {
    const TfrmFiltroAtividades& screen = theFilterScreen();
    FiltroAtual.boGrupoFilialLista = screen.rbtGFLista->isChecked();
    FiltroAtual.stGrupoFilial = screen.stGrupoFilial;
    FiltroAtual.boFilialLista = screen.rbtFLista->isChecked();
    FiltroAtual.stFilial = screen.stFilial;
    FiltroAtual.dtDataIni = screen.depDataIni->GetDate();
    FiltroAtual.dtDataFin = screen.depDataFin->GetDate();
    FiltroAtual.boProcessoLista = screen.rbtPLista->isChecked();
    FiltroAtual.stProcesso = screen.stProcesso;
    FiltroAtual.csConcluida = boxState(screen.chbConcluida);
    FiltroAtual.stConcluida = screen.stConcluida;
    FiltroAtual.csValidada = boxState(screen.chbValidada);
    FiltroAtual.stValidada = screen.stValidada;
    FiltroAtual.boResponsavelLista = screen.rbtRLista->isChecked();
    FiltroAtual.stResponsavel = screen.stResponsavel;
    FiltroAtual.boOperConclLista = screen.rbtOCLista->isChecked();
    FiltroAtual.stOperConcl = screen.stOperConcl;
    FiltroAtual.boOperValidLista = screen.rbtOVLista->isChecked();
    FiltroAtual.stOperValid = screen.stOperValid;
}

namespace {
void restoreCriterion(QRadioButton* listRadio, QRadioButton* allRadio, QWidget* button, bool isList, QString& member,
                      const QString& value) {
    listRadio->setChecked(isList);
    allRadio->setChecked(!isList);
    // Set by hand because setChecked does not run the click handlers that normally do it.
    button->setEnabled(isList);
    member = value;
}
}  // namespace

// Replaces the whole state of the dialog with FiltroAtual. As that record is written just by
// FormCreate and by a confirm, reopening after a cancelled edit shows the last accepted filter.
void TfrmFiltroAtividades::AtualizaFiltro() {
    TfrmFiltroAtividades& screen = theFilterScreen();
    const TFiltroAtual& f = FiltroAtual;
    restoreCriterion(screen.rbtGFLista, screen.rbtGFTodos, screen.btnGrupoFilial, f.boGrupoFilialLista,
                     screen.stGrupoFilial, f.stGrupoFilial);
    restoreCriterion(screen.rbtFLista, screen.rbtFTodos, screen.btnFilial, f.boFilialLista, screen.stFilial,
                     f.stFilial);
    screen.depDataIni->SetDate(f.dtDataIni);
    screen.depDataFin->SetDate(f.dtDataFin);
    restoreCriterion(screen.rbtPLista, screen.rbtPTodos, screen.btnProcesso, f.boProcessoLista, screen.stProcesso,
                     f.stProcesso);
    screen.chbConcluida->setCheckState(qtCheckState(f.csConcluida));
    screen.stConcluida = f.stConcluida;
    screen.chbValidada->setCheckState(qtCheckState(f.csValidada));
    screen.stValidada = f.stValidada;
    restoreCriterion(screen.rbtRLista, screen.rbtRTodos, screen.btnResponsavel, f.boResponsavelLista,
                     screen.stResponsavel, f.stResponsavel);
    restoreCriterion(screen.rbtOCLista, screen.rbtOCTodos, screen.btnOperConcl, f.boOperConclLista, screen.stOperConcl,
                     f.stOperConcl);
    restoreCriterion(screen.rbtOVLista, screen.rbtOVTodos, screen.btnOperValid, f.boOperValidLista, screen.stOperValid,
                     f.stOperValid);
}

void TfrmFiltroAtividades::FormActivate(QObject*) {
    AtualizaFiltro();
    showListCounts();
    // The user starts with the first criterion, not the confirm button at the far end of the tab order.
    (rbtGFLista->isChecked() ? rbtGFLista : rbtGFTodos)->setFocus(Qt::ActiveWindowFocusReason);
}

// Order matters: the filter is checked, then saved, and FiltroAtual is complete before the
// management screen is asked to load. An exception in an earlier step skips the later ones and
// leaves the dialog open.
void TfrmFiltroAtividades::sbtConfirmaClick(QObject*) {
    VerificarFiltro();
    SalvaFiltro();
    theManagementScreen().GetFiliaisTela(true);
    // At start-up the screen is applied without being shown: it is not active
    // and must stay hidden.
    if (theFilterScreen().Active())
        theFilterScreen().Close();
}

// Closing hides the screen instead of destroying it, so frmFiltroAtividades stays valid and the
// widgets and picker data sets are kept for the next opening.
void TfrmFiltroAtividades::FormClose(QObject*, TCloseAction& Action) { Action = caHide; }

// ---- Pickers -----------------------------------------------------------------

namespace {
// Calls a server method without arguments and passes the reply through CheckResultServ before it
// reaches a data set. It needs the management screen, whose connection it borrows.
OleVariant remoteList(const QString& method) {
    OleVariant reply = theManagementScreen().netGerenciaProcessoUnidade->AppServer().invoke(method, {});
    return CheckResultServ(reply, true, 0);
}
}  // namespace

// The list is fetched again on every click, so the picker shows the groups as they are now.
// stGrupoFilial is the selection the picker works on.
void TfrmFiltroAtividades::btnGrupoFilialClick(QObject*) {
    cdsGrupoFilial->SetData(remoteList(QStringLiteral("GetGrupoFilial")));
    PesquisaLista(dtsGrupoFilial, QStringLiteral("CDGRUPFILI"), msgPadrao->Msg(QStringLiteral("GrupoFilial")), false,
                  stGrupoFilial);
}

void TfrmFiltroAtividades::btnFilialClick(QObject*) {
    const QString groups = rbtGFTodos->isChecked() ? kAll : stGrupoFilial;
    cdsFilial->SetData(theManagementScreen().GetFiliais(groups, kAll));
    PesquisaLista(dtsFilial, QStringLiteral("CDFILIAL"), msgPadrao->Msg(QStringLiteral("Filial")), false, stFilial);
}

void TfrmFiltroAtividades::btnProcessoClick(QObject*) {
    cdsProcesso->SetData(remoteList(QStringLiteral("GetProcesso")));
    // Selects by the hidden NRPROCESSOFILIAL, not by the COD column shown as the code. The count
    // table uses the same key and must keep doing so.
    PesquisaLista(dtsProcesso, QStringLiteral("NRPROCESSOFILIAL"), msgPadrao->Msg(QStringLiteral("Processo")), false,
                  stProcesso);
}

namespace {
// The prefix keeps the two kinds apart: operator "01" becomes "O01" and group "01" becomes "G01",
// so equal codes do not clash in one list. The fields can be assigned only between Insert and
// Post.
void insertResponsible(TfrmFiltroAtividades* screen, const QString& keyPrefix, const QString& kind, const QString& code,
                       const QString& name) {
    screen->cdsResponsavel->Insert();
    screen->cdsResponsavelCHAVE->SetAsString(keyPrefix + code);
    screen->cdsResponsavelTIPO->SetAsString(kind);
    screen->cdsResponsavelCODIGO->SetAsString(code);
    screen->cdsResponsavelNOME->SetAsString(name);
    screen->cdsResponsavel->Post();
}
}  // namespace

void TfrmFiltroAtividades::btnResponsavelClick(QObject*) {
    // Created once, on the first click, because the data set stays active between clicks. Emptying
    // it next keeps a second click from adding every row twice.
    if (!cdsResponsavel->Active())
        cdsResponsavel->CreateDataSet();
    cdsResponsavel->EmptyDataSet();

    // Closing before opening runs the SQL again, so changes made since the last click appear, and
    // reading starts at the first row.
    qryOperador->Close();
    qryOperador->Open();
    while (!qryOperador->Eof()) {
        insertResponsible(this, QStringLiteral("O"), QStringLiteral("Operador"),
                          qryOperador->FieldByName(QStringLiteral("CDOPERADOR"))->AsString(),
                          qryOperador->FieldByName(QStringLiteral("NMOPERADOR"))->AsString());
        qryOperador->Next();
    }

    // Groups are added to the same data set after the operators, with their description in the
    // name column.
    qryGrupoOperador->Close();
    qryGrupoOperador->Open();
    while (!qryGrupoOperador->Eof()) {
        insertResponsible(this, QStringLiteral("G"), QStringLiteral("Grupo"),
                          qryGrupoOperador->FieldByName(QStringLiteral("CDGRUPOPER"))->AsString(),
                          qryGrupoOperador->FieldByName(QStringLiteral("DSGRUPOPER"))->AsString());
        qryGrupoOperador->Next();
    }

    PesquisaLista(dtsResponsavel, QStringLiteral("CHAVE"), msgPadrao->Msg(QStringLiteral("Responsavel")), false,
                  stResponsavel);
}

// Reopens the shared operator query, so the list is current and back at its first row even if
// btnResponsavelClick left it at the end.
void TfrmFiltroAtividades::btnOperConclClick(QObject*) {
    qryOperador->Close();
    qryOperador->Open();
    PesquisaLista(dtsOperador, QStringLiteral("CDOPERADOR"), msgPadrao->Msg(QStringLiteral("OperadorConclusao")), false,
                  stOperConcl);
}

// Same list as for the conclusion operator; the title and the member that takes the selection are
// what differ.
void TfrmFiltroAtividades::btnOperValidClick(QObject*) {
    qryOperador->Close();
    qryOperador->Open();
    PesquisaLista(dtsOperador, QStringLiteral("CDOPERADOR"), msgPadrao->Msg(QStringLiteral("OperadorValidacao")), false,
                  stOperValid);
}

// ---- Presets -----------------------------------------------------------------

namespace {
// Pairs a stored key with a pointer to member, so saving and loading walk the same table and
// cannot disagree about which string a key belongs to.
struct PresetKey {
    const char* key;
    QString TfrmFiltroAtividades::*member;
};

// The keys are the names under which values are stored, so renaming one makes presets saved
// earlier lose that value. The table covers the eight strings, not the radios or the dates.
const PresetKey kPresets[] = {
    {"stGrupoFilial", &TfrmFiltroAtividades::stGrupoFilial}, {"stFilial", &TfrmFiltroAtividades::stFilial},
    {"stProcesso", &TfrmFiltroAtividades::stProcesso},       {"stResponsavel", &TfrmFiltroAtividades::stResponsavel},
    {"stOperConcl", &TfrmFiltroAtividades::stOperConcl},     {"stOperValid", &TfrmFiltroAtividades::stOperValid},
    {"stConcluida", &TfrmFiltroAtividades::stConcluida},     {"stValidada", &TfrmFiltroAtividades::stValidada},
};
}  // namespace

// The strings are put into Opcoes before the base handler runs; loading works in the reverse
// order.
void TfrmFiltroAtividades::btfSaveOpcClick(QObject* Sender) {
    for (const PresetKey& p : kPresets)
        Opcoes.setValue(QString::fromLatin1(p.key), this->*p.member);
    TfrmFiltroPadrao::btfSaveOpcClick(Sender);
}

void TfrmFiltroAtividades::btfLoadOpcClick(QObject* Sender) {
    // The base handler goes first so that Opcoes holds the chosen preset when the strings are read
    // from it.
    TfrmFiltroPadrao::btfLoadOpcClick(Sender);
    for (const PresetKey& p : kPresets) {
        // A key missing from the preset leaves the string empty. If that criterion is on "Lista",
        // lacksList then refuses it at the next confirm.
        this->*p.member = Opcoes.value(QString::fromLatin1(p.key));
        // The test on the member pointer makes this act in the pass that has just loaded
        // stConcluida; in earlier passes the string would still be the old one. "T" is shown as
        // the grey state.
        if (p.member == &TfrmFiltroAtividades::stConcluida && stConcluida == kAll)
            chbConcluida->setCheckState(Qt::PartiallyChecked);
        if (p.member == &TfrmFiltroAtividades::stValidada && stValidada == kAll)
            chbValidada->setCheckState(Qt::PartiallyChecked);
    }
    // Radios may have toggled before their strings were loaded, so the counts are redrawn once
    // everything is in place.
    showListCounts();
}

// ---- "Lista" counts ------------------------------------------------------------

namespace {
// Describes one criterion through pointers to members, so a single constant table works for any
// instance of the screen and showListCounts needs no branch per criterion.
struct ListCount {
    QRadioButton* TfrmFiltroAtividades::*lista;
    QLabel* TfrmFiltroAtividades::*label;
    QString TfrmFiltroAtividades::*member;
    TDataSource* TfrmFiltroAtividades::*candidates;
    // Must be the same key field that the criterion's handler gives to PesquisaLista, or the
    // selected values will not match the candidate rows.
    const char* keyField;
    // The arrays behind these lists live as long as the constant table that is initialised with
    // them. A copy of an entry would refer to the same arrays, not own its own.
    std::initializer_list<const char*> shownFields;
};

// Where each criterion's picker found its entries, and what names them.
const ListCount kListCounts[] = {
    {&TfrmFiltroAtividades::rbtGFLista,
     &TfrmFiltroAtividades::lblGFMarcados,
     &TfrmFiltroAtividades::stGrupoFilial,
     &TfrmFiltroAtividades::dtsGrupoFilial,
     "CDGRUPFILI",
     {"CDGRUPFILI", "NMGRUPFILI"}},
    {&TfrmFiltroAtividades::rbtFLista,
     &TfrmFiltroAtividades::lblFMarcados,
     &TfrmFiltroAtividades::stFilial,
     &TfrmFiltroAtividades::dtsFilial,
     "CDFILIAL",
     {"CDFILIAL", "NMFILIAL"}},
    {&TfrmFiltroAtividades::rbtPLista,
     &TfrmFiltroAtividades::lblPMarcados,
     &TfrmFiltroAtividades::stProcesso,
     &TfrmFiltroAtividades::dtsProcesso,
     "NRPROCESSOFILIAL",
     {"COD", "NMPROCESSOFILIAL"}},
    {&TfrmFiltroAtividades::rbtRLista,
     &TfrmFiltroAtividades::lblRMarcados,
     &TfrmFiltroAtividades::stResponsavel,
     &TfrmFiltroAtividades::dtsResponsavel,
     "CHAVE",
     {"TIPO", "CODIGO", "NOME"}},
    {&TfrmFiltroAtividades::rbtOCLista,
     &TfrmFiltroAtividades::lblOCMarcados,
     &TfrmFiltroAtividades::stOperConcl,
     &TfrmFiltroAtividades::dtsOperador,
     "CDOPERADOR",
     {"CDOPERADOR", "NMOPERADOR"}},
    {&TfrmFiltroAtividades::rbtOVLista,
     &TfrmFiltroAtividades::lblOVMarcados,
     &TfrmFiltroAtividades::stOperValid,
     &TfrmFiltroAtividades::dtsOperador,
     "CDOPERADOR",
     {"CDOPERADOR", "NMOPERADOR"}},
};
}  // namespace

// Rebuilds all six counts from the current radios and strings, keeping no state of its own, so it
// can be called after any change and as often as needed.
void TfrmFiltroAtividades::showListCounts() {
    for (const ListCount& c : kListCounts) {
        QRadioButton* lista = this->*c.lista;
        QLabel* label = this->*c.label;
        QString count, toolTip;
        if (lista->isChecked()) {
            QStringList shown;
            for (const char* field : c.shownFields)
                shown << QString::fromLatin1(field);
            // The candidates are the rows from the last time the picker was opened. With a preset
            // loaded before any search, that data set may not have been filled yet.
            const SelectionSummary summary(this->*c.member, (this->*c.candidates)->DataSet(),
                                           QString::fromLatin1(c.keyField), shown);
            count = summary.countText();
            toolTip = summary.toolTip();
        }
        // Starts from the full screen font each time, so the text returns to normal size once a
        // long count becomes short again. Fitting needs the new text, not the one still in the
        // label.
        label->setFont(fontFitting(screenFont(), count, label->width()));
        label->setText(count);
        label->setToolTip(toolTip);
        // The radio gets the same tooltip, so the selected entries can be read by pointing at
        // "Lista" as well as at the count.
        lista->setToolTip(toolTip);
    }
}
