#include "tests/module/FiltroEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include "module/ModuleState.h"
#include "platform/core/TClientDataSet.h"
#include "screens/Cli_KPU51200.h"
#include "tests/support/AppServerProcess.h"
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

}  // namespace

struct FiltroEnvironment::Impl {
    QTemporaryDir dir;  // the host's settings folder
    AppServerProcess server;
    QString sharedCode;

    QString dbPath() const { return server.sqlitePath(); }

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
    d->server.start();
    d->addOperatorNamedLikeAGroup();

    QSqlDatabase read = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(kReadConnection));
    read.setDatabaseName(d->dbPath());
    read.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!read.open())
        throw std::runtime_error(read.lastError().text().toStdString());

    qputenv("HOSTAPP_SERVER", QStringLiteral("%1:%2").arg(d->server.host()).arg(d->server.port()).toUtf8());
    qputenv("HOSTAPP_DATABASE", (QStringLiteral("sqlite:") + d->dbPath()).toUtf8());
    qputenv("HOSTAPP_CONFIG_DIR", d->dir.filePath(QStringLiteral("config")).toUtf8());
    QDir().mkpath(d->dir.filePath(QStringLiteral("config")));

    ShowWatcher watcher;
    qApp->installEventFilter(&watcher);
    IniProc();
    qApp->removeEventFilter(&watcher);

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
    d->server.terminate();
    QSqlDatabase::removeDatabase(QString::fromLatin1(kReadConnection));
    m_errors.reset();
}

QStringList& FiltroEnvironment::reportedErrors() {
    if (!m_errors)
        throw std::logic_error("the filter test environment was not started");
    return m_errors->texts;
}

bool FiltroEnvironment::serverRunning() const { return d->server.isRunning(); }

void FiltroEnvironment::stopServer() { d->server.kill(); }

void FiltroEnvironment::startServer() { d->server.restart(); }

int FiltroEnvironment::getFiliaisCalls() {
    static const QRegularExpression call(QStringLiteral("[ .]GetFiliais "));
    return int(d->server.log().count(call));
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
