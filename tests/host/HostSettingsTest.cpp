#include "host/HostSettings.h"
#include "host/WebAddress.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Failure messages name the servers as the host does.
void PrintTo(const ServerAddress& server, std::ostream* out) { *out << server.text().toStdString(); }

namespace {

const char* const kVariables[] = {"HOSTAPP_SERVER",   "HOSTAPP_CALL_TIMEOUT_MS", "HOSTAPP_CONNECT_TIMEOUT_MS",
                                  "HOSTAPP_DATABASE", "HOSTAPP_SETTINGS",        "HOSTAPP_CONFIG_DIR",
                                  "HOSTAPP_CA_FILE"};

// Each test starts with no settings file, no environment and no command line.
class HostSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            // qgetenv returns an empty array for an unset variable as well as an empty one, so the
            // check keeps TearDown from creating variables that did not exist before.
            if (qEnvironmentVariableIsSet(name))
                m_saved.append({name, qgetenv(name)});
            qunsetenv(name);
        }
        ASSERT_TRUE(m_dir.isValid());
        // This must follow the loop, which has just unset the same variable. It moves the settings
        // file into the temporary folder, away from the user's own.
        qputenv("HOSTAPP_CONFIG_DIR", m_dir.path().toUtf8());
        HostSettings::clearCommandLine();
        HostSettings::forgetServerInUse();
    }
    void TearDown() override {
        // Everything is unset before the saved values return, so a variable that a test introduced
        // does not survive it.
        for (const char* name : kVariables)
            qunsetenv(name);
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
        HostSettings::clearCommandLine();
        HostSettings::forgetServerInUse();
    }
    void writeFile(const QString& host, int port, int timeout, const QString& database) {
        // QSettings writes pending changes when it is destroyed, so the values are on disk by the
        // time this method returns.
        QSettings file(HostSettings::settingsFilePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("server/host"), host);
        file.setValue(QStringLiteral("server/port"), port);
        file.setValue(QStringLiteral("server/callTimeoutMs"), timeout);
        file.setValue(QStringLiteral("database/location"), database);
    }

    QTemporaryDir m_dir;
    QList<std::pair<const char*, QByteArray>> m_saved;
};

}  // namespace

TEST_F(HostSettingsTest, DefaultsRunTheDemoOnOneMachine) {
    const HostSettings s = HostSettings::load();
    EXPECT_EQ(s.servers, ServerList({{"127.0.0.1", 8211}}));
    EXPECT_EQ(s.callTimeoutMs, 15000);
    EXPECT_EQ(s.connectTimeoutMs, 2000);
    EXPECT_EQ(s.database, QStringLiteral("sqlite:data/demo.sqlite"));
    EXPECT_EQ(HostSettings::settingsFilePath(), m_dir.filePath(QStringLiteral("hostapp.ini")));
}

TEST_F(HostSettingsTest, FileThenEnvironmentThenCommandLine) {
    writeFile(QStringLiteral("arquivo.local"), 9001, 1000, QStringLiteral("sqlite:/arquivo.sqlite"));
    HostSettings s = HostSettings::load();
    EXPECT_EQ(s.servers, ServerList({{"arquivo.local", 9001}}));
    EXPECT_EQ(s.callTimeoutMs, 1000);
    EXPECT_EQ(s.database, QStringLiteral("sqlite:/arquivo.sqlite"));

    qputenv("HOSTAPP_SERVER", "ambiente.local:9002");
    qputenv("HOSTAPP_CALL_TIMEOUT_MS", "2000");
    s = HostSettings::load();
    EXPECT_EQ(s.servers, ServerList({{"ambiente.local", 9002}}));
    EXPECT_EQ(s.callTimeoutMs, 2000);
    EXPECT_EQ(s.database, QStringLiteral("sqlite:/arquivo.sqlite")) << "not overridden keeps the file's";

    HostSettings::setCommandLine({QStringLiteral("--server"), QStringLiteral("linha.local:9003"),
                                  QStringLiteral("--database=postgresql://u@h/db")});
    s = HostSettings::load();
    EXPECT_EQ(s.servers, ServerList({{"linha.local", 9003}}));
    EXPECT_EQ(s.callTimeoutMs, 2000);
    EXPECT_EQ(s.database, QStringLiteral("postgresql://u@h/db"));
}

