#include "host/HostSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace {

struct Overrides {
    std::optional<QString> serverHost;
    std::optional<int> serverPort;
    std::optional<int> callTimeoutMs;
    std::optional<QString> database;
    std::optional<QString> settingsFile;
};

Overrides& commandLine() {
    static Overrides overrides;
    return overrides;
}

[[noreturn]] void reject(const QString& source, const QString& what, const QString& value) {
    throw std::invalid_argument(
        QStringLiteral("Configuração inválida em %1: %2 (valor \"%3\").").arg(source, what, value).toStdString());
}

int parsePort(const QString& source, const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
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

// "host:port"; the port is after the last colon so that a bracketed IPv6
// address ("[::1]:8211") also works.
std::pair<QString, int> parseServer(const QString& source, const QString& text) {
    const QString trimmed = text.trimmed();
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        reject(source, QStringLiteral("o servidor deve ter a forma host:porta"), text);
    QString host = trimmed.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        reject(source, QStringLiteral("o servidor deve ter a forma host:porta"), text);
    return {host, parsePort(source, trimmed.mid(colon + 1))};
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
    if (!QUrl(location).password().isEmpty())
        reject(source, QStringLiteral("%1 não pode conter senha (use ~/.pgpass ou PGPASSWORD)").arg(name),
               QStringLiteral("(omitido)"));
    return location;
}

void applyFile(HostSettings& s, const QString& path) {
    if (!QFile::exists(path))
        return;
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        reject(path, QStringLiteral("o arquivo de configuração não pôde ser lido"), path);
    const QString source = QStringLiteral("\"%1\"").arg(path);
    if (file.contains(QStringLiteral("server/host")))
        s.serverHost =
            nonEmpty(source, QStringLiteral("server/host"), file.value(QStringLiteral("server/host")).toString());
    if (file.contains(QStringLiteral("server/port")))
        s.serverPort = parsePort(source, file.value(QStringLiteral("server/port")).toString());
    if (file.contains(QStringLiteral("server/callTimeoutMs")))
        s.callTimeoutMs = parseTimeout(source, file.value(QStringLiteral("server/callTimeoutMs")).toString());
    if (file.contains(QStringLiteral("database/location"))) {
        s.database = locationWithoutPassword(source, QStringLiteral("database/location"),
                                             file.value(QStringLiteral("database/location")).toString());
    }
}

void applyEnvironment(HostSettings& s) {
    if (qEnvironmentVariableIsSet("HOSTAPP_SERVER")) {
        auto [host, port] = parseServer(QStringLiteral("HOSTAPP_SERVER"), qEnvironmentVariable("HOSTAPP_SERVER"));
        s.serverHost = host;
        s.serverPort = port;
    }
    if (qEnvironmentVariableIsSet("HOSTAPP_CALL_TIMEOUT_MS"))
        s.callTimeoutMs =
            parseTimeout(QStringLiteral("HOSTAPP_CALL_TIMEOUT_MS"), qEnvironmentVariable("HOSTAPP_CALL_TIMEOUT_MS"));
    if (qEnvironmentVariableIsSet("HOSTAPP_DATABASE"))
        s.database = nonEmpty(QStringLiteral("HOSTAPP_DATABASE"), QStringLiteral("o banco de dados"),
                              qEnvironmentVariable("HOSTAPP_DATABASE"));
}

void applyCommandLine(HostSettings& s) {
    const Overrides& o = commandLine();
    if (o.serverHost)
        s.serverHost = *o.serverHost;
    if (o.serverPort)
        s.serverPort = *o.serverPort;
    if (o.callTimeoutMs)
        s.callTimeoutMs = *o.callTimeoutMs;
    if (o.database)
        s.database = *o.database;
}

}  // namespace

QString HostSettings::configDirectory() {
    if (qEnvironmentVariableIsSet("HOSTAPP_CONFIG_DIR"))
        return qEnvironmentVariable("HOSTAPP_CONFIG_DIR");
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString HostSettings::settingsFilePath() {
    if (commandLine().settingsFile)
        return *commandLine().settingsFile;
    if (qEnvironmentVariableIsSet("HOSTAPP_SETTINGS"))
        return qEnvironmentVariable("HOSTAPP_SETTINGS");
    return QDir(configDirectory()).filePath(QStringLiteral("hostapp.ini"));
}

HostSettings HostSettings::load() {
    HostSettings s;
    applyFile(s, settingsFilePath());
    applyEnvironment(s);
    applyCommandLine(s);
    return s;
}

QStringList HostSettings::setCommandLine(const QStringList& arguments) {
    const QString source = QStringLiteral("linha de comando");
    Overrides parsed;
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        QString name = arg;
        std::optional<QString> value;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        static const QStringList known = {QStringLiteral("--server"), QStringLiteral("--call-timeout-ms"),
                                          QStringLiteral("--database"), QStringLiteral("--settings")};
        if (!known.contains(name)) {
            rest << arg;
            continue;
        }
        if (!value) {
            if (i + 1 >= arguments.size())
                reject(source, QStringLiteral("falta o valor de %1").arg(name), QString());
            value = arguments[++i];
        }
        if (name == QLatin1String("--server")) {
            auto [host, port] = parseServer(source, *value);
            parsed.serverHost = host;
            parsed.serverPort = port;
        } else if (name == QLatin1String("--call-timeout-ms")) {
            parsed.callTimeoutMs = parseTimeout(source, *value);
        } else if (name == QLatin1String("--database")) {
            parsed.database = locationWithoutPassword(source, QStringLiteral("--database"), *value);
        } else {
            parsed.settingsFile = nonEmpty(source, QStringLiteral("o arquivo de configuração"), *value);
        }
    }
    commandLine() = parsed;
    return rest;
}

void HostSettings::clearCommandLine() { commandLine() = Overrides{}; }
