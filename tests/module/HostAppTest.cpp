// The host application: its own options, the frame picture, and whole runs
// of build/bin/hostapp that end with a picture.

#include "hostapp/FrameScreenshot.h"
#include "hostapp/HostOptions.h"
#include "hostapp/MainFrame.h"
#include "hostapp/ModuleHost.h"
#include "hostapp/StartupReport.h"

#include "tests/support/AppServerProcess.h"
#include "tests/support/ModalDriver.h"

#include "host/MensErro.h"
#include "platform/widgets/ClientLog.h"
#include "platform/widgets/EAbort.h"
#include "platform/widgets/TApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Tests the host from the inside out: option parsing, the error box's title and the composed
// picture run inside the test program, then the built program runs as a child process. Runs that
// need a picture go through HostAppRun::run, which gives the child its own screen size and
// settings folder; the help, version and unknown-option tests start the program directly. The
// program is looked up beside the test binary, so both must be built into the same folder.
TEST(HostOptions, OpensInOrderAndRefusesWhatItDoesNotKnow) {
    const HostOptions options = HostOptions::parse(
        {"--open", "KPU51200", "--screenshot", "a.png", "--open", "X1", "--module-path", "/opt/modulos"});
    // A repeated --open adds to the list instead of replacing the earlier one, even with another
    // option in between.
    EXPECT_EQ(options.modulesToOpen, QStringList({"KPU51200", "X1"}));
    EXPECT_EQ(options.screenshotFile, "a.png");
    EXPECT_EQ(options.modulePath, QStringList({"/opt/modulos"}));

    struct Bad {
        QStringList arguments;
        const char* mentions;
    };
    // Each refusal must name the option at fault. In the second case --screenshot is followed by
    // another option, which must not be taken for the file name.
    const Bad bad[] = {
        {{"--open"}, "--open"},
        {{"--screenshot", "--open", "KPU51200"}, "--screenshot"},
        {{"--abrir", "KPU51200"}, "--abrir"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(qPrintable(b.arguments.join(' ')));
        try {
            HostOptions::parse(b.arguments);
            ADD_FAILURE() << "must be refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(b.mentions), std::string::npos) << e.what();
        }
    }
}

TEST(MainFrame, ErrorBoxesCarryTheFramesTitle) {
    ModuleHost modules{QStringList()};
    // The frame has to exist before the error is raised, because the box's title is compared with
    // the one the frame brings.
    const MainFrame frame{modules};
    QString title;
    // Prepared before MensErro is called, since the box is modal and EAbort leaves the call only
    // after it is closed. The title is copied while the box still exists.
    whenModal<QMessageBox>([&title](QMessageBox* box) {
        title = box->windowTitle();
        box->accept();
    });
    EXPECT_THROW(MensErro(QStringLiteral("Falha de teste"), true), EAbort);
    EXPECT_EQ(title, "Sistema de Gestão da Unidade") << "never the program's file name";
    EXPECT_EQ(Application->Title(), frame.windowTitle());
}

TEST(FrameScreenshot, ComposesTheDialogsOverTheFrame) {
    QMainWindow frame;
    auto* label = new QLabel(QStringLiteral("moldura"));
    // A label paints no background of its own by default; without this the dark green would not
    // show and the frame would be harder to tell from the box.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::darkGreen);
    label->setPalette(palette);
    frame.setCentralWidget(label);
    frame.setGeometry(100, 100, 400, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), QStringLiteral("Falha ao conectar"), QMessageBox::Ok,
                    &frame);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Done after the box is shown, because centring needs its final size.
    box.move(frame.geometry().center() - QPoint(box.width() / 2, box.height() / 2));

    const QImage picture = FrameScreenshot::compose(&frame);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), frame.width());
    EXPECT_GT(picture.height(), frame.height()) << "a title bar is drawn over the frame";

    const QImage boxImage = box.grab().toImage();
    const QPoint inBox(boxImage.width() / 2, boxImage.height() - 5);
    // The picture is higher than the frame by the drawn title bar, so its origin lies that far
    // above the frame's top left corner. With the frame at (100, 100) and a bar of, say, 24
    // pixels, the origin is (100, 76), and the screen point (200, 180) is read at (100, 104) in
    // the picture.
    const QPoint canvasOrigin = frame.geometry().topLeft() - QPoint(0, picture.height() - frame.height());
    const QPoint inPicture = box.geometry().topLeft() - canvasOrigin + inBox;
    EXPECT_EQ(picture.pixel(inPicture), boxImage.pixel(inBox)) << "the message box lies on top of the frame";
}

