// The host desktop application: the MDI frame that loads screen modules by
// name and opens them through their IniProc.

#include "hostapp/AppIcon.h"
#include "hostapp/FrameScreenshot.h"
#include "hostapp/HostOptions.h"
#include "hostapp/MainFrame.h"
#include "hostapp/ModuleHost.h"
#include "hostapp/ModulePath.h"
#include "hostapp/StartupReport.h"

#include "host/HostSettings.h"
#include "host/HostSignIn.h"
#include "platform/widgets/ClientLog.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TApplication.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

void nameTheApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("hostapp"));
    QCoreApplication::setOrganizationName(QStringLiteral("GerenciaProcessosUnidade"));
}

// The users read Brazilian Portuguese: Qt's own dialogs, buttons and the
// command line's help frame and errors too.
void translateQt(QTranslator& qtTexts) {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
}

// The command line and the settings, read before any window: --help needs no
// display, and a bad setting is known before the frame opens.
StartupReport readStartUp(int& argc, char** argv, HostOptions& options, bool& answered) {
    QCoreApplication core(argc, argv);
    nameTheApplication();
    QTranslator qtTexts;
    translateQt(qtTexts);
    ClientLog::setFilePath(HostSettings::logFilePath());
    StartupReport report;
    try {
        options = HostOptions::parse(QCoreApplication::arguments().mid(1));
        if (options.answer != HostOptions::Answer::Start) {
            const QString text = options.answer == HostOptions::Answer::Version
                                     ? HostOptions::versionText()
                                     : HostOptions::helpText(options.answer == HostOptions::Answer::HelpAll);
            std::fputs(text.toUtf8().constData(), stdout);
            answered = true;
            return report;
        }
        HostSettings::load();
        report.warnings = HostSettings::fileWarnings();
    } catch (const std::exception& e) {
        report.error = QString::fromUtf8(e.what());
    }
    report.write();
    return report;
}

}  // namespace

int main(int argc, char* argv[]) {
    HostOptions options;
    bool answered = false;
    const StartupReport report = readStartUp(argc, argv, options, answered);
    if (answered)
        return 0;
    if (!report.error.isEmpty() && !hasDisplay())
        return 2;

    QApplication app(argc, argv);
    nameTheApplication();
    QApplication::setWindowIcon(appIcon());
    QTranslator qtTexts;
    translateQt(qtTexts);
    if (!report.empty())
        report.show();
    if (!report.error.isEmpty())
        return 2;

    TApplication application;
    ModuleHost modules(modulePath(options.modulePath));
    MainFrame frame(modules);
    Application->setMainForm(&frame);
    frame.show();

    bool startUpDone = false;
    std::unique_ptr<FrameScreenshot> screenshot;
    if (!options.screenshotFile.isEmpty()) {
        screenshot =
            std::make_unique<FrameScreenshot>(&frame, options.screenshotFile, [&startUpDone] { return startUpDone; });
        screenshot->start();
    }

    QTimer::singleShot(0, &frame, [&] {
        HostSignIn::installPrompt(&frame);
        if (!HostSignIn::atStart(&frame)) {
            QApplication::exit(0);  // the operator gave up: no module opens
            return;
        }
        for (const QString& module : std::as_const(options.modulesToOpen))
            runHandler([&] { modules.open(module); });
        startUpDone = true;
    });

    return QApplication::exec();
}
