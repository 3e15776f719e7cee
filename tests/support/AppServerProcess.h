#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real build/bin/appserver process on a free loopback port, for tests.
// By default it gets a fresh SQLite database in a temporary directory filled
// with --init-demo; start() returns once the server listens; the destructor
// stops it with SIGTERM.
class AppServerProcess {
public:
    struct Options {
        QString database;  // empty: sqlite file in the temporary directory
        bool initDemo = true;
        int demoScale = 1;
        QStringList extraArgs;  // e.g. {"--max-body", "4096"}
        // --insecure, for tests that are not about access; a test of sign-in
        // clears it and gives --token-key in extraArgs.
        bool insecure = true;
        int startTimeoutMs = 120000;
        QStringList environment;  // "NAME=value" added to the test's own environment
        // Where stderr goes (appended) instead of a pipe, for a test about
        // that file itself; log() then reads it.
        QString logFile;

        // A server over a database the test made itself: no demo data.
        static Options over(QString databaseUrl, QStringList extraArgs = {}) {
            Options options;
            options.database = std::move(databaseUrl);
            options.initDemo = false;
            options.extraArgs = std::move(extraArgs);
            return options;
        }
    };

    AppServerProcess();
    explicit AppServerProcess(Options options);
    ~AppServerProcess();
    AppServerProcess(const AppServerProcess&) = delete;
    AppServerProcess& operator=(const AppServerProcess&) = delete;

    // Starts and waits until it listens; throws std::runtime_error with the
    // server's log when it exits or does not come up in time.
    void start();
    // Starts it again once it has stopped: the same port, database and
    // options, without --init-demo. The log goes on from before.
    void restart();
    // SIGTERM, then waits for the exit; returns the exit code (-1 when it had
    // to be killed or was not running).
    int terminate(int timeoutMs = 15000);
    // Waits for an exit already under way (after a SIGTERM of the test's own:
    // a second one could land after the server's handler is gone and kill it);
    // returns the exit code, -1 when it had to be killed.
    int waitForExit(int timeoutMs = 15000);
    // SIGKILL, as a crash would end it; waits for the exit.
    void kill();
    bool isRunning() const;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString databaseUrl() const { return m_databaseUrl; }
    QString sqlitePath() const;  // the default database's file
    QString tempPath() const { return m_dir.path(); }
    qint64 pid() const;
    QString log();  // everything the server wrote to stderr so far

    static QString binaryPath();  // from the APPSERVER_BINARY compile definition

    struct Command {
        int exitCode = -1;  // -1 when it did not finish within 30 s
        QString output;     // stdout and stderr
    };
    // "appserver user ...", "appserver token-key ...", with stdin as given.
    static Command runCommand(const QStringList& args, const QByteArray& input = {});

private:
    void launch(bool initDemo, quint16 port);

    Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_databaseUrl;
    QString m_log;
    quint16 m_port = 0;
};
