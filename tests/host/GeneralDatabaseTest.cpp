#include "host/TADOIBQuery.h"
#include "host/TdtmDBGeral.h"
#include "platform/widgets/TDataSource.h"
#include "tests/support/Eventually.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A general database file with OPERADOR rows, written through a connection
// of the test's own; the data module reads it.
class GeneralDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("geral.sqlite"));
        {
            // db and q live in an inner scope because removeDatabase must run after they are
            // destroyed; Qt otherwise warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE OPERADOR (CDOPERADOR TEXT, NMOPERADOR TEXT)")));
            // The codes go in out of order, so sorted output shows that the query's ORDER BY line
            // took effect, and the NULL name covers a value with no text.
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO OPERADOR VALUES ('002', 'Beatriz'), ('001', 'Antônio'), "
                                              "('003', NULL)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
        // adcGeral is a global that outlives each fixture, so it is closed before it is pointed at
        // this test's file.
        dtmDBGeral->adcGeral->Close();
        dtmDBGeral->adcGeral->setLocation(QStringLiteral("sqlite:") + path);
    }
    void TearDown() override {
        // This runs before the member dir is destroyed and deletes the file, so the module has let
        // go of it by then and keeps no path to a deleted folder.
        dtmDBGeral->adcGeral->Close();
        dtmDBGeral->adcGeral->setLocation(QString());
    }

    QTemporaryDir dir;
    QString path;
};

}  // namespace

TEST_F(GeneralDatabaseTest, AQueryReadsItsRowsAsTextAndReadsThemAnewAfterReopening) {
    TADOIBQuery qry(QStringLiteral("qryOperador"), nullptr);
    qry.SQL = {QStringLiteral("SELECT CDOPERADOR, NMOPERADOR"), QStringLiteral("FROM OPERADOR"),
               QStringLiteral("ORDER BY CDOPERADOR")};
    qry.ADOConnection = dtmDBGeral->adcGeral;
    qry.DataBase = dtmDBGeral->dtbGeral;
    qry.Transaction = dtmDBGeral->ibtGeral;
    auto* code = new TADOIBStringField(&qry, QStringLiteral("CDOPERADOR"), 12);
    code->setDisplayLabel(QStringLiteral("Código"));
    new TADOIBStringField(&qry, QStringLiteral("NMOPERADOR"), 40);

    qry.Close();
    qry.Open();
    // Each row becomes code=name, so the NULL name of 003 must come out as "003=": AsString turns
    // NULL into empty text.
    QStringList rows;
    while (!qry.Eof()) {
        rows << qry.FieldByName(QStringLiteral("CDOPERADOR"))->AsString() + QLatin1Char('=') +
                    qry.FieldByName(QStringLiteral("NMOPERADOR"))->AsString();
        qry.Next();
    }
    EXPECT_EQ(rows,
              (QStringList{QStringLiteral("001=Antônio"), QStringLiteral("002=Beatriz"), QStringLiteral("003=")}));

    TDataSource dts;
    dts.SetDataSet(qry.Query());
    EXPECT_EQ(dts.DataSet()->RecordCount(), 3);

    {
        // The new row is added by another connection while qry is still open. The count goes from
        // 3 to 4 after Close and Open, so reopening must run the SQL again instead of showing the
        // old rows.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("INSERT INTO OPERADOR VALUES ('004', 'Carla')")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    qry.Close();
    qry.Open();
    EXPECT_EQ(qry.Query()->RecordCount(), 4);
}

// A host holds no session between pickers: it opens for a query and closes
// once no query has asked for it a while.
TEST_F(GeneralDatabaseTest, TheSessionClosesWhenIdleAndOpensAgainForTheNextQuery) {
    dtmDBGeral->adcGeral->setIdleTimeout(std::chrono::milliseconds(200));
    TADOIBQuery qry(QStringLiteral("qryOperador"), nullptr);
    qry.SQL = {QStringLiteral("SELECT CDOPERADOR FROM OPERADOR ORDER BY CDOPERADOR")};
    new TADOIBStringField(&qry, QStringLiteral("CDOPERADOR"), 12);
    qry.Open();
    EXPECT_TRUE(dtmDBGeral->adcGeral->Connected());
    EXPECT_EVENTUALLY(!dtmDBGeral->adcGeral->Connected()) << "the idle session must close";
    EXPECT_EQ(qry.Query()->RecordCount(), 3) << "the rows read stay";
    qry.Close();
    qry.Open();
    EXPECT_TRUE(dtmDBGeral->adcGeral->Connected());
    EXPECT_EQ(qry.Query()->RecordCount(), 3);
    dtmDBGeral->adcGeral->setIdleTimeout(std::chrono::milliseconds::zero());
}

TEST_F(GeneralDatabaseTest, NothingCanBeWrittenThroughIt) {
    for (const QString& sql : {QStringLiteral("UPDATE OPERADOR SET NMOPERADOR = 'x'"),
                               QStringLiteral("DELETE FROM OPERADOR"), QStringLiteral("CREATE TABLE OUTRA (A TEXT)")}) {
        // Each statement is tried by two routes that report failure differently: exec on the raw
        // connection returns false, while Open on a TADOIBQuery throws.
        QSqlQuery direct(dtmDBGeral->adcGeral->database());
        EXPECT_FALSE(direct.exec(sql)) << "the connection must refuse " << sql.toStdString();

        TADOIBQuery qry(QStringLiteral("qryEscrita"), nullptr);
        qry.SQL = {sql};
        EXPECT_THROW(qry.Open(), std::runtime_error) << sql.toStdString();
    }
    QSqlQuery check(dtmDBGeral->adcGeral->database());
    ASSERT_TRUE(check.exec(QStringLiteral("SELECT COUNT(*) FROM OPERADOR WHERE NMOPERADOR = 'x'")));
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.value(0).toInt(), 0);
}

