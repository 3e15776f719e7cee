// The activity query on both engines: the same rows in the same order, with
// the same names, as the joined query of the build before the order index;
// no engine sorting them nor reading a table of names per row; and a database
// of that older build brought to the new schema.
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include "appserver/ActivityFilter.h"
#include "appserver/ActivityRows.h"
#include "appserver/WorkerDatabase.h"
#include "db/Schema.h"
#include "db/SchemaSteps.h"
#include "db/SchemaUpgrade.h"
#include "platform/core/TDateTime.h"
#include "platform/core/wire/PacketWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

namespace {

// The query as the build before the order index wrote it.
const QString kOlderQuery =
    QStringLiteral("SELECT L.DTLOGATIVFILIAL, L.DTPROCESSA, A.NMATIVIDADEFILIAL, P.NMPROCESSOFILIAL,"
                   " OC.NMOPERADOR, OV.NMOPERADOR, L.DSLOGATIVFILIAL, OA.NMOPERADOR, RO.NMOPERADOR, RG.DSGRUPOPER,"
                   " L.DTCONCLUSAO, L.DTVALIDACAO, L.CDFILIAL, A.NRORDENAATIVIDADE, L.NRATIVIDADEFILIAL,"
                   " L.NRRESPATIVFILIAL, L.DTATUALIZACAO"
                   " FROM LOGATIVFILIAL L"
                   " JOIN ATIVIDADEFILIAL A ON A.NRATIVIDADEFILIAL = L.NRATIVIDADEFILIAL"
                   " JOIN PROCESSOFILIAL P ON P.NRPROCESSOFILIAL = A.NRPROCESSOFILIAL"
                   " JOIN RESPATIVFILIAL R ON R.NRRESPATIVFILIAL = L.NRRESPATIVFILIAL"
                   " LEFT JOIN OPERADOR RO ON RO.CDOPERADOR = R.CDOPERADOR"
                   " LEFT JOIN GRUPOPER RG ON RG.CDGRUPOPER = R.CDGRUPOPER"
                   " LEFT JOIN OPERADOR OC ON OC.CDOPERADOR = L.CDOPERCONCL"
                   " LEFT JOIN OPERADOR OV ON OV.CDOPERADOR = L.CDOPERVALID"
                   " LEFT JOIN OPERADOR OA ON OA.CDOPERADOR = L.CDOPERATU"
                   " WHERE L.CDFILIAL = ? AND L.DTLOGATIVFILIAL >= ? AND L.DTLOGATIVFILIAL < ?"
                   " ORDER BY L.DTLOGATIVFILIAL, A.NRORDENAATIVIDADE, L.NRLOGATIVFILIAL");

// The activity log as the older build made it.
const QString kOlderLog = QStringLiteral(
    "CREATE TABLE LOGATIVFILIAL_ANTIGA ("
    " NRLOGATIVFILIAL INTEGER NOT NULL PRIMARY KEY,"
    " CDFILIAL VARCHAR(4) NOT NULL REFERENCES FILIAL (CDFILIAL),"
    " NRATIVIDADEFILIAL INTEGER NOT NULL REFERENCES ATIVIDADEFILIAL (NRATIVIDADEFILIAL),"
    " NRRESPATIVFILIAL INTEGER NOT NULL REFERENCES RESPATIVFILIAL (NRRESPATIVFILIAL),"
    " DTLOGATIVFILIAL DOUBLE PRECISION NOT NULL, DTPROCESSA DOUBLE PRECISION, DSLOGATIVFILIAL VARCHAR(4000),"
    " CDOPERCONCL VARCHAR(12) REFERENCES OPERADOR (CDOPERADOR), DTCONCLUSAO DOUBLE PRECISION,"
    " CDOPERVALID VARCHAR(12) REFERENCES OPERADOR (CDOPERADOR), DTVALIDACAO DOUBLE PRECISION,"
    " CDOPERATU VARCHAR(12) REFERENCES OPERADOR (CDOPERADOR), DTATUALIZACAO DOUBLE PRECISION)");
// makeOlder copies with INSERT ... SELECT and names no target columns, so this order must match
// the column order of kOlderLog exactly. The list leaves out NRORDENAATIVIDADE, which the older
// log lacks; the same SELECT therefore works before and after an upgrade and its results can be
// compared.
const QString kOlderLogColumns = QStringLiteral(
    "NRLOGATIVFILIAL, CDFILIAL, NRATIVIDADEFILIAL, NRRESPATIVFILIAL, DTLOGATIVFILIAL, DTPROCESSA, DSLOGATIVFILIAL,"
    " CDOPERCONCL, DTCONCLUSAO, CDOPERVALID, DTVALIDACAO, CDOPERATU, DTATUALIZACAO");

// ASSERT_TRUE returns from this helper only: a failed statement marks the test as failed, but the
// caller goes on with its next line. The macro also requires the function to return void.
void exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
}

