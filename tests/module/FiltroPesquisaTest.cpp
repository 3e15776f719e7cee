// The criterion pickers over the real application server and general
// database, the presets, and what a confirmed pick does to the management
// screen.

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "host/PesquisaLista.h"
#include "host/PresetChooserDialog.h"
#include "host/PresetSaveDialog.h"
#include "host/PresetStore.h"
#include "host/ShowAvi.h"
#include "host/TADOIBQuery.h"
#include "host/TBtnPesquisa.h"
#include "host/TDateEditPlus.h"
#include "host/TdtmDBGeral.h"
#include "module/ModuleState.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/wire/SelectionString.h"
#include "platform/widgets/TDBGrid.h"
#include "screens/Cli_KPU51200.h"
#include "screens/Cli_KPU51210.h"
#include "tests/module/FiltroEnvironment.h"
#include "tests/module/FiltroTestSupport.h"
#include "tests/support/Eventually.h"

using namespace filtro_test;
using wire::formatSelection;
using wire::parseSelection;

namespace {

// The text a criterion's member and its field in FiltroAtual hold while the criterion restricts
// nothing. Tests compare with it to see whether a pick has arrived.
const QString T = QStringLiteral("T");

// Takes the list by value, so the caller's order stays. Duplicates are kept, which lets a
// comparison of two sorted lists also notice a row that appears twice.
QStringList sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

QStringList sql(const char* text) { return FiltroEnvironment::instance().column(QString::fromUtf8(text)); }

// The subclass gives these tests a suite name of their own while set-up and tear-down stay those
// of FiltroScreenTest.
class FiltroPesquisa : public FiltroScreenTest {};

// Opens a criterion's picker with "Lista" on; steps see the open picker.
void pickWith(QRadioButton* lista, TBtnPesquisa* button, const std::function<void(TfrmPesquisaLista&)>& steps) {
    // The click is skipped when "Lista" is already on, so a second pick for the same criterion
    // goes straight to the button.
    if (!lista->isChecked())
        click(lista);
    // The steps are queued before the click because the picker is opened and answered within it:
    // pickerAnswered() is asked as soon as click() returns.
    answerNextPicker(steps);
    click(button);
    EXPECT_TRUE(pickerAnswered()) << "the picker of " << button->objectName().toStdString() << " must open";
}

// One criterion described by pointers to members, so that a single test body can reach its
// widgets, its member on the screen and its field in FiltroAtual. The two SQL texts give the
// expected result independently of the picker.
struct PickerCase {
    const char* name;
    QRadioButton* TfrmFiltroAtividades::*lista;
    TBtnPesquisa* TfrmFiltroAtividades::*button;
    QString TfrmFiltroAtividades::*member;
    QString TFiltroAtual::*field;
    const char* title;
    const char* codeColumn;
    const char* expectedCodes;  // SQL giving the codes the list must offer
    const char* keyOfLast;      // SQL giving the key of the row with the greatest code
    int animations;             // busy animations the list's load shows
};

// Without this, GoogleTest would print the parameter as raw bytes. It has to stand in the
// namespace of PickerCase to be found.
void PrintTo(const PickerCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds GetParam() to a fixture that already derives from a test class.
class FiltroSeletores : public FiltroPesquisa, public ::testing::WithParamInterface<PickerCase> {};

// Each case opens a picker, compares its title and codes with the database, ticks one row and
// follows that row's key from the screen's member into FiltroAtual.
TEST_P(FiltroSeletores, OffersTheWholeListUnderItsTitleAndKeysThePick) {
    const PickerCase& c = GetParam();
    const QStringList expected = sorted(sql(c.expectedCodes));
    // last() below needs at least one element, so an empty table must end the test here.
    ASSERT_FALSE(expected.isEmpty());
    // The greatest code: the smallest one is shared by an operator and a group.
    const QString lastCode = expected.last();
    // Code and key can differ: a process is listed by its text code but selected by its number,
    // and a responsible gets a letter before the code.
    const QString expectedKey = sql(c.keyOfLast).value(0);
    int animations = 0;
    // The comparison adds 1 for a Started event and 0 for others. The observer holds a reference
    // to the local counter, so it has to be removed before the test returns.
    host::setShowAviObserver([&](host::ShowAviEvent e, TShowAvi) { animations += e == host::ShowAviEvent::Started; });
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        pickWith(f.*c.lista, f.*c.button, [&](TfrmPesquisaLista& picker) {
            // Counting ends once the picker is open. The confirm further down reloads the branches
            // under the same animation and would otherwise add to the count.
            host::setShowAviObserver({});
            EXPECT_EQ(animations, c.animations) << "only the branch list loads under the busy animation";
            EXPECT_EQ(picker.windowTitle(), QString::fromUtf8(c.title));
            EXPECT_EQ(sorted(columnTexts(picker, QString::fromUtf8(c.codeColumn))), expected);
            tickRows(picker, QString::fromUtf8(c.codeColumn), {lastCode});
        });
        // The pick reaches the screen's member when the picker closes, while FiltroAtual still
        // holds "T" until confirmFilter().
        EXPECT_EQ(f.*c.member, formatSelection({expectedKey}));
        EXPECT_EQ(FiltroAtual.*c.field, T) << "a pick takes effect only on confirm";
        confirmFilter();
    });
    // Clears the observer here as well, for the case that no picker opened and the steps above did
    // not run.
    host::setShowAviObserver({});
    EXPECT_EQ(FiltroAtual.*c.field, formatSelection({expectedKey}));
}