TEST_F(GeneralDatabaseTest, BadQueriesAndLocationsAreClearErrors) {
    TADOIBQuery qry(QStringLiteral("qryOperador"), nullptr);
    qry.SQL = {QStringLiteral("SELECT CDOPERADOR FROM OPERADOR")};
    new TADOIBStringField(&qry, QStringLiteral("NMOPERADOR"), 40);
    try {
        qry.Open();
        FAIL() << "a declared field the result lacks must be an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("NMOPERADOR"), std::string::npos) << e.what();
    }

    dtmDBGeral->adcGeral->Close();
    dtmDBGeral->adcGeral->setLocation(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("nao-existe.sqlite")));
    try {
        dtmDBGeral->adcGeral->database();
        FAIL() << "a missing file must not open as an empty database";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("nao-existe.sqlite"), std::string::npos) << e.what();
    }
    dtmDBGeral->adcGeral->setLocation(QStringLiteral("mysql://x"));
    EXPECT_THROW(dtmDBGeral->adcGeral->database(), std::runtime_error);
    dtmDBGeral->adcGeral->setLocation(QStringLiteral("postgresql://op:s3nh4@db1/geral"));
    try {
        dtmDBGeral->adcGeral->database();
        FAIL() << "a password in the location must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("PGPASSWORD"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("s3nh4"), std::string::npos) << "never repeated: " << e.what();
    }
}

// Against the PostgreSQL server test.sh starts (APPSERVER_TEST_PG_URL).
TEST(GeneralDatabasePostgres, SessionsAreReadOnly) {
    const QString url = qEnvironmentVariable("APPSERVER_TEST_PG_URL");
    if (url.isEmpty())
        GTEST_SKIP() << "APPSERVER_TEST_PG_URL not set";
    const QUrl parsed(url);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pgsetup"));
        db.setHostName(parsed.host());
        db.setPort(parsed.port());
        db.setUserName(parsed.userName());
        // The URL path starts with a slash, so "/teste" must become "teste" to be a database name.
        db.setDatabaseName(parsed.path().mid(1));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        // Unlike the temporary SQLite file, this table stays on the server after a run, so one
        // left from before is dropped first.
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE IF EXISTS host_test_operador")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE host_test_operador (CDOPERADOR TEXT, NMOPERADOR TEXT)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO host_test_operador VALUES ('001', 'Ana')")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pgsetup"));

    TADOConnection connection(QStringLiteral("adcTeste"), nullptr);
    connection.setLocation(url);
    TADOIBQuery qry(QStringLiteral("qryOperador"), nullptr);
    qry.ADOConnection = &connection;
    // PostgreSQL folds unquoted names to lower case; the quoted alias keeps the result column in
    // the capitals of the declared field.
    qry.SQL = {QStringLiteral("SELECT cdoperador AS \"CDOPERADOR\" FROM host_test_operador")};
    new TADOIBStringField(&qry, QStringLiteral("CDOPERADOR"), 12);
    qry.Open();
    EXPECT_EQ(qry.FieldByName(QStringLiteral("CDOPERADOR"))->AsString(), QStringLiteral("001"));

    QSqlQuery write(connection.database());
    EXPECT_FALSE(write.exec(QStringLiteral("UPDATE host_test_operador SET NMOPERADOR = 'x'")))
        << "a PostgreSQL session of the data module must be read-only";
    TADOIBQuery update(QStringLiteral("qryEscrita"), nullptr);
    update.ADOConnection = &connection;
    update.SQL = {QStringLiteral("DELETE FROM host_test_operador")};
    EXPECT_THROW(update.Open(), std::runtime_error);
}

namespace {

// A connection of the test's own to a database of the test server.
class AdminSession {
public:
    AdminSession(const QUrl& server, const QString& database, const QString& name) : m_name(name) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.host());
        db.setPort(server.port());
        db.setUserName(server.userName());
        db.setDatabaseName(database);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
    }
    ~AdminSession() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    void run(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(sql))
            throw std::runtime_error(sql.toStdString() + ": " + query.lastError().text().toStdString());
    }

