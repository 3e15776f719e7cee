// The two base screens: their named components, handlers bound by name, the
// browse screen's close and navigation, the filter screen's commands and presets.
#include "tests/support/ErrorCapture.h"
#include "tests/support/Eventually.h"
#include "tests/support/ModalDriver.h"

#include "host/PresetChooserDialog.h"
#include "host/PresetSaveDialog.h"
#include "host/PresetStore.h"
#include "host/TDBNavigator.h"
#include "host/TDBText.h"
#include "host/TDateEditPlus.h"
#include "host/TfrmFiltroPadrao.h"
#include "host/TfrmPadraoGrid.h"
#include "platform/core/TClientDataSet.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TDataSource.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The search covers all descendants and matches object name and type together, so a component that
// is missing and one that has the name but another type both give null. Tests compare the result
// with the form's own member to show that both are the same object.
template <class T>
T* child(QWidget* form, const char* name) {
    return form->findChild<T*>(QString::fromLatin1(name));
}

// The override records its sender and does not call the base handler, so a click or an F5 can be
// observed without running the base's refresh.
class BrowseScreen : public TfrmPadraoGrid {
public:
    using TfrmPadraoGrid::TfrmPadraoGrid;
    void sbtVerificarClick(QObject* sender) override { refreshedBy = sender; }
    // Null means the handler has not run. A test that triggers it twice has to set this back to
    // null in between, or the first run would pass for the second.
    QObject* refreshedBy = nullptr;
};

// The fields are created before SetData, with the names and sizes that the packet declares. Of the
// three names, two start with F and the first does not, which gives the letter search both a next
// match and a wrap to test.
void fillBranches(TClientDataSet& cds) {
    new TStringField(&cds, QStringLiteral("CDFILIAL"), 4);
    new TStringField(&cds, QStringLiteral("NMFILIAL"), 30);
    cds.SetData(QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                          {"name": "NMFILIAL", "type": "string", "size": 30}],
                               "rows": [["0001", "Matriz"], ["0002", "Filial Sul"], ["0003", "Filial Norte"]]})"));
}

}  // namespace

// The first list is looked up as plain QObject because it mixes widgets with a menu and a data
// source. Components for which the type, the parent or the form's member matters are checked one
// by one further down.
TEST(TfrmPadraoGrid, HoldsEveryNamedComponent) {
    TfrmPadraoGrid form;
    for (const char* name : {"lblCodTela", "panMenu", "pgcPadrao", "tshPadrao", "panDbgPadrao", "scbFolhaDados",
                             "panNavigator", "mnuMenu", "dtsPadrao"})
        EXPECT_NE(form.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"sbtProcurar", "sbtVerificar", "sbtAjuda", "sbtImprimir", "sbtFechar"}) {
        auto* button = child<TButtonFlat>(&form, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->parentWidget(), form.panMenu) << name;
    }
    // Comparing the lookup with the member proves that the named component is the one the form
    // works with, not a second object under the same name.
    EXPECT_EQ(child<TDBGrid>(&form, "dbgPadrao"), form.dbgPadrao);
    EXPECT_EQ(form.dbgPadrao->DataSource(), form.dtsPadrao);
    EXPECT_EQ(child<TDBText>(&form, "dbtNome"), form.dbtNome);
    EXPECT_EQ(child<TDBNavigator>(&form, "dbnPadrao"), form.dbnPadrao);
    for (const char* name : {"mnuListagem", "mnuConfigImpressora"})
        EXPECT_TRUE(form.mnuOperacao->actions().contains(form.findChild<QAction*>(QString::fromLatin1(name)))) << name;
    for (const char* name : {"mnuIncluir", "mnuAlterar", "mnuExcluir", "mnuCancelar", "mnuConfirmar"})
        EXPECT_TRUE(form.mnuManutencao->actions().contains(form.findChild<QAction*>(QString::fromLatin1(name))))
            << name;
    form.sbtImprimir->move(205, form.sbtImprimir->y());
    EXPECT_EQ(form.sbtImprimir->x(), 205) << "toolbar buttons are placed by position";
}

