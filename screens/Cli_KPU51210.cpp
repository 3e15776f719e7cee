#include "screens/Cli_KPU51210.h"

#include <QCheckBox>
#include <QFont>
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
#include "host/MensErro.h"
#include "host/PesquisaLista.h"
#include "host/TADOIBQuery.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "host/TMessages.h"
#include "host/TNetConnection.h"
#include "host/ScreenFont.h"
#include "host/TdtmDBGeral.h"
#include "module/ModuleState.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/TField.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TDataSource.h"
#include "screens/Cli_KPU51200.h"

TFiltroAtual FiltroAtual;

namespace {

const QString kTodos = QStringLiteral("T");

const QStringList kMensagens = {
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

const QStringList kNomeSemana = {
    QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
    QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
    QStringLiteral("Sábado"),
};

const QColor clInfoBk(0xFF, 0xFF, 0xE1);
const QColor clBtnFace(0xF0, 0xF0, 0xF0);
const QColor clBlue(0x00, 0x00, 0xFF);

QFont fonteCriterio(bool negrito) { return screenFont(negrito); }

void pintaFundo(QWidget* controle, const QColor& cor) {
    QPalette paleta = controle->palette();
    paleta.setColor(QPalette::Base, cor);
    controle->setPalette(paleta);
}

// The search buttons' glyph: a magnifier, normal and greyed side by side.
QPixmap lupaGlyph() {
    constexpr int lado = 16;
    QPixmap faixa(2 * lado, lado);
    faixa.fill(Qt::transparent);
    QPainter pintor(&faixa);
    pintor.setRenderHint(QPainter::Antialiasing);
    const QColor cores[2] = {QColor(0x00, 0x00, 0x80), QColor(0x80, 0x80, 0x80)};
    for (int i = 0; i < 2; ++i) {
        const int x = i * lado;
        pintor.setPen(QPen(cores[i], 2));
        pintor.setBrush(i == 0 ? QColor(0xC0, 0xE0, 0xFF) : QColor(0xE0, 0xE0, 0xE0));
        pintor.drawEllipse(QRectF(x + 2, 2, 8, 8));
        pintor.setPen(QPen(cores[i], 3, Qt::SolidLine, Qt::RoundCap));
        pintor.drawLine(QPointF(x + 10, 10), QPointF(x + 14, 14));
    }
    return faixa;
}

TCheckBoxState estadoDe(const QCheckBox* caixa) {
    switch (caixa->checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    case Qt::Unchecked: break;
    }
    return cbUnchecked;
}

Qt::CheckState estadoQt(TCheckBoxState estado) {
    switch (estado) {
    case cbChecked: return Qt::Checked;
    case cbGrayed: return Qt::PartiallyChecked;
    case cbUnchecked: break;
    }
    return Qt::Unchecked;
}

// Save, restore and confirm always act on the one filter screen.
TfrmFiltroAtividades& telaFiltro() {
    if (!frmFiltroAtividades)
        throw std::logic_error("A tela de filtro ainda não foi criada.");
    return *frmFiltroAtividades;
}

TfrmGerenciaProcessoUnidade& telaGerencia() {
    if (!frmGerenciaProcessoUnidade)
        throw std::logic_error("A tela de gerenciamento de processos não está aberta.");
    return *frmGerenciaProcessoUnidade;
}

template <class T>
T* nomeia(T* objeto, const char* nome) {
    objeto->setObjectName(QString::fromLatin1(nome));
    return objeto;
}

QGroupBox* novoGrupo(QWidget* pai, const char* nome, const QString& titulo, int esquerda,
                     int topo, int largura, int altura) {
    auto* grupo = nomeia(new QGroupBox(titulo, pai), nome);
    grupo->setFont(fonteCriterio(true));
    grupo->setGeometry(esquerda, topo, largura, altura);
    return grupo;
}

QRadioButton* novoRadio(QGroupBox* grupo, const char* nome, const QString& titulo, int topo,
                        int largura, bool marcado) {
    auto* radio = nomeia(new QRadioButton(titulo, grupo), nome);
    radio->setFont(fonteCriterio(false));
    radio->setGeometry(8, topo, largura, 17);
    radio->setChecked(marcado);
    return radio;
}

TBtnPesquisa* novoBotaoPesquisa(QGroupBox* grupo, const char* nome, QRadioButton* lista) {
    auto* botao = nomeia(new TBtnPesquisa(grupo), nome);
    botao->setFont(fonteCriterio(false));
    botao->setGeometry(72, 47, 21, 21);
    botao->setHint(QStringLiteral("Pesquisar"));
    botao->SetGlyph(lupaGlyph(), 2);
    botao->setAssociate(lista);
    botao->setEnabled(false);
    return botao;
}

TDateEditPlus* novaData(QGroupBox* grupo, const char* nome, int topo) {
    auto* data = nomeia(new TDateEditPlus(grupo), nome);
    data->setFont(fonteCriterio(false));
    data->setGeometry(29, topo, 121, 21);
    pintaFundo(data, clInfoBk);
    data->setValidDateColor(clBlue);
    data->SaveTime = false;
    data->NomeSemana = kNomeSemana;
    return data;
}

QLineEdit* novoDiaSemana(QGroupBox* grupo, const char* nome, int topo) {
    auto* dia = nomeia(new QLineEdit(grupo), nome);
    dia->setFont(fonteCriterio(false));
    dia->setGeometry(154, topo, 57, 21);
    dia->setEnabled(false);
    dia->setFocusPolicy(Qt::NoFocus);
    dia->setMaxLength(3);
    pintaFundo(dia, clBtnFace);
    return dia;
}

QLabel* novoRotulo(QGroupBox* grupo, const char* nome, const QString& texto, int topo) {
    auto* rotulo = nomeia(new QLabel(texto, grupo), nome);
    rotulo->setFont(fonteCriterio(false));
    rotulo->move(8, topo);
    rotulo->resize(rotulo->sizeHint());
    return rotulo;
}

QCheckBox* novaCaixa(QGroupBox* grupo, const char* nome, const QString& titulo, int topo) {
    auto* caixa = nomeia(new QCheckBox(titulo, grupo), nome);
    caixa->setFont(fonteCriterio(false));
    caixa->setGeometry(8, topo, 97, 17);
    caixa->setTristate(true);
    caixa->setCheckState(Qt::PartiallyChecked);
    return caixa;
}

// An empty label or a zero width keeps the field's default (its name, its size).
void descreveCampo(TField* f, const char* componente, const QString& rotulo, int largura,
                   bool visivel = true) {
    f->setObjectName(QString::fromLatin1(componente));
    if (!rotulo.isEmpty())
        f->setDisplayLabel(rotulo);
    if (largura > 0)
        f->setDisplayWidth(largura);
    f->setVisible(visivel);
}

TStringField* campoTexto(TDataSet* dados, const char* componente, const char* campo, int tamanho,
                         const QString& rotulo = {}, int largura = 0,
                         TFieldKind tipo = fkData) {
    auto* f = new TStringField(dados, QString::fromLatin1(campo), tamanho, tipo);
    descreveCampo(f, componente, rotulo, largura);
    return f;
}

// The picker marks rows in this column; nothing here computes it.
TStringField* campoMarcado(TDataSet* dados, const char* componente) {
    return campoTexto(dados, componente, "IDMARCADO", 1, {}, 0, fkCalculated);
}

TADOIBStringField* campoConsulta(TADOIBQuery* consulta, const char* componente, const char* campo,
                                 int tamanho, const QString& rotulo = {}, int largura = 0) {
    auto* f = new TADOIBStringField(consulta, QString::fromLatin1(campo), tamanho);
    descreveCampo(f, componente, rotulo, largura);
    return f;
}

void configuraConsulta(TADOIBQuery* consulta, const QStringList& sql) {
    consulta->ADOConnection = dtmDBGeral->adcGeral;
    consulta->DataBase = dtmDBGeral->dtbGeral;
    consulta->Transaction = dtmDBGeral->ibtGeral;
    consulta->SQL = sql;
    consulta->ADOLockType = ltReadOnly;
    consulta->ADOCursorLocation = clUseClient;
    consulta->ADOCursorType = ctKeyset;
    consulta->ADOCacheSize = 1;
    consulta->ADOMaxRecords = 0;
    consulta->ADOMarshalOptions = moMarshalAll;
    consulta->ADOEnableBCD = false;
    consulta->ADOFiltered = false;
    consulta->ADOPrepared = false;
    consulta->CachedUpdates = false;
    consulta->ObjectView = false;
    consulta->AutoCalcFields = true;
    consulta->ParamCheck = true;
}

}  // namespace

TfrmFiltroAtividades::TfrmFiltroAtividades(QWidget* AOwner) : TfrmFiltroPadrao(AOwner) {
    setObjectName(QStringLiteral("frmFiltroAtividades"));
    setCaption(QStringLiteral("Filtro Gerenciamento de Processos da Unidade"));
    move(206, 140);
    setClientSize(631, 196);

    lblCodTela->setText(QStringLiteral("KPU51210"));
    lblCodTela->resize(53, lblCodTela->height());
    grbFiltroPadrao->resize(576, 196);
    panMenu->setGeometry(576, panMenu->y(), panMenu->width(), 196);
    msgPadrao->Messages = kMensagens;

    QWidget* area = grbFiltroPadrao;

    grbGrupoFilial = novoGrupo(area, "grbGrupoFilial", QStringLiteral("Grupo de Filial"), 6, 8, 110, 90);
    rbtGFTodos = novoRadio(grbGrupoFilial, "rbtGFTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtGFLista = novoRadio(grbGrupoFilial, "rbtGFLista", QStringLiteral("Lista"), 49, 57, false);
    btnGrupoFilial = novoBotaoPesquisa(grbGrupoFilial, "btnGrupoFilial", rbtGFLista);

    grbFilial = novoGrupo(area, "grbFilial", QStringLiteral("Filial"), 120, 8, 110, 90);
    rbtFTodos = novoRadio(grbFilial, "rbtFTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtFLista = novoRadio(grbFilial, "rbtFLista", QStringLiteral("Lista"), 49, 57, false);
    btnFilial = novoBotaoPesquisa(grbFilial, "btnFilial", rbtFLista);

    grbPeriodo = novoGrupo(area, "grbPeriodo", QStringLiteral("Período"), 234, 8, 223, 90);
    lblDe = novoRotulo(grbPeriodo, "lblDe", QStringLiteral("De"), 25);
    lblAte = novoRotulo(grbPeriodo, "lblAte", QStringLiteral("Até"), 48);
    depDataIni = novaData(grbPeriodo, "depDataIni", 21);
    depDataFin = novaData(grbPeriodo, "depDataFin", 44);
    edtDiaSemanaIni = novoDiaSemana(grbPeriodo, "edtDiaSemanaIni", 21);
    edtDiaSemanaFin = novoDiaSemana(grbPeriodo, "edtDiaSemanaFin", 44);

    grbProcesso = novoGrupo(area, "grbProcesso", QStringLiteral("Processo"), 461, 8, 110, 90);
    rbtPTodos = novoRadio(grbProcesso, "rbtPTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtPLista = novoRadio(grbProcesso, "rbtPLista", QStringLiteral("Lista"), 49, 65, false);
    btnProcesso = novoBotaoPesquisa(grbProcesso, "btnProcesso", rbtPLista);

    grbSituacao = novoGrupo(area, "grbSituacao", QStringLiteral("Situação"), 6, 101, 110, 90);
    chbConcluida = novaCaixa(grbSituacao, "chbConcluida", QStringLiteral("Concluída"), 25);
    chbValidada = novaCaixa(grbSituacao, "chbValidada", QStringLiteral("Validada"), 49);

    grbResponsavel = novoGrupo(area, "grbResponsavel", QStringLiteral("Responsável"), 120, 101, 110, 90);
    rbtRTodos = novoRadio(grbResponsavel, "rbtRTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtRLista = novoRadio(grbResponsavel, "rbtRLista", QStringLiteral("Lista"), 49, 65, false);
    btnResponsavel = novoBotaoPesquisa(grbResponsavel, "btnResponsavel", rbtRLista);

    grbOperConcl = novoGrupo(area, "grbOperConcl", QStringLiteral("Conclusão"), 234, 101, 110, 90);
    rbtOCTodos = novoRadio(grbOperConcl, "rbtOCTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtOCLista = novoRadio(grbOperConcl, "rbtOCLista", QStringLiteral("Lista"), 49, 65, false);
    btnOperConcl = novoBotaoPesquisa(grbOperConcl, "btnOperConcl", rbtOCLista);

    grbOperValid = novoGrupo(area, "grbOperValid", QStringLiteral("Validação"), 348, 101, 110, 90);
    rbtOVTodos = novoRadio(grbOperValid, "rbtOVTodos", QStringLiteral("Todos"), 25, 65, true);
    rbtOVLista = novoRadio(grbOperValid, "rbtOVLista", QStringLiteral("Lista"), 49, 65, false);
    btnOperValid = novoBotaoPesquisa(grbOperValid, "btnOperValid", rbtOVLista);

    // Focus moves group by group; inside a group "Todos" comes before "Lista".
    const QList<QWidget*> ordem = {
        rbtGFTodos, rbtGFLista, btnGrupoFilial, rbtFTodos,  rbtFLista,  btnFilial,
        depDataIni, depDataFin, rbtPTodos,      rbtPLista,  btnProcesso, chbConcluida,
        chbValidada, rbtRTodos, rbtRLista,      btnResponsavel, rbtOCTodos, rbtOCLista,
        btnOperConcl, rbtOVTodos, rbtOVLista,   btnOperValid,
    };
    for (qsizetype i = 1; i < ordem.size(); ++i)
        QWidget::setTabOrder(ordem[i - 1], ordem[i]);

    btnFilial->Title = QStringLiteral("Filial");
    btnFilial->FieldCodigo = QStringLiteral("CDFILIAL");
    btnFilial->FieldNome = QStringLiteral("NMFILIAL");

    // Picker data.
    cdsGrupoFilial = nomeia(new TClientDataSet(this), "cdsGrupoFilial");
    cdsGrupoFilialIDMARCADO = campoMarcado(cdsGrupoFilial, "cdsGrupoFilialIDMARCADO");
    cdsGrupoFilialCDGRUPFILI = campoTexto(cdsGrupoFilial, "cdsGrupoFilialCDGRUPFILI", "CDGRUPFILI", 10,
                                          QStringLiteral("Código"), 15);
    cdsGrupoFilialNMGRUPFILI = campoTexto(cdsGrupoFilial, "cdsGrupoFilialNMGRUPFILI", "NMGRUPFILI", 40,
                                          QStringLiteral("Nome"), 38);
    dtsGrupoFilial = nomeia(new TDataSource(this), "dtsGrupoFilial");
    dtsGrupoFilial->SetDataSet(cdsGrupoFilial);

    cdsFilial = nomeia(new TClientDataSet(this), "cdsFilial");
    cdsFilialIDMARCADO = campoMarcado(cdsFilial, "cdsFilialIDMARCADO");
    cdsFilialCDFILIAL = campoTexto(cdsFilial, "cdsFilialCDFILIAL", "CDFILIAL", 4, QStringLiteral("Código"));
    cdsFilialNMFILIAL = campoTexto(cdsFilial, "cdsFilialNMFILIAL", "NMFILIAL", 30, QStringLiteral("Nome"));
    dtsFilial = nomeia(new TDataSource(this), "dtsFilial");
    dtsFilial->SetDataSet(cdsFilial);
    btnFilial->DataSource = dtsFilial;

    cdsProcesso = nomeia(new TClientDataSet(this), "cdsProcesso");
    cdsProcessoIDMARCADO = campoMarcado(cdsProcesso, "cdsProcessoIDMARCADO");
    cdsProcessoCOD = campoTexto(cdsProcesso, "cdsProcessoCOD", "COD", 40, QStringLiteral("Código"), 5);
    cdsProcessoNMPROCESSOFILIAL = campoTexto(cdsProcesso, "cdsProcessoNMPROCESSOFILIAL", "NMPROCESSOFILIAL",
                                             100, QStringLiteral("Nome"), 20);
    cdsProcessoINICIO = campoTexto(cdsProcesso, "cdsProcessoINICIO", "INICIO", 10, QStringLiteral("Início"), 12);
    cdsProcessoFIM = campoTexto(cdsProcesso, "cdsProcessoFIM", "FIM", 10, QStringLiteral("Fim"), 12);
    cdsProcessoNRPROCESSOFILIAL = new TFloatField(cdsProcesso, QStringLiteral("NRPROCESSOFILIAL"));
    descreveCampo(cdsProcessoNRPROCESSOFILIAL, "cdsProcessoNRPROCESSOFILIAL", QStringLiteral("Código"), 5, false);
    cdsProcessoDTINIVIGENCIA = new TDateTimeField(cdsProcesso, QStringLiteral("DTINIVIGENCIA"));
    descreveCampo(cdsProcessoDTINIVIGENCIA, "cdsProcessoDTINIVIGENCIA", QStringLiteral("Início"), 12, false);
    cdsProcessoDTFINVIGENCIA = new TDateTimeField(cdsProcesso, QStringLiteral("DTFINVIGENCIA"));
    descreveCampo(cdsProcessoDTFINVIGENCIA, "cdsProcessoDTFINVIGENCIA", QStringLiteral("Fim"), 12, false);
    dtsProcesso = nomeia(new TDataSource(this), "dtsProcesso");
    dtsProcesso->SetDataSet(cdsProcesso);

    cdsResponsavel = nomeia(new TClientDataSet(this), "cdsResponsavel");
    cdsResponsavelIDMARCADO = campoMarcado(cdsResponsavel, "cdsResponsavelIDMARCADO");
    cdsResponsavelCHAVE = campoTexto(cdsResponsavel, "cdsResponsavelCHAVE", "CHAVE", 20);
    cdsResponsavelCHAVE->setVisible(false);
    cdsResponsavelTIPO = campoTexto(cdsResponsavel, "cdsResponsavelTIPO", "TIPO", 10, QStringLiteral("Tipo"), 12);
    cdsResponsavelCODIGO = campoTexto(cdsResponsavel, "cdsResponsavelCODIGO", "CODIGO", 12,
                                      QStringLiteral("Código"), 15);
    cdsResponsavelNOME = campoTexto(cdsResponsavel, "cdsResponsavelNOME", "NOME", 100, QStringLiteral("Nome"), 23);
    dtsResponsavel = nomeia(new TDataSource(this), "dtsResponsavel");
    dtsResponsavel->SetDataSet(cdsResponsavel);

    qryOperador = nomeia(new TADOIBQuery(this), "qryOperador");
    configuraConsulta(qryOperador, {QStringLiteral("SELECT CDOPERADOR, NMOPERADOR"),
                                    QStringLiteral("FROM OPERADOR"),
                                    QStringLiteral("ORDER BY CDOPERADOR")});
    qryOperadorCDOPERADOR = campoConsulta(qryOperador, "qryOperadorCDOPERADOR", "CDOPERADOR", 12,
                                          QStringLiteral("Código"), 15);
    qryOperadorNMOPERADOR = campoConsulta(qryOperador, "qryOperadorNMOPERADOR", "NMOPERADOR", 40,
                                          QStringLiteral("Nome"));
    dtsOperador = nomeia(new TDataSource(this), "dtsOperador");
    dtsOperador->SetDataSet(qryOperador->Query());

    qryGrupoOperador = nomeia(new TADOIBQuery(this), "qryGrupoOperador");
    configuraConsulta(qryGrupoOperador, {QStringLiteral("SELECT CDGRUPOPER, DSGRUPOPER"),
                                         QStringLiteral("FROM GRUPOPER"),
                                         QStringLiteral("ORDER BY CDGRUPOPER")});
    qryGrupoOperadorCDGRUPOPER = campoConsulta(qryGrupoOperador, "qryGrupoOperadorCDGRUPOPER", "CDGRUPOPER", 2);
    qryGrupoOperadorDSGRUPOPER = campoConsulta(qryGrupoOperador, "qryGrupoOperadorDSGRUPOPER", "DSGRUPOPER", 30);

    // Both radios of a group share the group's one handler.
    const auto liga = [this](QRadioButton* radio, void (TfrmFiltroAtividades::*tratador)(QObject*)) {
        connectHandler(radio, &QRadioButton::clicked, [this, radio, tratador] { (this->*tratador)(radio); });
    };
    liga(rbtGFTodos, &TfrmFiltroAtividades::rbtGFListaClick);
    liga(rbtGFLista, &TfrmFiltroAtividades::rbtGFListaClick);
    liga(rbtFTodos, &TfrmFiltroAtividades::rbtFTodosClick);
    liga(rbtFLista, &TfrmFiltroAtividades::rbtFTodosClick);
    liga(rbtPTodos, &TfrmFiltroAtividades::rbtPListaClick);
    liga(rbtPLista, &TfrmFiltroAtividades::rbtPListaClick);
    liga(rbtRTodos, &TfrmFiltroAtividades::rbtRTodosClick);
    liga(rbtRLista, &TfrmFiltroAtividades::rbtRTodosClick);
    liga(rbtOCTodos, &TfrmFiltroAtividades::rbtOCTodosClick);
    liga(rbtOCLista, &TfrmFiltroAtividades::rbtOCTodosClick);
    liga(rbtOVTodos, &TfrmFiltroAtividades::rbtOVListaClick);
    liga(rbtOVLista, &TfrmFiltroAtividades::rbtOVListaClick);

    depDataIni->OnExit = [this](QObject* s) { depDataIniExit(s); };
    depDataFin->OnExit = [this](QObject* s) { depDataFinExit(s); };
    depDataIni->OnDateChange = [this](QObject* s) { depDataIniDateChange(s); };
    depDataFin->OnDateChange = [this](QObject* s) { depDataFinDateChange(s); };

    btnGrupoFilial->OnClick = [this](QObject* s) { btnGrupoFilialClick(s); };
    btnFilial->OnClick = [this](QObject* s) { btnFilialClick(s); };
    btnProcesso->OnClick = [this](QObject* s) { btnProcessoClick(s); };
    btnResponsavel->OnClick = [this](QObject* s) { btnResponsavelClick(s); };
    btnOperConcl->OnClick = [this](QObject* s) { btnOperConclClick(s); };
    btnOperValid->OnClick = [this](QObject* s) { btnOperValidClick(s); };
}

// ---- Radios and dates --------------------------------------------------------

void TfrmFiltroAtividades::rbtGFListaClick(QObject*) { btnGrupoFilial->setEnabled(rbtGFLista->isChecked()); }
void TfrmFiltroAtividades::rbtFTodosClick(QObject*) { btnFilial->setEnabled(rbtFLista->isChecked()); }
void TfrmFiltroAtividades::rbtPListaClick(QObject*) { btnProcesso->setEnabled(rbtPLista->isChecked()); }
void TfrmFiltroAtividades::rbtRTodosClick(QObject*) { btnResponsavel->setEnabled(rbtRLista->isChecked()); }
void TfrmFiltroAtividades::rbtOCTodosClick(QObject*) { btnOperConcl->setEnabled(rbtOCLista->isChecked()); }
void TfrmFiltroAtividades::rbtOVListaClick(QObject*) { btnOperValid->setEnabled(rbtOVLista->isChecked()); }

void TfrmFiltroAtividades::depDataIniExit(QObject*) { depDataIni->CheckValidDate(); }
void TfrmFiltroAtividades::depDataFinExit(QObject*) { depDataFin->CheckValidDate(); }

namespace {
QString diaSemana(const TDateEditPlus* data) {
    return data->NomeSemana.at(DayOfWeek(data->GetDate()) - 1).left(3);
}

void atualizaDiaSemana(const TDateEditPlus* data, QLineEdit* dia) {
    if (EmptyString(data->text()))
        dia->clear();
    else
        dia->setText(diaSemana(data));
}
}  // namespace

void TfrmFiltroAtividades::depDataIniDateChange(QObject*) { atualizaDiaSemana(depDataIni, edtDiaSemanaIni); }
void TfrmFiltroAtividades::depDataFinDateChange(QObject*) { atualizaDiaSemana(depDataFin, edtDiaSemanaFin); }

// ---- Verification ------------------------------------------------------------

namespace {
// Focus first, so the user lands on the control at fault when the message closes.
void recusa(TfrmFiltroAtividades* tela, QWidget* controle, const QString& chave) {
    controle->setFocus();
    MensErro(tela->msgPadrao->Msg(chave), true);
}
}  // namespace

void TfrmFiltroAtividades::VerificarFiltro() {
    depDataIni->CheckValidDate();
    depDataFin->CheckValidDate();
    if (rbtGFLista->isChecked() && stGrupoFilial == kTodos)
        recusa(this, rbtGFLista, QStringLiteral("GrupoFilialNInf"));
    if (rbtFLista->isChecked() && stFilial == kTodos)
        recusa(this, rbtFLista, QStringLiteral("FilialNInf"));
    if (EmptyString(depDataIni->text()))
        recusa(this, depDataIni, QStringLiteral("DataIniNInf"));
    if (EmptyString(depDataFin->text()))
        recusa(this, depDataFin, QStringLiteral("DataFinNInf"));
    if (depDataFin->GetDate() < depDataIni->GetDate())
        recusa(this, depDataFin, QStringLiteral("DataIni>DataFin"));
    if (rbtPLista->isChecked() && stProcesso == kTodos)
        recusa(this, rbtPLista, QStringLiteral("ProcessoNInf"));
    if (rbtRLista->isChecked() && stResponsavel == kTodos)
        recusa(this, rbtRLista, QStringLiteral("ResponsavelNInf"));
    if (rbtOCLista->isChecked() && stOperConcl == kTodos)
        recusa(this, rbtOCLista, QStringLiteral("OperConclNInf"));
    if (rbtOVLista->isChecked() && stOperValid == kTodos)
        recusa(this, rbtOVLista, QStringLiteral("OperValidNInf"));
    VerificaListas();
    stConcluida = VdChk(chbConcluida);
    stValidada = VdChk(chbValidada);
}

void TfrmFiltroAtividades::VerificaListas() {
    if (rbtGFTodos->isChecked()) stGrupoFilial = kTodos;
    if (rbtFTodos->isChecked()) stFilial = kTodos;
    if (rbtPTodos->isChecked()) stProcesso = kTodos;
    if (rbtRTodos->isChecked()) stResponsavel = kTodos;
    if (rbtOCTodos->isChecked()) stOperConcl = kTodos;
    if (rbtOVTodos->isChecked()) stOperValid = kTodos;
}

QString TfrmFiltroAtividades::VdChk(QCheckBox* Check) {
    switch (Check->checkState()) {
    case Qt::PartiallyChecked: return kTodos;
    case Qt::Checked: return QStringLiteral("S");
    case Qt::Unchecked: break;
    }
    return QStringLiteral("N");
}

// ---- Defaults, save, restore, confirm ---------------------------------------

void TfrmFiltroAtividades::FormCreate(QObject* Sender) {
    TfrmFiltroPadrao::FormCreate(Sender);
    depDataIni->SetDate(Date());
    edtDiaSemanaIni->setText(diaSemana(depDataIni));
    depDataFin->SetDate(Date());
    edtDiaSemanaFin->setText(diaSemana(depDataFin));
    stGrupoFilial = kTodos;
    stFilial = kTodos;
    stProcesso = kTodos;
    stResponsavel = kTodos;
    stOperConcl = kTodos;
    stOperValid = kTodos;
    stConcluida = kTodos;
    stValidada = kTodos;
    SalvaFiltro();
}

void TfrmFiltroAtividades::SalvaFiltro() {
    const TfrmFiltroAtividades& tela = telaFiltro();
    FiltroAtual.boGrupoFilialLista = tela.rbtGFLista->isChecked();
    FiltroAtual.stGrupoFilial = tela.stGrupoFilial;
    FiltroAtual.boFilialLista = tela.rbtFLista->isChecked();
    FiltroAtual.stFilial = tela.stFilial;
    FiltroAtual.dtDataIni = tela.depDataIni->GetDate();
    FiltroAtual.dtDataFin = tela.depDataFin->GetDate();
    FiltroAtual.boProcessoLista = tela.rbtPLista->isChecked();
    FiltroAtual.stProcesso = tela.stProcesso;
    FiltroAtual.csConcluida = estadoDe(tela.chbConcluida);
    FiltroAtual.stConcluida = tela.stConcluida;
    FiltroAtual.csValidada = estadoDe(tela.chbValidada);
    FiltroAtual.stValidada = tela.stValidada;
    FiltroAtual.boResponsavelLista = tela.rbtRLista->isChecked();
    FiltroAtual.stResponsavel = tela.stResponsavel;
    FiltroAtual.boOperConclLista = tela.rbtOCLista->isChecked();
    FiltroAtual.stOperConcl = tela.stOperConcl;
    FiltroAtual.boOperValidLista = tela.rbtOVLista->isChecked();
    FiltroAtual.stOperValid = tela.stOperValid;
}

namespace {
void restauraCriterio(QRadioButton* lista, QRadioButton* todos, QWidget* botao, bool boLista,
                      QString& membro, const QString& valor) {
    lista->setChecked(boLista);
    todos->setChecked(!boLista);
    botao->setEnabled(boLista);
    membro = valor;
}
}  // namespace

void TfrmFiltroAtividades::AtualizaFiltro() {
    TfrmFiltroAtividades& tela = telaFiltro();
    const TFiltroAtual& f = FiltroAtual;
    restauraCriterio(tela.rbtGFLista, tela.rbtGFTodos, tela.btnGrupoFilial, f.boGrupoFilialLista,
                     tela.stGrupoFilial, f.stGrupoFilial);
    restauraCriterio(tela.rbtFLista, tela.rbtFTodos, tela.btnFilial, f.boFilialLista, tela.stFilial,
                     f.stFilial);
    tela.depDataIni->SetDate(f.dtDataIni);
    tela.depDataFin->SetDate(f.dtDataFin);
    restauraCriterio(tela.rbtPLista, tela.rbtPTodos, tela.btnProcesso, f.boProcessoLista,
                     tela.stProcesso, f.stProcesso);
    tela.chbConcluida->setCheckState(estadoQt(f.csConcluida));
    tela.stConcluida = f.stConcluida;
    tela.chbValidada->setCheckState(estadoQt(f.csValidada));
    tela.stValidada = f.stValidada;
    restauraCriterio(tela.rbtRLista, tela.rbtRTodos, tela.btnResponsavel, f.boResponsavelLista,
                     tela.stResponsavel, f.stResponsavel);
    restauraCriterio(tela.rbtOCLista, tela.rbtOCTodos, tela.btnOperConcl, f.boOperConclLista,
                     tela.stOperConcl, f.stOperConcl);
    restauraCriterio(tela.rbtOVLista, tela.rbtOVTodos, tela.btnOperValid, f.boOperValidLista,
                     tela.stOperValid, f.stOperValid);
}

void TfrmFiltroAtividades::FormActivate(QObject*) { AtualizaFiltro(); }

void TfrmFiltroAtividades::sbtConfirmaClick(QObject*) {
    VerificarFiltro();
    SalvaFiltro();
    telaGerencia().GetFiliaisTela(true);
    // At start-up the screen is applied without being shown: it is not active
    // and must stay hidden.
    if (telaFiltro().Active())
        telaFiltro().Close();
}

void TfrmFiltroAtividades::FormClose(QObject*, TCloseAction& Action) { Action = caHide; }

// ---- Pickers -----------------------------------------------------------------

namespace {
OleVariant listaRemota(const QString& metodo) {
    OleVariant resposta =
        telaGerencia().netGerenciaProcessoUnidade->AppServer().invoke(metodo, {});
    return CheckResultServ(resposta, true, 0);
}
}  // namespace

void TfrmFiltroAtividades::btnGrupoFilialClick(QObject*) {
    cdsGrupoFilial->SetData(listaRemota(QStringLiteral("GetGrupoFilial")));
    PesquisaLista(dtsGrupoFilial, QStringLiteral("CDGRUPFILI"), msgPadrao->Msg(QStringLiteral("GrupoFilial")),
                  false, stGrupoFilial);
}

void TfrmFiltroAtividades::btnFilialClick(QObject*) {
    const QString grupos = rbtGFTodos->isChecked() ? kTodos : stGrupoFilial;
    cdsFilial->SetData(telaGerencia().GetFiliais(grupos, kTodos));
    PesquisaLista(dtsFilial, QStringLiteral("CDFILIAL"), msgPadrao->Msg(QStringLiteral("Filial")), false,
                  stFilial);
}

void TfrmFiltroAtividades::btnProcessoClick(QObject*) {
    cdsProcesso->SetData(listaRemota(QStringLiteral("GetProcesso")));
    PesquisaLista(dtsProcesso, QStringLiteral("NRPROCESSOFILIAL"), msgPadrao->Msg(QStringLiteral("Processo")),
                  false, stProcesso);
}

namespace {
void incluiResponsavel(TfrmFiltroAtividades* tela, const QString& tipoChave, const QString& tipo,
                       const QString& codigo, const QString& nome) {
    tela->cdsResponsavel->Insert();
    tela->cdsResponsavelCHAVE->SetAsString(tipoChave + codigo);
    tela->cdsResponsavelTIPO->SetAsString(tipo);
    tela->cdsResponsavelCODIGO->SetAsString(codigo);
    tela->cdsResponsavelNOME->SetAsString(nome);
    tela->cdsResponsavel->Post();
}
}  // namespace

void TfrmFiltroAtividades::btnResponsavelClick(QObject*) {
    if (!cdsResponsavel->Active())
        cdsResponsavel->CreateDataSet();
    cdsResponsavel->EmptyDataSet();

    qryOperador->Close();
    qryOperador->Open();
    while (!qryOperador->Eof()) {
        incluiResponsavel(this, QStringLiteral("O"), QStringLiteral("Operador"),
                          qryOperador->FieldByName(QStringLiteral("CDOPERADOR"))->AsString(),
                          qryOperador->FieldByName(QStringLiteral("NMOPERADOR"))->AsString());
        qryOperador->Next();
    }

    qryGrupoOperador->Close();
    qryGrupoOperador->Open();
    while (!qryGrupoOperador->Eof()) {
        incluiResponsavel(this, QStringLiteral("G"), QStringLiteral("Grupo"),
                          qryGrupoOperador->FieldByName(QStringLiteral("CDGRUPOPER"))->AsString(),
                          qryGrupoOperador->FieldByName(QStringLiteral("DSGRUPOPER"))->AsString());
        qryGrupoOperador->Next();
    }

    PesquisaLista(dtsResponsavel, QStringLiteral("CHAVE"), msgPadrao->Msg(QStringLiteral("Responsavel")), false,
                  stResponsavel);
}

void TfrmFiltroAtividades::btnOperConclClick(QObject*) {
    qryOperador->Close();
    qryOperador->Open();
    PesquisaLista(dtsOperador, QStringLiteral("CDOPERADOR"), msgPadrao->Msg(QStringLiteral("OperadorConclusao")),
                  false, stOperConcl);
}

void TfrmFiltroAtividades::btnOperValidClick(QObject*) {
    qryOperador->Close();
    qryOperador->Open();
    PesquisaLista(dtsOperador, QStringLiteral("CDOPERADOR"), msgPadrao->Msg(QStringLiteral("OperadorValidacao")),
                  false, stOperValid);
}

// ---- Presets -----------------------------------------------------------------

namespace {
struct ChavePreset {
    const char* chave;
    QString TfrmFiltroAtividades::*membro;
};

const ChavePreset kPresets[] = {
    {"stGrupoFilial", &TfrmFiltroAtividades::stGrupoFilial},
    {"stFilial", &TfrmFiltroAtividades::stFilial},
    {"stProcesso", &TfrmFiltroAtividades::stProcesso},
    {"stResponsavel", &TfrmFiltroAtividades::stResponsavel},
    {"stOperConcl", &TfrmFiltroAtividades::stOperConcl},
    {"stOperValid", &TfrmFiltroAtividades::stOperValid},
    {"stConcluida", &TfrmFiltroAtividades::stConcluida},
    {"stValidada", &TfrmFiltroAtividades::stValidada},
};
}  // namespace

void TfrmFiltroAtividades::btfSaveOpcClick(QObject* Sender) {
    for (const ChavePreset& p : kPresets)
        Opcoes.setValue(QString::fromLatin1(p.chave), this->*p.membro);
    TfrmFiltroPadrao::btfSaveOpcClick(Sender);
}

void TfrmFiltroAtividades::btfLoadOpcClick(QObject* Sender) {
    TfrmFiltroPadrao::btfLoadOpcClick(Sender);
    for (const ChavePreset& p : kPresets) {
        this->*p.membro = Opcoes.value(QString::fromLatin1(p.chave));
        if (p.membro == &TfrmFiltroAtividades::stConcluida && stConcluida == kTodos)
            chbConcluida->setCheckState(Qt::PartiallyChecked);
        if (p.membro == &TfrmFiltroAtividades::stValidada && stValidada == kTodos)
            chbValidada->setCheckState(Qt::PartiallyChecked);
    }
}
