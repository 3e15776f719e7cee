// Every change to a table of the names the activity log shows gives the
// version of the names a new code, on both engines; a change elsewhere does not.
#include "tests/appserver/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString version(QSqlDatabase& db) {
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT CDVERSAO FROM VERSAONOMES")) && query.next())
        << query.lastError().text().toStdString();
    const QString code = query.value(0).toString();
    EXPECT_FALSE(query.next()) << "the version has one row";
    return code;
}

class NameVersionTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (!TestDatabase::available(GetParam()))
            GTEST_SKIP() << TestDatabase::skipReason().toStdString();
        database = std::make_unique<TestDatabase>(GetParam());
        database->createFixture();
    }
    std::unique_ptr<TestDatabase> database;
};

TEST_P(NameVersionTest, EveryChangeOfANameTableMovesTheVersion) {
    QSqlDatabase db = database->open();
    const struct {
        const char* change;
        bool moves;
    } changes[] = {
        {"INSERT INTO PROCESSOFILIAL VALUES (900, 'P900', 'Processo novo', 1, NULL)", true},
        {"INSERT INTO ATIVIDADEFILIAL VALUES (900, 900, 'Atividade nova', 1)", true},
        {"INSERT INTO OPERADOR VALUES ('op900', 'Operador novo')", true},
        {"INSERT INTO GRUPOPER VALUES ('Z9', 'Grupo novo')", true},
        {"INSERT INTO RESPATIVFILIAL VALUES (900, '0001', 900, 'op900', NULL)", true},
        {"UPDATE PROCESSOFILIAL SET NMPROCESSOFILIAL = 'Outro' WHERE NRPROCESSOFILIAL = 900", true},
        {"UPDATE ATIVIDADEFILIAL SET NMATIVIDADEFILIAL = 'Outra' WHERE NRATIVIDADEFILIAL = 900", true},
        {"UPDATE OPERADOR SET NMOPERADOR = 'Outro' WHERE CDOPERADOR = 'op900'", true},
        {"UPDATE GRUPOPER SET DSGRUPOPER = 'Outro' WHERE CDGRUPOPER = 'Z9'", true},
        {"UPDATE RESPATIVFILIAL SET CDOPERADOR = NULL, CDGRUPOPER = 'Z9' WHERE NRRESPATIVFILIAL = 900", true},
        {"UPDATE FILIAL SET NMFILIAL = 'Outra' WHERE CDFILIAL = '0001'", false},
        {"UPDATE LOGATIVFILIAL SET DSLOGATIVFILIAL = 'Outra'", false},
        {"DELETE FROM RESPATIVFILIAL WHERE NRRESPATIVFILIAL = 900", true},
        {"DELETE FROM GRUPOPER WHERE CDGRUPOPER = 'Z9'", true},
        {"DELETE FROM OPERADOR WHERE CDOPERADOR = 'op900'", true},
        {"DELETE FROM ATIVIDADEFILIAL WHERE NRATIVIDADEFILIAL = 900", true},
        {"DELETE FROM PROCESSOFILIAL WHERE NRPROCESSOFILIAL = 900", true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        const QString before = version(db);
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QString::fromUtf8(c.change))) << query.lastError().text().toStdString();
        ASSERT_GT(query.numRowsAffected(), 0) << "a change that changes nothing shows nothing";
        EXPECT_EQ(version(db) != before, c.moves);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, NameVersionTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL"; });

}  // namespace
