#pragma once

#include <QString>

#include "host/TfrmFiltroPadrao.h"
#include "platform/core/TDateTime.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TADOIBQuery;
class TADOIBStringField;
class TBtnPesquisa;
class TClientDataSet;
class TDataSource;
class TDateEditPlus;
class TDateTimeField;
class TFloatField;
class TStringField;

// State of a three-state check box, in the platform's order (not Qt's).
enum TCheckBoxState : unsigned char { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

// The filter in force. Written only by TfrmFiltroAtividades::SalvaFiltro; read
// by the branch and activity loads and by the filter screen's restore.
// Selection strings: "T" = no list; situation codes: "T" either, "S" yes, "N" no.
struct TFiltroAtual {
    bool boGrupoFilialLista = false;
    QString stGrupoFilial;
    bool boFilialLista = false;
    QString stFilial;
    TDateTime dtDataIni;
    TDateTime dtDataFin;
    bool boProcessoLista = false;
    QString stProcesso;
    TCheckBoxState csConcluida = cbUnchecked;
    QString stConcluida;
    TCheckBoxState csValidada = cbUnchecked;
    QString stValidada;
    bool boResponsavelLista = false;
    QString stResponsavel;
    bool boOperConclLista = false;
    QString stOperConcl;
    bool boOperValidLista = false;
    QString stOperValid;
};

extern TFiltroAtual FiltroAtual;

// "Filtro Gerenciamento de Processos da Unidade": edits a working copy of the
// current filter and writes it into FiltroAtual only when confirmed. Below
// each "Lista" radio, while it is checked, a label (lbl…Marcados) says how
// many entries the criterion's member holds; its tooltip, and the radio's,
// lists them.
class TfrmFiltroAtividades : public TfrmFiltroPadrao {
    Q_OBJECT

public:
    explicit TfrmFiltroAtividades(QWidget* AOwner = nullptr);

    // Criterion groups, in tab order.
    QGroupBox* grbGrupoFilial;
    QRadioButton* rbtGFTodos;
    QRadioButton* rbtGFLista;
    TBtnPesquisa* btnGrupoFilial;
    QLabel* lblGFMarcados;

    QGroupBox* grbFilial;
    QRadioButton* rbtFTodos;
    QRadioButton* rbtFLista;
    TBtnPesquisa* btnFilial;
    QLabel* lblFMarcados;

    QGroupBox* grbPeriodo;
    QLabel* lblDe;
    QLabel* lblAte;
    TDateEditPlus* depDataIni;
    TDateEditPlus* depDataFin;
    QLineEdit* edtDiaSemanaIni;
    QLineEdit* edtDiaSemanaFin;

    QGroupBox* grbProcesso;
    QRadioButton* rbtPTodos;
    QRadioButton* rbtPLista;
    TBtnPesquisa* btnProcesso;
    QLabel* lblPMarcados;

    QGroupBox* grbSituacao;
    QCheckBox* chbConcluida;
    QCheckBox* chbValidada;

    QGroupBox* grbResponsavel;
    QRadioButton* rbtRTodos;
    QRadioButton* rbtRLista;
    TBtnPesquisa* btnResponsavel;
    QLabel* lblRMarcados;

    QGroupBox* grbOperConcl;
    QRadioButton* rbtOCTodos;
    QRadioButton* rbtOCLista;
    TBtnPesquisa* btnOperConcl;
    QLabel* lblOCMarcados;

    QGroupBox* grbOperValid;
    QRadioButton* rbtOVTodos;
    QRadioButton* rbtOVLista;
    TBtnPesquisa* btnOperValid;
    QLabel* lblOVMarcados;

    // Candidate lists of the pickers.
    TClientDataSet* cdsGrupoFilial;
    TStringField* cdsGrupoFilialIDMARCADO;
    TStringField* cdsGrupoFilialCDGRUPFILI;
    TStringField* cdsGrupoFilialNMGRUPFILI;
    TDataSource* dtsGrupoFilial;

    TClientDataSet* cdsFilial;
    TStringField* cdsFilialIDMARCADO;
    TStringField* cdsFilialCDFILIAL;
    TStringField* cdsFilialNMFILIAL;
    TDataSource* dtsFilial;

    TClientDataSet* cdsProcesso;
    TStringField* cdsProcessoIDMARCADO;
    TStringField* cdsProcessoCOD;
    TStringField* cdsProcessoNMPROCESSOFILIAL;
    TStringField* cdsProcessoINICIO;
    TStringField* cdsProcessoFIM;
    TFloatField* cdsProcessoNRPROCESSOFILIAL;
    TDateTimeField* cdsProcessoDTINIVIGENCIA;
    TDateTimeField* cdsProcessoDTFINVIGENCIA;
    TDataSource* dtsProcesso;

    TClientDataSet* cdsResponsavel;
    TStringField* cdsResponsavelIDMARCADO;
    TStringField* cdsResponsavelCHAVE;
    TStringField* cdsResponsavelTIPO;
    TStringField* cdsResponsavelCODIGO;
    TStringField* cdsResponsavelNOME;
    TDataSource* dtsResponsavel;

    TADOIBQuery* qryOperador;
    TADOIBStringField* qryOperadorCDOPERADOR;
    TADOIBStringField* qryOperadorNMOPERADOR;
    TDataSource* dtsOperador;

    TADOIBQuery* qryGrupoOperador;
    TADOIBStringField* qryGrupoOperadorCDGRUPOPER;
    TADOIBStringField* qryGrupoOperadorDSGRUPOPER;

    // Working members: the criteria while the screen is open.
    QString stGrupoFilial;
    QString stFilial;
    QString stProcesso;
    QString stResponsavel;
    QString stOperConcl;
    QString stOperValid;
    QString stConcluida;
    QString stValidada;

    // Handlers.
    void FormCreate(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormActivate(QObject* Sender) override;
    void sbtConfirmaClick(QObject* Sender) override;
    void btfSaveOpcClick(QObject* Sender) override;
    void btfLoadOpcClick(QObject* Sender) override;
    QString presetListKey(const QGroupBox* group) const override;

    void rbtGFListaClick(QObject* Sender);
    void rbtFTodosClick(QObject* Sender);
    void rbtPListaClick(QObject* Sender);
    void rbtRTodosClick(QObject* Sender);
    void rbtOCTodosClick(QObject* Sender);
    void rbtOVListaClick(QObject* Sender);

    void depDataIniExit(QObject* Sender);
    void depDataFinExit(QObject* Sender);
    void depDataIniDateChange(QObject* Sender);
    void depDataFinDateChange(QObject* Sender);

    void btnGrupoFilialClick(QObject* Sender);
    void btnFilialClick(QObject* Sender);
    void btnProcessoClick(QObject* Sender);
    void btnResponsavelClick(QObject* Sender);
    void btnOperConclClick(QObject* Sender);
    void btnOperValidClick(QObject* Sender);

    // Filter logic.
    void VerificarFiltro();
    void VerificaListas();
    QString VdChk(QCheckBox* Check);
    void SalvaFiltro();
    void AtualizaFiltro();

    // The "Lista" labels and tooltips, from the members as they stand.
    void showListCounts();

private:
    void createCriteria();
    void setUpTabOrder();
    void createPickerDataSets();
    void createOperatorQueries();
    void bindHandlers();
};
