// The module's entry and the create-once life of its screens.

#include "AllocationFailure.h"
#include "ScreenTestFixture.h"

#include "tests/support/Eventually.h"

#include "host/TDBText.h"
#include "host/TNetConnection.h"
#include "platform/widgets/TScreen.h"

#include <QAction>
#include <QGuiApplication>

namespace {

// Notes, for the named windows, how many branch requests the server had
// answered when each was first shown.
class ShowWatch : public QObject {
public:
    // Installed on the application object, the filter sees the events of every widget, so it must
    // exist before the screen under test is opened.
    explicit ShowWatch(ScreenServer& server) : m_server(server) { qApp->installEventFilter(this); }
    ~ShowWatch() override { qApp->removeEventFilter(this); }

    // Keyed by object name. A window that was never shown has no entry, which differs from an
    // entry of 0: shown before any branch request.
    std::map<QString, int> branchRequestsAtShow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // try_emplace keeps the first value, so showing the window again later does not overwrite
        // the count taken at its first show.
        if (event->type() == QEvent::Show && watched->isWidgetType())
            branchRequestsAtShow.try_emplace(watched->objectName(), m_server.count("GetFiliais"));
        // False lets the event go on to its widget; true would swallow it.
        return false;
    }

private:
    ScreenServer& m_server;
};

class ModuleLifecycle : public ScreenTest {
protected:
    // Counts by object name in the MDI area rather than through the module's global pointer, so a
    // second screen that the pointer does not refer to would be noticed.
    static int managementWindows() {
        int count = 0;
        for (QMdiSubWindow* window : Application->mdiArea()->subWindowList())
            if (window->widget() && window->widget()->objectName() == QLatin1String("frmGerenciaProcessoUnidade"))
                ++count;
        return count;
    }
};

