#include "host/HostSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

constexpr int kDefaultPort = 8211;
const char* const kDefaultHost = "127.0.0.1";

struct Overrides {
    std::optional<ServerList> servers;
    std::optional<int> callTimeoutMs;
    std::optional<int> connectTimeoutMs;
    std::optional<QString> database;
    std::optional<QString> caFile;
    std::optional<QString> settingsFile;
};

Overrides& commandLine() {
    static Overrides overrides;
    return overrides;
}

std::optional<ServerAddress>& notedServer() {
    static std::optional<ServerAddress> server;
    return server;
}

[[noreturn]] void reject(const QString& source, const QString& what, const QString& value) {
    // The three texts go in with a single arg() call, so a "%1" inside a value is not taken for a
    // place to fill.
    throw std::invalid_argument(
        QStringLiteral("Configuração inválida em %1: %2 (valor \"%3\").").arg(source, what, value).toStdString());
}

int parsePort(const QString& source, const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // Text that is not a whole number, empty text included, fails in toInt; 0 and 65536 fail the
    // range.
    if (!ok || port < 1 || port > 65535)
        reject(source, QStringLiteral("a porta deve ser um número de 1 a 65535"), text);
    return port;
}

int parseTimeout(const QString& source, const QString& text) {
    bool ok = false;
    const int ms = text.trimmed().toInt(&ok);
    if (!ok || ms <= 0)
        reject(source, QStringLiteral("o prazo de chamada deve ser um número positivo de milissegundos"), text);
    return ms;
}

int parseConnectTimeout(const QString& source, const QString& text) {
    bool ok = false;
    const int ms = text.trimmed().toInt(&ok);
    if (!ok || ms <= 0)
        reject(source, QStringLiteral("o prazo de conexão deve ser um número positivo de milissegundos"), text);
    return ms;
}

int parseIdleSeconds(const QString& source, const QString& text) {
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    if (!ok || seconds <= 0 || seconds > 86400)
        reject(source, QStringLiteral("o tempo ocioso do banco de dados geral deve ser de 1 a 86400 segundos"), text);
    return seconds;
}

// One entry of a server list: "host:port" or "[ipv6]:port"; where a default
// port is given (the settings file) also "host", "[ipv6]" or a bare IPv6
// address.
ServerAddress parseServerEntry(const QString& source, const QString& given, std::optional<int> defaultPort,
                               const QString& whole) {
    const QString form = QStringLiteral("o servidor \"%1\" deve ter a forma host:porta ou https://host:porta "
                                        "(IPv6 entre colchetes: [::1]:8211)")
                             .arg(given);
    const bool tls = given.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const QString entry = tls ? given.mid(8) : given;
    if (entry.contains(QLatin1String("://")) || entry.contains(QLatin1Char('/')))
        reject(source, form, whole);
    QString host = entry;
    std::optional<QString> port;
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        const QString rest = close < 0 ? QString() : entry.mid(close + 1);
        if (close < 0 || (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':'))))
            reject(source, form, whole);
        host = entry.mid(1, close - 1);
        if (!rest.isEmpty())
            port = rest.mid(1);
    } else if (entry.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        host = entry.left(colon);
        port = entry.mid(colon + 1);
    }
    host = host.trimmed();
    if (host.isEmpty() || (!port && !defaultPort))
        reject(source, form, whole);
    return {host, port ? parsePort(source, *port) : *defaultPort, tls};
}

// "h1:p1,h2:p2": the servers in the order a connection tries them.
ServerList parseServers(const QString& source, const QString& text, std::optional<int> defaultPort = std::nullopt) {
    ServerList servers;
    const QStringList entries = text.split(QLatin1Char(','));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString entry = entries[i].trimmed();
        if (entry.isEmpty())
            reject(source, QStringLiteral("a entrada %1 da lista de servidores está vazia").arg(i + 1), text);
        const ServerAddress server = parseServerEntry(source, entry, defaultPort, text);
        if (std::any_of(servers.cbegin(), servers.cend(),
                        [&server](const ServerAddress& other) { return other.samePlace(server); }))
            reject(source, QStringLiteral("o servidor %1 aparece mais de uma vez na lista").arg(server.text()), text);
        servers.append(server);
    }
    return servers;
}