// The screen is created with new because closing it deletes it; on the stack it would be destroyed
// a second time at the end of the test. QPointer turns null by itself when the object dies, and
// the wait allows for a deletion that happens later, in event processing.
TEST(TfrmPadraoGrid, ClosingFreesTheScreen) {
    QPointer<TfrmPadraoGrid> form = new TfrmPadraoGrid;
    form->show();
    QTest::mouseClick(form->sbtFechar, Qt::LeftButton);
    ASSERT_EVENTUALLY(form.isNull()) << "sbtFechar must close the screen and the close must free it";
}

TEST(TfrmPadraoGrid, HandlersAreBoundByName) {
    BrowseScreen form;
    // A disabled button ignores clicks, so the button has to be enabled before either the click or
    // F5 can reach the handler.
    form.sbtVerificar->setEnabled(true);
    form.show();
    QTest::mouseClick(form.sbtVerificar, Qt::LeftButton);
    EXPECT_EQ(form.refreshedBy, form.sbtVerificar) << "the derived screen's handler runs instead of the base's";

    TClientDataSet cds;
    fillBranches(cds);
    form.dtsPadrao->SetDataSet(&cds);
    // Cleared so that the check after F5 cannot pass on the sender left by the click. F5 is
    // expected to report the button as sender, although the key was pressed in the grid.
    form.refreshedBy = nullptr;
    form.dbgPadrao->setFocus();
    QTest::keyClick(form.dbgPadrao, Qt::Key_F5);
    EXPECT_EQ(form.refreshedBy, form.sbtVerificar) << "F5 in the grid refreshes";
}

TEST(TfrmPadraoGrid, TheHelpListsAGridKeyExactlyWhileTheKeyWorks) {
    BrowseScreen form;
    TClientDataSet cds;
    fillBranches(cds);
    form.dtsPadrao->SetDataSet(&cds);
    form.show();
    form.activateWindow();
    // Key presses and focus depend on an active window, so the test waits for activation before it
    // sends any key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The help is asked for again on each call, so the same lambda shows the list before and after
    // the button is enabled. The order of the keys counts too, since whole lists are compared.
    const auto listedKeys = [&form] {
        QStringList keys;
        for (const KeyHelpLine& line : form.keyHelp())
            keys << line.keys;
        return keys;
    };
    EXPECT_EQ(listedKeys(), QStringList({"F1", "F6", "Ctrl+C", "Tab, Shift+Tab", "Ctrl+Tab, Ctrl+Shift+Tab", "Letras"}))
        << "refresh and search are disabled";
    // The button is still disabled here, so F5 must neither appear in the list nor reach the
    // handler. The list without it has six entries; enabling the button adds F5 after Ctrl+C and
    // makes seven.
    form.dbgPadrao->setFocus();
    QTest::keyClick(form.dbgPadrao, Qt::Key_F5);
    EXPECT_EQ(form.refreshedBy, nullptr) << "a key the help does not list does nothing";

    form.sbtVerificar->setEnabled(true);
    EXPECT_EQ(listedKeys(),
              QStringList({"F1", "F6", "Ctrl+C", "F5", "Tab, Shift+Tab", "Ctrl+Tab, Ctrl+Shift+Tab", "Letras"}));
    QTest::keyClick(form.dbgPadrao, Qt::Key_F5);
    EXPECT_EQ(form.refreshedBy, form.sbtVerificar);

    QString help;
    // The reaction is set up before F1 is sent, because the modal box holds up the key press until
    // it is closed. The name and text are copied out here, while the box still exists.
    whenModal<QMessageBox>([&help](QMessageBox* box) {
        help = box->objectName() + QLatin1Char(':') + box->text();
        box->accept();
    });
    QTest::keyClick(form.dbgPadrao, Qt::Key_F1);
    EXPECT_TRUE(help.startsWith(QLatin1String("dlgAjuda:"))) << "F1 opens the help: " << help.toStdString();
    for (const char* text : {"F5", "Atualizar", "Letras"})
        EXPECT_TRUE(help.contains(QLatin1String(text))) << text << " in " << help.toStdString();
}

