/*
 * Runs a child application server on a SQLite file in a temporary directory, opens the module
 * against it, and lets tests read the same file directly. start() has to come first: the launch
 * leaves a filled database, one extra row is written, a read-only connection is opened, and then
 * the environment variables are set for IniProc. The server's standard error is gathered in one
 * log, which serves both failure texts and call counts. stopServer() and startServer() replace the
 * process but keep port, file and log. stop() ends the process, the connection and the error
 * capture.
 */
#include "tests/module/FiltroEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

#include "module/ModuleState.h"
#include "platform/core/TClientDataSet.h"
#include "screens/Cli_KPU51200.h"
#include "tests/support/ErrorCapture.h"

namespace {

const char* kReadConnection = "filtro-test-read";

// Notes whether a filter screen was ever shown while it is installed.
class ShowWatcher : public QObject {
public:
    bool filterShown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // inherits() compares class names through the meta-object, so the watcher needs no cast
        // and also accepts subclasses.
        if (event->type() == QEvent::Show && watched->inherits("TfrmFiltroAtividades"))
            filterShown = true;
        // Returning false lets the event go on to its receiver; the watcher only observes.
        return false;
    }
};

QString appServerPath() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("appserver")); }

}  // namespace

struct FiltroEnvironment::Impl {
    QTemporaryDir dir;
    QProcess server;
    QByteArray serverLog;
    // Zero on the first launch lets the system choose a free port. launch() then stores the real
    // one, so a relaunch listens on the same address.
    int port = 0;
    QString sharedCode;

    QString dbPath() const { return dir.filePath(QStringLiteral("demo.db")); }
    QString portFile() const { return dir.filePath(QStringLiteral("port")); }

    void launch(bool initDemo) {
        // A port file left by an earlier launch would end the wait below before the new server is
        // ready.
        QFile::remove(portFile());
        QStringList args = {QStringLiteral("--listen"),    QStringLiteral("127.0.0.1:%1").arg(port),
                            QStringLiteral("--database"),  QStringLiteral("sqlite:") + dbPath(),
                            QStringLiteral("--port-file"), portFile()};
        if (initDemo)
            args << QStringLiteral("--init-demo");
        server.setProgram(appServerPath());
        server.setArguments(args);
        server.start();
        if (!server.waitForStarted(10000))
            throw std::runtime_error("appserver did not start: " + server.errorString().toStdString());
        // The wait also ends when the process dies. Opening the port file then fails, and the
        // exception carries the log gathered so far.
        const bool ready = QTest::qWaitFor(
            [&] {
                drainLog();
                return QFile::exists(portFile()) || server.state() == QProcess::NotRunning;
            },
            30000);
        QFile file(portFile());
        if (!ready || !file.open(QIODevice::ReadOnly))
            throw std::runtime_error("appserver did not get ready: " + serverLog.toStdString());
        port = file.readAll().trimmed().toInt();
    }

    void drainLog() {
        // A zero timeout takes in what has already arrived without blocking the caller.
        server.waitForReadyRead(0);
        serverLog += server.readAllStandardError();
    }

    // The responsible picker must show an operator and a group with one code.
    void addOperatorNamedLikeAGroup() {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("filtro-test-write"));
        db.setDatabaseName(dbPath());
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        {
            // The queries live in an inner block so that they are gone before the connection is
            // removed.
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT MIN(CDGRUPOPER) FROM GRUPOPER")) || !q.next())
                throw std::runtime_error(q.lastError().text().toStdString());
            sharedCode = q.value(0).toString();
            QSqlQuery insert(db);
            // OR IGNORE keeps an operator that already has this code instead of failing on a
            // uniqueness constraint.
            insert.prepare(QStringLiteral("INSERT OR IGNORE INTO OPERADOR (CDOPERADOR, NMOPERADOR) VALUES (?, ?)"));
            insert.addBindValue(sharedCode);
            insert.addBindValue(QStringLiteral("Operador %1").arg(sharedCode));
            if (!insert.exec())
                throw std::runtime_error(insert.lastError().text().toStdString());
        }
        db.close();
        // Drops the last handle to the connection; removeDatabase() warns when one is still in
        // use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("filtro-test-write"));
    }
};