// Each case pairs the widgets of one criterion with its SQL. For the responsible, the CASE picks
// the letter of the greater code: with operators up to "0009" and groups up to "0005" the key is
// "O0009". Equal maxima would give "G", which is why the row tested must not be a shared code.
INSTANTIATE_TEST_SUITE_P(
    Seletores, FiltroSeletores,
    ::testing::Values(
        PickerCase{"GrupoFilial", &TfrmFiltroAtividades::rbtGFLista, &TfrmFiltroAtividades::btnGrupoFilial,
                   &TfrmFiltroAtividades::stGrupoFilial, &TFiltroAtual::stGrupoFilial, "Grupo de Filial", "Código",
                   "SELECT CDGRUPFILI FROM GRUPOFILIAL", "SELECT MAX(CDGRUPFILI) FROM GRUPOFILIAL", 0},
        PickerCase{"Filial", &TfrmFiltroAtividades::rbtFLista, &TfrmFiltroAtividades::btnFilial,
                   &TfrmFiltroAtividades::stFilial, &TFiltroAtual::stFilial, "Filial", "Código",
                   "SELECT CDFILIAL FROM FILIAL", "SELECT MAX(CDFILIAL) FROM FILIAL", 1},
        // Shown by its text code, keyed by its hidden number.
        PickerCase{"Processo", &TfrmFiltroAtividades::rbtPLista, &TfrmFiltroAtividades::btnProcesso,
                   &TfrmFiltroAtividades::stProcesso, &TFiltroAtual::stProcesso, "Processo", "Código",
                   "SELECT CDPROCESSOFILIAL FROM PROCESSOFILIAL",
                   "SELECT CAST(NRPROCESSOFILIAL AS TEXT) FROM PROCESSOFILIAL "
                   "WHERE CDPROCESSOFILIAL = (SELECT MAX(CDPROCESSOFILIAL) FROM PROCESSOFILIAL)",
                   0},
        PickerCase{"Responsavel", &TfrmFiltroAtividades::rbtRLista, &TfrmFiltroAtividades::btnResponsavel,
                   &TfrmFiltroAtividades::stResponsavel, &TFiltroAtual::stResponsavel, "Responsável", "Código",
                   "SELECT CDOPERADOR FROM OPERADOR UNION ALL SELECT CDGRUPOPER FROM GRUPOPER",
                   "SELECT CASE WHEN (SELECT MAX(CDOPERADOR) FROM OPERADOR) > (SELECT MAX(CDGRUPOPER) FROM "
                   "GRUPOPER) "
                   "THEN 'O' || (SELECT MAX(CDOPERADOR) FROM OPERADOR) ELSE 'G' || (SELECT MAX(CDGRUPOPER) "
                   "FROM GRUPOPER) END",
                   0},
        PickerCase{"OperConcl", &TfrmFiltroAtividades::rbtOCLista, &TfrmFiltroAtividades::btnOperConcl,
                   &TfrmFiltroAtividades::stOperConcl, &TFiltroAtual::stOperConcl, "Operador de Conclusão", "Código",
                   "SELECT CDOPERADOR FROM OPERADOR", "SELECT MAX(CDOPERADOR) FROM OPERADOR", 0},
        PickerCase{"OperValid", &TfrmFiltroAtividades::rbtOVLista, &TfrmFiltroAtividades::btnOperValid,
                   &TfrmFiltroAtividades::stOperValid, &TFiltroAtual::stOperValid, "Operador de Validação", "Código",
                   "SELECT CDOPERADOR FROM OPERADOR", "SELECT MAX(CDOPERADOR) FROM OPERADOR", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct Criterion {
    QRadioButton* TfrmFiltroAtividades::*todos;
    QRadioButton* TfrmFiltroAtividades::*lista;
    TBtnPesquisa* TfrmFiltroAtividades::*button;
    QString TfrmFiltroAtividades::*member;
    bool TFiltroAtual::*flag;
    QString TFiltroAtual::*field;
};

// The order matters in two places. Groups come before branches, so the branch picker opens with
// the groups already picked, and the message keys in the list check test are matched to these rows
// by index.
const Criterion kCriteria[] = {
    {&TfrmFiltroAtividades::rbtGFTodos, &TfrmFiltroAtividades::rbtGFLista, &TfrmFiltroAtividades::btnGrupoFilial,
     &TfrmFiltroAtividades::stGrupoFilial, &TFiltroAtual::boGrupoFilialLista, &TFiltroAtual::stGrupoFilial},
    {&TfrmFiltroAtividades::rbtFTodos, &TfrmFiltroAtividades::rbtFLista, &TfrmFiltroAtividades::btnFilial,
     &TfrmFiltroAtividades::stFilial, &TFiltroAtual::boFilialLista, &TFiltroAtual::stFilial},
    {&TfrmFiltroAtividades::rbtPTodos, &TfrmFiltroAtividades::rbtPLista, &TfrmFiltroAtividades::btnProcesso,
     &TfrmFiltroAtividades::stProcesso, &TFiltroAtual::boProcessoLista, &TFiltroAtual::stProcesso},
    {&TfrmFiltroAtividades::rbtRTodos, &TfrmFiltroAtividades::rbtRLista, &TfrmFiltroAtividades::btnResponsavel,
     &TfrmFiltroAtividades::stResponsavel, &TFiltroAtual::boResponsavelLista, &TFiltroAtual::stResponsavel},
    {&TfrmFiltroAtividades::rbtOCTodos, &TfrmFiltroAtividades::rbtOCLista, &TfrmFiltroAtividades::btnOperConcl,
     &TfrmFiltroAtividades::stOperConcl, &TFiltroAtual::boOperConclLista, &TFiltroAtual::stOperConcl},
    {&TfrmFiltroAtividades::rbtOVTodos, &TfrmFiltroAtividades::rbtOVLista, &TfrmFiltroAtividades::btnOperValid,
     &TfrmFiltroAtividades::stOperValid, &TFiltroAtual::boOperValidLista, &TFiltroAtual::stOperValid},
};

// Ticks every row of every criterion's picker.
void pickEverything(TfrmFiltroAtividades& f) {
    // The branch picker offers the branches of the groups ticked just before it. Since all groups
    // shown were ticked, that step does not leave the branch list empty.
    for (const Criterion& c : kCriteria)
        pickWith(f.*c.lista, f.*c.button, [](TfrmPesquisaLista& p) { p.setAllShown(true); });
}

// Confirms a filter with all six lists, opens the screen again and confirms without touching
// anything. The second confirm passes only if the selections were restored in a form the checks
// accept.
TEST_F(FiltroPesquisa, AConfirmedListFilterIsShownAgainAndPassesAtOnce) {
    withOpenFilter([](TfrmFiltroAtividades& f) {
        pickEverything(f);
        confirmFilter();
    });
    // An error on the first confirm would make the restored state below meaningless, so the test
    // stops here.
    ASSERT_TRUE(reportedErrors().isEmpty()) << reportedErrors().join('\n').toStdString();
    for (const Criterion& c : kCriteria) {
        EXPECT_TRUE(FiltroAtual.*c.flag);
        EXPECT_NE(FiltroAtual.*c.field, T);
    }
    // A copy, because the second confirm writes FiltroAtual again.
    const TFiltroAtual saved = FiltroAtual;
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        for (const Criterion& c : kCriteria) {
            SCOPED_TRACE((f.*c.button)->objectName().toStdString());
            EXPECT_TRUE((f.*c.lista)->isChecked());
            EXPECT_FALSE((f.*c.todos)->isChecked());
            EXPECT_TRUE((f.*c.button)->isEnabled());
            EXPECT_EQ(f.*c.member, saved.*c.field);
        }
        // Taken after the screen is open again, so that the difference below counts the calls of
        // the second confirm alone.
        const int calls = FiltroEnvironment::instance().getFiliaisCalls();
        bool shownDuringReload = false;
        // Looks at the screen at the moment the animation starts. Checking after confirmFilter()
        // would be too late to tell whether the reload ran before the screen was hidden.
        host::setShowAviObserver([&](host::ShowAviEvent e, TShowAvi) {
            if (e == host::ShowAviEvent::Started)
                shownDuringReload = f.isVisible();
        });
        confirmFilter();
        host::setShowAviObserver({});
        EXPECT_TRUE(shownDuringReload) << "the branches reload while the filter screen is still shown";
        // Hiding may complete after confirmFilter() returns, so the condition is polled.
        EXPECT_EVENTUALLY(!f.isVisible()) << "the restored filter must pass at once";
        // The count comes from the log of another process, and its line can arrive later than the
        // answer to the call. Exactly one more call means the branches were loaded once.
        EXPECT_EVENTUALLY(FiltroEnvironment::instance().getFiliaisCalls() == calls + 1);
    });
    EXPECT_TRUE(reportedErrors().isEmpty()) << reportedErrors().join('\n').toStdString();
}

TEST_F(FiltroPesquisa, TodosDropsAnEarlierPickOnConfirm) {
    withOpenFilter([](TfrmFiltroAtividades& f) {
        pickEverything(f);
        for (const Criterion& c : kCriteria) {
            // This only moves the radio button. The pick survives it, so a user can go back to
            // "Lista" without picking again.
            click(f.*c.todos);
            EXPECT_NE(f.*c.member, T) << "the pick stays in the member until the verification";
        }
        confirmFilter();
        for (const Criterion& c : kCriteria)
            EXPECT_EQ(f.*c.member, T);
    });
    // Flag and field must agree after the confirm: no list applies and the text is "T".
    for (const Criterion& c : kCriteria) {
        EXPECT_FALSE(FiltroAtual.*c.flag);
        EXPECT_EQ(FiltroAtual.*c.field, T);
    }
}

TEST_F(FiltroPesquisa, BranchListFollowsTheGroupCriterionButNeverTheBranchSelection) {
    const QStringList allBranches = sorted(sql("SELECT CDFILIAL FROM FILIAL"));
    const QString group = sql("SELECT MIN(CDGRUPFILI) FROM GRUPOFILIAL").value(0);
    const QStringList groupBranches = sorted(FiltroEnvironment::instance().column(
        QStringLiteral("SELECT CDFILIAL FROM FILIAL WHERE CDGRUPFILI = '%1'").arg(group)));
    // If the first group held all the branches, a narrowed offer could not be told from a full
    // one.
    ASSERT_LT(groupBranches.size(), allBranches.size()) << "the demo data needs more than one group";

    withOpenFilter([&](TfrmFiltroAtividades& f) {
        QStringList offered;
        // Stores the codes of the open picker in a variable outside it, so that they can be
        // compared after the picker has closed.
        const auto readOffer = [&](TfrmPesquisaLista& p) {
            offered = sorted(columnTexts(p, QStringLiteral("Código")));
        };

        click(f.rbtGFLista);  // "Lista" with nothing picked asks for every group
        pickWith(f.rbtFLista, f.btnFilial, readOffer);
        EXPECT_EQ(offered, allBranches);

        pickWith(f.rbtGFLista, f.btnGrupoFilial,
                 [&](TfrmPesquisaLista& p) { tickRows(p, QStringLiteral("Código"), {group}); });
        // Reads the offer before ticking, then picks one branch, which sets up the next opening.
        pickWith(f.rbtFLista, f.btnFilial, [&](TfrmPesquisaLista& p) {
            readOffer(p);
            tickRows(p, QStringLiteral("Código"), {groupBranches.first()});
        });
        EXPECT_EQ(offered, groupBranches) << "a picked group list narrows the branches offered";
        EXPECT_EQ(f.stFilial, formatSelection({groupBranches.first()}));

        // The member now holds a single branch. The offer must still be the whole group, or the
        // user could not add a second branch to the pick.
        pickWith(f.rbtFLista, f.btnFilial, readOffer);
        EXPECT_EQ(offered, groupBranches) << "the branch selection itself never narrows the offer";

        click(f.rbtGFTodos);  // the group list stays in the member but "Todos" asks for all
        EXPECT_EQ(f.stGrupoFilial, formatSelection({group}));
        pickWith(f.rbtFLista, f.btnFilial, readOffer);
        EXPECT_EQ(offered, allBranches);
    });
}

// The shared code comes from the environment, which adds an operator with the smallest group code.
// The two rows look alike in the code column, so the type column and the prefixed key have to
// separate them.
TEST_F(FiltroPesquisa, OperatorAndGroupWithTheSameCodeAreTwoResponsibles) {
    const QString shared = FiltroEnvironment::instance().sharedResponsibleCode();
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        pickWith(f.rbtRLista, f.btnResponsavel, [&](TfrmPesquisaLista& p) {
            const QStringList codes = columnTexts(p, QStringLiteral("Código"));
            const QStringList kinds = columnTexts(p, QStringLiteral("Tipo"));
            QStringList kindsOfShared;
            // The two columns are matched by row index, which works because both are read from the
            // same open picker.
            for (int i = 0; i < codes.size(); ++i)
                if (codes[i] == shared)
                    kindsOfShared << kinds[i];
            EXPECT_EQ(sorted(kindsOfShared), (QStringList{"Grupo", "Operador"}));
            // The code is given twice because two rows carry it and both are to be ticked.
            tickRows(p, QStringLiteral("Código"), {shared, shared});
        });
        // The result is an optional without a value when the text cannot be read as a selection,
        // so it is tested before it is dereferenced.
        const auto keys = parseSelection(f.stResponsavel, nullptr);
        ASSERT_TRUE(keys.has_value()) << f.stResponsavel.toStdString();
        // Sorting puts "G" before "O", so the expected order does not depend on the order of the
        // rows.
        EXPECT_EQ(sorted(*keys), (QStringList{"G" + shared, "O" + shared}));

        // Every click builds the table anew: no row twice, the earlier pick still ticked.
        const int people =
            sql("SELECT CDOPERADOR FROM OPERADOR").size() + sql("SELECT CDGRUPOPER FROM GRUPOPER").size();
        pickWith(f.rbtRLista, f.btnResponsavel, [&](TfrmPesquisaLista& p) {
            EXPECT_EQ(columnTexts(p, QStringLiteral("Código")).size(), people);
            // The two ticks must come back from the stored keys. Matching by code alone could not
            // tell the operator from the group.
            EXPECT_EQ(p.checkedKeys().size(), 2);
        });
        // Checks the data set behind the picker too: after two openings it must hold one row per
        // person or group, not twice as many.
        EXPECT_EQ(f.cdsResponsavel->RecordCount(), people);
    });
}