// The grid, the status text and the navigator share one data source, so a move made through one of
// them has to show in the others. The test moves by button first and by letter afterwards,
// checking the record number or the text after each move.
TEST(TfrmPadraoGrid, StatusPanelAndNavigatorFollowTheCurrentRow) {
    TfrmPadraoGrid form;
    TClientDataSet cds;
    fillBranches(cds);
    form.dtsPadrao->SetDataSet(&cds);
    form.dbtNome->setDataField(QStringLiteral("NMFILIAL"));
    form.show();
    EXPECT_EQ(form.dbtNome->text(), QStringLiteral("Matriz"));
    // The cursor starts on the first of three rows, where there is no earlier row to go to. The
    // same holds for the next button after the jump to row 3.
    EXPECT_FALSE(form.dbnPadrao->btnPrior->isEnabled());

    QTest::mouseClick(form.dbnPadrao->btnLast, Qt::LeftButton);
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_EQ(form.dbtNome->text(), QStringLiteral("Filial Norte"));
    EXPECT_FALSE(form.dbnPadrao->btnNext->isEnabled());
    QTest::mouseClick(form.dbnPadrao->btnPrior, Qt::LeftButton);
    EXPECT_EQ(cds.RecNo(), 2);
    QTest::mouseClick(form.dbnPadrao->btnFirst, Qt::LeftButton);
    EXPECT_EQ(cds.RecNo(), 1);
    QTest::mouseClick(form.dbnPadrao->btnNext, Qt::LeftButton);
    EXPECT_EQ(form.dbtNome->text(), QStringLiteral("Filial Sul"));

    form.dbgPadrao->setFocus();
    // Record numbers start at 1 and model rows at 0, so record 2 is model row 1. Column 1 is
    // NMFILIAL, the column the letter is compared with. From "Filial Sul" the first F goes to
    // "Filial Norte" in record 3; the second passes the end, skips "Matriz" and comes back to
    // record 2.
    form.dbgPadrao->setCurrentIndex(form.dbgPadrao->model()->index(cds.RecNo() - 1, 1));
    QTest::keyClick(form.dbgPadrao, Qt::Key_F);
    EXPECT_EQ(cds.RecNo(), 3) << "a letter goes to the next row whose column starts with it";
    QTest::keyClick(form.dbgPadrao, Qt::Key_F);
    EXPECT_EQ(cds.RecNo(), 2) << "and wraps round";
}

namespace {

// A filter screen like the activity filter: radios, a date edit and a
// three-state check box inside the criteria area.
class FilterScreen : public TfrmFiltroPadrao {
public:
    // The code TESTE01 is the key under which this screen's presets are stored, and the object
    // names are the keys of the saved control states, so both must match what the tests look up in
    // the file. The two radios share a parent, which makes them exclusive: checking one unchecks
    // the other.
    explicit FilterScreen(QWidget* owner = nullptr) : TfrmFiltroPadrao(owner) {
        lblCodTela->setText(QStringLiteral("TESTE01"));
        rbtTodos = new QRadioButton(QStringLiteral("Todos"), grbFiltroPadrao);
        rbtTodos->setObjectName(QStringLiteral("rbtTodos"));
        rbtTodos->setChecked(true);
        rbtLista = new QRadioButton(QStringLiteral("Lista"), grbFiltroPadrao);
        rbtLista->setObjectName(QStringLiteral("rbtLista"));
        rbtLista->move(0, 20);
        depData = new TDateEditPlus(QStringLiteral("depData"), grbFiltroPadrao);
        depData->move(0, 40);
        chbConcluida = new QCheckBox(QStringLiteral("Concluída"), grbFiltroPadrao);
        chbConcluida->setObjectName(QStringLiteral("chbConcluida"));
        chbConcluida->setTristate(true);
        // The third state is the starting value, so a restored Checked can be told from a box that
        // was never touched.
        chbConcluida->setCheckState(Qt::PartiallyChecked);
        chbConcluida->move(0, 70);
        // The signal is clicked, which setChecked does not emit. The counter therefore shows
        // whether a load really clicks the radio or just sets its state.
        QObject::connect(rbtLista, &QRadioButton::clicked, [this] { ++listaClicks; });
    }
    // The base runs first because it fills Opcoes, which the next line reads. When the user
    // cancels the choice of a preset, the base call must not return here, or the marker in loaded
    // would be overwritten.
    void btfLoadOpcClick(QObject* sender) override {
        TfrmFiltroPadrao::btfLoadOpcClick(sender);
        loaded = Opcoes.value(QStringLiteral("stFilial"));
    }
    QRadioButton* rbtTodos;
    QRadioButton* rbtLista;
    TDateEditPlus* depData;
    QCheckBox* chbConcluida;
    // The marker differs from empty text on purpose: empty means the handler ran and found no
    // value, the marker means it never got past the base call.
    QString loaded = QStringLiteral("(não carregado)");
    int listaClicks = 0;
};

class FilterScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Application->setTitle(kTitle);
        // The path is set before any test presses a preset button, so that presets go to the
        // temporary directory. The title is set on the shared Application object and is therefore
        // cleared again in TearDown.
        screen.setPresetFilePath(file());
        screen.show();
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    }
    void TearDown() override { Application->setTitle({}); }
    // The fixture does not create this file, so the first save in a test starts without one.
    QString file() const { return dir.filePath(QStringLiteral("filtros.json")); }

    // `overwrite`: the answer to the overwrite question, when one is expected.
    void saveAs(const QString& name, std::optional<bool> overwrite = std::nullopt, bool relativePeriod = false) {
        whenModal<PresetSaveDialog>([this, name, overwrite, relativePeriod](PresetSaveDialog* d) {
            d->edtNome->setText(name);
            d->chbPeriodoRelativo->setChecked(relativePeriod);
            if (overwrite) {
                whenModal<QMessageBox>([this, answer = *overwrite](QMessageBox* ask) {
                    questionTitles << ask->windowTitle();
                    ask->button(answer ? QMessageBox::Yes : QMessageBox::No)->click();
                });
            }
            d->accept();
        });
        QTest::mouseClick(screen.btfSaveOpc, Qt::LeftButton);
    }
    void load(const QString& name) {
        whenModal<PresetChooserDialog>([name](PresetChooserDialog* d) {
            d->selectName(name);
            d->accept();
        });
        QTest::mouseClick(screen.btfLoadOpc, Qt::LeftButton);
    }

    static inline const QString kTitle = QStringLiteral("Sistema de teste");
    // Declared before the screen so that it is destroyed after it: members go in reverse order,
    // and the directory is removed when this object dies.
    QTemporaryDir dir;
    FilterScreen screen;
    QStringList questionTitles;  // of the message boxes answered, in order
};

}  // namespace

