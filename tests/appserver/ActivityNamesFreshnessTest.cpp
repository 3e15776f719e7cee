// The names of the activity packet are never older than the call: renaming an
// operator, an activity and an operator group between two calls shows the new
// names on the very next call of every server that had served the old ones,
// on both engines, and on PostgreSQL through a server reading a hot standby
// once the standby has replayed the renames.
#include "tests/appserver/PollingWait.h"
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include "platform/core/TDateTime.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#ifndef POSTGRES_SCRIPT
#error "POSTGRES_SCRIPT must name tests/support/postgres.sh"
#endif

namespace json = boost::json;

namespace {

using Names = std::vector<std::vector<std::string>>;  // per row, its name cells

// The packet's fields that carry a name, and the joined query that gives the
// same names straight from the tables, row for row.
const char* const kNameFields[] = {"NMATIVIDADEFILIAL", "NMPROCESSOFILIAL", "NMOPERCONCL", "NMOPERVALID",
                                   "NMOPERATU",         "NMOPERADOR",       "DSGRUPOPER"};
const QString kJoinedNames = QStringLiteral(
    "SELECT A.NMATIVIDADEFILIAL, P.NMPROCESSOFILIAL, OC.NMOPERADOR, OV.NMOPERADOR, OA.NMOPERADOR, RO.NMOPERADOR,"
    " RG.DSGRUPOPER FROM LOGATIVFILIAL L"
    " JOIN ATIVIDADEFILIAL A ON A.NRATIVIDADEFILIAL = L.NRATIVIDADEFILIAL"
    " JOIN PROCESSOFILIAL P ON P.NRPROCESSOFILIAL = A.NRPROCESSOFILIAL"
    " JOIN RESPATIVFILIAL R ON R.NRRESPATIVFILIAL = L.NRRESPATIVFILIAL"
    " LEFT JOIN OPERADOR RO ON RO.CDOPERADOR = R.CDOPERADOR LEFT JOIN GRUPOPER RG ON RG.CDGRUPOPER = R.CDGRUPOPER"
    " LEFT JOIN OPERADOR OC ON OC.CDOPERADOR = L.CDOPERCONCL LEFT JOIN OPERADOR OV ON OV.CDOPERADOR = L.CDOPERVALID"
    " LEFT JOIN OPERADOR OA ON OA.CDOPERADOR = L.CDOPERATU"
    " WHERE L.CDFILIAL = '0001' AND L.DTLOGATIVFILIAL >= ? AND L.DTLOGATIVFILIAL < ?"
    " ORDER BY L.DTLOGATIVFILIAL, L.NRORDENAATIVIDADE, L.NRLOGATIVFILIAL");

constexpr int kDays = 7;
double today() { return std::trunc(Date().Value); }

Names namesInDatabase(QSqlDatabase db) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    EXPECT_TRUE(query.prepare(kJoinedNames)) << query.lastError().text().toStdString();
    query.addBindValue(today() - kDays + 1);
    query.addBindValue(today() + 1);
    EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    Names names;
    while (query.next()) {
        std::vector<std::string>& row = names.emplace_back();
        for (int c = 0; c < int(std::size(kNameFields)); ++c)
            row.push_back(query.isNull(c) ? "<null>" : query.value(c).toString().toStdString());
    }
    return names;
}

Names namesServed(const AppServerProcess& server) {
    TestHttpClient client(server.port());
    const json::value reply =
        client.call(rpctest::kTarget, rpctest::activitiesRequest("0001", today() - kDays + 1, today()));
    const json::value& packet = rpctest::packetOf(reply);
    std::vector<size_t> columns;
    const json::array& fields = packet.at("fields").as_array();
    for (const char* name : kNameFields)
        for (size_t f = 0; f < fields.size(); ++f)
            if (fields[f].at("name").as_string() == name)
                columns.push_back(f);
    EXPECT_EQ(columns.size(), std::size(kNameFields)) << json::serialize(fields);
    Names names;
    for (const json::value& row : packet.at("rows").as_array()) {
        std::vector<std::string>& cells = names.emplace_back();
        for (size_t column : columns) {
            const json::value& cell = row.as_array().at(column);
            cells.push_back(cell.is_null() ? "<null>" : std::string(cell.as_string()));
        }
    }
    return names;
}

size_t rowsShowing(const Names& names, const std::string& name) {
    size_t rows = 0;
    for (const auto& row : names)
        rows += std::count(row.begin(), row.end(), name) > 0;
    return rows;
}

void exec(QSqlDatabase db, const QString& sql) {
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
}

QString firstValue(QSqlDatabase db, const QString& sql) {
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(sql) && query.next()) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    return query.value(0).toString();
}

// A hot standby of the test's PostgreSQL server, streaming from it, made and
// removed by tests/support/postgres.sh.
class Standby {
public:
    Standby() {
        m_state = m_dir.filePath(QStringLiteral("standby.state"));
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(POSTGRES_SCRIPT), {QStringLiteral("standby"), m_state});
        if (!script.waitForFinished(120000) || script.exitCode() != 0)
            throw std::runtime_error("postgres.sh standby: " + script.readAll().toStdString());
        m_url = QString::fromUtf8(script.readAll()).trimmed().split('\n').last();
    }
    ~Standby() {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PG_TEST_STATE"), m_state);
        script.setProcessEnvironment(environment);
        script.start(QStringLiteral(POSTGRES_SCRIPT), {QStringLiteral("stop")});
        script.waitForFinished(60000);
    }
    Standby(const Standby&) = delete;
    Standby& operator=(const Standby&) = delete;

    // The URL of a database on the standby.
    QString url(const QString& database) const {
        QUrl url(m_url);
        url.setPath('/' + database);
        return url.toString();
    }