TEST_F(HostSettingsTest, TheConnectTimeoutComesFromEverySource) {
    {
        QSettings file(HostSettings::settingsFilePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("server/connectTimeoutMs"), 700);
    }
    EXPECT_EQ(HostSettings::load().connectTimeoutMs, 700);
    qputenv("HOSTAPP_CONNECT_TIMEOUT_MS", "800");
    EXPECT_EQ(HostSettings::load().connectTimeoutMs, 800);
    HostSettings::setCommandLine({QStringLiteral("--connect-timeout-ms=900")});
    EXPECT_EQ(HostSettings::load().connectTimeoutMs, 900);
    EXPECT_THROW(HostSettings::setCommandLine({QStringLiteral("--connect-timeout-ms"), QStringLiteral("x")}),
                 std::invalid_argument);
}

TEST_F(HostSettingsTest, WebAddressReadsTheSettingsAtEachCall) {
    EXPECT_EQ(WebURL(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(WebPort(), 8211);
    writeFile(QStringLiteral("outro.local"), 9100, 500, QStringLiteral("sqlite:x"));
    EXPECT_EQ(WebURL(), QStringLiteral("outro.local"));
    EXPECT_EQ(WebPort(), 9100);
    // The brackets keep the colons of an IPv6 address apart from the port: "[::1]:9200" splits
    // into host "::1", without brackets, and port 9200.
    qputenv("HOSTAPP_SERVER", "[::1]:9200");
    EXPECT_EQ(WebURL(), QStringLiteral("::1"));
    EXPECT_EQ(WebPort(), 9200);
}

TEST_F(HostSettingsTest, MalformedValuesAreErrorsNamingTheSource) {
    struct Case {
        const char* variable;
        const char* value;
    } cases[] = {
        {"HOSTAPP_SERVER", "semporta"}, {"HOSTAPP_SERVER", "host:0"},         {"HOSTAPP_SERVER", "host:70000"},
        {"HOSTAPP_SERVER", ":8211"},    {"HOSTAPP_CALL_TIMEOUT_MS", "0"},     {"HOSTAPP_CALL_TIMEOUT_MS", "rápido"},
        {"HOSTAPP_DATABASE", "  "},     {"HOSTAPP_CONNECT_TIMEOUT_MS", "-5"},
    };
    for (const Case& c : cases) {
        qputenv(c.variable, c.value);
        try {
            HostSettings::load();
            ADD_FAILURE() << c.variable << "=" << c.value << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.variable))) << e.what();
        }
        qunsetenv(c.variable);
    }
    writeFile(QStringLiteral("h"), 1, 1, QStringLiteral("postgresql://u:segredo@h/db"));
    try {
        HostSettings::load();
        ADD_FAILURE() << "a password in the settings file must be refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << "the password must not be shown";
    }
    EXPECT_THROW(HostSettings::setCommandLine({QStringLiteral("--call-timeout-ms")}), std::invalid_argument);
    EXPECT_THROW(HostSettings::setCommandLine({QStringLiteral("--server"), QStringLiteral("h:x")}),
                 std::invalid_argument);
    try {
        HostSettings::setCommandLine({QStringLiteral("--database"), QStringLiteral("postgresql://u:segredo@h/db")});
        ADD_FAILURE() << "a password on the command line, which anyone can list, must be refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << "the password must not be shown";
    }
}

// Each bad setting is named with where it is and what was expected; an
// unknown key is a warning, the host still starts.
TEST_F(HostSettingsTest, EachBadSettingSaysWhereAndWhatWasExpected) {
    const QString file = HostSettings::settingsFilePath();
    const QString missing = m_dir.filePath(QStringLiteral("nao-existe.ini"));
    struct Case {
        const char* name;
        QByteArray fileText;                  // written to hostapp.ini when not empty
        std::pair<const char*, QString> env;  // set when named
        QStringList arguments;
        QStringList mentions;
    };
    const Case cases[] = {
        {"garbage file", QByteArray("\x7f\x45\x4c\x46\x02\x01\x00\x00", 8), {}, {}, {file, "INI"}},
        {"a line that is not key=value", "[server]\nhost 127.0.0.1\n", {}, {}, {file, "linha 2", "chave=valor"}},
        {"a missing --settings file", {}, {}, {"--settings", missing}, {missing, "não existe"}},
        {"a missing HOSTAPP_SETTINGS file", {}, {"HOSTAPP_SETTINGS", missing}, {}, {missing, "não existe"}},
        // A folder cannot be read as a file, not even by root (where no mode bits would stop it).
        {"an unreadable --settings file", {}, {}, {"--settings", m_dir.path()}, {m_dir.path(), "não pôde ser lido"}},
        {"a foreign database in the file",
         "[database]\nlocation=mysql://u@h/db\n",
         {},
         {},
         {file, "database/location", "sqlite:CAMINHO ou postgresql://", "mysql://u@h/db"}},
        {"a foreign database in the environment",
         {},
         {"HOSTAPP_DATABASE", "mysql://u@h/db"},
         {},
         {"HOSTAPP_DATABASE", "sqlite:CAMINHO ou postgresql://"}},
        {"a foreign database on the command line",
         {},
         {},
         {"--database", "mysql://u@h/db"},
         {"linha de comando", "--database", "sqlite:CAMINHO"}},
        {"sqlite without a path", {}, {"HOSTAPP_DATABASE", "sqlite:"}, {}, {"falta o caminho"}},
        {"postgresql without a database",
         {},
         {"HOSTAPP_DATABASE", "postgresql://u@h"},
         {},
         {"usuário@host:porta/banco"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        if (!c.fileText.isEmpty()) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.fileText);
        }
        if (c.env.first)
            qputenv(c.env.first, c.env.second.toUtf8());
        try {
            HostSettings::setCommandLine(c.arguments);
            HostSettings::load();
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            for (const QString& part : c.mentions)
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(part)) << e.what() << " lacks " << qPrintable(part);
        }
        if (c.env.first)
            qunsetenv(c.env.first);
        HostSettings::clearCommandLine();
    }

    QFile::remove(file);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[server]\nhots=10.0.0.1\nport=8211\n");
    out.close();
    EXPECT_NO_THROW(HostSettings::load());
    const QStringList warnings = HostSettings::fileWarnings();
    ASSERT_EQ(warnings.size(), 1);
    for (const QString& part : {file, QStringLiteral("server/hots"), QStringLiteral("server/host")})
        EXPECT_TRUE(warnings[0].contains(part)) << qPrintable(warnings[0]);
}

