// Database locations as the server's --database option takes them.
#include "db/DatabaseConfig.h"

#include <gtest/gtest.h>

namespace {

TEST(DatabaseConfigTest, ReadsLibpqMultiHostLocations) {
    struct Case {
        const char* text;
        const char* hosts;
        const char* ports;
        const char* user;
        const char* database;
        const char* attrs;
        const char* logged;
    };
    const Case cases[] = {
        {"postgresql://app@db1:5433,db2/gpu?target_session_attrs=prefer-standby", "db1,db2", "5433,5432", "app", "gpu",
         "prefer-standby", "postgresql://app@db1:5433,db2:5432/gpu?target_session_attrs=prefer-standby"},
        {"postgres://[::1]:6000,10.0.0.2:6001/x", "::1,10.0.0.2", "6000,6001", "", "x", "",
         "postgresql://[::1]:6000,10.0.0.2:6001/x"},
        {"postgresql://o%40p@%2Fvar%2Frun%2Fpostgresql/base%20um", "/var/run/postgresql", "5432", "o@p", "base um", "",
         "postgresql://o@p@/var/run/postgresql:5432/base um"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DatabaseConfig config = DatabaseConfig::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(config.dialect(), SqlDialect::PostgreSQL);
        EXPECT_EQ(config.hostList(), QString::fromUtf8(c.hosts));
        EXPECT_EQ(config.portList(), QString::fromUtf8(c.ports));
        EXPECT_EQ(config.user(), QString::fromUtf8(c.user));
        EXPECT_EQ(config.databaseName(), QString::fromUtf8(c.database));
        EXPECT_EQ(config.targetSessionAttrs(), QString::fromUtf8(c.attrs));
        EXPECT_EQ(config.redacted(), QString::fromUtf8(c.logged));
    }
    for (const QString& value : DatabaseConfig::targetSessionAttrsValues())
        EXPECT_EQ(DatabaseConfig::parse("postgresql://h/d?target_session_attrs=" + value).targetSessionAttrs(), value);
}

TEST(DatabaseConfigTest, RefusesWhatLibpqWouldMisreadWithAClearMessage) {
    struct Case {
        const char* text;
        const char* messagePart;
    };
    const Case cases[] = {
        {"postgresql://app:s3nh4@db1/gpu", "PGPASSWORD"},
        {"postgresql://app:@db1/gpu", "~/.pgpass"},
        {"postgresql://app@db1:5432,db2:porta/gpu", "porta inválida \"porta\""},
        {"postgresql://app@db1:70000/gpu", "porta inválida \"70000\""},
        {"postgresql://app@db1,/gpu", "sem host"},
        {"postgresql://app@db1/", "sem nome do banco"},
        {"postgresql://app@db1", "sem nome do banco"},
        {"postgresql://app@[::1/gpu", "IPv6"},
        {"postgresql://db1/gpu?target_session_attrs=prefer-primary",
         "target_session_attrs deve ser any, read-write, read-only, primary, standby, prefer-standby (veio "
         "\"prefer-primary\")"},
        {"postgresql://db1/gpu?target_session_attrs=", "target_session_attrs deve ser"},
        {"postgresql://db1/gpu?sslmode=disable", "parâmetro \"sslmode\" não aceito"},
        {"mysql://db1/gpu", "sqlite:CAMINHO ou postgresql://"},
        {"sqlite:", "sem caminho"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            DatabaseConfig::parse(QString::fromUtf8(c.text));
            ADD_FAILURE() << "must be refused";
        } catch (const DatabaseConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("s3nh4"), std::string::npos) << "a password is never echoed";
        }
    }
}

}  // namespace