// The two pickers read operators through one query and one data source. Each gets a different
// operator here, so a selection written to the wrong member would show.
TEST_F(FiltroPesquisa, BothOperatorPickersShareOneQueryButKeepTheirOwnSelection) {
    const QStringList ops = sorted(sql("SELECT CDOPERADOR FROM OPERADOR"));
    // The test needs two different operators, ops[0] and ops[1].
    ASSERT_GE(ops.size(), 2);
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        pickWith(f.rbtOCLista, f.btnOperConcl,
                 [&](TfrmPesquisaLista& p) { tickRows(p, QStringLiteral("Código"), {ops[0]}); });
        pickWith(f.rbtOVLista, f.btnOperValid,
                 [&](TfrmPesquisaLista& p) { tickRows(p, QStringLiteral("Código"), {ops[1]}); });
        // Confirms that the data source is bound to the shared query after both pickers have used
        // it.
        EXPECT_EQ(f.dtsOperador->DataSet(), f.qryOperador->Query());
        EXPECT_EQ(f.stOperConcl, formatSelection({ops[0]}));
        EXPECT_EQ(f.stOperValid, formatSelection({ops[1]}));
        // Closing by the box is a cancel, so the picks seen on the screen must not reach
        // FiltroAtual.
        closeWithCloseBox();
    });
    EXPECT_EQ(FiltroAtual.stOperConcl, T) << "cancel drops the picks";
    EXPECT_EQ(FiltroAtual.stOperValid, T);
}