TEST_F(HostSettingsTest, EverySourceTakesAListOfServersInItsOrder) {
    {
        // As an operator writes it, unquoted.
        QFile text(HostSettings::settingsFilePath());
        // The text is written by hand because QSettings would quote a string with commas. The
        // spaces around b.local are dropped, and it takes port 9000 from server/port, as does the
        // bare "::2"; the bracketed "::1" keeps its own 9002.
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("[server]\nhost=a.local:9001, b.local ,[::1]:9002,::2\nport=9000\n");
    }
    EXPECT_EQ(HostSettings::load().servers,
              ServerList({{"a.local", 9001}, {"b.local", 9000}, {"::1", 9002}, {"::2", 9000}}))
        << "in the file an entry without a port takes server/port";

    // As QSettings writes a list itself.
    QSettings file(HostSettings::settingsFilePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("server/host"), QStringList{QStringLiteral("c.local:1"), QStringLiteral("d.local")});
    // Without server/port, d.local falls back to the default 8211. The sync is needed because file
    // stays alive, so its destructor has not yet written the change.
    file.remove(QStringLiteral("server/port"));
    file.sync();
    EXPECT_EQ(HostSettings::load().servers, ServerList({{"c.local", 1}, {"d.local", 8211}}));

    qputenv("HOSTAPP_SERVER", "h1:8211,h2:8212");
    EXPECT_EQ(HostSettings::load().servers, ServerList({{"h1", 8211}, {"h2", 8212}}));
    HostSettings::setCommandLine({QStringLiteral("--server=[::1]:1,l2:2")});
    EXPECT_EQ(HostSettings::load().servers, ServerList({{"::1", 1}, {"l2", 2}}));
}

TEST_F(HostSettingsTest, BadServerListsAreRefusedNamingTheEntry) {
    struct Case {
        const char* value;
        const char* mentions;
    } cases[] = {
        {"h1:1,,h2:2", "entrada 2"},
        {"h1:1,", "entrada 2"},
        {"h1:1,h2", "\"h2\""},
        {"h1:1,h2:0", "1 a 65535"},
        {"h1:1,h1:1", "h1:1 aparece mais"},
        {"[::1:8211", "\"[::1:8211\""},
        {"::1", "\"::1\" deve ter a forma"},
        {"[::1]x", "\"[::1]x\""},
        {"h1:1, :2", "\":2\""},
        {"https://h1:1,h1:1", "h1:1 aparece mais"},
        {"ftp://h1:1", "\"ftp://h1:1\" deve ter a forma host:porta ou https://host:porta"},
        {"https://h1:1/rpc", "\"https://h1:1/rpc\""},
        {"https://h1", "\"https://h1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        qputenv("HOSTAPP_SERVER", c.value);
        try {
            HostSettings::load();
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(QLatin1String("HOSTAPP_SERVER"))) << e.what();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.mentions))) << e.what();
        }
        EXPECT_THROW(HostSettings::setCommandLine({QStringLiteral("--server"), QString::fromUtf8(c.value)}),
                     std::invalid_argument);
    }
    qunsetenv("HOSTAPP_SERVER");
    QSettings file(HostSettings::settingsFilePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("server/host"), QStringLiteral("a.local,a.local:8211"));
    file.sync();
    EXPECT_THROW(HostSettings::load(), std::invalid_argument) << "a.local takes the default port: a repeated entry";
}