// Every row of a query, every column as text, in the order it gave them.
std::vector<QStringList> rowsOf(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Without values the text is executed directly and never prepared. planOf depends on this,
    // since it passes an EXPLAIN with the values already written in.
    if (values.isEmpty()) {
        EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString() << " in " << sql.toStdString();
    } else {
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with
        // a result. After a failure next() finds nothing and the caller receives an empty list.
        EXPECT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
        for (const QVariant& value : values)
            query.addBindValue(value);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString() << " in " << sql.toStdString();
    }
    std::vector<QStringList> rows;
    while (query.next()) {
        QStringList row;
        // The marker keeps a null apart from an empty string, which toString() would otherwise
        // make equal in the comparisons.
        for (int c = 0; c < query.record().count(); ++c)
            row << (query.isNull(c) ? QStringLiteral("<null>") : query.value(c).toString());
        rows.push_back(row);
    }
    return rows;
}

// A number as the client reads it from the packet: its shortest exact text
// through the same JSON parser, so both sides of a comparison round alike.
boost::json::value asParsed(double number) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, number);
    return boost::json::parse(std::string_view(text, size_t(written.ptr - text))).to_number<double>();
}

// A cell as JSON: null, a number (as asParsed gives it) or a text.
boost::json::value cellOf(const QVariant& value) {
    if (value.isNull())
        return nullptr;
    switch (value.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::LongLong: return asParsed(value.toDouble());
        default: return boost::json::string(value.toString().toStdString());
    }
}

std::vector<boost::json::array> cellsOf(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    EXPECT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
    for (const QVariant& value : values)
        query.addBindValue(value);
    EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    std::vector<boost::json::array> rows;
    while (query.next()) {
        boost::json::array& row = rows.emplace_back();
        for (int c = 0; c < query.record().count(); ++c)
            row.push_back(cellOf(query.value(c)));
    }
    return rows;
}

// The rows of the server's activity packet, numbers as doubles.
std::vector<boost::json::array> packetRows(WorkerDatabase& db, const ActivityFilter& filter) {
    wire::PacketWriter packet;
    writeActivityRows(db, filter, packet);
    const boost::json::object taken = packet.take();
    std::vector<boost::json::array> rows;
    for (const boost::json::value& row : taken.at("rows").as_array()) {
        boost::json::array& cells = rows.emplace_back();
        for (const boost::json::value& cell : row.as_array())
            cells.push_back(cell.is_number() ? boost::json::value(cell.to_number<double>()) : cell);
    }
    return rows;
}

// Dates are day numbers, so callers can write today - 6. The arguments are positional: branch,
// first day, last day, processes, concluded, then four more criteria left at "T", which sets no
// restriction.
ActivityFilter filterFor(const QString& branch, double first, double last, const QString& processes = "T",
                         const QString& concluded = "T") {
    return ActivityFilter::fromArguments(
        {branch, QVariant::fromValue(TDateTime(first)), QVariant::fromValue(TDateTime(last)), processes, concluded,
         QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("T")});
}

SqlDialect dialectOf(Backend backend) {
    return backend == Backend::SQLite ? SqlDialect::SQLite : SqlDialect::PostgreSQL;
}

// The query with its values written in: PostgreSQL explains no prepared
// statement. The values are the test's own.
QString withValues(QString sql, const QVariantList& values) {
    // Each pass fills the first question mark still in the text, so the values must come in
    // placeholder order and no text value may itself contain one. With "0001" and 45000.0,
    // "CDFILIAL = ? AND DTLOGATIVFILIAL >= ?" becomes "CDFILIAL = '0001' AND DTLOGATIVFILIAL >=
    // 45000". Quotes inside a text are doubled, and 17 significant digits are enough to give back
    // the same double.
    for (const QVariant& value : values) {
        const QString literal = value.metaType().id() == QMetaType::QString
                                    ? "'" + value.toString().replace('\'', QStringLiteral("''")) + "'"
                                    : QString::number(value.toDouble(), 'g', 17);
        sql.replace(sql.indexOf('?'), 1, literal);
    }
    return sql;
}

