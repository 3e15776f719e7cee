// The host loads the module library by name, opens it through IniProc, and
// unloads and loads it again with both screens created afresh.

#include "hostapp/ModuleLibrary.h"
#include "hostapp/MainFrame.h"
#include "hostapp/ModuleHost.h"
#include "screens/Cli_KPU51210.h"

#include "tests/support/AppServerProcess.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/SuiteSetUp.h"

#include "host/HostSettings.h"
#include "platform/core/TDateTime.h"
#include "platform/widgets/TApplication.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test its own module host and main window, while one application server process serves
// the whole suite. The tests reach the module only through menu actions, object names and exported
// symbols, since its code is loaded at run time.
class ModuleLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Starts from a blank state, so that running the suite again in the same process does not
        // inherit the outcome of the earlier run.
        s_suiteSetUp = SuiteSetUp{};
        s_suiteSetUp.run([] {
            s_server = new AppServerProcess;
            s_server->start();
        });
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override {
        // Has to come first: s_server is dereferenced just below and is still null if the suite's
        // set-up never got as far as creating it.
        ASSERT_SUITE_SET_UP(s_suiteSetUp);
        HostSettings::setCommandLine(
            {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(s_server->port())});
        Application->setMainForm(&frame);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the module goes while the frame and the host
        // still exist. A test that never loaded the module gets null here and skips the unload.
        if (ModuleLibrary* module = modules.find(QStringLiteral("KPU51200")))
            module->unload();
        HostSettings::clearCommandLine();
    }

    void trigger(const char* actionName) {
        auto* action = frame.findChild<QAction*>(QLatin1String(actionName));
        // A fatal assertion leaves only this helper, so a missing action is recorded as a failure
        // but the calling test carries on.
        ASSERT_NE(action, nullptr) << actionName;
        action->trigger();
    }

    QList<QWidget*> managementScreens() const {
        QList<QWidget*> screens;
        for (QMdiSubWindow* window : frame.mdiArea()->subWindowList())
            if (window->widget() && window->widget()->objectName() == QLatin1String("frmGerenciaProcessoUnidade"))
                screens << window->widget();
        return screens;
    }

    // Searches the top-level widgets, hidden ones included, because the filter screen exists
    // without being shown and is not inside the MDI area.
    static QWidget* filterScreen() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("frmFiltroAtividades"))
                return window;
        return nullptr;
    }

    // The cast is unchecked, so T must be the variable's real type. The pointer leads into the
    // loaded module and must be fetched again after a reload.
    template <class T>
    T* moduleVariable(const char* name) {
        ModuleLibrary* module = modules.find(QStringLiteral("KPU51200"));
        return module ? static_cast<T*>(module->symbol(name)) : nullptr;
    }

    static inline SuiteSetUp s_suiteSetUp;
    static inline AppServerProcess* s_server = nullptr;
    // Declared before frame, which is constructed with a reference to it; members are destroyed in
    // reverse order, so the host outlives the window.
    ModuleHost modules{QStringList()};
    MainFrame frame{modules};
    ErrorCapture errors;
};

TEST_F(ModuleLibraryTest, OpeningTwiceShowsOneManagementScreen) {
    trigger("actGerenciaProcessoUnidade");
    trigger("actGerenciaProcessoUnidade");
    ASSERT_EQ(managementScreens().size(), 1);
    QWidget* screen = managementScreens().first();
    EXPECT_EQ(screen->windowTitle(), "Gerenciamento de Processos da Unidade");
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));

    // Against the demo data: every branch, and the first branch's activities of today.
    auto* branches = screen->findChild<QTableView*>(QStringLiteral("dbgPadrao"));
    auto* activities = screen->findChild<QTableView*>(QStringLiteral("dbgAtividades"));
    ASSERT_TRUE(branches && activities);
    EXPECT_EQ(branches->model()->rowCount(), 12);
    ASSERT_GT(activities->model()->rowCount(), 0);
    EXPECT_EQ(activities->model()->headerData(3, Qt::Horizontal).toString(), "Conclusão");
    // Without this flag the loop would pass even if the conclusion column were empty in every row.
    bool someConcluded = false;
    for (int row = 0; row < activities->model()->rowCount(); ++row) {
        const QString conclusion = activities->model()->index(row, 3).data().toString();
        if (conclusion.isEmpty())
            continue;
        someConcluded = true;
        // The text must be date, time and a non-empty remainder: "01/02/2025 08:30:00 - x"
        // matches, while "01/02/2025 - x" does not.
        EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - .+$").match(conclusion).hasMatch())
            << qPrintable(conclusion);
    }
    EXPECT_TRUE(someConcluded) << "the demo data conclude some of today's activities";
}