QString nonEmpty(const QString& source, const QString& what, const QString& text) {
    if (text.trimmed().isEmpty())
        reject(source, what + QStringLiteral(" não pode ser vazio"), text);
    return text.trimmed();
}

// A settings file is read by anyone who can read its folder, and a command
// line by anyone who lists the processes: the password goes to ~/.pgpass or
// PGPASSWORD, which libpq reads by itself.
QString locationWithoutPassword(const QString& source, const QString& name, const QString& value) {
    const QString location = nonEmpty(source, name, value);
    // A URL with a user name alone passes. The message carries "(omitido)" in place of the value,
    // so the password is not repeated in it.
    if (!QUrl(location).password().isEmpty())
        reject(source, QStringLiteral("%1 não pode conter senha (use ~/.pgpass ou PGPASSWORD)").arg(name),
               QStringLiteral("(omitido)"));
    return location;
}

// The forms the host opens (TdtmDBGeral): checked at start, so a wrong
// location is named then rather than when a picker first opens.
QString databaseLocation(const QString& source, const QString& name, const QString& value) {
    const QString location = locationWithoutPassword(source, name, value);
    const QString expected = QStringLiteral("%1 deve ser sqlite:CAMINHO ou postgresql://usuário@host:porta/banco");
    if (location.startsWith(QLatin1String("sqlite:"))) {
        if (location.size() == 7)
            reject(source, expected.arg(name) + QStringLiteral(" (falta o caminho do arquivo)"), location);
        return location;
    }
    if (location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(location);
        if (!url.isValid() || url.host().isEmpty() || url.path().size() < 2)
            reject(source, expected.arg(name), location);
        return location;
    }
    reject(source, expected.arg(name), location);
}

const QStringList& knownFileKeys() {
    static const QStringList keys = {QStringLiteral("server/host"),          QStringLiteral("server/port"),
                                     QStringLiteral("server/callTimeoutMs"), QStringLiteral("server/connectTimeoutMs"),
                                     QStringLiteral("server/caFile"),        QStringLiteral("database/location"),
                                     QStringLiteral("database/idleSeconds"), QStringLiteral("modules/path")};
    return keys;
}

// QSettings reads anything as INI: a line that is neither a section, a
// key=value, a comment nor empty means the file is not one.
void checkIniLines(const QString& path, const QByteArray& bytes) {
    if (bytes.contains('\0'))
        reject(path, QStringLiteral("o arquivo de configuração não é um arquivo INI (tem bytes binários)"), path);
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#') ||
            (line.startsWith('[') && line.endsWith(']')) || line.indexOf('=') > 0)
            continue;
        reject(QStringLiteral("\"%1\"").arg(path),
               QStringLiteral("a linha %1 não é \"chave=valor\", \"[seção]\" nem comentário").arg(i + 1),
               QString::fromUtf8(line.left(80)));
    }
}

// A CA file must exist when it is named, so a typing mistake is said at once
// rather than at the first https call. A relative name in the settings file is
// taken from that file's folder.
QString caFileFrom(const QString& source, const QString& value, const QString& relativeTo = QString()) {
    const QString name = nonEmpty(source, QStringLiteral("o arquivo de autoridades certificadoras"), value);
    const QString path = relativeTo.isEmpty() ? name : QDir(relativeTo).filePath(name);
    if (!QFileInfo(path).isFile())
        reject(source, QStringLiteral("o arquivo de autoridades certificadoras não existe"), path);
    return path;
}

