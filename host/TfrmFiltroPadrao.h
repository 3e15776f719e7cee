#pragma once

#include "host/HostExport.h"
#include "host/OptionList.h"
#include "host/PresetStore.h"
#include "host/TButtonFlat.h"
#include "host/TMessages.h"
#include "platform/widgets/TForm.h"

class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class TClientDataSet;

// The standard filter screen: the criteria area grbFiltroPadrao on the left,
// the side panel panMenu (buttons in panBotoes, the screen code lblCodTela)
// on the right. Children are placed by position.
//
// Commands: sbtConfirma (sbtConfirmaClick; the base's closes with mrOk),
// sbtCancela and Esc (sbtCancelaClick: closes with mrCancel), and the presets
// btfSaveOpc / btfLoadOpc / btfDeleteOpc (also in the popup menu ppmOpcoes of
// the criteria area). A preset holds the option list Opcoes and the states of
// the radio buttons, date edits and check boxes inside grbFiltroPadrao (by
// objectName). Presets are kept per user in PresetStore's file, under the
// screen's code (lblCodTela) or, without one, its class name. Save asks for a
// name (overwriting one asks first), load and delete choose from the saved
// names (the names are also in cdsCarregaOpcoes, field "NMOPCAO"); a load
// the user cancels ends with EAbort, so an overriding handler stops too. Problems
// with the file are reported (MensErro, without ending the action).
// The base's FormClose hides the screen (caHide). FormCreate keeps the
// screen's place per user (FormLayout).
class HOST_EXPORT TfrmFiltroPadrao : public TForm {
    Q_OBJECT
public:
    explicit TfrmFiltroPadrao(QWidget* AOwner = nullptr);
    ~TfrmFiltroPadrao() override;

    QLabel* lblCodTela;
    QGroupBox* grbFiltroPadrao;
    QFrame* panMenu;
    QFrame* panBotoes;
    TButtonFlat* sbtConfirma;
    TButtonFlat* sbtCancela;
    TButtonFlat* btfSaveOpc;
    TButtonFlat* btfLoadOpc;
    TButtonFlat* btfDeleteOpc;
    TMessages* msgPadrao;
    QMenu* ppmOpcoes;
    QMenu* PopupMenu1;
    TClientDataSet* cdsCarregaOpcoes;

    OptionList Opcoes;

    void FormCreate(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;

    virtual void sbtConfirmaClick(QObject* Sender);
    virtual void sbtCancelaClick(QObject* Sender);
    virtual void btfSaveOpcClick(QObject* Sender);
    virtual void btfLoadOpcClick(QObject* Sender);
    virtual void btfDeleteOpcClick(QObject* Sender);

    QString presetScreenKey() const;
    // The store the preset commands use; tests may point it at another file.
    QString presetFilePath() const;
    void setPresetFilePath(const QString& path) { m_presetFile = path; }

    // The control states a preset keeps, and putting them back.
    QJsonObject controlStates() const;
    void restoreControlStates(const QJsonObject& states);

private:
    void buildPanel();
    void buildMenus();
    void bindHandlers();
    PresetStore presetStore() const;
    void reportProblems(const PresetStore& store);
    // Fills cdsCarregaOpcoes and lets the user pick one; empty when cancelled.
    QString choosePreset(PresetStore& store, const QString& caption);

    QString m_presetFile;
};