FiltroEnvironment::FiltroEnvironment() : d(std::make_unique<Impl>()) {}

FiltroEnvironment::~FiltroEnvironment() = default;

FiltroEnvironment& FiltroEnvironment::instance() {
    static FiltroEnvironment environment;
    return environment;
}

void FiltroEnvironment::start() {
    m_errors = std::make_unique<ErrorCapture>();
    if (!d->dir.isValid())
        throw std::runtime_error("no temporary directory");
    d->launch(true);
    d->addOperatorNamedLikeAGroup();

    QSqlDatabase read = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(kReadConnection));
    read.setDatabaseName(d->dbPath());
    read.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!read.open())
        throw std::runtime_error(read.lastError().text().toStdString());

    // These variables must be in place before IniProc opens the module.
    qputenv("HOSTAPP_SERVER", QStringLiteral("127.0.0.1:%1").arg(d->port).toUtf8());
    qputenv("HOSTAPP_DATABASE", (QStringLiteral("sqlite:") + d->dbPath()).toUtf8());
    qputenv("HOSTAPP_CONFIG_DIR", d->dir.filePath(QStringLiteral("config")).toUtf8());
    QDir().mkpath(d->dir.filePath(QStringLiteral("config")));

    ShowWatcher watcher;
    // A filter on the application object sees the events of all objects in the main thread, so the
    // screen need not exist yet.
    qApp->installEventFilter(&watcher);
    IniProc();
    qApp->removeEventFilter(&watcher);

    // Both pointers are dereferenced below, so a failed IniProc has to stop here.
    if (!frmGerenciaProcessoUnidade || !frmFiltroAtividades)
        throw std::runtime_error("IniProc did not create both screens: " + reportedErrors().join('\n').toStdString());
    m_startUp.filtro = FiltroAtual;
    m_startUp.filterEverShown = watcher.filterShown;
    m_startUp.diaSemanaIni = frmFiltroAtividades->edtDiaSemanaIni->text();
    m_startUp.diaSemanaFin = frmFiltroAtividades->edtDiaSemanaFin->text();
    m_startUp.branchRows = frmGerenciaProcessoUnidade->cdsFiliais->RecordCount();
    if (!reportedErrors().isEmpty())
        throw std::runtime_error("start-up reported: " + reportedErrors().join('\n').toStdString());
}

void FiltroEnvironment::stop() {
    if (d->server.state() != QProcess::NotRunning) {
        d->server.terminate();
        // A server that ignores the request for ten seconds is killed.
        if (!d->server.waitForFinished(10000))
            d->server.kill();
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(kReadConnection));
    m_errors.reset();
}

QStringList& FiltroEnvironment::reportedErrors() {
    if (!m_errors)
        throw std::logic_error("the filter test environment was not started");
    return m_errors->texts;
}

bool FiltroEnvironment::serverRunning() const { return d->server.state() == QProcess::Running; }

void FiltroEnvironment::stopServer() {
    // Reads the log before the kill and again after the exit, so that getFiliaisCalls() does not
    // lose the last lines.
    d->drainLog();
    d->server.kill();
    d->server.waitForFinished(10000);
    d->serverLog += d->server.readAllStandardError();
}

void FiltroEnvironment::startServer() { d->launch(false); }

int FiltroEnvironment::getFiliaisCalls() {
    d->drainLog();
    // The character before and the space after the name keep longer names out: ".GetFiliais "
    // counts, "GetFiliaisX " does not.
    static const QRegularExpression call(QStringLiteral("[ .]GetFiliais "));
    return int(QString::fromUtf8(d->serverLog).count(call));
}

QString FiltroEnvironment::sharedResponsibleCode() const { return d->sharedCode; }

// Returns the first selected column of each row, in the order of the query. NULL becomes an empty
// string, and a failing statement throws with its SQL.
QStringList FiltroEnvironment::column(const QString& sql) const {
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(kReadConnection)));
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString() + " in " + sql.toStdString());
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}

QString FiltroEnvironment::databasePath() const { return d->dbPath(); }

QString FiltroEnvironment::presetFile() const { return d->dir.filePath(QStringLiteral("config/filtros-salvos.json")); }
