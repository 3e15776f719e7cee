#include "tests/appserver/TestDatabase.h"

#include "db/DemoData.h"
#include "db/Schema.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace {

std::atomic<int> g_counter{0};

QString pgAdminUrl() { return qEnvironmentVariable("APPSERVER_TEST_PG_URL"); }

// Values are bound in the order of the question marks. A failed prepare or exec throws with the
// SQL text, so a fixture that no longer fits the schema stops the test at once.
void exec(QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw std::runtime_error("prepare: " + query.lastError().text().toStdString() + " in " + sql.toStdString());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw std::runtime_error("exec: " + query.lastError().text().toStdString() + " in " + sql.toStdString());
}

// PostgreSQL refuses CREATE DATABASE and DROP DATABASE inside a transaction, and a session cannot
// drop the database it is connected to. Each statement therefore gets its own connection to the
// database of the admin URL.
void runAdmin(const QString& sql) {
    const QString name = QStringLiteral("pg-admin-%1").arg(++g_counter);
    {
        // The inner block destroys the query and the connection object before removeDatabase()
        // runs; Qt wants no object left that still uses a connection being removed.
        QSqlDatabase db = DatabaseConfig::parse(pgAdminUrl()).addConnection(name, DatabaseConfig::Access::ReadWrite);
        if (!db.open())
            throw std::runtime_error("cannot open the test PostgreSQL server: " + db.lastError().text().toStdString());
        QSqlQuery query(db);
        if (!query.exec(sql))
            throw std::runtime_error("admin: " + query.lastError().text().toStdString());
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Nulls that carry a type, so that a null is bound as text or as a number. The date null is a
// double because the fixture stores dates as day numbers.
const QVariant kNoText(QMetaType::fromType<QString>());
const QVariant kNoDate(QMetaType::fromType<double>());

}  // namespace

bool TestDatabase::available(Backend backend) { return backend == Backend::SQLite || !pgAdminUrl().isEmpty(); }

QString TestDatabase::skipReason() {
    return QStringLiteral("APPSERVER_TEST_PG_URL is not set (./test.sh starts a PostgreSQL server and sets it)");
}

QString TestDatabase::postgresUrl(const QString& databaseName) {
    // Only the path of the admin URL is replaced, so host, user and options carry over; the
    // database x gives the path /x.
    QUrl url(pgAdminUrl());
    url.setPath('/' + databaseName);
    return url.toString();
}

TestDatabase::TestDatabase(Backend backend, const QString& pgName) : m_backend(backend) {
    m_connection = QStringLiteral("test-db-%1").arg(++g_counter);
    if (backend == Backend::SQLite) {
        // m_pgName stays empty on this branch, which tells the destructor that there is no
        // database to drop; the file goes with m_dir.
        m_url = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("test.sqlite"));
        return;
    }
    // The process id keeps test programs running side by side apart, and the counter, just raised
    // for the connection name, does so within one program: process 4321 at counter 7 gives
    // appserver_test_4321_7.
    m_pgName = pgName.isEmpty() ? QStringLiteral("appserver_test_%1_%2").arg(getpid()).arg(g_counter.load()) : pgName;
    // The name stands unquoted in the SQL, so PostgreSQL folds it to lower case while the URL
    // keeps it as given. A pgName must be a plain lower-case identifier for the two to match.
    runAdmin(QStringLiteral("CREATE DATABASE %1").arg(m_pgName));
    m_url = postgresUrl(m_pgName);
}

TestDatabase::~TestDatabase() {
    // With false the connection is fetched without being opened. The temporary object is gone at
    // the end of the statement, before the connection is removed.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    if (!m_pgName.isEmpty()) {
        try {
            // FORCE ends sessions that are still connected, which would otherwise make the drop
            // fail. An exception leaving a destructor would end the program, hence the catch.
            runAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
        } catch (const std::exception&) {
            // The throw-away server goes with its files at the end of the run.
        }
    }
}

