#pragma once

#include <QString>
#include <QStringList>

#include "host/HostExport.h"

// The host's settings: where the application server is, how long a call may
// take, and which general database to read. Sources, lowest precedence first:
// built-in defaults, the settings file (INI), the environment, the command
// line. Every load reads the file and the environment again, so a change
// takes effect at the next connection.
//
// Settings file: "<config dir>/hostapp.ini" (override: HOSTAPP_SETTINGS or
// --settings), keys server/host, server/port, server/callTimeoutMs,
// database/location.
// Environment: HOSTAPP_SERVER=host:port, HOSTAPP_CALL_TIMEOUT_MS,
// HOSTAPP_DATABASE, HOSTAPP_SETTINGS, HOSTAPP_CONFIG_DIR.
// Command line (set by the host application): --server host:port,
// --call-timeout-ms N, --database LOCATION, --settings FILE.
//
// Database location: "sqlite:<file>" (relative paths are taken from the
// working directory) or a PostgreSQL URL "postgresql://user@host:port/db".
// The settings file may not hold a database password (~/.pgpass or
// PGPASSWORD give it to libpq).
struct HOST_EXPORT HostSettings {
    QString serverHost = QStringLiteral("127.0.0.1");
    int serverPort = 8211;
    int callTimeoutMs = 15000;
    QString database = QStringLiteral("sqlite:data/demo.sqlite");

    // Defaults < file < environment < command line. Throws
    // std::invalid_argument with a message naming the source and the value
    // when a setting is malformed (port outside 1..65535, timeout not a
    // positive number, server without a port).
    static HostSettings load();

    // Parses the host application's arguments and keeps the overrides for
    // every later load. Unknown arguments are left for the caller; a known
    // option with a bad or missing value throws std::invalid_argument.
    // Returns the arguments it did not consume.
    static QStringList setCommandLine(const QStringList& arguments);
    static void clearCommandLine();

    // The directory for the host's per-user files (settings, presets):
    // HOSTAPP_CONFIG_DIR when set, else QStandardPaths::AppConfigLocation.
    static QString configDirectory();
    static QString settingsFilePath();
};