// Points the general database at a file that does not exist until it goes out
// of scope, so every query fails to open.
class BrokenGeneralDatabase {
public:
    BrokenGeneralDatabase() {
        // The connection is closed before its location changes, so the next query has to open it
        // again and meets the missing file.
        dtmDBGeral->adcGeral->Close();
        dtmDBGeral->adcGeral->setLocation(QStringLiteral("sqlite:/nao-existe/geral.db"));
    }
    // Undoing the change in the destructor restores the connection for later tests even when the
    // scope is left early.
    ~BrokenGeneralDatabase() {
        dtmDBGeral->adcGeral->Close();
        dtmDBGeral->adcGeral->setLocation({});
    }
};

// Fills all members first, then breaks both data sources and clicks each button. A failed load
// must report one error, open nothing and leave the earlier pick as it was. Afterwards the sources
// return and the pickers are tried again.
TEST_F(FiltroPesquisa, AFailedLoadOpensNoPickerAndKeepsTheMember) {
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        pickEverything(f);
        QStringList picked;
        for (const Criterion& c : kCriteria) {
            picked << f.*c.member;
            // A member still at "T" would make the comparison at the end pass without proving that
            // a pick was kept.
            ASSERT_NE(f.*c.member, T);
        }

        // Starts and stops are counted apart, so an animation left running by a failed load shows
        // as a difference.
        int started = 0, stopped = 0;
        host::setShowAviObserver([&](host::ShowAviEvent e, TShowAvi) {
            started += e == host::ShowAviEvent::Started;
            stopped += e == host::ShowAviEvent::Stopped;
        });
        {
            FiltroEnvironment::instance().stopServer();  // the three remote lists
            // The object lives until the end of this block, so the six clicks below all run with
            // both sources broken.
            BrokenGeneralDatabase broken;                // the three lists of the general database
            for (const Criterion& c : kCriteria) {
                SCOPED_TRACE((f.*c.button)->objectName().toStdString());
                // Cleared in each round so that the count of one belongs to this criterion.
                clearReportedErrors();
                // These steps run only if a picker opens, and then they fail the test. pickWith()
                // cannot be used here because it expects the picker to open.
                answerNextPicker([](TfrmPesquisaLista&) { ADD_FAILURE() << "no picker may open"; });
                click(f.*c.button);
                EXPECT_EQ(reportedErrors().size(), 1) << reportedErrors().join('\n').toStdString();
                EXPECT_FALSE(pickerAnswered());
                // The queued steps were not used. Left in place, they would answer the next picker
                // that opens, which is one that should succeed.
                cancelPendingAnswer();
            }
        }
        // The server is shared by all tests in this process, so it has to run again before the
        // checks that follow.
        FiltroEnvironment::instance().startServer();
        host::setShowAviObserver({});
        // Six loads failed, but the counter must stand at 1: the other five pickers load without
        // the animation.
        EXPECT_EQ(started, 1) << "only the branch list loads under the busy animation";
        EXPECT_EQ(stopped, started) << "a failed load stops its busy animation";
        EXPECT_FALSE(host::showAviActive());

        // The picks were collected in the order of kCriteria, so the same index compares each
        // member with its earlier text.
        for (size_t i = 0; i < std::size(kCriteria); ++i)
            EXPECT_EQ(f.*kCriteria[i].member, picked[i]) << (f.*kCriteria[i].button)->objectName().toStdString();
        EXPECT_TRUE(f.isVisible());

        // With both sources back, the pickers work again.
        pickWith(f.rbtRLista, f.btnResponsavel, [](TfrmPesquisaLista& p) { EXPECT_GT(p.visibleRowCount(), 0); });
        pickWith(f.rbtFLista, f.btnFilial, [](TfrmPesquisaLista& p) { EXPECT_GT(p.visibleRowCount(), 0); });
    });
    EXPECT_EQ(FiltroAtual.stProcesso, T) << "nothing was confirmed";
}

// ---- Presets -------------------------------------------------------------------

TEST_F(FiltroPesquisa, PresetsCarryTheEightMembers) {
    // One operator code is enough here. Together with the full process list it gives two members
    // with a selection and leaves the other criteria at "T".
    const QString op = sorted(sql("SELECT CDOPERADOR FROM OPERADOR")).first();
    QString process;
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        pickWith(f.rbtPLista, f.btnProcesso, [&](TfrmPesquisaLista& p) { p.setAllShown(true); });
        pickWith(f.rbtOCLista, f.btnOperConcl,
                 [&](TfrmPesquisaLista& p) { tickRows(p, QStringLiteral("Código"), {op}); });
        // Kept outside the screen's steps because the second screen below is compared with it.
        process = f.stProcesso;
        click(f.chbConcluida);  // changed but not confirmed: the codes stay "T"
        // Qt takes a three-state box from partly checked to checked and then to unchecked, so two
        // clicks leave it unchecked. The assertion after them makes sure of that.
        click(f.chbValidada);
        click(f.chbValidada);
        ASSERT_EQ(f.chbValidada->checkState(), Qt::Unchecked);
        f.Opcoes.clear();  // as on a freshly created screen: the lines then stand in the order written
        // The save writes the state of the boxes and the eight texts. These disagree here, because
        // the boxes were clicked and the texts wait for a confirm.
        savePreset(f, QStringLiteral("conclusões"));
        // The situation codes are the ones from before the change of the boxes.
        EXPECT_EQ(f.Opcoes.lines(), (QStringList{"stGrupoFilial=T", "stFilial=T", "stProcesso=" + process,
                                                 "stResponsavel=T", "stOperConcl=" + formatSelection({op}),
                                                 "stOperValid=T", "stConcluida=T", "stValidada=T"}));
        // Closes without confirming, so whatever the second screen shows must come from the preset
        // file.
        closeWithCloseBox();
    });
    // A copy to compare with after the load.
    const TFiltroAtual before = FiltroAtual;

    // Another screen with a fresh store reading the same file, as after a restart.
    TfrmFiltroAtividades other;
    // Both screens point at one file but share no loaded data.
    other.setPresetFilePath(filterScreen().presetFilePath());
    loadPreset(other, QStringLiteral("conclusões"));
    EXPECT_EQ(other.stProcesso, process);
    EXPECT_EQ(other.stOperConcl, formatSelection({op}));
    EXPECT_EQ(other.stGrupoFilial, T);
    EXPECT_EQ(other.stConcluida, T);
    // The box was saved as checked while its text was "T". The text is applied after the controls,
    // so the box ends up partly checked.
    EXPECT_EQ(other.chbConcluida->checkState(), Qt::PartiallyChecked)
        << "a saved \"T\" greys its box whatever the base restored";
    EXPECT_EQ(other.stValidada, T);
    // The same for a box saved as unchecked: the text "T" decides again.
    EXPECT_EQ(other.chbValidada->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(FiltroAtual.stProcesso, before.stProcesso) << "loading a preset does not touch FiltroAtual";
}