TEST_F(HostSettingsTest, TheServerInUseLeadsTheOrderOfTheNextConnection) {
    qputenv("HOSTAPP_SERVER", "a:1,b:2,c:3");
    EXPECT_EQ(WebURL(), QStringLiteral("a"));
    EXPECT_EQ(WebPort(), 1);

    HostSettings::noteServerInUse({"b", 2});
    EXPECT_EQ(WebURL(), QStringLiteral("b"));
    EXPECT_EQ(WebPort(), 2);
    const HostSettings s = HostSettings::load();
    // The list is rotated, not reordered: starting at b, it goes on to c and wraps round to a.
    // Moving b to the front would give b, a, c instead.
    EXPECT_EQ(s.serversFrom({"b", 2}), ServerList({{"b", 2}, {"c", 3}, {"a", 1}}));
    EXPECT_EQ(s.serversFrom({"z", 9}), ServerList({{"z", 9}})) << "an address outside the list is tried alone";

    qputenv("HOSTAPP_SERVER", "a:1,c:3");
    EXPECT_EQ(WebPort(), 1) << "a server no longer listed is not used";
}

TEST_F(HostSettingsTest, HttpsEntriesAreTlsServersAndWebUrlSaysSo) {
    {
        QFile text(HostSettings::settingsFilePath());
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(
            "[server]\nhost=https://a.local:8443, HTTPS://b.local, c.local:8211, https://[::1]:8443\nport=9443\n");
    }
    EXPECT_EQ(HostSettings::load().servers,
              ServerList({{"a.local", 8443, true}, {"b.local", 9443, true}, {"c.local", 8211}, {"::1", 8443, true}}));
    qputenv("HOSTAPP_SERVER", "https://h1:8443,h2:8211");
    EXPECT_EQ(HostSettings::load().servers, ServerList({{"h1", 8443, true}, {"h2", 8211}}));
    HostSettings::setCommandLine({QStringLiteral("--server=https://l1:1")});
    EXPECT_EQ(HostSettings::load().servers, ServerList({{"l1", 1, true}}));

    // The module passes WebURL and WebPort back as Host and Port: the scheme travels with the host.
    EXPECT_EQ(WebURL(), QStringLiteral("https://l1"));
    const ServerAddress passedBack = ServerAddress::fromHostField(WebURL(), WebPort());
    EXPECT_EQ(HostSettings::load().serversFrom(passedBack), ServerList({{"l1", 1, true}}));
    HostSettings::clearCommandLine();
    EXPECT_EQ(WebURL(), QStringLiteral("https://h1"));
    EXPECT_EQ(HostSettings::load().serversFrom({"h2", 8211}), ServerList({{"h2", 8211}, {"h1", 8443, true}}));
}

TEST_F(HostSettingsTest, TheCaFileComesFromEverySourceAndMustExist) {
    EXPECT_TRUE(HostSettings::load().caFile.isEmpty()) << "by default the system's store";
    for (const char* name : {"ca.crt", "outra.crt", "terceira.crt"}) {
        QFile file(m_dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        QSettings file(HostSettings::settingsFilePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("server/caFile"), QStringLiteral("ca.crt"));
    }
    EXPECT_EQ(HostSettings::load().caFile, m_dir.filePath(QStringLiteral("ca.crt")))
        << "a relative name in the file is taken from the file's folder";
    qputenv("HOSTAPP_CA_FILE", m_dir.filePath(QStringLiteral("outra.crt")).toUtf8());
    EXPECT_EQ(HostSettings::load().caFile, m_dir.filePath(QStringLiteral("outra.crt")));
    HostSettings::setCommandLine({QStringLiteral("--ca-file"), m_dir.filePath(QStringLiteral("terceira.crt"))});
    EXPECT_EQ(HostSettings::load().caFile, m_dir.filePath(QStringLiteral("terceira.crt")));

    qputenv("HOSTAPP_CA_FILE", m_dir.filePath(QStringLiteral("falta.crt")).toUtf8());
    try {
        HostSettings::load();
        ADD_FAILURE() << "a missing CA file was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("HOSTAPP_CA_FILE"))) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("falta.crt"))) << e.what();
    }
    EXPECT_THROW(HostSettings::setCommandLine({QStringLiteral("--ca-file"), m_dir.filePath(QStringLiteral("x.crt"))}),
                 std::invalid_argument);
}
