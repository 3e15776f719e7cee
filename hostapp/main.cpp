// The host desktop application: the MDI frame that loads screen modules by
// name and opens them through their IniProc.

#include "hostapp/AppIcon.h"
#include "hostapp/FrameScreenshot.h"
#include "hostapp/HostOptions.h"
#include "hostapp/MainFrame.h"
#include "hostapp/ModuleHost.h"
#include "hostapp/ModulePath.h"

#include "host/HostSettings.h"
#include "host/HostSignIn.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TApplication.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

HostOptions readOptions(const QStringList& arguments) {
    const QStringList rest = HostSettings::setCommandLine(arguments.mid(1));
    return HostOptions::parse(rest);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before QApplication, which cannot start without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<QString> text = HostOptions::information(arguments)) {
        std::fputs(text->toUtf8().constData(), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hostapp"));
    QApplication::setOrganizationName(QStringLiteral("GerenciaProcessosUnidade"));
    QApplication::setWindowIcon(appIcon());

    // The users read Brazilian Portuguese: Qt's own dialogs and buttons too.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    HostOptions options;
    try {
        options = readOptions(QApplication::arguments());
        HostSettings::load();  // a malformed setting stops the host before any window opens
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }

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

    const int result = QApplication::exec();
    return result;
}
