#include "tests/module/FiltroTestSupport.h"

#include "tests/module/FiltroEnvironment.h"
#include "tests/support/ModalDriver.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "host/PesquisaLista.h"
#include "host/PresetChooserDialog.h"
#include "host/PresetSaveDialog.h"
#include "host/PresetStore.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "module/ModuleState.h"
#include "screens/Cli_KPU51210.h"

namespace filtro_test {

// Returns the environment's own list by reference, so clearing it here clears it for everyone who
// reads it.
QStringList& reportedErrors() { return FiltroEnvironment::instance().reportedErrors(); }

void clearReportedErrors() { reportedErrors().clear(); }

TfrmFiltroAtividades& filterScreen() {
    if (!frmFiltroAtividades)
        throw std::runtime_error("the filter screen does not exist");
    return *frmFiltroAtividades;
}

// The watch must exist before CriaFiltroAtividades, which returns only when the modal showing is
// over. The steps can be captured by reference because the watch is a local of this call.
void withOpenFilter(const std::function<void(TfrmFiltroAtividades&)>& steps) {
    TfrmFiltroAtividades& screen = filterScreen();
    // Active() already holds for the modal screen before its activation has
    // run the restore; wait for the window's activation itself.
    const ModalWatch watch(
        [&screen](QWidget& w) { return &w == &screen && screen.Active() && screen.isActiveWindow(); },
        [&screen, &steps](QWidget&) {
            steps(screen);
            // An answer whose dialog never opened would otherwise outlive this showing.
            cancelPendingAnswer();
            // Steps that confirm the filter may have closed the screen already; if not, closing it
            // here lets the modal call return.
            if (screen.isVisible())
                screen.close();
        });
    CriaFiltroAtividades(QStringLiteral("MOSTRAR"));
    EXPECT_TRUE(watch.answered()) << "the filter screen must be shown and active, and the steps run while it is";
    EXPECT_FALSE(filterScreen().isVisible()) << "the modal showing must have ended";
}

// The assertions leave only this function, so a caller continues after a failure here.
void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString() << " must be enabled";
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Select-all and Delete empty the field through its own key handling; an empty text therefore
// leaves it cleared.
void typeDate(TDateEditPlus* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
}

void confirmFilter() { click(filterScreen().sbtConfirma); }

void closeWithCloseBox() { filterScreen().close(); }

namespace {
bool& answeredFlag() {
    static bool answered = false;
    return answered;
}

// One pending answer at a time: a new one replaces an answer that never found
// its dialog, so a stale answer cannot act on a later test's dialog.
QPointer<ModalWatch>& pendingAnswer() {
    // QPointer turns null when the watch is destroyed, so the slot never dangles.
    static QPointer<ModalWatch> pending;
    return pending;
}

void answerModal(ModalWatch::Match matches, ModalWatch::Action steps) {
    cancelPendingAnswer();
    pendingAnswer() = ModalWatch::answerNext(std::move(matches), std::move(steps));
}
}  // namespace

// An answered watch must not be deleted here, since this can be called from inside its own steps:
// savePreset registers a second answer while the first is still running.
void cancelPendingAnswer() {
    // One that answered is running its steps, or gone already.
    if (ModalWatch* pending = pendingAnswer(); pending && !pending->answered())
        delete pending;
}

// The steps are copied because the picker opens after this function has returned. The flag is set
// last, so pickerAnswered() is true only once the steps and any confirming click are done.
void answerNextPicker(const std::function<void(TfrmPesquisaLista&)>& steps) {
    answeredFlag() = false;
    answerModal([](QWidget& w) { return qobject_cast<TfrmPesquisaLista*>(&w) != nullptr; },
                [steps](QWidget& w) {
                    auto& picker = static_cast<TfrmPesquisaLista&>(w);
                    steps(picker);
                    if (picker.isVisible())
                        picker.btnConfirmar->click();
                    answeredFlag() = true;
                });
}

bool pickerAnswered() { return answeredFlag(); }

namespace {
// Failure is recorded without stopping the test, so callers must check for -1 before using the
// column.
int columnOf(TfrmPesquisaLista& picker, const QString& title) {
    QAbstractItemModel* model = picker.grdLista->model();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    ADD_FAILURE() << "the picker has no column titled " << title.toStdString();
    return -1;
}
}  // namespace

QStringList columnTexts(TfrmPesquisaLista& picker, const QString& columnTitle) {
    QStringList texts;
    const int column = columnOf(picker, columnTitle);
    if (column < 0)
        return texts;
    QAbstractItemModel* model = picker.grdLista->model();
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->index(r, column).data().toString();
    return texts;
}

void tickRows(TfrmPesquisaLista& picker, const QString& columnTitle, const QStringList& texts) {
    const int column = columnOf(picker, columnTitle);
    if (column < 0)
        return;
    QAbstractItemModel* model = picker.grdLista->model();
    QStringList found;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString text = model->index(r, column).data().toString();
        if (!texts.contains(text))
            continue;
        // toggleCurrent() takes no row, so the row has to be made current first.
        picker.grdLista->setCurrentIndex(model->index(r, column));
        picker.toggleCurrent();
        found << text;
    }
    // If "A" and "B" are wanted and only one row "A" exists, this compares 1 with 2 and fails,
    // with "A" already toggled.
    EXPECT_EQ(found.size(), texts.size())
        << "rows to tick: " << texts.join(',').toStdString() << ", found: " << found.join(',').toStdString();
}