// Loads a preset that lacks stProcesso, then saves under another name. The missing key becomes an
// empty text in the member, and the empty text is left out when writing, so the copy lacks the key
// too.
TEST_F(FiltroPesquisa, AMissingKeyLoadsEmptyAndAnEmptyMemberDropsItsKey) {
    writePreset(QStringLiteral("sem processo"), {"stGrupoFilial=T", "stFilial=T", "stResponsavel=T", "stOperConcl=T",
                                                 "stOperValid=T", "stConcluida=S", "stValidada=N"});
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        // One click takes the box from partly checked to checked, which makes a wrongly greyed box
        // visible below.
        click(f.chbValidada);  // checked: a loaded "N" leaves the box as the base restored it
        loadPreset(f, QStringLiteral("sem processo"));
        EXPECT_EQ(f.stProcesso, QString()) << "an absent key reads as an empty text";
        EXPECT_EQ(f.stConcluida, QStringLiteral("S"));
        EXPECT_EQ(f.stValidada, QStringLiteral("N"));
        // Of the texts tested, "T" greys its box. "N" leaves the state alone, so the box must not
        // be partly checked.
        EXPECT_NE(f.chbValidada->checkState(), Qt::PartiallyChecked);

        // Saving fills Opcoes again from the members, and the lines are then inspected directly.
        savePreset(f, QStringLiteral("copia"));
        for (const QString& line : f.Opcoes.lines())
            EXPECT_FALSE(line.startsWith(QStringLiteral("stProcesso="))) << line.toStdString();
        // Makes sure the save did write other keys; an empty list would also satisfy the loop
        // above.
        EXPECT_TRUE(f.Opcoes.lines().contains(QStringLiteral("stConcluida=S")));
    });
    // Neither loading nor saving a preset confirms anything.
    EXPECT_EQ(FiltroAtual.stProcesso, T);
}

TEST_F(FiltroPesquisa, ADamagedStoreIsReportedAndLoadsNothing) {
    // The file is damaged before the screen opens, so the load button is the first action to use
    // it here.
    damagePresetFile();
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        const QString before = f.stProcesso;
        // Earlier reports are removed so that the error checked next comes from the load button.
        clearReportedErrors();
        click(f.btfLoadOpc);
        EXPECT_FALSE(reportedErrors().isEmpty()) << "a damaged preset file must be reported";
        EXPECT_EQ(f.stProcesso, before);
        EXPECT_TRUE(f.isVisible());
    });
}

// ---- "Lista" counts ---------------------------------------------------------------

TEST_F(FiltroPesquisa, EachListaSaysHowManyArePickedAndNamesThem) {
    const QStringList branches = sorted(sql("SELECT CDFILIAL FROM FILIAL"));
    // The picks are the first and the third branch, so three are needed.
    ASSERT_GE(branches.size(), 3);
    const QStringList two = {branches[0], branches[2]};
    // Looks the name up in the database, so the tooltip is compared with the source and not with
    // what the picker displayed.
    const auto nameOf = [](const QString& code) {
        return FiltroEnvironment::instance()
            .column(QStringLiteral("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '%1'").arg(code))
            .value(0);
    };
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        EXPECT_EQ(f.lblFMarcados->text(), QString()) << "\"Todos\" shows no count";
        click(f.rbtFLista);
        EXPECT_EQ(f.lblFMarcados->text(), QStringLiteral("nenhum marcado"));
        // Measures the text in the label's own font. A translation or a larger font that no longer
        // fits would be cut off on the screen.
        EXPECT_LE(QFontMetrics(f.lblFMarcados->font()).horizontalAdvance(f.lblFMarcados->text()),
                  f.lblFMarcados->width())
            << "the count must fit its line";
        pickWith(f.rbtFLista, f.btnFilial, [&](TfrmPesquisaLista& p) { tickRows(p, QStringLiteral("Código"), two); });
        EXPECT_EQ(f.lblFMarcados->text(), QStringLiteral("2 marcados"));
        // Each tooltip line joins code and name with a dash. contains() is used because the
        // tooltip also holds the count and the other branch.
        for (const QString& code : two)
            EXPECT_TRUE(f.lblFMarcados->toolTip().contains(code + QStringLiteral(" – ") + nameOf(code)))
                << "the tooltip names the picked branch " << code.toStdString() << ": "
                << f.lblFMarcados->toolTip().toStdString();
        // The radio button repeats the tooltip of the label, so the names are found from either
        // place.
        EXPECT_EQ(f.rbtFLista->toolTip(), f.lblFMarcados->toolTip());
        click(f.rbtFTodos);
        // The count describes what will apply on confirm, so it goes blank although the member
        // still holds two keys.
        EXPECT_EQ(f.lblFMarcados->text(), QString());
        EXPECT_EQ(f.rbtFLista->toolTip(), QString());
        click(f.rbtFLista);
        EXPECT_EQ(f.lblFMarcados->text(), QStringLiteral("2 marcados")) << "the pick is still in the member";
        // Stores the two branches so that the next opening has something to restore.
        confirmFilter();
    });
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        EXPECT_EQ(f.lblFMarcados->text(), QStringLiteral("2 marcados")) << "the restored filter shows its count";
        // Names must be available after a restore too, not just right after a pick.
        EXPECT_TRUE(f.lblFMarcados->toolTip().contains(nameOf(two[0])));
        EXPECT_EQ(f.lblPMarcados->text(), QString());
    });

    // A screen whose pickers never opened knows the keys only.
    writePreset(QStringLiteral("dois processos"), {"stProcesso=[\"1\",\"2\"]"}, {{"rbtPLista", true}});
    // A second screen has had no picker open, so it has the two keys from the preset but no names
    // for them.
    TfrmFiltroAtividades other;
    other.setPresetFilePath(filterScreen().presetFilePath());
    loadPreset(other, QStringLiteral("dois processos"));
    EXPECT_EQ(other.lblPMarcados->text(), QStringLiteral("2 marcados"));
    // With no names known, the tooltip falls back to the bare keys, one on each line below the
    // count.
    EXPECT_EQ(other.lblPMarcados->toolTip(), QStringLiteral("2 marcados:\n1\n2"));
}