TEST_F(FilterScreenTest, HoldsEveryNamedComponent) {
    for (const char* name : {"lblCodTela", "grbFiltroPadrao", "panMenu", "panBotoes", "msgPadrao", "ppmOpcoes",
                             "PopupMenu1", "cdsCarregaOpcoes"})
        EXPECT_NE(screen.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(child<TButtonFlat>(&screen, "sbtConfirma"), screen.sbtConfirma);
    EXPECT_EQ(screen.sbtConfirma->parentWidget(), screen.panBotoes);
    // The criteria area covers x from 0 to 575 and the menu panel starts at 576, so the two lie
    // side by side without gap or overlap.
    EXPECT_EQ(screen.grbFiltroPadrao->geometry(), QRect(0, 0, 576, 196));
    EXPECT_EQ(screen.panMenu->geometry().left(), 576);
}

TEST_F(FilterScreenTest, ConfirmAndCancelEndTheModalScreen) {
    // SetUp has already shown the screen without making it modal, so it is hidden first and
    // ShowModal does the showing itself.
    screen.hide();
    whenModal<TfrmFiltroPadrao>([](TfrmFiltroPadrao* s) { QTest::mouseClick(s->sbtConfirma, Qt::LeftButton); });
    EXPECT_EQ(screen.ShowModal(), mrOk);
    EXPECT_FALSE(screen.isVisible());

    // Esc goes to the date edit and not to the form, which proves that a control with its own key
    // handling still lets the key through to the screen.
    whenModal<TfrmFiltroPadrao>([this](TfrmFiltroPadrao*) { QTest::keyClick(screen.depData, Qt::Key_Escape); });
    EXPECT_EQ(screen.ShowModal(), mrCancel) << "Esc cancels from any control";
    EXPECT_FALSE(screen.isVisible());
}

// Between saving and loading, each value is changed to something else, so what is found afterwards
// can only come from the preset.
TEST_F(FilterScreenTest, APresetKeepsTheOptionsAndTheControlStates) {
    screen.Opcoes.setValue(QStringLiteral("stFilial"), QStringLiteral("[\"0001\"]"));
    screen.rbtLista->click();
    screen.depData->setText(QStringLiteral("05/03/2024"));
    screen.chbConcluida->setCheckState(Qt::Checked);
    saveAs(QStringLiteral("Meu filtro"));
    ASSERT_EQ(PresetStore(QStringLiteral("TESTE01"), file()).names(), QStringList{QStringLiteral("Meu filtro")});

    screen.Opcoes.clear();
    screen.rbtTodos->click();
    screen.depData->clear();
    screen.chbConcluida->setCheckState(Qt::PartiallyChecked);
    // The click made before saving has already counted, so the number is taken here, at 1, and the
    // load must raise it to 2. Clicking rbtTodos does not change it.
    const int clicksBefore = screen.listaClicks;
    load(QStringLiteral("Meu filtro"));
    EXPECT_EQ(screen.loaded, QStringLiteral("[\"0001\"]")) << "the derived load reads the list the base filled";
    EXPECT_TRUE(screen.rbtLista->isChecked());
    EXPECT_EQ(screen.listaClicks, clicksBefore + 1) << "a restored radio is clicked, so its reactions run";
    EXPECT_EQ(screen.depData->text(), QStringLiteral("05/03/2024"));
    EXPECT_EQ(screen.chbConcluida->checkState(), Qt::Checked);
}

TEST_F(FilterScreenTest, OverwritingAsksFirst) {
    screen.Opcoes.setValue(QStringLiteral("stFilial"), QStringLiteral("um"));
    saveAs(QStringLiteral("A"));
    screen.Opcoes.setValue(QStringLiteral("stFilial"), QStringLiteral("dois"));
    // Three saves use the name A. The first finds no such preset and asks nothing; this one is
    // answered no and must leave "um" in the file; the last is answered yes and must store "dois".
    // That is why two question titles are expected.
    saveAs(QStringLiteral("A"), false);
    // Answering no must not leave the save dialog or the question open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(PresetStore(QStringLiteral("TESTE01"), file()).preset(QStringLiteral("A")).options,
              QStringList{QStringLiteral("stFilial=um")})
        << "answering no keeps the saved preset";
    saveAs(QStringLiteral("A"), true);
    EXPECT_EQ(PresetStore(QStringLiteral("TESTE01"), file()).preset(QStringLiteral("A")).options,
              QStringList{QStringLiteral("stFilial=dois")});
    EXPECT_EQ(questionTitles, QStringList({kTitle, kTitle})) << "the question carries the application's title";
}

