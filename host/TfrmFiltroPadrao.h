#pragma once

#include "host/HostExport.h"
#include "host/OptionList.h"
#include "host/PresetList.h"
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
// Commands: sbtConfirma and Enter (sbtConfirmaClick; the base's closes with
// mrOk; on a focused push button Enter presses that button, and a control
// that keeps Enter for itself, such as a date being typed, gets it instead),
// sbtCancela and Esc (sbtCancelaClick: closes with
// mrCancel), and the presets btfSaveOpc / btfLoadOpc / btfDeleteOpc (also in
// the popup menu ppmOpcoes of the criteria area). A preset holds the option
// list Opcoes and the states of the radio buttons, date edits and check boxes
// inside grbFiltroPadrao (by objectName). Presets are kept per user in
// PresetStore's file, under the screen's code (lblCodTela) or, without one,
// its class name. Save asks for a name (PresetSaveDialog; overwriting one asks
// first) and, where the area has date edits, whether the period is kept
// relative to today; load and delete choose from the saved names (the names
// are also in cdsCarregaOpcoes, field "NMOPCAO"); a load the user cancels
// ends with EAbort, so an overriding handler stops too. Problems with the
// file are reported (MensErro, without ending the action); so are option
// lines that a load refuses (a value with a line break), while the rest of
// the preset loads. The base's FormClose hides the screen (caHide). FormCreate
// keeps the screen's place per user (FormLayout).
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

    // The control states a preset keeps, and putting them back. A date edit
    // keeps its text, or with datesFromToday its date as days from today
    // ({"diasAPartirDeHoje": n}), which a restore adds to the day it runs.
    QJsonObject controlStates(bool datesFromToday = false) const;
    void restoreControlStates(const QJsonObject& states);

    // The option line that holds a criteria group's list, for the presets'
    // preview; the base's groups hold none.
    virtual QString presetListKey(const QGroupBox* group) const;

private:
    void buildPanel();
    void buildMenus();
    void bindHandlers();
    void enterPressed();
    PresetStore presetStore() const;
    bool hasDateEdits() const;
    void reportProblems(const PresetStore& store);
    // Fills cdsCarregaOpcoes and lets the user pick one; empty when cancelled.
    QString choosePreset(PresetStore& store, const QString& caption, const QString& action);
    // The saved presets with their criteria in words, in the store's order.
    QList<PresetEntry> presetEntries(PresetStore& store, const QStringList& names);

    QString m_presetFile;
};
