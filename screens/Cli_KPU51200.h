#pragma once
// Management screen "Gerenciamento de Processos da Unidade": the branches the
// current filter selects and, below them, the activity log of the current
// branch.

#include "host/TfrmPadraoGrid.h"
#include "platform/core/OleVariant.h"
#include "screens/Cli_KPU51210.h"

#include <QString>

class ActivityDetailView;
class ActivityExport;
class QAction;
class QFrame;
class QScrollArea;
class QSplitter;
class TButtonFlat;
class TClientDataSet;
class TDataSet;
class TDataSource;
class TDBGrid;
class TDateTimeField;
class TFloatField;
class TNetConnection;
class TStringField;

class TfrmGerenciaProcessoUnidade : public TfrmPadraoGrid {
    Q_OBJECT

public:
    explicit TfrmGerenciaProcessoUnidade(QWidget* AOwner = nullptr);
    ~TfrmGerenciaProcessoUnidade() override;

    // Components added to the base browse screen.
    QFrame* panAtividades = nullptr;
    QScrollArea* scbAtividades = nullptr;
    TDBGrid* dbgAtividades = nullptr;
    TClientDataSet* cdsFiliais = nullptr;
    TDataSource* dtsAtividades = nullptr;
    TClientDataSet* cdsAtividades = nullptr;
    TNetConnection* netGerenciaProcessoUnidade = nullptr;
    QSplitter* splFilial = nullptr;
    TButtonFlat* sbtFiltrar = nullptr;
    QAction* mnuFiltrar = nullptr;

    // Persistent fields of cdsFiliais.
    TStringField* cdsFiliaisCDFILIAL = nullptr;
    TStringField* cdsFiliaisNMFILIAL = nullptr;

    // Persistent fields of cdsAtividades, in the dataset's order.
    TDateTimeField* cdsAtividadesDTLOGATIVFILIAL = nullptr;
    TDateTimeField* cdsAtividadesDTPROCESSA = nullptr;
    TStringField* cdsAtividadesNMATIVIDADEFILIAL = nullptr;
    TStringField* cdsAtividadesNMPROCESSOFILIAL = nullptr;
    TStringField* cdsAtividadesRESPONSAVEL = nullptr;
    TStringField* cdsAtividadesCONCLUSAO = nullptr;
    TStringField* cdsAtividadesNMOPERCONCL = nullptr;
    TStringField* cdsAtividadesVALIDACAO = nullptr;
    TStringField* cdsAtividadesNMOPERVALID = nullptr;
    TStringField* cdsAtividadesDSLOGATIVFILIAL = nullptr;
    TStringField* cdsAtividadesATUALIZACAO = nullptr;
    TStringField* cdsAtividadesNMOPERATU = nullptr;
    TStringField* cdsAtividadesNMOPERADOR = nullptr;
    TStringField* cdsAtividadesDSGRUPOPER = nullptr;
    TDateTimeField* cdsAtividadesDTCONCLUSAO = nullptr;
    TDateTimeField* cdsAtividadesDTVALIDACAO = nullptr;
    TStringField* cdsAtividadesCDFILIAL = nullptr;
    TFloatField* cdsAtividadesNRORDENAATIVIDADE = nullptr;
    TFloatField* cdsAtividadesNRATIVIDADEFILIAL = nullptr;
    TFloatField* cdsAtividadesNRRESPATIVFILIAL = nullptr;
    TDateTimeField* cdsAtividadesDTATUALIZACAO = nullptr;

    // Handlers taken over from the base screen (bound by name there).
    void FormCreate(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void sbtVerificarClick(QObject* Sender) override;
    void sbtProcurarClick(QObject* Sender) override;
    void dtsPadraoStateChange(QObject* Sender) override;

    // Reloads the branch list from FiltroAtual; with Manter the branch that
    // was current stays current when it is still in the list.
    void GetFiliaisTela(bool Manter);
    // Loads the activities of the current branch with FiltroAtual's criteria.
    void GetAtividades();
    // Asks the server for the branches of the two selections; gives the data
    // packet once it passed the reply check. Takes its own copies of both texts.
    OleVariant GetFiliais(QString stGrupoFilial, QString stFilial);

    // The activities of one branch with FiltroAtual's criteria: GetAtividades'
    // call, without the busy animation; gives the checked packet.
    OleVariant requestActivities(const QString& branch);

    void cdsFiliaisAfterScroll(TDataSet* DataSet);
    void cdsAtividadesCalcFields(TDataSet* DataSet);
    void sbtFiltrarClick(QObject* Sender);
    void mnuFiltrarClick(QObject* Sender);
    void netGerenciaProcessoUnidadeBeforeConnect(QObject* Sender);

    // Every visible field of the current activity, following the current row.
    void showActivityDetail();
    ActivityDetailView* activityDetailView() const { return m_detailView; }
    // The activity reports (current branch, every branch of the list).
    ActivityExport* activityExport() const { return m_export; }

private:
    void createDataSets();
    void createActivityArea();
    void setUpBranchGrid();
    void setUpActivityGrid();
    void setUpCommands();
    void attachBranchScroll();
    void updateStatusText();

    void setUpReports();

    TFiltroAtual m_loadedFilter;  // the filter the branch list on show was loaded with
    ActivityDetailView* m_detailView = nullptr;
    ActivityExport* m_export = nullptr;
};