TEST_F(FilterScreenTest, CancellingTheLoadEndsTheDerivedHandlerToo) {
    saveAs(QStringLiteral("A"));
    whenModal<PresetChooserDialog>([](PresetChooserDialog* d) { d->reject(); });
    QTest::mouseClick(screen.btfLoadOpc, Qt::LeftButton);
    EXPECT_EQ(screen.loaded, QStringLiteral("(não carregado)"));
}

TEST_F(FilterScreenTest, DeleteRemovesThePresetAfterAsking) {
    saveAs(QStringLiteral("A"));
    saveAs(QStringLiteral("B"));
    whenModal<PresetChooserDialog>([this](PresetChooserDialog* d) {
        d->selectName(QStringLiteral("A"));
        whenModal<QMessageBox>([this](QMessageBox* ask) {
            questionTitles << ask->windowTitle();
            ask->button(QMessageBox::Yes)->click();
        });
        d->accept();
    });
    QTest::mouseClick(screen.btfDeleteOpc, Qt::LeftButton);
    EXPECT_EQ(PresetStore(QStringLiteral("TESTE01"), file()).names(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(screen.cdsCarregaOpcoes->RecordCount(), 2) << "the names offered were those saved";
    EXPECT_EQ(questionTitles, QStringList({kTitle})) << "the question carries the application's title";
}

// Pixels of an icon with a clear colour, not a shade of grey.
int colouredPixels(const QIcon& icon) {
    const QImage image = icon.pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && c.hsvSaturation() > 120)
                ++coloured;
        }
    return coloured;
}

TEST_F(FilterScreenTest, ThePresetCommandsIconsLookEnabled) {
    for (TButtonFlat* button : {screen.btfSaveOpc, screen.btfLoadOpc, screen.btfDeleteOpc}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_GE(colouredPixels(button->icon()), 10) << "an icon all grey reads as a disabled button";
    }
}