void applyFile(HostSettings& s, const QString& path, bool named) {
    if (!QFileInfo::exists(path)) {
        if (named)
            reject(QStringLiteral("\"%1\"").arg(path), QStringLiteral("o arquivo de configuração não existe"), path);
        return;
    }
    QFile raw(path);
    if (!raw.open(QIODevice::ReadOnly))
        reject(QStringLiteral("\"%1\"").arg(path),
               QStringLiteral("o arquivo de configuração não pôde ser lido (%1)").arg(raw.errorString()), path);
    checkIniLines(path, raw.readAll());
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        reject(path, QStringLiteral("o arquivo de configuração não pôde ser lido"), path);
    const QString source = QStringLiteral("\"%1\"").arg(path);
    const QString hostKey = QStringLiteral("server/host");
    const QString portKey = QStringLiteral("server/port");
    if (file.contains(hostKey) || file.contains(portKey)) {
        // QSettings reads an unquoted "a:1,b:2" as a list of strings.
        const QVariant hosts = file.value(hostKey, QString::fromLatin1(kDefaultHost));
        const QString text =
            hosts.typeId() == QMetaType::QStringList ? hosts.toStringList().join(QLatin1Char(',')) : hosts.toString();
        const int port = file.contains(portKey) ? parsePort(source, file.value(portKey).toString()) : kDefaultPort;
        s.servers = parseServers(source, nonEmpty(source, hostKey, text), port);
    }
    if (file.contains(QStringLiteral("server/callTimeoutMs")))
        s.callTimeoutMs = parseTimeout(source, file.value(QStringLiteral("server/callTimeoutMs")).toString());
    if (file.contains(QStringLiteral("server/connectTimeoutMs")))
        s.connectTimeoutMs =
            parseConnectTimeout(source, file.value(QStringLiteral("server/connectTimeoutMs")).toString());
    if (file.contains(QStringLiteral("server/caFile")))
        s.caFile =
            caFileFrom(source, file.value(QStringLiteral("server/caFile")).toString(), QFileInfo(path).absolutePath());
    if (file.contains(QStringLiteral("database/location"))) {
        s.database = databaseLocation(source, QStringLiteral("database/location"),
                                      file.value(QStringLiteral("database/location")).toString());
    }
    if (file.contains(QStringLiteral("database/idleSeconds")))
        s.databaseIdleSeconds = parseIdleSeconds(source, file.value(QStringLiteral("database/idleSeconds")).toString());
}

void applyEnvironment(HostSettings& s) {
    if (qEnvironmentVariableIsSet("HOSTAPP_SERVER"))
        s.servers = parseServers(QStringLiteral("HOSTAPP_SERVER"), qEnvironmentVariable("HOSTAPP_SERVER"));
    if (qEnvironmentVariableIsSet("HOSTAPP_CALL_TIMEOUT_MS"))
        s.callTimeoutMs =
            parseTimeout(QStringLiteral("HOSTAPP_CALL_TIMEOUT_MS"), qEnvironmentVariable("HOSTAPP_CALL_TIMEOUT_MS"));
    if (qEnvironmentVariableIsSet("HOSTAPP_CONNECT_TIMEOUT_MS"))
        s.connectTimeoutMs = parseConnectTimeout(QStringLiteral("HOSTAPP_CONNECT_TIMEOUT_MS"),
                                                 qEnvironmentVariable("HOSTAPP_CONNECT_TIMEOUT_MS"));
    if (qEnvironmentVariableIsSet("HOSTAPP_CA_FILE"))
        s.caFile = caFileFrom(QStringLiteral("HOSTAPP_CA_FILE"), qEnvironmentVariable("HOSTAPP_CA_FILE"));
    if (qEnvironmentVariableIsSet("HOSTAPP_DATABASE"))
        s.database = databaseLocation(QStringLiteral("HOSTAPP_DATABASE"), QStringLiteral("HOSTAPP_DATABASE"),
                                      qEnvironmentVariable("HOSTAPP_DATABASE"));
    if (qEnvironmentVariableIsSet("HOSTAPP_DATABASE_IDLE_SECONDS"))
        s.databaseIdleSeconds = parseIdleSeconds(QStringLiteral("HOSTAPP_DATABASE_IDLE_SECONDS"),
                                                 qEnvironmentVariable("HOSTAPP_DATABASE_IDLE_SECONDS"));
}

void applyCommandLine(HostSettings& s) {
    const Overrides& o = commandLine();
    if (o.servers)
        s.servers = *o.servers;
    if (o.callTimeoutMs)
        s.callTimeoutMs = *o.callTimeoutMs;
    if (o.connectTimeoutMs)
        s.connectTimeoutMs = *o.connectTimeoutMs;
    if (o.database)
        s.database = *o.database;
    if (o.caFile)
        s.caFile = *o.caFile;
}

}  // namespace