// ---- The list check -----------------------------------------------------------------

// "Lista" with no readable selection fails its criterion's check, whatever
// the member holds: a preset may bring any text.
TEST_F(FiltroPesquisa, AListaWithoutAReadableSelectionFailsItsCheck) {
    QStringList atTheLimit, overTheLimit;
    for (int i = 0; i < wire::kMaxSelectionKeys; ++i)
        atTheLimit << QStringLiteral("F%1").arg(i);
    overTheLimit = atTheLimit;
    overTheLimit << QStringLiteral("mais");
    struct Case {
        const char* what;
        std::optional<QString> stFilial;  // nullopt: the preset lacks the key
        bool passes;
        QString refusal;  // empty: the criterion's "deve ser informada"
    };
    const QString unusable = QStringLiteral("Filial: a lista não pode ser usada (seleção inválida: %1). "
                                            "Escolha os itens de novo.");
    const Case cases[] = {
        {"no key", std::nullopt, false, {}},
        {"\"T\"", T, false, {}},
        {"an empty list", QStringLiteral("[]"), false, {}},
        {"an unreadable text", QStringLiteral("0001,0002"), false,
         unusable.arg(QStringLiteral("não é \"T\" nem uma lista JSON de chaves"))},
        {"one key over the limit", formatSelection(overTheLimit), false,
         unusable.arg(QStringLiteral("12.001 chaves, mais que o máximo de 12.000"))},
        {"keys at the limit", formatSelection(atTheLimit), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList lines{"stGrupoFilial=T", "stProcesso=T", "stConcluida=T", "stValidada=T"};
        if (c.stFilial)
            lines << QStringLiteral("stFilial=") + *c.stFilial;
        writePreset(QStringLiteral("lista"), lines, {{"rbtFLista", true}});
        const TFiltroAtual before = FiltroAtual;
        withOpenFilter([&](TfrmFiltroAtividades& f) {
            loadPreset(f, QStringLiteral("lista"));
            ASSERT_TRUE(f.rbtFLista->isChecked());
            clearReportedErrors();
            confirmFilter();
            if (c.passes) {
                EXPECT_TRUE(reportedErrors().isEmpty()) << reportedErrors().join('\n').toStdString();
                EXPECT_EVENTUALLY(!f.isVisible());
            } else {
                const QString expected =
                    c.refusal.isEmpty() ? f.msgPadrao->Msg(QStringLiteral("FilialNInf")) : c.refusal;
                EXPECT_EQ(reportedErrors().join('\n').toStdString(), expected.toStdString());
                EXPECT_EQ(f.ActiveControl(), f.rbtFLista);
                EXPECT_TRUE(f.isVisible());
            }
        });
        EXPECT_EQ(FiltroAtual.stFilial, c.passes ? *c.stFilial : before.stFilial);
        resetToDefaults();
    }

    // Every list criterion, with an empty member.
    const char* const keys[] = {"GrupoFilialNInf", "FilialNInf",    "ProcessoNInf",
                                "ResponsavelNInf", "OperConclNInf", "OperValidNInf"};
    for (size_t i = 0; i < std::size(kCriteria); ++i) {
        const Criterion& c = kCriteria[i];
        withOpenFilter([&](TfrmFiltroAtividades& f) {
            SCOPED_TRACE((f.*c.lista)->objectName().toStdString());
            click(f.*c.lista);
            f.*c.member = QString();
            clearReportedErrors();
            confirmFilter();
            EXPECT_EQ(reportedErrors(), QStringList{f.msgPadrao->Msg(QString::fromLatin1(keys[i]))});
            EXPECT_EQ(f.ActiveControl(), f.*c.lista);
        });
    }
}

// ---- Presets, further -------------------------------------------------------------

TEST_F(FiltroPesquisa, AValueWithALineBreakIsRefusedAtLoadAndTheRestLoads) {
    // The branch value is broken by a line feed between two lists. The process value beside it is
    // well formed and shows that one bad value does not stop the load.
    writePreset(QStringLiteral("quebrado"),
                {"stGrupoFilial=T", "stFilial=[\"0001\"]\n[\"0002\"]", "stProcesso=[\"1\"]", "stResponsavel=T",
                 "stOperConcl=T", "stOperValid=T", "stConcluida=S", "stValidada=T"},
                {{"rbtFLista", true}, {"rbtPLista", true}, {"chbConcluida", "marcado"}});
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        clearReportedErrors();
        loadPreset(f, QStringLiteral("quebrado"));
        // One refused value gives one report. The assertion also guards the access to element 0
        // below.
        ASSERT_EQ(reportedErrors().size(), 1) << reportedErrors().join('\n').toStdString();
        // The message has to name both the preset and the member, so that the user can tell which
        // value was refused.
        EXPECT_TRUE(reportedErrors()[0].contains(QStringLiteral("\"quebrado\"")) &&
                    reportedErrors()[0].contains(QStringLiteral("stFilial")))
            << reportedErrors()[0].toStdString();
        // The member becomes empty instead of keeping its former text, so the screen cannot pass
        // with a branch choice that the preset did not hold.
        EXPECT_EQ(f.stFilial, QString()) << "the value with the line break is not loaded";
        EXPECT_EQ(f.stProcesso, QStringLiteral("[\"1\"]")) << "the rest of the preset loads";
        EXPECT_EQ(f.stConcluida, QStringLiteral("S"));

        // Separates the error of the load from those of the save.
        clearReportedErrors();
        savePreset(f, QStringLiteral("depois da quebra"));
        EXPECT_TRUE(reportedErrors().isEmpty()) << "saving works again: " << reportedErrors().join('\n').toStdString();
        // The preset turned the branch "Lista" on, but its member is empty. The list check
        // therefore stops the confirm with the usual message.
        confirmFilter();
        EXPECT_EQ(reportedErrors(), QStringList{f.msgPadrao->Msg(QStringLiteral("FilialNInf"))})
            << "the branch list that did not load cannot take effect";
    });
    // A separate store object reads the file again, so this checks what was written and not what
    // the screen holds in memory. filter() keeps the option lines that contain the name.
    EXPECT_EQ(PresetStore(filterScreen().presetScreenKey(), filterScreen().presetFilePath())
                  .preset(QStringLiteral("depois da quebra"))
                  .options.filter(QStringLiteral("stProcesso")),
              QStringList{QStringLiteral("stProcesso=[\"1\"]")});
}