// The temporary folder holds one test's screen description and picture, serves as the child's
// settings folder, and is removed with the fixture.
class HostAppRun : public ::testing::Test {
protected:
    static QString hostapp() { return QDir(QCoreApplication::applicationDirPath()).filePath("hostapp"); }

    // An offscreen screen of that size (the platform's own is 800 × 600).
    QString screenOf(int width, int height) {
        const QString path = dir.filePath("tela.json");
        // The file is closed when this local goes out of scope, so the JSON is complete on disk
        // before the child starts.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"screens": [{"name": "tela", "x": 0, "y": 0, "width": %1, "height": %2,
                                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(width)
                       .arg(height)
                       .toUtf8());
        return path;
    }

    // Runs hostapp to its end and gives the picture it saved.
    QImage run(const QStringList& arguments) {
        QProcess process;
        process.setProgram(hostapp());
        const QString picture = dir.filePath("tela.png");
        process.setArguments(arguments + QStringList{"--screenshot", picture});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A screen of 1280 × 860 leaves room for the picture of at least 1000 × 700 that the demo
        // server test expects; the default 800 × 600 would not.
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + screenOf(1280, 860));
        environment.insert("HOSTAPP_CONFIG_DIR", dir.path());
        process.setProcessEnvironment(environment);
        process.start();
        EXPECT_TRUE(process.waitForFinished(90000)) << "hostapp must end after the picture";
        // A timed-out wait does not stop the child, and EXPECT lets the method go on, so the child
        // is ended here. The second wait collects its exit, which the checks below then look at.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // A missing or unreadable file gives a null image, so callers test isNull() to learn
        // whether a picture was written.
        return QImage(picture);
    }

    QTemporaryDir dir;
};