TEST_F(FilterScreenTest, ADamagedFileIsReportedAndSavingKeepsItAside) {
    {
        // The inner block closes the file, and so writes its content out, before the screen reads
        // it.
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ isto não é json");
    }
    ErrorCapture errors;
    saveAs(QStringLiteral("novo"));
    // One save gives one report, which names the copy set aside. The new file then holds the new
    // preset alone, while the damaged content stays beside it under the .damaged name.
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains(file() + QStringLiteral(".damaged"))) << errors.texts[0].toStdString();
    EXPECT_TRUE(QFile::exists(file() + QStringLiteral(".damaged")));
    EXPECT_EQ(PresetStore(QStringLiteral("TESTE01"), file()).names(), QStringList{QStringLiteral("novo")});
}

TEST_F(FilterScreenTest, EnterConfirmsUnlessADateIsBeingTypedOrAButtonHasTheFocus) {
    screen.hide();
    // The offscreen platform activates a window shown again only when another
    // one was active in between.
    QWidget elsewhere;
    // Each showing goes through this lambda, so that the screen is activated anew and key presses
    // reach it.
    const auto showModal = [&] {
        elsewhere.show();
        elsewhere.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        elsewhere.hide();
        return screen.ShowModal();
    };
    // The main Enter and the keypad's Enter are different key codes, and the second also carries
    // the keypad modifier, so both are tried.
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        whenModal<TfrmFiltroPadrao>([this, enter](TfrmFiltroPadrao*) {
            ASSERT_EVENTUALLY(screen.isActiveWindow()) << "keys reach an active screen";
            screen.rbtLista->setFocus();
            QTest::keyClick(screen.rbtLista, enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            if (screen.isVisible())
                screen.sbtCancelaClick(nullptr);  // Enter did nothing: end the showing
        });
        EXPECT_EQ(showModal(), mrOk) << "Enter on a radio confirms";
    }

    bool stayedWhileTyping = false;
    whenModal<TfrmFiltroPadrao>([&](TfrmFiltroPadrao*) {
        ASSERT_EVENTUALLY(screen.isActiveWindow());
        screen.depData->setFocus();
        screen.depData->clear();
        // Six digits are enough: 05, 03 and 24 become 05/03/2024. The first Enter completes that
        // text and must leave the screen open; the second finds a finished date and confirms.
        QTest::keyClicks(screen.depData, QStringLiteral("050324"));
        QTest::keyClick(screen.depData, Qt::Key_Return);
        stayedWhileTyping = screen.isVisible();
        EXPECT_EQ(screen.depData->text(), QStringLiteral("05/03/2024")) << "Enter completed the date being typed";
        QTest::keyClick(screen.depData, Qt::Key_Return);
        // The way out is chosen to fail the test: if the second Enter did nothing, cancelling
        // gives mrCancel where mrOk is expected, and the test does not hang.
        if (screen.isVisible())
            screen.sbtCancelaClick(nullptr);
    });
    EXPECT_EQ(showModal(), mrOk) << "the second Enter confirms";
    EXPECT_TRUE(stayedWhileTyping) << "Enter in a date being typed must not confirm";

    whenModal<TfrmFiltroPadrao>([this](TfrmFiltroPadrao*) {
        ASSERT_EVENTUALLY(screen.isActiveWindow());
        screen.sbtCancela->setFocus();
        QTest::keyClick(screen.sbtCancela, Qt::Key_Return);
        // Here the way out is confirming, since mrCancel is the expected result; cancelling would
        // hide an Enter that did nothing.
        if (screen.isVisible())
            screen.sbtConfirmaClick(nullptr);
    });
    EXPECT_EQ(showModal(), mrCancel) << "Enter on a focused button presses that button";
}