// The plan of a query, one line per step.
QStringList planOf(QSqlDatabase& db, Backend backend, const BoundSql& bound) {
    QStringList plan;
    const QString explain =
        backend == Backend::SQLite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ");
    // All columns of a plan row are joined, because SQLite returns step numbers beside its
    // description while PostgreSQL returns a single text column. The tests therefore look for
    // fragments, not whole lines.
    for (const QStringList& row : rowsOf(db, explain + withValues(bound.sql, bound.values), {}))
        plan << row.join(' ');
    return plan;
}

// Runs every TEST_P below once per backend. GoogleTest builds a new fixture object for each test,
// so each one creates and alters its own TestDatabase.
class ActivityQueryTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // A skip inside SetUp also keeps the test body from running, so no test sees the null
        // database pointer.
        if (!TestDatabase::available(GetParam()))
            GTEST_SKIP() << TestDatabase::skipReason().toStdString();
        database = std::make_unique<TestDatabase>(GetParam());
    }
    SqlDialect dialect() const { return dialectOf(GetParam()); }

    std::unique_ptr<TestDatabase> database;
};

TEST_P(ActivityQueryTest, GivesTheRowsOfTheOlderQueryInTheSameOrder) {
    database->createDemo();
    QSqlDatabase db = database->open();
    const double today = std::trunc(Date().Value);
    // Every branch over a week, and one over its whole log (operators and
    // groups answer for its activities by turns).
    struct Case {
        QString branch;
        double first;
    };
    std::vector<Case> cases;
    for (int branch = 1; branch <= 12; ++branch)
        cases.push_back({QStringLiteral("%1").arg(branch, 4, 10, QChar('0')), today - 6});
    cases.push_back({QStringLiteral("0001"), today - 800});
    WorkerDatabase server(database->config(), QStringLiteral("test"));
    std::size_t compared = 0;
    for (const Case& c : cases) {
        const ActivityFilter filter = filterFor(c.branch, c.first, today);
        const std::vector<boost::json::array> rows = packetRows(server, filter);
        const std::vector<boost::json::array> older = cellsOf(db, kOlderQuery, activitySql(filter, dialect()).values);
        ASSERT_EQ(rows.size(), older.size()) << "branch " << c.branch.toStdString() << " from day " << c.first;
        for (std::size_t r = 0; r < rows.size(); ++r)
            ASSERT_EQ(rows[r], older[r]) << "branch " << c.branch.toStdString() << " from day " << c.first << ", row "
                                         << r;
        compared += rows.size();
    }
    EXPECT_GT(compared, 4500u) << "the comparison must cover a branch's whole log";
}