// Uses the same slot as answerNextPicker, so registering either one drops an unanswered other.
void answerNextDialog(const QString& objectName, const std::function<void(QWidget&)>& steps) {
    answerModal(modalNamed(objectName), steps);
}

namespace {
void acceptInput(QWidget& w, const QString& text) {
    auto& dialog = dynamic_cast<PresetChooserDialog&>(w);
    dialog.selectName(text);
    dialog.accept();
}
}  // namespace

// The answers are nested because the slot holds one at a time: the replace question is prepared
// only once the name dialog is being answered, and before accept() can raise it. For a new name it
// stays pending until replaced or cancelled.
void savePreset(TfrmFiltroAtividades& screen, const QString& name, bool relativePeriod) {
    answerNextDialog(QStringLiteral("dlgNomeFiltro"), [name, relativePeriod](QWidget& w) {
        // Replacing an existing preset asks first.
        answerNextDialog(QStringLiteral("dlgSubstituirFiltro"),
                         [](QWidget& ask) { static_cast<QMessageBox&>(ask).button(QMessageBox::Yes)->click(); });
        auto& dialog = dynamic_cast<PresetSaveDialog&>(w);
        dialog.edtNome->setText(name);
        dialog.chbPeriodoRelativo->setChecked(relativePeriod);
        dialog.accept();
    });
    screen.btfSaveOpc->click();
}

void loadPreset(TfrmFiltroAtividades& screen, const QString& name) {
    answerNextDialog(QStringLiteral("dlgEscolherFiltro"), [name](QWidget& w) { acceptInput(w, name); });
    screen.btfLoadOpc->click();
}

// Bypasses the dialogs but takes key and path from the screen, so the preset lands where the
// screen says it keeps them.
void writePreset(const QString& name, const QStringList& optionLines, const QJsonObject& controls) {
    TfrmFiltroAtividades& screen = filterScreen();
    PresetStore store(screen.presetScreenKey(), screen.presetFilePath());
    store.save(name, Preset{optionLines, controls});
}

// Truncating discards every stored preset, and the unclosed brace makes the content invalid JSON.
void damagePresetFile() {
    QFile file(filterScreen().presetFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ isto não é um arquivo de filtros");
}

// Mirrors the state resetToDefaults() enters: "T" for each option, grayed boxes and today for both
// dates.
TFiltroAtual defaultFilter() {
    TFiltroAtual f;
    f.stGrupoFilial = f.stFilial = f.stProcesso = f.stResponsavel = f.stOperConcl = f.stOperValid = QStringLiteral("T");
    f.stConcluida = f.stValidada = QStringLiteral("T");
    f.csConcluida = f.csValidada = cbGrayed;
    f.dtDataIni = f.dtDataFin = Date();
    return f;
}

void resetToDefaults() {
    withOpenFilter([](TfrmFiltroAtividades& f) {
        for (QRadioButton* todos : {f.rbtGFTodos, f.rbtFTodos, f.rbtPTodos, f.rbtRTodos, f.rbtOCTodos, f.rbtOVTodos})
            if (!todos->isChecked())
                click(todos);
        // A tri-state box cycles unchecked, partial, checked, so a checked box takes two clicks
        // and an unchecked one takes one. The loop relies on the boxes being tri-state.
        for (QCheckBox* box : {f.chbConcluida, f.chbValidada})
            while (box->checkState() != Qt::PartiallyChecked)
                click(box);
        const QString today = FormatDateTime(QStringLiteral("DD/MM/YYYY"), Date());
        typeDate(f.depDataIni, today);
        typeDate(f.depDataFin, today);
        confirmFilter();
    });
    // Cleared after the showing has ended, so errors reported during the reset are not charged to
    // the test.
    clearReportedErrors();
}

// The environment checks come first because the reset throws if the screen was never created.
void FiltroScreenTest::SetUp() {
    ASSERT_TRUE(FiltroEnvironment::instance().startFailure().isEmpty())
        << FiltroEnvironment::instance().startFailure().toStdString();
    ASSERT_TRUE(FiltroEnvironment::instance().serverRunning());
    resetToDefaults();
}

}  // namespace filtro_test
