// Database locations as the server's --database option and the host's general database take them.
#include "platform/core/DatabaseConfig.h"

#include <QMap>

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

// The parameters reach libpq as its own keywords, and the log shows them.
TEST(DatabaseConfigTest, PassesTlsAndTheSessionChoiceToLibpq) {
    const DatabaseConfig config =
        DatabaseConfig::parse("postgresql://app@db1,db2:5433/gpu?target_session_attrs=read-write&sslmode=verify-full"
                              "&sslrootcert=/etc/gerencia%20processos/ca.crt&load_balance_hosts=disable");
    const QList<QPair<QByteArray, QByteArray>> expected{{"port", "5432,5433"},
                                                        {"connect_timeout", "5"},
                                                        {"target_session_attrs", "read-write"},
                                                        {"sslmode", "verify-full"},
                                                        {"sslrootcert", "/etc/gerencia processos/ca.crt"}};
    EXPECT_EQ(config.libpqOptions(), expected);
    EXPECT_EQ(config.redacted(), "postgresql://app@db1:5432,db2:5433/gpu?target_session_attrs=read-write"
                                 "&sslmode=verify-full&sslrootcert=/etc/gerencia processos/ca.crt");
    EXPECT_EQ(config.withTargetSessionAttrs("primary").targetSessionAttrs(), "primary");
    EXPECT_EQ(config.forNewSession().hostList(), "db1,db2") << "without load balancing the order is kept";
}

// load_balance_hosts=random: each new session tries the hosts in another
// order, so the sessions of many appservers spread over the standbys.
TEST(DatabaseConfigTest, LoadBalancedLocationsShuffleTheHostsOfEachNewSession) {
    const DatabaseConfig config = DatabaseConfig::parse(
        "postgresql://app@s1,s2,s3/gpu?target_session_attrs=prefer-standby&load_balance_hosts=random");
    EXPECT_TRUE(config.loadBalanceHosts());
    QMap<QString, int> firsts;
    for (int i = 0; i < 300; ++i) {
        const DatabaseConfig session = config.forNewSession();
        ++firsts[session.endpoints().front().host];
        QStringList hosts = session.hostList().split(',');
        hosts.sort();
        ASSERT_EQ(hosts.join(','), "s1,s2,s3") << "every host stays in the list";
    }
    for (const char* host : {"s1", "s2", "s3"})
        EXPECT_GT(firsts.value(host), 50) << host << " is rarely tried first";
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
        {"postgresql://db1/gpu?application_name=x", "parâmetro \"application_name\" não aceito"},
        {"postgresql://db1/gpu?sslmode=verify",
         "sslmode deve ser disable, allow, prefer, require, verify-ca, verify-full"},
        {"postgresql://db1/gpu?load_balance_hosts=round-robin", "load_balance_hosts deve ser disable, random"},
        {"postgresql://db1/gpu?sslrootcert=", "sslrootcert sem o caminho"},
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