TEST_P(ActivityQueryTest, NoEngineSortsTheRowsOfABranchAndPeriod) {
    database->createDemo();
    QSqlDatabase db = database->open();
    const double today = std::trunc(Date().Value);
    const QStringList plan = planOf(db, GetParam(), activitySql(filterFor("0001", today - 6, today), dialect()));
    const QString text = plan.join('\n');
    // The names come from memory: the plan reads the log and the version alone.
    for (const QString& table : {"ATIVIDADEFILIAL", "PROCESSOFILIAL", "OPERADOR", "GRUPOPER", "RESPATIVFILIAL"})
        EXPECT_FALSE(text.contains(table, Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(text.contains("VERSAONOMES", Qt::CaseInsensitive)) << text.toStdString();
    if (GetParam() == Backend::SQLite) {
        EXPECT_FALSE(text.contains("TEMP B-TREE")) << text.toStdString();
        EXPECT_TRUE(text.contains("USING INDEX IX_LOGATIVFILIAL_ORDEM")) << text.toStdString();
        // A filter adds conditions, never a sort.
        const QString filtered =
            planOf(db, GetParam(), activitySql(filterFor("0001", today - 6, today, "[\"1\",\"2\"]", "S"), dialect()))
                .join('\n');
        EXPECT_FALSE(filtered.contains("TEMP B-TREE")) << filtered.toStdString();
    } else {
        EXPECT_FALSE(text.contains("Sort")) << text.toStdString();
        EXPECT_TRUE(text.contains("ix_logativfilial_ordem")) << text.toStdString();
    }
}

// The fixture made into a database of the older build: the log without the
// activity order, its old index, none of the new ones, and neither the version
// table, the access tables nor the version of the names (that build had none).
void makeOlder(QSqlDatabase& db) {
    if (db.driverName() == QLatin1String("QSQLITE")) {
        for (const QStringList& trigger : rowsOf(db, "SELECT name FROM sqlite_master WHERE type = 'trigger'", {}))
            exec(db, QStringLiteral("DROP TRIGGER %1").arg(trigger.front()));
    } else {
        exec(db, QStringLiteral("DROP FUNCTION FN_VERSAONOMES() CASCADE"));
    }
    for (const char* table : {"VERSAONOMES", "VERSAOESQUEMA", "ACESSOUSUARIO", "USUARIOAPP"})
        exec(db, QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    exec(db, kOlderLog);
    exec(db, QStringLiteral("INSERT INTO LOGATIVFILIAL_ANTIGA SELECT %1 FROM LOGATIVFILIAL").arg(kOlderLogColumns));
    exec(db, QStringLiteral("DROP TABLE LOGATIVFILIAL"));
    exec(db, QStringLiteral("ALTER TABLE LOGATIVFILIAL_ANTIGA RENAME TO LOGATIVFILIAL"));
    exec(db, QStringLiteral("CREATE INDEX IX_LOGATIVFILIAL_FILIAL_DATA ON LOGATIVFILIAL (CDFILIAL, DTLOGATIVFILIAL)"));
    for (const char* index : {"UQ_ATIVIDADEFILIAL_ORDEM", "IX_OPERADOR_NOME", "IX_GRUPOPER_DESCRICAO"})
        exec(db, QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
}

// Sorted by the key, so that two reads of the same entries can be compared row by row.
const QString kEveryLogEntry = QStringLiteral("SELECT %1 FROM LOGATIVFILIAL ORDER BY NRLOGATIVFILIAL");

TEST_P(ActivityQueryTest, AnOlderDatabaseGetsTheActivityOrderAndTheIndexes) {
    database->createFixture();
    QSqlDatabase db = database->open();
    makeOlder(db);
    const std::vector<QStringList> entries = rowsOf(db, kEveryLogEntry.arg(kOlderLogColumns), {});
    ASSERT_EQ(schema::versionOf(db, dialect()), 1);

    ASSERT_TRUE(schema::upgrade(db, dialect()).changed());
    EXPECT_EQ(schema::versionOf(db, dialect()), schema::currentVersion());
    EXPECT_EQ(rowsOf(db, kEveryLogEntry.arg(kOlderLogColumns), {}), entries) << "the upgrade must keep every entry";
    EXPECT_EQ(rowsOf(db,
                     "SELECT COUNT(*) FROM LOGATIVFILIAL L JOIN ATIVIDADEFILIAL A"
                     " ON A.NRATIVIDADEFILIAL = L.NRATIVIDADEFILIAL AND A.NRORDENAATIVIDADE = L.NRORDENAATIVIDADE",
                     {}),
              std::vector<QStringList>{{QString::number(entries.size())}})
        << "every entry carries its activity's order";
    QStringList indexes;
    for (const QStringList& row :
         rowsOf(db,
                GetParam() == Backend::SQLite
                    ? "SELECT upper(name) FROM sqlite_master WHERE type = 'index'"
                    : "SELECT upper(indexname) FROM pg_indexes WHERE schemaname = current_schema()",
                {}))
        indexes << row.front();
    for (const char* index :
         {"IX_LOGATIVFILIAL_ORDEM", "UQ_ATIVIDADEFILIAL_ORDEM", "IX_OPERADOR_NOME", "IX_GRUPOPER_DESCRICAO"})
        EXPECT_TRUE(indexes.contains(QLatin1String(index)))
            << index << " missing from " << indexes.join(' ').toStdString();
    EXPECT_FALSE(indexes.contains(QStringLiteral("IX_LOGATIVFILIAL_FILIAL_DATA"))) << "the older index is replaced";
    const ActivityFilter filter = filterFor("0001", kFixtureDay - 1, kFixtureDay + 2);
    WorkerDatabase server(database->config(), QStringLiteral("test"));
    EXPECT_EQ(packetRows(server, filter), cellsOf(db, kOlderQuery, activitySql(filter, dialect()).values))
        << "the upgraded database must answer the query as before";
    EXPECT_FALSE(schema::upgrade(db, dialect()).changed()) << "a second upgrade has nothing to do";
}

// The lambda ends each test name with its backend, for example
// "Backends/ActivityQueryTest.NoEngineSortsTheRowsOfABranchAndPeriod/SQLite".
INSTANTIATE_TEST_SUITE_P(Backends, ActivityQueryTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL"; });

// SQLite holds no foreign key to its word: an entry may cite an activity that
// is gone. The upgrade then refuses and changes nothing.
TEST(ActivityQueryUpgrade, AnEntryWithoutItsActivityStopsTheUpgrade) {
    TestDatabase database(Backend::SQLite);
    database.createFixture();
    QSqlDatabase db = database.open();
    makeOlder(db);
    exec(db, QStringLiteral("UPDATE LOGATIVFILIAL SET NRATIVIDADEFILIAL = 999 WHERE NRLOGATIVFILIAL = 3"));
    try {
        schema::upgrade(db, SqlDialect::SQLite);
        FAIL() << "an entry without its activity must stop the upgrade";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("1 entradas do registro de atividades citam uma atividade que não existe"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(schema::versionOf(db, SqlDialect::SQLite), 1) << "the database must stay as it was";
    EXPECT_EQ(rowsOf(db, "SELECT COUNT(*) FROM LOGATIVFILIAL", {}), std::vector<QStringList>{{"9"}});
}

struct Finished {
    int status = -1;
    QString log;
};

// The exit statuses the unit does not restart (RestartPreventExitStatus=).
QStringList statusesTheUnitDoesNotRestart() {
    QFile unit(QStringLiteral(APPSERVER_UNIT));
    if (!unit.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QString& line : QString::fromUtf8(unit.readAll()).split('\n'))
        if (line.startsWith(QLatin1String("RestartPreventExitStatus=")))
            return line.section('=', 1).split(' ', Qt::SkipEmptyParts);
    return {};
}

// Runs appserver to its end (a serving one is stopped after 30 s: it should not serve).
Finished runAppServer(const QStringList& arguments) {
    QProcess process;
    process.start(AppServerProcess::binaryPath(), arguments);
    const bool ended = process.waitForFinished(30000);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    return {ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// A serving appserver never changes the schema: one started on a database of
// another version stops at once with one line and the status its unit does not
// restart, and the upgrade command brings the database to this build's version.
TEST_P(ActivityQueryTest, AnOlderSchemaIsRefusedUntilTheUpgradeCommandBringsItCurrent) {
    database->createFixture();
    {
        QSqlDatabase db = database->open();
        makeOlder(db);
        db.close();
    }
    const QStringList serve{"--insecure", "--listen", "127.0.0.1:0", "--database", database->url()};
    const Finished refused = runAppServer(serve);
    EXPECT_EQ(refused.status, 4) << refused.log.toStdString();
    EXPECT_TRUE(statusesTheUnitDoesNotRestart().contains(QString::number(refused.status)))
        << "the unit would restart it in a loop: " << statusesTheUnitDoesNotRestart().join(' ').toStdString();
    EXPECT_EQ(refused.log.trimmed().count('\n'), 0) << "one line: " << refused.log.toStdString();
    EXPECT_TRUE(refused.log.contains(
        QStringLiteral("tem a versão 1 do esquema e este servidor precisa da versão %1").arg(schema::currentVersion())))
        << refused.log.toStdString();
    EXPECT_TRUE(refused.log.contains("appserver --upgrade-schema --database " + database->config().redacted()))
        << refused.log.toStdString();
    {
        QSqlDatabase db = database->open();
        EXPECT_EQ(schema::versionOf(db, dialect()), 1) << "refusing must change nothing";
        db.close();
    }

    const Finished upgraded = runAppServer({"--upgrade-schema", "--database", database->url()});
    EXPECT_EQ(upgraded.status, 0) << upgraded.log.toStdString();
    EXPECT_TRUE(upgraded.log.contains(QStringLiteral("atualizado da versão 1 para a %1").arg(schema::currentVersion())))
        << upgraded.log.toStdString();
    EXPECT_FALSE(upgraded.log.contains(QLatin1String("escutando"))) << "the command does not serve";
    {
        QSqlDatabase db = database->open();
        for (const QString& table : schema::tableNames())
            EXPECT_TRUE(schema::existingTables(db, dialect()).contains(table, Qt::CaseInsensitive))
                << table.toStdString() << " missing after the upgrade";
        db.close();
    }
    const Finished again = runAppServer({"--upgrade-schema", "--database", database->url()});
    EXPECT_EQ(again.status, 0) << again.log.toStdString();
    EXPECT_TRUE(again.log.contains(QLatin1String("nada foi alterado"))) << again.log.toStdString();

    AppServerProcess::Options options = AppServerProcess::Options::over(database->url());
    AppServerProcess server(options);
    server.start();
    TestHttpClient client(server.port());
    const boost::json::value reply =
        client.call(rpctest::kTarget, rpctest::activitiesRequest("0001", kFixtureDay, kFixtureDay + 2));
    EXPECT_EQ(rpctest::packetOf(reply).at("rows").as_array().size(), 6u) << boost::json::serialize(reply);
}

// The serving role only reads: the upgrade with it fails clearly and changes nothing.
TEST(ActivityQueryUpgrade, AReadingRoleCannotUpgradeAndChangesNothing) {
    if (!TestDatabase::available(Backend::PostgreSQL))
        GTEST_SKIP() << TestDatabase::skipReason().toStdString();
    TestDatabase database(Backend::PostgreSQL);
    database.createFixture();
    const QString role = QStringLiteral("leitor_%1").arg(QCoreApplication::applicationPid());
    QSqlDatabase db = database.open();
    makeOlder(db);
    exec(db, QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
    exec(db, QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(role));
    const auto dropRole = qScopeGuard([&] {
        QSqlQuery(db).exec(QStringLiteral("DROP OWNED BY %1").arg(role));
        QSqlQuery(db).exec(QStringLiteral("DROP ROLE %1").arg(role));
    });
    const DatabaseConfig config = database.config();
    const QString asReader = QStringLiteral("postgresql://%1@%2:%3/%4")
                                 .arg(role, config.endpoints().front().host)
                                 .arg(config.endpoints().front().port)
                                 .arg(config.databaseName());
    const Finished refused = runAppServer({"--upgrade-schema", "--database", asReader});
    EXPECT_EQ(refused.status, 3) << refused.log.toStdString();
    EXPECT_TRUE(refused.log.contains(QStringLiteral("o banco não foi alterado"))) << refused.log.toStdString();
    EXPECT_EQ(schema::versionOf(db, SqlDialect::PostgreSQL), 1) << "nothing may change";
}

TEST_P(ActivityQueryTest, ASchemaNewerThanTheServerIsRefusedToo) {
    database->createFixture();
    {
        QSqlDatabase db = database->open();
        schema::recordVersion(db, schema::currentVersion() + 1, QStringLiteral("de uma versão futura"));
        db.close();
    }
    const Finished refused = runAppServer({"--insecure", "--listen", "127.0.0.1:0", "--database", database->url()});
    EXPECT_EQ(refused.status, 4) << refused.log.toStdString();
    EXPECT_TRUE(refused.log.contains(QStringLiteral("mais nova que a"))) << refused.log.toStdString();
    const Finished upgrade = runAppServer({"--upgrade-schema", "--database", database->url()});
    EXPECT_EQ(upgrade.status, 3) << upgrade.log.toStdString();
    EXPECT_TRUE(upgrade.log.contains(QStringLiteral("o banco não foi alterado"))) << upgrade.log.toStdString();
}

// The command also makes the schema of an empty database, which a server then serves.
TEST_P(ActivityQueryTest, TheUpgradeCommandCreatesTheSchemaOfAnEmptyDatabase) {
    const Finished created = runAppServer({"--upgrade-schema", "--database", database->url()});
    ASSERT_EQ(created.status, 0) << created.log.toStdString();
    EXPECT_TRUE(created.log.contains(QStringLiteral("(versão %1)").arg(schema::currentVersion())))
        << created.log.toStdString();
    QSqlDatabase db = database->open();
    EXPECT_EQ(schema::versionOf(db, dialect()), schema::currentVersion());
    for (const QString& table : schema::tableNames())
        EXPECT_TRUE(schema::existingTables(db, dialect()).contains(table, Qt::CaseInsensitive)) << table.toStdString();
}

}  // namespace