QStringList listTexts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

TEST_F(FiltroPesquisa, PresetDialogsListTheSavedNamesMarkTheRelativeOnesAndPreviewTheCriteria) {
    // A file of these two presets alone.
    struct OwnPresetFile {
        QTemporaryDir dir;
        const QString before = filterScreen().presetFilePath();
        OwnPresetFile() { filterScreen().setPresetFilePath(dir.filePath(QStringLiteral("filtros.json"))); }
        ~OwnPresetFile() { filterScreen().setPresetFilePath(before); }
    } presetFile;
    writePreset(QStringLiteral("Dezembro"), {"stProcesso=[\"1\",\"2\"]", "stFilial=T"},
                {{"rbtPLista", true},
                 {"rbtFTodos", true},
                 {"depDataIni", "01/12/2026"},
                 {"depDataFin", "31/12/2026"},
                 {"chbConcluida", "marcado"}});
    writePreset(QStringLiteral("semana"), {"stProcesso=T"},
                {{"rbtPTodos", true},
                 {"depDataIni", QJsonObject{{"diasAPartirDeHoje", -7}}},
                 {"depDataFin", QJsonObject{{"diasAPartirDeHoje", 0}}},
                 {"chbValidada", "indefinido"}});
    const QStringList listed{"Dezembro", "semana  (período relativo a hoje)"};
    const QStringList december{"Filial: Todos", "Processo: Lista — 2 itens (1, 2)", "Período, De: 01/12/2026",
                               "Período, Até: 31/12/2026", "Situação, Concluída: sim"};
    const QStringList week{"Processo: Todos", "Período, De: hoje - 7 dias", "Período, Até: hoje",
                           "Situação, Validada: indiferente"};
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        bool chooserSeen = false;
        answerNextDialog(QStringLiteral("dlgEscolherFiltro"), [&](QWidget& w) {
            chooserSeen = true;
            auto& chooser = dynamic_cast<PresetChooserDialog&>(w);
            EXPECT_EQ(listTexts(chooser.lstFiltros), listed);
            EXPECT_EQ(chooser.btnEscolher->text(), "&Carregar");
            EXPECT_EQ(chooser.memCriterios->toPlainText().split('\n'), december) << "the first preset in view";
            chooser.lstFiltros->setCurrentRow(1);
            EXPECT_EQ(chooser.memCriterios->toPlainText().split('\n'), week) << "the preview follows the cursor";
            chooser.reject();
        });
        f.btfLoadOpc->click();
        EXPECT_TRUE(chooserSeen);

        bool saveSeen = false;
        answerNextDialog(QStringLiteral("dlgNomeFiltro"), [&](QWidget& w) {
            saveSeen = true;
            auto& dialog = dynamic_cast<PresetSaveDialog&>(w);
            EXPECT_TRUE(dialog.lstExistentes->isVisible());
            EXPECT_EQ(listTexts(dialog.lstExistentes), listed);
            dialog.lstExistentes->setCurrentRow(1);
            EXPECT_EQ(dialog.edtNome->text(), "semana") << "a saved name, chosen, is the name to save over";
            EXPECT_EQ(dialog.lstExistentes->item(1)->toolTip().split('\n'), week);
            dialog.reject();
        });
        f.btfSaveOpc->click();
        EXPECT_TRUE(saveSeen);
    });
}

TEST_F(FiltroPesquisa, ARelativePresetIsTheSameDaysOfTheDayItLoads) {
    // A local object restores the clock when the test ends, also after a failed assertion.
    // Otherwise later tests would run on a shifted day.
    struct ClockReset {
        ~ClockReset() { platform::resetClock(); }
    } clockReset;
    // The day the presets are saved. All expected dates are computed from it, so the test does not
    // depend on the calendar.
    const QDate saved = DateOf(Date());
    const auto day = [](QDate d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        // From six days ago to today is seven days, both ends included.
        typeDate(f.depDataIni, day(saved.addDays(-6)));
        typeDate(f.depDataFin, day(saved));
        // The same period is saved twice: true stores it relative to the current day, false keeps
        // the dates as typed.
        savePreset(f, QStringLiteral("últimos 7 dias"), true);
        savePreset(f, QStringLiteral("a semana de então"), false);
        closeWithCloseBox();
    });
    // The clock runs on three days ahead of the real one, and Date() follows it from here.
    platform::setClock([] { return QDateTime::currentDateTime().addDays(3); });
    const QDate later = DateOf(Date());
    // Proves that the new clock is in effect before anything is loaded.
    ASSERT_EQ(saved.daysTo(later), 3);
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        // The fixed preset comes first, so the relative one then has to replace dates that differ
        // from its own.
        loadPreset(f, QStringLiteral("a semana de então"));
        EXPECT_EQ(f.depDataIni->text(), day(saved.addDays(-6))) << "without the box the dates stay fixed";
        EXPECT_EQ(f.depDataFin->text(), day(saved));
        loadPreset(f, QStringLiteral("últimos 7 dias"));
        // Saved on the 10th, the period was the 4th to the 10th. Loaded on the 13th, it becomes
        // the 7th to the 13th.
        EXPECT_EQ(f.depDataIni->text(), day(later.addDays(-6)));
        EXPECT_EQ(f.depDataFin->text(), day(later));
        // Qt numbers the days 1 for Monday to 7 for Sunday. The remainder turns Sunday into 0, the
        // first name in the list, and the label shows three letters of it.
        EXPECT_EQ(f.edtDiaSemanaIni->text(), f.depDataIni->NomeSemana.at(later.addDays(-6).dayOfWeek() % 7).left(3));
        // Confirming carries the shifted dates into FiltroAtual, which is checked below without
        // their time of day.
        confirmFilter();
    });
    EXPECT_EQ(DateOf(FiltroAtual.dtDataIni), later.addDays(-6));
    EXPECT_EQ(DateOf(FiltroAtual.dtDataFin), later);
}