TEST_F(ModuleLibraryTest, ReloadingCreatesBothScreensAfreshWithTheDefaultFilter) {
    trigger("actGerenciaProcessoUnidade");
    ASSERT_EQ(managementScreens().size(), 1);
    // A QPointer turns null when its widget is destroyed, so both screens can be checked after the
    // reload without touching freed memory.
    QPointer<QWidget> oldScreen = managementScreens().first();
    QPointer<QWidget> oldFilter = filterScreen();
    ASSERT_TRUE(oldFilter);

    auto* filtro = moduleVariable<TFiltroAtual>("FiltroAtual");
    ASSERT_NE(filtro, nullptr) << "FiltroAtual is exported";
    EXPECT_EQ(filtro->stProcesso, "T");
    // As a confirmed filter with a process list would leave it.
    filtro->stProcesso = QStringLiteral("[\"3\"]");
    filtro->boProcessoLista = true;

    trigger("actRecarregarKPU51200");
    EXPECT_TRUE(oldScreen.isNull()) << "the module's windows go before it is unloaded";
    EXPECT_TRUE(oldFilter.isNull());
    EXPECT_TRUE(managementScreens().isEmpty());

    // The earlier pointer belonged to the unloaded module, so the symbol is looked up again. No
    // screen has been opened since, hence an empty stProcesso rather than "T".
    filtro = moduleVariable<TFiltroAtual>("FiltroAtual");
    ASSERT_NE(filtro, nullptr);
    EXPECT_TRUE(filtro->stProcesso.isEmpty()) << "a fresh load starts with an empty filter";
    EXPECT_FALSE(filtro->boProcessoLista);
    auto* created = moduleVariable<bool>("boIdCriado");
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(*created);

    trigger("actGerenciaProcessoUnidade");
    ASSERT_EQ(managementScreens().size(), 1);
    EXPECT_NE(filterScreen(), nullptr);
    EXPECT_EQ(filtro->stProcesso, "T") << "the default filter again";
    EXPECT_FALSE(filtro->boProcessoLista);
    EXPECT_EQ(filtro->dtDataIni, Date());
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

TEST_F(ModuleLibraryTest, AModuleThatCannotOpenIsOneSentenceNamingItAndTheFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile damaged(folder.filePath(QStringLiteral("libKPU77777.so")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x7f"
                  "ELF não é uma biblioteca");
    damaged.close();
    // A real library that is not a screen module: it exports no IniProc. Not a
    // copy of libhost.so: a second copy of it registers exit routines with Qt
    // that point into it once the loader has unloaded it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(NOT_A_SCREEN_MODULE), folder.filePath(QStringLiteral("libKPU66666.so"))));
    const QString dir = QDir::toNativeSeparators(folder.path());
    struct Case {
        const char* module;
        QStringList says;
    };
    const Case cases[] = {
        {"KPU99999",
         {QStringLiteral("O módulo KPU99999 não foi encontrado; pastas procuradas: "), dir,
          QCoreApplication::applicationDirPath()}},
        {"KPU77777",
         {QStringLiteral("O módulo KPU77777 foi encontrado em \"%1/libKPU77777.so\" mas não pôde ser carregado")
              .arg(folder.path())}},
        {"KPU66666",
         {QStringLiteral("O módulo KPU66666 (\"%1/libKPU66666.so\") não é um módulo de tela: não exporta IniProc.")
              .arg(folder.path())}},
    };
    ModuleHost searching{QStringList{folder.path()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        try {
            searching.open(QString::fromLatin1(c.module));
            ADD_FAILURE() << "opening it must fail";
        } catch (const std::runtime_error& e) {
            // One Portuguese sentence naming the module and the folder, none of the system loader's English.
            const QString text = QString::fromUtf8(e.what());
            for (const QString& part : c.says)
                EXPECT_TRUE(text.contains(part)) << e.what() << " lacks " << qPrintable(part);
            EXPECT_TRUE(text.endsWith(QLatin1Char('.')) && !text.contains(QLatin1Char('\n'))) << e.what();
            for (const char* english : {"cannot", "shared object", "file too short", "invalid ELF", "undefined"})
                EXPECT_FALSE(text.contains(QLatin1String(english), Qt::CaseInsensitive)) << e.what();
        }
    }
}

}  // namespace
