#pragma once
// Helpers of the filter screen's tests: they drive the real widgets the way a
// user does (click, type, confirm, close) and capture what the screens report.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

#include <gtest/gtest.h>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class QAbstractButton;
class QWidget;
class TDateEditPlus;
class TfrmFiltroAtividades;
class TfrmPesquisaLista;
struct TFiltroAtual;

namespace filtro_test {

// Texts the application's error display received since the last clear.
QStringList& reportedErrors();
void clearReportedErrors();

// The module's one filter screen; fails the test when it does not exist.
TfrmFiltroAtividades& filterScreen();

// Opens the filter screen as the management screen's filter command does
// (modally) and runs the steps while it is shown and active. A screen still
// open afterwards is closed with the window's close command (cancel).
void withOpenFilter(const std::function<void(TfrmFiltroAtividades&)>& steps);

void click(QAbstractButton* button);
// Replaces the edit's text by typing, then moves the focus on.
void typeDate(TDateEditPlus* edit, const QString& text);
void confirmFilter();
void closeWithCloseBox();

// Answers the next list picker that opens: steps run while it is shown, then
// the picker is confirmed unless steps closed it. Returns at once; the picker
// is answered from the event loop.
void answerNextPicker(const std::function<void(TfrmPesquisaLista&)>& steps);
bool pickerAnswered();
// Drops an answer whose dialog never opened.
void cancelPendingAnswer();
// Ticks the rows whose text in the given column is one of the texts.
void tickRows(TfrmPesquisaLista& picker, const QString& columnTitle, const QStringList& texts);
// Texts of one column of the picker's rows, in order.
QStringList columnTexts(TfrmPesquisaLista& picker, const QString& columnTitle);

// Runs steps on the next modal dialog with that objectName, from the event loop.
void answerNextDialog(const QString& objectName, const std::function<void(QWidget&)>& steps);

// Presets through the base screen's commands and its dialogs.
// With relativePeriod the save dialog's "Período relativo a hoje" is ticked.
void savePreset(TfrmFiltroAtividades& screen, const QString& name, bool relativePeriod = false);
void loadPreset(TfrmFiltroAtividades& screen, const QString& name);
// Writes a preset of the filter screen straight into the store.
void writePreset(const QString& name, const QStringList& optionLines, const QJsonObject& controls = {});
void damagePresetFile();

// The defaults the filter screen saves at creation, for a given day.
TFiltroAtual defaultFilter();
// Applies the defaults again through the screen (open, "Todos" everywhere,
// both boxes grayed, today to today, confirm), so every test starts alike.
void resetToDefaults();

// Every filter-screen test needs the shared server and module, and starts
// from the defaults.
class FiltroScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
};

}  // namespace filtro_test