TEST_F(HostAppRun, OpeningTheModuleTwiceAgainstTheDemoServerGivesAPicture) {
    AppServerProcess server;
    server.start();
    // The port is known only from the started server, and the server object outlives the run, so
    // the child has its partner until it ends.
    const QImage picture = run(
        {"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()), "--open", "KPU51200", "--open", "KPU51200"});
    ASSERT_FALSE(picture.isNull()) << "a PNG was written";
    EXPECT_GE(picture.width(), 1000);
    EXPECT_GE(picture.height(), 700);
}

// Any picture will do here. A host that waited for someone to close the error box would run into
// the time limit of run() instead.
TEST_F(HostAppRun, AnErrorStillOpenDoesNotHoldThePictureBack) {
    // Nothing listens on port 1: the connection error is still on screen.
    const QImage picture = run({"--server", "127.0.0.1:1", "--open", "KPU51200"});
    ASSERT_FALSE(picture.isNull());
}

// Every option and every environment variable the host reads.
const char* const kUsageNames[] = {"--open",
                                   "--server",
                                   "--ca-file",
                                   "--database",
                                   "--call-timeout-ms",
                                   "--connect-timeout-ms",
                                   "--settings",
                                   "--module-path",
                                   "--screenshot",
                                   "--version",
                                   "--help-all",
                                   "HOSTAPP_SERVER",
                                   "HOSTAPP_CA_FILE",
                                   "HOSTAPP_CALL_TIMEOUT_MS",
                                   "HOSTAPP_CONNECT_TIMEOUT_MS",
                                   "HOSTAPP_DATABASE",
                                   "HOSTAPP_DATABASE_IDLE_SECONDS",
                                   "HOSTAPP_SETTINGS",
                                   "HOSTAPP_MODULE_PATH",
                                   "HOSTAPP_CONFIG_DIR",
                                   "HOSTAPP_STATE_DIR",
                                   "Opções:"};

TEST_F(HostAppRun, HelpAndVersionAnswerWithoutADisplay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    struct Case {
        QStringList arguments;
        QString starts;
    };
    const Case cases[] = {
        {{"--version"}, QStringLiteral("hostapp %1\n").arg(QStringLiteral(PROJECT_VERSION_TEXT))},
        {{"--help"}, QStringLiteral("Uso: hostapp [opções]")},
        {{"--server", "127.0.0.1:1", "-h"}, QStringLiteral("Uso: hostapp [opções]")},
        {{"--help-all"}, QStringLiteral("Uso: hostapp [opções]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(hostapp(), c.arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(out.startsWith(c.starts)) << out.toStdString();
        if (c.arguments.contains(QLatin1String("--help"))) {
            for (const char* option : kUsageNames)
                EXPECT_TRUE(out.contains(QString::fromUtf8(option))) << option << " missing from the usage";
            EXPECT_FALSE(out.contains(QLatin1String("-platform"))) << "Qt's options are for --help-all";
        }
        if (c.arguments.contains(QLatin1String("--help-all")))
            EXPECT_TRUE(out.contains(QLatin1String("-platform <NOME>"))) << out.toStdString();
    }
}

// Without a display a bad start-up is told on stderr and in the log, in
// Portuguese, and the host ends with 2.
TEST_F(HostAppRun, AnOptionOrSettingThatIsWrongStopsTheHostWithAMessage) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("HOSTAPP_CONFIG_DIR", dir.path());
    const QString missing = dir.filePath("outro.ini");
    struct Case {
        QStringList arguments;
        QStringList says;
    };
    const Case cases[] = {
        {{"--abrir", "KPU51200"}, {"Opção desconhecida na linha de comando: --abrir."}},
        {{"--open"}, {"Faltando valor após '--open'."}},
        {{"--settings", missing}, {missing, "não existe"}},
        {{"--settings", dir.path()}, {dir.path(), "não pôde ser lido"}},
        {{"--database", "mysql://u@h/db"}, {"--database", "sqlite:CAMINHO ou postgresql://"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        QFile::remove(dir.filePath("hostapp.log"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(hostapp(), c.arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 2);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QFile log(dir.filePath("hostapp.log"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "the log names the problem too";
        const QString logged = QString::fromUtf8(log.readAll());
        for (const QString& part : c.says) {
            EXPECT_TRUE(err.contains(part)) << qPrintable(err);
            EXPECT_TRUE(logged.contains(part)) << qPrintable(logged);
        }
    }
}

TEST(StartupReport, ShowsTheProblemsInADialog) {
    StartupReport report;
    report.error = QStringLiteral("Configuração inválida em \"/x/hostapp.ini\": a linha 2 não é \"chave=valor\"");
    report.warnings = {QStringLiteral("Chave desconhecida em \"/x/hostapp.ini\": server/hots (ignorada).")};
    QString shown;
    ModalWatch watch(modalNamed(QStringLiteral("dlgConfiguracao")), [&shown](QWidget& w) {
        shown = static_cast<QMessageBox&>(w).text();
        static_cast<QMessageBox&>(w).accept();
    });
    report.show();
    EXPECT_TRUE(shown.contains(report.error) && shown.contains(report.warnings[0])) << qPrintable(shown);
}

TEST(MainFrame, AboutShowsTheVersionAndTheLogsPath) {
    ClientLog::setFilePath(QStringLiteral("/tmp/estado/hostapp.log"));
    const QString text = MainFrame::aboutText();
    ClientLog::setFilePath(QString());
    EXPECT_TRUE(text.contains(QStringLiteral(PROJECT_VERSION_TEXT))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("/tmp/estado/hostapp.log"))) << qPrintable(text);
}

}  // namespace
