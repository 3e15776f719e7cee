#pragma once
// The world the filter tests run in, set up once per test program: a demo
// database, a real application server on it, the host's general database on
// the same file, and the module opened with IniProc.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

#include "screens/Cli_KPU51210.h"

class ErrorCapture;

// What the module looked like right after its first IniProc.
struct StartUpSnapshot {
    TFiltroAtual filtro;
    bool filterEverShown = false;
    QString diaSemanaIni;
    QString diaSemanaFin;
    int branchRows = 0;
};

class FiltroEnvironment {
public:
    static FiltroEnvironment& instance();
    ~FiltroEnvironment();

    // Creates the database, starts the server and opens the module; from
    // then on until stop() the texts the application reports are captured.
    void start();
    void stop();
    QStringList& reportedErrors();

    bool serverRunning() const;
    // Why start() failed; empty when it succeeded.
    QString startFailure() const { return m_startFailure; }
    void setStartFailure(const QString& why) { m_startFailure = why; }
    // Stops and starts the server on the same port (same database).
    void stopServer();
    void startServer();

    const StartUpSnapshot& startUp() const { return m_startUp; }
    // GetFiliais calls the server has answered so far (from its call log).
    int getFiliaisCalls();
    // A code that is both an operator's and an operator group's.
    QString sharedResponsibleCode() const;

    // Direct read access to the demo database, to know what the lists must hold.
    QStringList column(const QString& sql) const;
    QString databasePath() const;
    QString presetFile() const;

private:
    FiltroEnvironment();
    struct Impl;
    std::unique_ptr<Impl> d;
    std::unique_ptr<ErrorCapture> m_errors;
    StartUpSnapshot m_startUp;
    QString m_startFailure;
};