QSqlDatabase TestDatabase::open() {
    // The connection is added on the first call and shared by later ones; a closed one is opened
    // again. A change made to its state, such as a transaction, is seen by each caller in the
    // test.
    if (!QSqlDatabase::contains(m_connection))
        config().addConnection(m_connection, DatabaseConfig::Access::ReadWrite);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen() && !db.open())
        throw std::runtime_error("cannot open the test database: " + db.lastError().text().toStdString());
    return db;
}

void TestDatabase::setAcceptingSessions(bool accept) {
    QSqlDatabase::database(m_connection, false).close();
    runAdmin(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2").arg(m_pgName, accept ? "true" : "false"));
    if (!accept)
        runAdmin(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'")
                     .arg(m_pgName));
}

void TestDatabase::createDemo() {
    QSqlDatabase db = open();
    DemoOptions options;
    options.today = Date();
    fillDemoDatabase(db, config().dialect(), options);
}

// Writes fixed rows around day 46000 so that tests can count on exact answers. Codes such as
// a'b;--%, O'1% and o'r 1=1 hold quotes, wildcards and SQL pieces, so a filter that pastes values
// into its SQL gives itself away.
void TestDatabase::createFixture() {
    QSqlDatabase db = open();
    schema::create(db);
    const double d = kFixtureDay;
    // Times are fractions of a day, so one second is 1/86400. Log row 3 at d + 2 - second is the
    // last second of the second day, and row 5 at d - second the last one before the first day.
    const double second = 1.0 / 86400;
    // These short inserts name no columns, so the values must follow the column order of the
    // schema.
    exec(db, "INSERT INTO GRUPOFILIAL VALUES (?, ?), (?, ?), (?, ?)",
         {"G1", "Grupo Um", "G2", "Grupo Dois", "a'b;--%", "Grupo com aspas"});
    exec(db, "INSERT INTO FILIAL VALUES (?, ?, ?), (?, ?, ?), (?, ?, ?), (?, ?, ?)",
         {"0001", "Filial Um", "G1", "0002", "Filial Dois", "G1", "0003", "Filial Três", "G2", "O'1%", "Filial Aspas",
          "a'b;--%"});
    exec(db, "INSERT INTO PROCESSOFILIAL VALUES (?, ?, ?, ?, ?), (?, ?, ?, ?, ?)",
         {1, "P-UM", "Processo Um", d - 100, kNoDate, 2, "P-DOIS", "Processo Dois", d - 100, d - 10});
    exec(db, "INSERT INTO ATIVIDADEFILIAL VALUES (?, ?, ?, ?), (?, ?, ?, ?), (?, ?, ?, ?)",
         {10, 1, "Atividade A", 1, 11, 1, "Atividade B", 2, 20, 2, "Atividade C", 1});
    exec(db, "INSERT INTO OPERADOR VALUES (?, ?), (?, ?), (?, ?), (?, ?)",
         {"ana", "Ana", "bia", "Bia", "FI", "Operador FI", "o'r 1=1", "Aspas"});
    exec(db, "INSERT INTO GRUPOPER VALUES (?, ?), (?, ?)", {"FI", "Financeiro", "GE", "Gerência"});
    // Responsibles: operators ana, FI (same code as a group) and o'r 1=1; groups FI and GE.
    exec(db,
         "INSERT INTO RESPATIVFILIAL VALUES (?, ?, ?, ?, ?), (?, ?, ?, ?, ?), (?, ?, ?, ?, ?), (?, ?, ?, ?, ?),"
         " (?, ?, ?, ?, ?), (?, ?, ?, ?, ?)",
         {1, "0001", 10, "ana",     kNoText, 2, "0001", 11, kNoText, "FI",    3, "0001", 20, "FI",    kNoText,
          4, "0001", 10, "o'r 1=1", kNoText, 5, "0002", 10, "bia",   kNoText, 6, "O'1%", 10, kNoText, "GE"});
    // The last four fields are QVariants because each may hold a typed null instead of a code or a
    // day number.
    struct Log {
        int number;
        const char* branch;
        int activity;
        int responsible;
        double at;
        QVariant concluder, concluded, validator, validated;
    };
    // For branch 0001 and the two days from d, rows 1, 2, 3, 6 and 9 are inside; row 4 at exactly
    // d + 2 and row 5 are just outside. Rows 7 and 8 belong to other branches. Rows 2 and 9 share
    // the time d + 0.5, so time alone does not order them. Rows 1, 4 and 6 are concluded and
    // validated, row 2 is only concluded, and the others are neither.
    const Log rows[] = {
        {1, "0001", 10, 1, d, "ana", d + 0.1, "bia", d + 0.2},
        {2, "0001", 11, 2, d + 0.5, "bia", d + 0.6, kNoText, kNoDate},
        {3, "0001", 20, 3, d + 2 - second, kNoText, kNoDate, kNoText, kNoDate},
        {4, "0001", 10, 4, d + 2, "o'r 1=1", d + 2.1, "ana", d + 2.2},
        {5, "0001", 10, 1, d - second, kNoText, kNoDate, kNoText, kNoDate},
        {6, "0001", 10, 1, d + 1.25, "ana", d + 1.3, "ana", d + 1.4},
        {7, "0002", 10, 5, d + 0.3, kNoText, kNoDate, kNoText, kNoDate},
        {8, "O'1%", 10, 6, d + 0.3, kNoText, kNoDate, kNoText, kNoDate},
        {9, "0001", 10, 1, d + 0.5, kNoText, kNoDate, kNoText, kNoDate},
    };
    for (const Log& row : rows) {
        // The SELECT copies NRORDENAATIVIDADE from the activity, picked by the last placeholder;
        // an activity number that does not exist would insert no row and raise no error. The
        // concluder and its time are bound twice, as CDOPERATU and DTATUALIZACAO repeat them.
        exec(db,
             "INSERT INTO LOGATIVFILIAL (NRLOGATIVFILIAL, CDFILIAL, NRATIVIDADEFILIAL, NRRESPATIVFILIAL,"
             " DTLOGATIVFILIAL, DTPROCESSA, DSLOGATIVFILIAL, CDOPERCONCL, DTCONCLUSAO, CDOPERVALID, DTVALIDACAO,"
             " CDOPERATU, DTATUALIZACAO, NRORDENAATIVIDADE)"
             " SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NRORDENAATIVIDADE FROM ATIVIDADEFILIAL"
             " WHERE NRATIVIDADEFILIAL = ?",
             {row.number, row.branch, row.activity, row.responsible, row.at, row.at + 0.01,
              QStringLiteral("r%1").arg(row.number), row.concluder, row.concluded, row.validator, row.validated,
              row.concluder, row.concluded, row.activity});
    }
}

TableLock::TableLock(TestDatabase& database, const QString& table) : m_db(database.open()), m_table(table) {
    QSqlQuery lock(m_db);
    const bool locked = database.backend() == Backend::SQLite
                            ? lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))
                            : lock.exec(QStringLiteral("BEGIN")) &&
                                  lock.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
    if (!locked)
        throw std::runtime_error("cannot lock " + table.toStdString() + ": " + lock.lastError().text().toStdString());
    m_held = true;
}

TableLock::~TableLock() { release(); }

void TableLock::release() {
    // Ending the transaction frees the lock. m_held turns a second call, such as the destructor's
    // after an explicit release(), into a no-op.
    if (m_held)
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    m_held = false;
}

// A lock request on the table that is not granted means a waiting session. The question goes over
// the connection that holds the lock, so it does not wait itself; a failed query counts as no
// waiter.
bool TableLock::someoneWaits() {
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = CAST(? AS regclass)"));
    query.addBindValue(m_table.toLower());
    return query.exec() && query.next() && query.value(0).toInt() > 0;
}

bool TableLock::waitForWaiter(bool waiting, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The state is read before the deadline, so a timeout of 0 still gets one look; after that it
    // is asked again every 20 ms.
    while (someoneWaits() != waiting) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The holder's own lock is granted, so its session is not hit. True means that the statement ran,
// also when nobody was waiting; waitForWaiter() first makes sure that somebody is.
bool TableLock::terminateWaiter() {
    QSqlQuery terminate(m_db);
    terminate.prepare(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_locks"
                                     " WHERE NOT granted AND relation = CAST(? AS regclass)"));
    terminate.addBindValue(m_table.toLower());
    return terminate.exec();
}