TEST_F(FilterScreenTest, ALoadRefusesValuesWithALineBreakAndLoadsTheRest) {
    {
        Preset preset;
        // The preset is written through the store, past the screen. Two of the three values hold a
        // line break, one a line feed in the middle and one a carriage return at the end, so both
        // kinds must be refused and named in a single message.
        preset.options = {QStringLiteral("stFilial=[\"0001\"]\n[\"0002\"]"), QStringLiteral("stProcesso=[\"7\"]"),
                          QStringLiteral("stGrupo=A\r")};
        preset.controls.insert(QStringLiteral("rbtLista"), true);
        PresetStore(QStringLiteral("TESTE01"), file()).save(QStringLiteral("quebrado"), preset);
    }
    ErrorCapture errors;
    load(QStringLiteral("quebrado"));
    ASSERT_EQ(errors.texts.size(), 1) << errors.texts.join('\n').toStdString();
    EXPECT_TRUE(errors.texts[0].contains(QStringLiteral("quebra de linha")) &&
                errors.texts[0].contains(QStringLiteral("stFilial, stGrupo")))
        << errors.texts[0].toStdString();
    // Empty text, not the marker, shows that the derived handler went on after the base had
    // reported the refused values.
    EXPECT_EQ(screen.loaded, QString()) << "the refused value is not loaded";
    EXPECT_EQ(screen.Opcoes.value(QStringLiteral("stProcesso")), QStringLiteral("[\"7\"]")) << "the rest loads";
    EXPECT_TRUE(screen.rbtLista->isChecked());

    errors.texts.clear();
    saveAs(QStringLiteral("depois"));
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
    // Saving again stores what the screen now holds, so the single option proves that no part of
    // the refused values got into Opcoes.
    EXPECT_EQ(PresetStore(QStringLiteral("TESTE01"), file()).preset(QStringLiteral("depois")).options,
              QStringList{QStringLiteral("stProcesso=[\"7\"]")});
}

// "Período relativo a hoje" keeps the dates as days from the day of saving;
// without it they stay fixed.
TEST_F(FilterScreenTest, APeriodRelativeToTodayLoadsAsTheSameDaysFromToday) {
    // The clock is shared by the whole process. A destructor puts it back even when a failed
    // assertion leaves the test early, so later tests do not run on a fixed date.
    struct ClockReset {
        ~ClockReset() { platform::resetClock(); }
    } clockReset;
    platform::setClock([] { return QDateTime(QDate(2026, 3, 10), QTime(8, 0)); });
    // Today is fixed at 10 March and the date is 4 March, so the relative preset must store -6
    // while the other stores the date as text.
    screen.depData->setText(QStringLiteral("04/03/2026"));
    saveAs(QStringLiteral("relativo"), std::nullopt, true);
    saveAs(QStringLiteral("fixo"));
    // The file is read directly because its form is what is checked: telas, then the screen's
    // code, the preset's name, controles and the control's name.
    const QJsonObject screens = [this] {
        QFile f(file());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("telas")).toObject();
    }();
    const QJsonObject presets = screens.value(QStringLiteral("TESTE01")).toObject();
    EXPECT_EQ(presets.value(QStringLiteral("relativo"))
                  .toObject()
                  .value(QStringLiteral("controles"))
                  .toObject()
                  .value(QStringLiteral("depData")),
              QJsonValue(QJsonObject{{QStringLiteral("diasAPartirDeHoje"), -6}}));
    EXPECT_EQ(presets.value(QStringLiteral("fixo"))
                  .toObject()
                  .value(QStringLiteral("controles"))
                  .toObject()
                  .value(QStringLiteral("depData")),
              QJsonValue(QStringLiteral("04/03/2026")));

    // From 1 April, six days back is 26 March, so the relative date crosses into the month before.
    // The fixed one must not move with the clock.
    platform::setClock([] { return QDateTime(QDate(2026, 4, 1), QTime(8, 0)); });
    load(QStringLiteral("relativo"));
    EXPECT_EQ(screen.depData->text(), QStringLiteral("26/03/2026")) << "six days before the day of loading";
    load(QStringLiteral("fixo"));
    EXPECT_EQ(screen.depData->text(), QStringLiteral("04/03/2026"));

    // A screen without dates offers no such choice.
    TfrmFiltroPadrao plain;
    plain.setPresetFilePath(file());
    // Starts as true so that the test fails if the dialog never opens and the reaction never runs.
    bool offered = true;
    whenModal<PresetSaveDialog>([&](PresetSaveDialog* d) {
        offered = d->chbPeriodoRelativo->isVisible();
        d->reject();
    });
    QTest::mouseClick(plain.btfSaveOpc, Qt::LeftButton);
    EXPECT_FALSE(offered);
}