TEST_F(ModuleLifecycle, FirstIniProcConnectsAndLoadsOnceBeforeTheScreenShows) {
    ShowWatch watch(server);
    ASSERT_TRUE(openScreen());
    EXPECT_TRUE(boIdCriado);
    EXPECT_EQ(server.count("rpc.ping"), 1) << "one connection";
    EXPECT_EQ(server.count("GetFiliais"), 1);
    // If the screen had never been shown, the subscript would insert 0 and the comparison with 1
    // would fail.
    EXPECT_EQ(watch.branchRequestsAtShow["frmGerenciaProcessoUnidade"], 1) << "data loaded before the screen shows";
    EXPECT_TRUE(screen()->netGerenciaProcessoUnidade->Connected());
    EXPECT_EQ(screen()->Left(), 284);
    EXPECT_EQ(screen()->Top(), 158);
    ASSERT_NE(screen()->mdiSubWindow(), nullptr) << "an MDI child of the main window";
    EXPECT_EQ(screen()->mdiSubWindow()->size(), QSize(859, 550));
    EXPECT_EQ(screen()->dbtNome->text(), "Matriz") << "the status panel names the current branch";
    // The base screen's reaction to state changes would enable the maintenance items.
    for (QAction* item : {screen()->mnuIncluir, screen()->mnuAlterar, screen()->mnuExcluir, screen()->mnuCancelar,
                          screen()->mnuConfirmar, screen()->mnuListagem, screen()->mnuConfigImpressora})
        EXPECT_FALSE(item->isEnabled()) << qPrintable(item->objectName());
    EXPECT_EQ(screen()->netGerenciaProcessoUnidade->Host, "127.0.0.1");
    EXPECT_EQ(QStringLiteral("127.0.0.1:%1").arg(screen()->netGerenciaProcessoUnidade->Port), server.address());
    EXPECT_EQ(cursorsAtAviStart, std::vector<TCursor>({crHourGlass, crHourGlass}))
        << "the start-up runs under the hourglass";

    ASSERT_NE(frmFiltroAtividades, nullptr);
    EXPECT_TRUE(boCriado);
    // Asks whether the key exists, since reading it with the subscript would create it.
    EXPECT_EQ(watch.branchRequestsAtShow.count("frmFiltroAtividades"), 0u) << "the filter screen was never visible";
    EXPECT_EQ(FiltroAtual.stGrupoFilial, "T");
    EXPECT_EQ(FiltroAtual.dtDataIni, Date());
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(ModuleLifecycle, ASecondIniProcOnlyBringsTheScreenToTheFront) {
    TfrmGerenciaProcessoUnidade* first = openScreen();
    ASSERT_TRUE(first);
    // Drops the calls of the first opening, so the zeros expected below concern the second IniProc
    // alone.
    server.clearCalls();
    IniProc();
    EXPECT_EQ(frmGerenciaProcessoUnidade, first);
    EXPECT_EQ(managementWindows(), 1);
    EXPECT_EQ(server.count("rpc.ping"), 0) << "no second connection";
    EXPECT_EQ(server.count("GetFiliais"), 0) << "no reload";
    EXPECT_EQ(Application->mdiArea()->activeSubWindow(), first->mdiSubWindow());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    // Qt returns null only when its stack of override cursors is empty, so every cursor that was
    // set has also been restored.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ModuleLifecycle, OnlyTheExactModeMOSTRARShowsTheFilterScreen) {
    ASSERT_TRUE(openScreen());
    TfrmFiltroAtividades* filter = frmFiltroAtividades;
    // Each value is a near miss: other case, empty, unrelated, the word as a suffix, and a leading
    // blank. A comparison that ignored case, searched or trimmed would accept one of them.
    for (const char* mode : {"mostrar", "", "X", "NAO_MOSTRAR", " MOSTRAR"}) {
        SCOPED_TRACE(mode);
        server.clearCalls();
        // Closes a modal window that should not have appeared; otherwise CriaFiltroAtividades
        // would block in it and the test would hang instead of failing.
        const ModalWatch watch(anyModal(), [](QWidget& modal) { modal.close(); });
        CriaFiltroAtividades(QString::fromLatin1(mode));
        EXPECT_FALSE(watch.answered());
        EXPECT_EQ(server.count("GetFiliais"), 1) << "the filter is applied without showing the screen";
        EXPECT_EQ(frmFiltroAtividades, filter);
    }

    server.clearCalls();
    QWidget* shown = nullptr;
    // Must be in place before the call, which does not return until the modal screen closes. The
    // handler closes it without confirming, which is why no branch request is expected afterwards.
    const ModalWatch watch(anyModal(), [&shown](QWidget& modal) {
        shown = &modal;
        frmFiltroAtividades->Close();
    });
    CriaFiltroAtividades(QStringLiteral("MOSTRAR"));
    EXPECT_EQ(shown, filter) << "the same filter screen, shown modally";
    EXPECT_EQ(server.count("GetFiliais"), 0);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(ModuleLifecycle, ClosingFreesTheScreenAndTheNextIniProcStartsAfresh) {
    TfrmGerenciaProcessoUnidade* first = openScreen();
    ASSERT_TRUE(first);
    QPointer<TfrmGerenciaProcessoUnidade> watched(first);
    first->Close();
    // The screen is not necessarily destroyed when Close returns, so the test waits for the
    // QPointer to become null before it reads the globals.
    ASSERT_EVENTUALLY(watched.isNull());
    EXPECT_EQ(frmGerenciaProcessoUnidade, nullptr);
    // With the pointer null and this flag false, the next IniProc creates a screen instead of
    // raising one.
    EXPECT_FALSE(boIdCriado);
    EXPECT_EQ(frmFiltroAtividades != nullptr, true) << "the filter screen stays";

    server.clearCalls();
    ASSERT_TRUE(openScreen());
    EXPECT_EQ(server.count("rpc.ping"), 1) << "the new screen connects";
    EXPECT_EQ(server.count("GetFiliais"), 1) << "and loads";
    EXPECT_EQ(managementWindows(), 1);
}

TEST_F(ModuleLifecycle, CloseKeepsTheBaseCloseActionAndDisconnects) {
    ASSERT_TRUE(openScreen());
    TNetConnection* connection = screen()->netGerenciaProcessoUnidade;
    // Starts with a value other than the expected one, so caFree can only come from FormClose.
    TCloseAction action = caHide;
    // Calls the handler directly instead of Close. The action lands in a local variable and nobody
    // carries it out, so the connection can still be inspected afterwards.
    screen()->FormClose(screen(), action);
    EXPECT_EQ(action, caFree) << "the base close's action stands";
    EXPECT_FALSE(connection->Connected());
}

TEST_F(ModuleLifecycle, AFailingStartUpIsReportedAndTheScreenStillOpens) {
    // Only the branch request fails. The ping still succeeds, so the start-up gets past connecting
    // and breaks off when the filter is applied.
    server.fail("GetFiliais", "Banco de dados indisponível: teste");
    ASSERT_TRUE(openScreen());
    EXPECT_TRUE(boIdCriado);
    EXPECT_TRUE(screen()->isVisible());
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains("Banco de dados indisponível")) << qPrintable(errors.texts[0]);
    EXPECT_TRUE(boCriado) << "the filter screen was created before the failed apply";
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(ModuleLifecycle, AScreenThatCannotBeBuiltIsForgottenAndTriedAgain) {
    // Picks out the screen's own allocation by its size, so operator new throws before the
    // constructor runs and no connection is attempted.
    failNextAllocationOfSize(sizeof(TfrmGerenciaProcessoUnidade));
    EXPECT_THROW(IniProc(), std::bad_alloc) << "the failure passes to the host";
    // Ends the failure mode before the second attempt below, which has to allocate an object of
    // the same size.
    stopFailingAllocations();
    EXPECT_EQ(frmGerenciaProcessoUnidade, nullptr);
    EXPECT_FALSE(boIdCriado);
    EXPECT_EQ(Screen->Cursor(), crDefault) << "no hourglass left behind";
    EXPECT_EQ(server.count("rpc.ping"), 0);

    ASSERT_TRUE(openScreen()) << "the next IniProc creates the screen";
    EXPECT_TRUE(boIdCriado);
    EXPECT_EQ(server.count("GetFiliais"), 1);
}

TEST_F(ModuleLifecycle, NoServerStillOpensTheScreenAndTheFilterComesLater) {
    // The test counts on nothing listening on port 1, so that the connection is refused at once
    // and the message checked below appears.
    HostSettings::setCommandLine({QStringLiteral("--server"), QStringLiteral("127.0.0.1:1")});
    std::vector<TCursor> cursorsAtError;
    // Samples the cursor at the moment an error is reported; by the time openScreen returns it is
    // back to the default. The fixture's own capture still receives the message.
    const ErrorCapture noteTheCursor([&cursorsAtError](const QString&) { cursorsAtError.push_back(Screen->Cursor()); });
    ASSERT_TRUE(openScreen());
    EXPECT_EQ(cursorsAtError, std::vector<TCursor>({crHourGlass})) << "the creation runs under the hourglass";
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(screen()->isVisible());
    ASSERT_EQ(errors.texts.size(), 1) << "the failed connection is reported once";
    EXPECT_EQ(errors.texts[0], "Não foi possível conectar ao servidor de aplicação (127.0.0.1:1): conexão recusada")
        << "one sentence, without the remote object's name";
    EXPECT_FALSE(boCriado) << "the start-up ended before the filter screen";
    EXPECT_FALSE(screen()->cdsFiliais->Active());
}

TEST_F(ModuleLifecycle, AFirstRefreshAfterAFailedStartUpAppliesTheDefaultFilterFirst) {
    // The filter is a global that outlives a single test. Without the reset, a "T" left by an
    // earlier one could satisfy the checks below.
    FiltroAtual = TFiltroAtual{};  // as at module load
    HostSettings::setCommandLine({QStringLiteral("--server"), QStringLiteral("127.0.0.1:1")});
    ASSERT_TRUE(openScreen());
    ASSERT_FALSE(boCriado) << "the start-up must have ended before the filter screen";
    // Forgets the expected connection error, so that anything found after F5 was raised by the
    // refresh itself.
    errors.texts.clear();

    // Points back to the working server before the key press, because the refresh has to make the
    // connection that the start-up could not.
    HostSettings::setCommandLine({QStringLiteral("--server"), server.address()});
    focusBranchGrid();
    QTest::keyClick(screen()->dbgPadrao, Qt::Key_F5);
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
    ASSERT_TRUE(boCriado) << "the refresh creates the filter screen first";
    EXPECT_FALSE(frmFiltroAtividades->isVisible()) << "and never shows it";
    EXPECT_EQ(FiltroAtual.stGrupoFilial, "T");
    EXPECT_EQ(FiltroAtual.dtDataIni, Date());
    EXPECT_EQ(server.params("GetFiliais"), std::vector<boost::json::array>({{"T", "T"}}))
        << "one branch request, with the default selections";
    EXPECT_EQ(branchCodes(), QStringList({"0001", "0002", "0003"}));
    ASSERT_EQ(server.params("GetAtividades").size(), 1u);
    // Argument 1 is the start of the period. params renders a TDateTime as an object with a
    // "$date" number, so the expected value is built in the same shape.
    EXPECT_EQ(server.params("GetAtividades").front().at(1), boost::json::value({{"$date", Date().Value}}))
        << "the activities go with the default period";
    EXPECT_EQ(activityTasks(), QStringList({"Abrir caixa", "Conferir estoque"}));
}

}  // namespace