QString HostSettings::configDirectory() {
    if (qEnvironmentVariableIsSet("HOSTAPP_CONFIG_DIR"))
        return qEnvironmentVariable("HOSTAPP_CONFIG_DIR");
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString HostSettings::stateDirectory() {
    if (qEnvironmentVariableIsSet("HOSTAPP_STATE_DIR"))
        return qEnvironmentVariable("HOSTAPP_STATE_DIR");
    if (qEnvironmentVariableIsSet("HOSTAPP_CONFIG_DIR"))
        return qEnvironmentVariable("HOSTAPP_CONFIG_DIR");
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::home().filePath(QStringLiteral(".local/state"));
    const QString organization = QCoreApplication::organizationName().isEmpty()
                                     ? QStringLiteral("GerenciaProcessosUnidade")
                                     : QCoreApplication::organizationName();
    const QString application =
        QCoreApplication::applicationName().isEmpty() ? QStringLiteral("hostapp") : QCoreApplication::applicationName();
    return QDir(base).filePath(organization + QLatin1Char('/') + application);
}

QString HostSettings::logFilePath() { return QDir(stateDirectory()).filePath(QStringLiteral("hostapp.log")); }

QString HostSettings::settingsFilePath() {
    // The path has its own precedence, since it must be known before the file can be read: the
    // option, then HOSTAPP_SETTINGS, then the config directory.
    if (commandLine().settingsFile)
        return *commandLine().settingsFile;
    if (qEnvironmentVariableIsSet("HOSTAPP_SETTINGS"))
        return qEnvironmentVariable("HOSTAPP_SETTINGS");
    return QDir(configDirectory()).filePath(QStringLiteral("hostapp.ini"));
}

HostSettings HostSettings::load() {
    HostSettings s;
    applyFile(s, settingsFilePath(), commandLine().settingsFile || qEnvironmentVariableIsSet("HOSTAPP_SETTINGS"));
    applyEnvironment(s);
    applyCommandLine(s);
    return s;
}

const QList<HostSettings::Option>& HostSettings::options() {
    static const QList<Option> table = {
        {QStringLiteral("server"), QStringLiteral("HOST:PORTA[,...]"),
         QStringLiteral("servidores de aplicação, na ordem em que são tentados (padrão 127.0.0.1:8211); "
                        "https://HOST:PORTA para TLS"),
         QStringLiteral("HOSTAPP_SERVER"), QStringLiteral("server/host, server/port")},
        {QStringLiteral("ca-file"), QStringLiteral("ARQUIVO"),
         QStringLiteral("autoridades certificadoras (PEM) dos servidores https, no lugar do repositório do sistema"),
         QStringLiteral("HOSTAPP_CA_FILE"), QStringLiteral("server/caFile")},
        {QStringLiteral("call-timeout-ms"), QStringLiteral("N"),
         QStringLiteral("prazo de cada chamada ao servidor, em milissegundos (padrão 15000)"),
         QStringLiteral("HOSTAPP_CALL_TIMEOUT_MS"), QStringLiteral("server/callTimeoutMs")},
        {QStringLiteral("connect-timeout-ms"), QStringLiteral("N"),
         QStringLiteral("prazo para cada servidor aceitar a conexão antes de tentar o próximo, em milissegundos "
                        "(padrão %1)")
             .arg(HostSettings().connectTimeoutMs),
         QStringLiteral("HOSTAPP_CONNECT_TIMEOUT_MS"), QStringLiteral("server/connectTimeoutMs")},
        {QStringLiteral("database"), QStringLiteral("LOCAL"),
         QStringLiteral("banco geral: sqlite:CAMINHO ou postgresql://usuário@host:porta/banco (padrão "
                        "sqlite:data/demo.sqlite)"),
         QStringLiteral("HOSTAPP_DATABASE"), QStringLiteral("database/location")},
        {QStringLiteral("settings"), QStringLiteral("ARQUIVO"),
         QStringLiteral("arquivo de configuração no lugar de hostapp.ini da pasta de configuração"),
         QStringLiteral("HOSTAPP_SETTINGS"), QString()},
    };
    return table;
}

QString HostSettings::environmentHelp() {
    // The longest name, HOSTAPP_DATABASE_IDLE_SECONDS, and one space.
    constexpr int kEnvironmentColumn = 30;
    QStringList lines{QStringLiteral("Ambiente (a linha de comando prevalece sobre o ambiente, e este sobre o\n"
                                     "arquivo de configuração):")};
    for (const Option& option : options())
        lines
            << QStringLiteral("  %1  como --%2").arg(option.environment.leftJustified(kEnvironmentColumn), option.name);
    lines << QStringLiteral("  %1  segundos sem uso após os quais a sessão do banco geral fecha (padrão %2)")
                 .arg(QStringLiteral("HOSTAPP_DATABASE_IDLE_SECONDS").leftJustified(kEnvironmentColumn))
                 .arg(HostSettings().databaseIdleSeconds)
          << QStringLiteral("  %1  como --module-path (pastas separadas por ':')")
                 .arg(QStringLiteral("HOSTAPP_MODULE_PATH").leftJustified(kEnvironmentColumn))
          << QStringLiteral("  %1  pasta de hostapp.ini e dos filtros salvos")
                 .arg(QStringLiteral("HOSTAPP_CONFIG_DIR").leftJustified(kEnvironmentColumn))
          << QStringLiteral("  %1  pasta do layout e do registro de erros")
                 .arg(QStringLiteral("HOSTAPP_STATE_DIR").leftJustified(kEnvironmentColumn));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void HostSettings::addOptionsTo(QCommandLineParser& parser) {
    for (const Option& option : options())
        parser.addOption(QCommandLineOption(
            option.name, QStringLiteral("%1 (ambiente: %2)").arg(option.description, option.environment),
            option.valueName));
}

void HostSettings::setCommandLine(const QCommandLineParser& parser) {
    const QString source = QStringLiteral("linha de comando");
    Overrides parsed;
    if (parser.isSet(QStringLiteral("server")))
        parsed.servers = parseServers(source, parser.value(QStringLiteral("server")));
    if (parser.isSet(QStringLiteral("call-timeout-ms")))
        parsed.callTimeoutMs = parseTimeout(source, parser.value(QStringLiteral("call-timeout-ms")));
    if (parser.isSet(QStringLiteral("connect-timeout-ms")))
        parsed.connectTimeoutMs = parseConnectTimeout(source, parser.value(QStringLiteral("connect-timeout-ms")));
    if (parser.isSet(QStringLiteral("ca-file")))
        parsed.caFile = caFileFrom(source, parser.value(QStringLiteral("ca-file")));
    if (parser.isSet(QStringLiteral("database")))
        parsed.database =
            databaseLocation(source, QStringLiteral("--database"), parser.value(QStringLiteral("database")));
    if (parser.isSet(QStringLiteral("settings")))
        parsed.settingsFile =
            nonEmpty(source, QStringLiteral("o arquivo de configuração"), parser.value(QStringLiteral("settings")));
    commandLine() = parsed;
}

void HostSettings::setCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    addOptionsTo(parser);
    if (!parser.parse(QStringList{QStringLiteral("hostapp")} + arguments))
        reject(QStringLiteral("linha de comando"), parser.errorText(), arguments.join(QLatin1Char(' ')));
    setCommandLine(parser);
}

QStringList HostSettings::fileWarnings() {
    const QString path = settingsFilePath();
    if (!QFileInfo::exists(path))
        return {};
    QSettings file(path, QSettings::IniFormat);
    QStringList warnings;
    const QStringList keys = file.allKeys();
    for (const QString& key : keys)
        if (!knownFileKeys().contains(key))
            warnings << QStringLiteral("Chave desconhecida em \"%1\": %2 (ignorada). As chaves conhecidas são: %3.")
                            .arg(path, key, knownFileKeys().join(QStringLiteral(", ")));
    return warnings;
}

void HostSettings::clearCommandLine() { commandLine() = Overrides{}; }

ServerAddress HostSettings::serverInUse() const {
    const std::optional<ServerAddress>& noted = notedServer();
    // A noted server that a newer configuration no longer lists is passed over, not erased; it
    // counts again if a later list holds it.
    return noted && servers.contains(*noted) ? *noted : servers.first();
}

ServerList HostSettings::serversFrom(const ServerAddress& first) const {
    const qsizetype at = servers.indexOf(first);
    if (at < 0)
        return {first};
    // With the list A, B, C and `first` = B, this gives B, C followed by A.
    return servers.mid(at) + servers.first(at);
}

void HostSettings::noteServerInUse(const ServerAddress& server) { notedServer() = server; }

void HostSettings::forgetServerInUse() { notedServer().reset(); }
