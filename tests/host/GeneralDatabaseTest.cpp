/*
 * Checks the general database module from outside: rows written over a separate Qt connection are
 * read back through TADOIBQuery, and writes through the module must be refused. The fixture points
 * the global dtmDBGeral->adcGeral at a fresh SQLite file before each of its tests and clears the
 * location afterwards, so the tests share that object but no data. The last test stands apart from
 * the fixture: it repeats the read-only check with its own TADOConnection on a PostgreSQL server
 * and is skipped when the environment gives no address.
 */
#include "host/TADOIBQuery.h"
#include "host/TdtmDBGeral.h"
#include "platform/widgets/TDataSource.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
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
    // The SELECT returns CDOPERADOR alone, so this declared field has no column behind it, and the
    // error from Open has to name it.
    new TADOIBStringField(&qry, QStringLiteral("NMOPERADOR"), 40);
    try {
        qry.Open();
        FAIL() << "a declared field the result lacks must be an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("NMOPERADOR"), std::string::npos) << e.what();
    }

    dtmDBGeral->adcGeral->Close();
    // SQLite by default creates a file that is missing, so the refusal has to come from the
    // module. setLocation stands outside the try because the error is expected from database(),
    // when the connection is needed.
    dtmDBGeral->adcGeral->setLocation(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("nao-existe.sqlite")));
    try {
        dtmDBGeral->adcGeral->database();
        FAIL() << "a missing file must not open as an empty database";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("nao-existe.sqlite"), std::string::npos) << e.what();
    }
    dtmDBGeral->adcGeral->setLocation(QStringLiteral("mysql://x"));
    EXPECT_THROW(dtmDBGeral->adcGeral->database(), std::runtime_error);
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
