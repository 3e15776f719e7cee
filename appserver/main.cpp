#include "appserver/AppServer.h"
#include "appserver/CallLog.h"
#include "appserver/DatabaseSetup.h"
#include "appserver/DatabaseStartupCheck.h"
#include "appserver/ServerOptions.h"
#include "appserver/auth/UserCommand.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace {

// Exit statuses. The unit lists the ones that starting again cannot mend in
// RestartPreventExitStatus=, so that they do not restart in a loop.
constexpr int kExitBadOptions = 2;
constexpr int kExitDatabaseRefused = 3;
constexpr int kExitSchemaVersion = 4;

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("appserver"));
    // The command line's help frame and errors come from Qt: in Portuguese, as the rest.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    if (usercommand::isCommand(QCoreApplication::arguments()))
        return usercommand::run(QCoreApplication::arguments());
    ServerOptions options;
    try {
        options = ServerOptions::parse(QCoreApplication::arguments());
    } catch (const OptionsError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kExitBadOptions;
    }
    if (options.help) {
        std::fputs(options.help->toLocal8Bit().constData(), stdout);
        return 0;
    }
    try {
        if (options.upgradeSchema) {
            upgradeSchema(options.settings.database);
            return 0;
        }
        if (options.initDemo)
            initDemoDatabase(options.settings.database, options.demoScale);
        checkDatabaseAtStartup(options.settings.database);
        AppServer server(options.settings);
        server.run();
        return 0;
    } catch (const SchemaVersionError& e) {
        calllog::error(QString::fromStdString(e.what()));
        return kExitSchemaVersion;
    } catch (const DatabaseError& e) {
        calllog::error(QString::fromStdString(e.what()));
        return kExitDatabaseRefused;
    } catch (const std::exception& e) {
        calllog::error(QStringLiteral("erro: %1").arg(QString::fromStdString(e.what())));
        return 1;
    }
}
