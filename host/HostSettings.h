#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "host/HostExport.h"

class QCommandLineParser;
#include "platform/widgets/ServerAddress.h"

// The host's settings: where the application server is, how long a call may
// take, and which general database to read. Sources, lowest precedence first:
// built-in defaults, the settings file (INI), the environment, the command
// line. Every load reads the file and the environment again, so a change
// takes effect at the next connection.
//
// Settings file: "<config dir>/hostapp.ini" (override: HOSTAPP_SETTINGS or
// --settings), keys server/host, server/port, server/callTimeoutMs,
// server/connectTimeoutMs, server/caFile, database/location,
// database/idleSeconds.
// Environment: HOSTAPP_SERVER=host:port, HOSTAPP_CALL_TIMEOUT_MS,
// HOSTAPP_CONNECT_TIMEOUT_MS, HOSTAPP_CA_FILE, HOSTAPP_DATABASE,
// HOSTAPP_DATABASE_IDLE_SECONDS, HOSTAPP_SETTINGS, HOSTAPP_CONFIG_DIR.
// Command line (set by the host application): --server host:port,
// --call-timeout-ms N, --connect-timeout-ms N, --ca-file FILE,
// --database LOCATION, --settings FILE.
//
// The server may be a list, "h1:p1,h2:p2", in every source; in the file an
// entry without a port takes server/port. An IPv6 address with a port goes in
// brackets ("[::1]:8211"). "https://host:port" is a TLS server; a plain
// entry is plain HTTP.
//
// Database location: "sqlite:<file>" (relative paths are taken from the
// working directory) or a PostgreSQL URL in the application server's form
// (DatabaseConfig: several hosts, target_session_attrs, sslmode...).
// The settings file may not hold a database password (~/.pgpass or
// PGPASSWORD give it to libpq).
struct HOST_EXPORT HostSettings {
    ServerList servers{{QStringLiteral("127.0.0.1"), 8211}};
    int callTimeoutMs = 15000;
    // How long one server may take to accept the connection before the next
    // is tried; the call's own deadline still bounds the whole.
    int connectTimeoutMs = 2000;
    QString database = QStringLiteral("sqlite:data/demo.sqlite");
    // The general database's session closes after this long without a query.
    int databaseIdleSeconds = 60;
    // The authorities that https servers must chain to; empty: the system's store.
    QString caFile;

    // Defaults < file < environment < command line. Throws
    // std::invalid_argument with a message naming the source and the value
    // when a setting is malformed (port outside 1..65535, timeout not a
    // positive number, server without a port, an empty or repeated entry in
    // the server list).
    static HostSettings load();

    // The server that calls go to: the one a connection last moved to (see
    // noteServerInUse) while the list holds it, else the first of the list.
    ServerAddress serverInUse() const;
    // The order in which a connection tries the servers: the list from
    // `first` on, wrapping; only `first` when the list does not hold it.
    ServerList serversFrom(const ServerAddress& first) const;
    // Kept for the process; forgetServerInUse() goes back to the first.
    static void noteServerInUse(const ServerAddress& server);
    static void forgetServerInUse();

    // The settings' command-line options, one table for the parser, the help
    // and the docs: option name, value name, description, environment
    // variable and file key.
    struct Option {
        QString name;
        QString valueName;
        QString description;
        QString environment;
        QString fileKey;
    };
    static const QList<Option>& options();
    static void addOptionsTo(QCommandLineParser& parser);
    // Every environment variable the host reads, for its help.
    static QString environmentHelp();

    // Keeps the overrides of a parser that has the options of addOptionsTo
    // for every later load; a bad value throws std::invalid_argument.
    static void setCommandLine(const QCommandLineParser& parser);
    // The same from the arguments alone (without the program's name), which
    // may hold only these options.
    static void setCommandLine(const QStringList& arguments);
    static void clearCommandLine();

    // What the settings file holds that the host does not know (a mistyped
    // key): one message per key, naming the file and the keys known.
    static QStringList fileWarnings();

    // The directory for the host's per-user files (settings, presets):
    // HOSTAPP_CONFIG_DIR when set, else QStandardPaths::AppConfigLocation.
    static QString configDirectory();
    // The directory for what the host keeps of its own (the layout, the log):
    // HOSTAPP_STATE_DIR when set, else HOSTAPP_CONFIG_DIR when set (one
    // folder for everything of a test or a demo), else
    // $XDG_STATE_HOME/<organization>/<application> (~/.local/state/…).
    static QString stateDirectory();
    // "<state dir>/hostapp.log" (ClientLog).
    static QString logFilePath();
    static QString settingsFilePath();
};