// A store file as the program wrote it before periods could be relative.
TEST_F(FiltroPesquisa, AStoreFileOfTheFirstFormatLoadsUnchanged) {
    // The text is fixed here instead of being written by the current store, so a change of the
    // format cannot alter both sides at once. This entry has no mark for a relative period, and
    // its dates must be taken literally.
    const QByteArray written = R"({
    "formato": "filtros-salvos/1",
    "telas": {
        "KPU51210": {
            "Fevereiro": {
                "controles": {
                    "chbConcluida": "marcado",
                    "chbValidada": "indefinido",
                    "depDataFin": "07/02/2024",
                    "depDataIni": "01/02/2024",
                    "rbtFLista": true,
                    "rbtFTodos": false,
                    "rbtGFLista": false,
                    "rbtGFTodos": true,
                    "rbtOCLista": false,
                    "rbtOCTodos": true,
                    "rbtOVLista": false,
                    "rbtOVTodos": true,
                    "rbtPLista": false,
                    "rbtPTodos": true,
                    "rbtRLista": false,
                    "rbtRTodos": true
                },
                "opcoes": [
                    "stGrupoFilial=T",
                    "stFilial=[\"0001\",\"0003\"]",
                    "stProcesso=T",
                    "stResponsavel=T",
                    "stOperConcl=T",
                    "stOperValid=T",
                    "stConcluida=S",
                    "stValidada=T"
                ]
            }
        }
    }
}
)";
    {
        // The file object closes at the end of this block, so the text is on disk before the
        // screen reads it. Truncating removes what an earlier preset left.
        QFile file(filterScreen().presetFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(written);
    }
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        clearReportedErrors();
        loadPreset(f, QStringLiteral("Fevereiro"));
        // Reading the older entry must not produce a warning either.
        EXPECT_TRUE(reportedErrors().isEmpty()) << reportedErrors().join('\n').toStdString();
        EXPECT_EQ(f.depDataIni->text(), QStringLiteral("01/02/2024"));
        EXPECT_EQ(f.depDataFin->text(), QStringLiteral("07/02/2024"));
        // 1 February 2024 was a Thursday, so the weekday label must follow the loaded date.
        EXPECT_EQ(f.edtDiaSemanaIni->text(), QStringLiteral("Qui"));
        EXPECT_TRUE(f.rbtFLista->isChecked());
        // The button depends on "Lista", so restoring the radio button has to enable it as well.
        EXPECT_TRUE(f.btnFilial->isEnabled());
        EXPECT_EQ(f.stFilial, formatSelection({"0001", "0003"}));
        EXPECT_EQ(f.lblFMarcados->text(), QStringLiteral("2 marcados"));
        // "marcado" restores a checked box, and its text "S" agrees with it.
        EXPECT_EQ(f.chbConcluida->checkState(), Qt::Checked);
        EXPECT_EQ(f.stConcluida, QStringLiteral("S"));
        // "indefinido" stands for the partly checked state, which goes with the text "T".
        EXPECT_EQ(f.chbValidada->checkState(), Qt::PartiallyChecked);
        // The loaded values must also pass the checks and arrive in FiltroAtual, not merely appear
        // on the screen.
        confirmFilter();
    });
    EXPECT_EQ(DateOf(FiltroAtual.dtDataIni), QDate(2024, 2, 1));
    EXPECT_EQ(DateOf(FiltroAtual.dtDataFin), QDate(2024, 2, 7));
    EXPECT_EQ(FiltroAtual.stFilial, formatSelection({"0001", "0003"}));
    EXPECT_EQ(FiltroAtual.stConcluida, QStringLiteral("S"));
}

// ---- End to end -----------------------------------------------------------------

QStringList gridColumn(TDBGrid* grid, int column) {
    QStringList texts;
    QAbstractItemModel* model = grid->model();
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->index(r, column).data().toString();
    return texts;
}

// Follows a pick to the management screen: the two branches must be what its data set and its grid
// contain after the confirm.
TEST_F(FiltroPesquisa, TwoPickedBranchesAreTheBranchGrid) {
    const QStringList branches = sorted(sql("SELECT CDFILIAL FROM FILIAL"));
    // Indexes 1 and 2 are used, so three branches are needed. Leaving out the first one shows that
    // the grid does not simply start at the top.
    ASSERT_GE(branches.size(), 3);
    const QStringList two = {branches[1], branches[2]};
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        pickWith(f.rbtFLista, f.btnFilial, [&](TfrmPesquisaLista& p) { tickRows(p, QStringLiteral("Código"), two); });
        confirmFilter();
    });
    TClientDataSet* cds = frmGerenciaProcessoUnidade->cdsFiliais;
    QStringList shown;
    // Reads by row number, so the current branch of the screen is not moved by the check.
    for (int r = 0; r < cds->RecordCount(); ++r)
        shown << cds->valueAt(r, cds->FieldByName(QStringLiteral("CDFILIAL"))->Index()).toString();
    // The rows are compared unsorted, so the data set has to deliver the branches in the order of
    // their codes.
    EXPECT_EQ(shown, two);
    // The grid is checked apart from the data set, since it has a model of its own.
    EXPECT_EQ(frmGerenciaProcessoUnidade->dbgPadrao->model()->rowCount(), 2);
}

TEST_F(FiltroPesquisa, EveryActivityShownWasConcludedByThePickedOperator) {
    // The operator who concluded most entries in the demo log.
    const QStringList top =
        sql("SELECT L.CDOPERCONCL, O.NMOPERADOR FROM LOGATIVFILIAL L JOIN OPERADOR O ON O.CDOPERADOR = "
            "L.CDOPERCONCL "
            "GROUP BY L.CDOPERCONCL, O.NMOPERADOR ORDER BY COUNT(*) DESC LIMIT 1");
    // The inner join leaves out log entries without a concluding operator, so a row here means
    // there is one to filter by.
    ASSERT_FALSE(top.isEmpty());
    const QString op = top.value(0);
    // column() returns the first column alone, so the name needs a query of its own.
    const QString name = FiltroEnvironment::instance()
                             .column(QStringLiteral("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = '%1'").arg(op))
                             .value(0);
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        // Moves the start of the period back 720 days, so that the demo log entries of this
        // operator can fall within it. The date value counts in days.
        typeDate(f.depDataIni, FormatDateTime(QStringLiteral("DD/MM/YYYY"), TDateTime(Date().Value - 720)));
        pickWith(f.rbtOCLista, f.btnOperConcl,
                 [&](TfrmPesquisaLista& p) { tickRows(p, QStringLiteral("Código"), {op}); });
        confirmFilter();
    });
    TClientDataSet* branches = frmGerenciaProcessoUnidade->cdsFiliais;
    TClientDataSet* activities = frmGerenciaProcessoUnidade->cdsAtividades;
    int rows = 0;
    // Moving to a branch changes what the activity data set holds, so its rows are read again at
    // each step.
    for (branches->First(); !branches->Eof(); branches->Next()) {
        const int nameIndex = activities->FieldByName(QStringLiteral("NMOPERCONCL"))->Index();
        // The counter runs on across the branches while r starts over for each. The operator is
        // compared by name because that is the field looked up here.
        for (int r = 0; r < activities->RecordCount(); ++r, ++rows)
            ASSERT_EQ(activities->valueAt(r, nameIndex).toString(), name)
                << "branch " << branches->FieldByName(QStringLiteral("CDFILIAL"))->AsString().toStdString();
    }
    // Without any rows the loops above would pass having checked nothing.
    EXPECT_GT(rows, 0) << "the demo operator concluded activities in the period";
}

}  // namespace