private:
    QTemporaryDir m_dir;
    QString m_state;
    QString m_url;
};

class ActivityNamesFreshnessTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (!TestDatabase::available(GetParam()))
            GTEST_SKIP() << TestDatabase::skipReason().toStdString();
        database = std::make_unique<TestDatabase>(GetParam());
        database->createDemo();
        for (int i = 0; i < 2; ++i)
            servers.push_back(serverOn(database->url()));
    }

    static std::unique_ptr<AppServerProcess> serverOn(const QString& url) {
        AppServerProcess::Options options = AppServerProcess::Options::over(url);
        auto server = std::make_unique<AppServerProcess>(options);
        server->start();
        return server;
    }

    // Renames, in separate transactions, the responsible operator and group
    // of the period's rows and an activity of them; gives the new names.
    std::vector<std::string> rename(const QString& suffix) {
        QSqlDatabase db = database->open();
        const QString inPeriod = QStringLiteral(" FROM LOGATIVFILIAL L JOIN RESPATIVFILIAL R"
                                                " ON R.NRRESPATIVFILIAL = L.NRRESPATIVFILIAL WHERE L.CDFILIAL = '0001'"
                                                " AND L.DTLOGATIVFILIAL >= %1")
                                     .arg(today() - kDays + 1);
        const QString operatorCode = firstValue(db, "SELECT MIN(R.CDOPERADOR)" + inPeriod);
        const QString groupCode = firstValue(db, "SELECT MIN(R.CDGRUPOPER)" + inPeriod);
        const QString activity = firstValue(db, "SELECT MIN(L.NRATIVIDADEFILIAL)" + inPeriod);
        const struct {
            QString table, nameColumn, keyColumn, key, newName;
        } renames[] = {
            {"OPERADOR", "NMOPERADOR", "CDOPERADOR", "'" + operatorCode + "'", "Operador " + suffix},
            {"ATIVIDADEFILIAL", "NMATIVIDADEFILIAL", "NRATIVIDADEFILIAL", activity, "Atividade " + suffix},
            {"GRUPOPER", "DSGRUPOPER", "CDGRUPOPER", "'" + groupCode + "'", "Grupo " + suffix},
        };
        std::vector<std::string> names;
        for (const auto& r : renames) {
            exec(db, QStringLiteral("UPDATE %1 SET %2 = '%3' WHERE %4 = %5")
                         .arg(r.table, r.nameColumn, r.newName, r.keyColumn, r.key));
            names.push_back(r.newName.toStdString());
        }
        return names;
    }

    std::unique_ptr<TestDatabase> database;
    std::vector<std::unique_ptr<AppServerProcess>> servers;
};

// The names each server gives are those of the tables at the call, and the
// renamed ones are in rows of the period (or the comparison would not see a
// stale name).
void expectCurrentNames(const AppServerProcess& server, QSqlDatabase truth, const std::vector<std::string>& renamed,
                        const char* which) {
    SCOPED_TRACE(which);
    const Names served = namesServed(server);
    ASSERT_FALSE(served.empty());
    EXPECT_EQ(served, namesInDatabase(truth));
    for (const std::string& name : renamed)
        EXPECT_GT(rowsShowing(served, name), 0u) << name;
}

TEST_P(ActivityNamesFreshnessTest, RenamesShowOnTheVeryNextCallOfEveryServer) {
    QSqlDatabase db = database->open();
    for (const auto& server : servers)
        expectCurrentNames(*server, db, {}, "before the renames");
    for (const char* round : {"renomeado", "renomeado de novo"}) {
        SCOPED_TRACE(round);
        const std::vector<std::string> renamed = rename(QString::fromUtf8(round));
        expectCurrentNames(*servers[0], db, renamed, "the first server");
        expectCurrentNames(*servers[1], db, renamed, "the second server");
    }
}

// The standby shows what it has replayed: once it has the renames, the very
// next call of a server reading it has the new names.
// SQLite has no standby.
class ActivityNamesStandbyTest : public ActivityNamesFreshnessTest {};

TEST_P(ActivityNamesStandbyTest, RenamesShowThroughAStandbyOnceItHasReplayedThem) {
    const Standby standby;
    const QString databaseName = QUrl(database->url()).path().mid(1);
    const auto reader = serverOn(standby.url(databaseName));
    const QString connection = QStringLiteral("freshness-standby");
    {
        QSqlDatabase replica = DatabaseConfig::parse(standby.url(databaseName))
                                   .addConnection(connection, DatabaseConfig::Access::ReadOnly);
        ASSERT_TRUE(replica.open()) << replica.lastError().text().toStdString();
        QSqlDatabase db = database->open();
        const auto replayed = [&](const QString& position) {
            return firstValue(replica,
                              QStringLiteral("SELECT pg_last_wal_replay_lsn() >= '%1'::pg_lsn").arg(position)) ==
                   QLatin1String("true");
        };
        expectCurrentNames(*reader, db, {}, "before the renames");
        for (const char* round : {"renomeado", "renomeado de novo"}) {
            SCOPED_TRACE(round);
            const std::vector<std::string> renamed = rename(QString::fromUtf8(round));
            const QString position = firstValue(db, QStringLiteral("SELECT pg_current_wal_lsn()"));
            ASSERT_TRUE(eventually([&] { return replayed(position); }, 30000))
                << "the standby did not replay the renames in 30 s";
            expectCurrentNames(*reader, replica, renamed, "the server reading the standby");
        }
        replica.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

INSTANTIATE_TEST_SUITE_P(Backends, ActivityNamesFreshnessTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL"; });
INSTANTIATE_TEST_SUITE_P(Backends, ActivityNamesStandbyTest, ::testing::Values(Backend::PostgreSQL),
                         [](const auto&) { return "PostgreSQL"; });

}  // namespace