private:
    QString m_name;
};

// psql running the shipped script that makes the pickers' role.
struct Finished {
    int status = -1;
    QString output;
};

Finished runRoleScript(const QUrl& server, const QString& database, const QString& role) {
    const QString pgBin = qEnvironmentVariable("PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"), {pgBin});
    if (psql.isEmpty())
        psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(psql,
                  {"-X", "-q", "-h", server.host(), "-p", QString::number(server.port()), "-U", server.userName(), "-d",
                   database, "-v", "role=" + role, "-v", "limit=2500", "-f", QStringLiteral(HOSTAPP_ROLE_SQL)});
    if (!process.waitForFinished(30000))
        return {-1, QStringLiteral("psql did not finish: ") + process.errorString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

}  // namespace

// The role of docs/deploy.md: it reads the pickers' two tables and nothing
// else, through a location with a host that is down in front (failover).
TEST(GeneralDatabasePostgres, ThePickersRoleReadsItsTwoTablesThroughAFailoverLocation) {
    const QString url = qEnvironmentVariable("APPSERVER_TEST_PG_URL");
    if (url.isEmpty())
        GTEST_SKIP() << "APPSERVER_TEST_PG_URL not set";
    const QUrl server(url);
    const QString database = QStringLiteral("host_geral_%1").arg(QCoreApplication::applicationPid());
    const QString role = QStringLiteral("hostapp_leitura_%1").arg(QCoreApplication::applicationPid());
    AdminSession admin(server, server.path().mid(1), QStringLiteral("pgadmin"));
    admin.run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
    admin.run(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    admin.run(QStringLiteral("CREATE DATABASE %1").arg(database));
    {
        AdminSession geral(server, database, QStringLiteral("pggeral"));
        geral.run(QStringLiteral("CREATE TABLE OPERADOR (CDOPERADOR VARCHAR(12), NMOPERADOR VARCHAR(40))"));
        geral.run(QStringLiteral("CREATE TABLE GRUPOPER (CDGRUPOPER VARCHAR(2), DSGRUPOPER VARCHAR(30))"));
        geral.run(QStringLiteral("CREATE TABLE SALARIO (CDOPERADOR VARCHAR(12), VLSALARIO NUMERIC)"));
        geral.run(QStringLiteral("INSERT INTO OPERADOR VALUES ('001', 'Ana')"));
        geral.run(QStringLiteral("INSERT INTO GRUPOPER VALUES ('G1', 'Caixas')"));
    }
    // The shipped script, as docs/deploy.md runs it.
    const Finished created = runRoleScript(server, database, role);
    ASSERT_EQ(created.status, 0) << created.output.toStdString();
    const auto cleanUp = qScopeGuard([&] {
        admin.run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
        admin.run(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    });

    TADOConnection connection(QStringLiteral("adcPapel"), nullptr);
    connection.setLocation(QStringLiteral("postgresql://%1@127.0.0.1:1,%2:%3/%4")
                               .arg(role, server.host())
                               .arg(server.port())
                               .arg(database));
    const auto firstValue = [&](const QString& sql, const QString& field) {
        TADOIBQuery qry(QStringLiteral("qryPapel"), nullptr);
        qry.ADOConnection = &connection;
        qry.SQL = {sql};
        new TADOIBStringField(&qry, field, 40);
        qry.Open();
        return qry.FieldByName(field)->AsString();
    };
    EXPECT_EQ(firstValue(QStringLiteral("SELECT CDOPERADOR, NMOPERADOR FROM OPERADOR ORDER BY CDOPERADOR"),
                         QStringLiteral("NMOPERADOR")),
              QStringLiteral("Ana"));
    EXPECT_EQ(firstValue(QStringLiteral("SELECT CDGRUPOPER, DSGRUPOPER FROM GRUPOPER ORDER BY CDGRUPOPER"),
                         QStringLiteral("DSGRUPOPER")),
              QStringLiteral("Caixas"));
    try {
        firstValue(QStringLiteral("SELECT CDOPERADOR FROM SALARIO"), QStringLiteral("CDOPERADOR"));
        FAIL() << "the role must read no other table";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("permission denied"), std::string::npos) << e.what();
    }
    connection.Close();
    {
        QSqlDatabase asRole = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pgpapel"));
        asRole.setHostName(server.host());
        asRole.setPort(server.port());
        asRole.setUserName(role);
        asRole.setDatabaseName(database);
        ASSERT_TRUE(asRole.open()) << asRole.lastError().text().toStdString();
        QSqlQuery write(asRole);
        EXPECT_FALSE(write.exec(QStringLiteral("UPDATE OPERADOR SET NMOPERADOR = 'Outra'"))) << "the role cannot write";
        EXPECT_TRUE(write.lastError().text().contains(QLatin1String("read-only transaction")))
            << write.lastError().text().toStdString();
        asRole.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pgpapel"));
}
