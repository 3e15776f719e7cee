#include "appserver/ServerOptions.h"

#include "appserver/auth/LdapDirectory.h"
#include "appserver/auth/SecretFile.h"

#include <QCommandLineParser>

#include <boost/asio/ip/address.hpp>

namespace {

// A loopback address: without --listen, only programs on the same machine can connect.
const char* const kDefaultListen = "127.0.0.1:8211";
const char* const kDefaultDatabase = "sqlite:data/demo.sqlite";

// Both bounds are inclusive. Empty or non-numeric text clears ok, as does a number too large for
// long long, so all of these end in the same message as a value out of range. Callers narrow the
// result to int or size_t, so max must fit the target type.
long long number(const QCommandLineParser& parser, const QString& name, long long min, long long max) {
    bool ok = false;
    const long long value = parser.value(name).toLongLong(&ok);
    if (!ok || value < min || value > max)
        throw OptionsError(
            QStringLiteral("--%1 deve ser um número entre %2 e %3").arg(name).arg(min).arg(max).toStdString());
    return value;
}

// Splits at the last colon, because an IPv6 address has colons of its own: "[::1]:8211" gives port
// 8211 and host "[::1]", which then loses its brackets. With no colon, port stays -1 and left(-1)
// returns the whole text, which the check below rejects.
boost::asio::ip::tcp::endpoint endpointOf(const QString& text) {
    const int colon = text.lastIndexOf(':');
    bool ok = false;
    const int port = colon < 0 ? -1 : text.mid(colon + 1).toInt(&ok);
    boost::system::error_code ec;
    QString host = text.left(colon);
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    const auto address = boost::asio::ip::make_address(host.toStdString(), ec);
    // One check covers every way the text can be wrong, so the message always shows the expected
    // form. Port 0 passes; binding to it lets the system choose a free port.
    if (colon < 0 || !ok || port < 0 || port > 65535 || ec)
        throw OptionsError(QStringLiteral("--listen deve ser ENDEREÇO:PORTA, por exemplo 127.0.0.1:8211 (veio \"%1\")")
                               .arg(text)
                               .toStdString());
    return {address, static_cast<unsigned short>(port)};
}

std::shared_ptr<const LdapSettings> directoryOf(const QCommandLineParser& parser) {
    if (!parser.isSet("ldap-url"))
        return nullptr;
    auto directory = std::make_shared<LdapSettings>();
    directory->url = parser.value("ldap-url");
    directory->caFile = parser.value("ldap-ca-file");
    directory->userDnTemplate = parser.value("ldap-user-dn");
    directory->groupBase = parser.value("ldap-group-base");
    if (!directory->url.startsWith(QLatin1String("ldaps://")) && !directory->url.startsWith(QLatin1String("ldap://")))
        throw OptionsError("--ldap-url deve começar por ldaps:// ou ldap:// (este com StartTLS obrigatório)");
    directory->userFilter = parser.value("ldap-user-filter");
    directory->userBase = parser.value("ldap-user-base");
    directory->bindDn = parser.value("ldap-bind-dn");
    if (directory->userFilter.isEmpty() == directory->userDnTemplate.isEmpty())
        throw OptionsError("--ldap-url exige --ldap-user-dn MODELO ou --ldap-user-filter FILTRO (um dos dois)");
    if (!directory->userDnTemplate.isEmpty() && !directory->userDnTemplate.contains(QLatin1String("{name}")))
        throw OptionsError("--ldap-user-dn deve conter {name}, por exemplo uid={name},ou=pessoas,dc=empresa,dc=local");
    if (!directory->userFilter.isEmpty()) {
        if (!directory->userFilter.contains(QLatin1String("{name}")) || directory->userBase.isEmpty() ||
            directory->bindDn.isEmpty() || !parser.isSet("ldap-bind-password-file"))
            throw OptionsError("--ldap-user-filter deve conter {name} e exige --ldap-user-base, --ldap-bind-dn e "
                               "--ldap-bind-password-file");
        try {
            directory->bindPassword =
                readSecretFile(parser.value("ldap-bind-password-file"), QStringLiteral("--ldap-bind-password-file"));
        } catch (const SecretFileError& e) {
            throw OptionsError(e.what());
        }
    }
    if (directory->groupBase.isEmpty())
        throw OptionsError("--ldap-url exige --ldap-group-base DN");
    try {
        for (const QString& grant : parser.values("ldap-grant"))
            directory->groupGrants.push_back(LdapSettings::parseGrant(grant));
    } catch (const std::invalid_argument& e) {
        throw OptionsError(e.what());
    }
    if (directory->groupGrants.empty())
        throw OptionsError("--ldap-url exige ao menos um --ldap-grant GRUPO=...: sem ele ninguém do diretório entra");
    return directory;
}

// Secure unless --insecure says otherwise: sign-in needs the estate's key, and
// an address other hosts reach needs TLS.
void refuseInsecureDefaults(const AppServerSettings& s) {
    if (!s.signIn.required)
        return;
    if (s.signIn.tokenKeyFile.isEmpty())
        throw OptionsError("recusado: a entrada exige --token-key ARQUIVO (crie um com \"appserver token-key "
                           "ARQUIVO\" e copie-o para todos os servidores), ou --insecure para servir sem entrada");
    if (!s.endpoint.address().is_loopback() && !s.tlsConfigured())
        throw OptionsError("recusado: --listen " + s.endpoint.address().to_string() +
                           " fora do loopback exige TLS (--tls-cert e --tls-key), ou --insecure para servir HTTP "
                           "sem TLS");
}

// Qt's frame names the program as it was started, a path at times.
QString helpTextOf(const QCommandLineParser& parser, const QString& started) {
    QString text = parser.helpText();
    const qsizetype at = started.isEmpty() ? -1 : text.indexOf(started);
    if (at >= 0 && at < text.indexOf('\n'))
        text.replace(at, started.size(), QStringLiteral("appserver"));
    return text;
}

}  // namespace

ServerOptions ServerOptions::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Servidor de aplicação (JSON-RPC 2.0 sobre HTTP/1.1)"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {"listen", "Endereço e porta de escuta.", "ADDR:PORT", kDefaultListen},
        {"database",
         "Banco: sqlite:CAMINHO ou postgresql://usuario@host[:porta][,host[:porta]...]/banco"
         "[?target_session_attrs=VALOR] (a senha vem de PGPASSWORD ou ~/.pgpass, nunca da URL).",
         "URL", kDefaultDatabase},
        {"init-demo", "Preenche um banco vazio com os dados de demonstração e segue servindo."},
        {"upgrade-schema",
         "Cria o esquema num banco vazio ou atualiza o de uma versão anterior, e termina (no primário, com o "
         "papel dono das tabelas). Servindo, o servidor nunca altera o esquema."},
        {"demo-scale", "Multiplica as linhas de atividade por dia dos dados de demonstração.", "N", "1"},
        {"workers",
         "Threads de banco de dados, cada uma com a sua sessão: o servidor abre N sessões, mais uma para a verificação "
         "de prontidão.",
         "N", "4"},
        {"db-session-lifetime",
         "Segundos de vida de uma sessão do banco; depois dela a sessão é reaberta, o que a redistribui entre os "
         "hosts do endereço (0: sem limite).",
         "SECONDS", "300"},
        {"queue", "Chamadas em espera, no máximo.", "N", "256"},
        {"io-threads", "Threads de rede.", "N", "2"},
        {"max-body", "Tamanho máximo do corpo de uma requisição, em bytes.", "BYTES", "1048576"},
        {"max-connections",
         "Conexões abertas ao mesmo tempo, no máximo; além disso, a ociosa há mais tempo é fechada para dar lugar.",
         "N", QString::number(HttpLimits{}.maxConnections)},
        {"max-connections-per-source",
         "Conexões abertas ao mesmo tempo de um mesmo endereço, no máximo (os de --trusted-proxy não contam).", "N",
         QString::number(HttpLimits{}.maxConnectionsPerSource)},
        {"max-calls-per-source",
         "Chamadas de um mesmo cliente em andamento, no máximo (até a resposta ser enviada); as seguintes esperam a "
         "vez.",
         "N", QString::number(AppServerSettings{}.callsPerClient)},
        {"idle-timeout", "Segundos que uma conexão ociosa fica aberta.", "SECONDS", "120"},
        {"header-timeout",
         "Segundos para receber o cabeçalho de uma requisição (o de uma conexão nova, desde a conexão; os "
         "seguintes, desde o primeiro byte).",
         "SECONDS", QString::number(HttpLimits{}.headerTimeout.count() / 1000)},
        {"request-timeout", "Segundos para receber uma requisição inteira depois do cabeçalho.", "SECONDS", "30"},
        {"port-file", "Grava a porta de escuta neste arquivo quando pronto.", "PATH"},
        {"tls-cert",
         "Serve HTTPS (TLS 1.2 ou mais novo) com esta cadeia de certificados (PEM); relida com SIGHUP. Exige "
         "--tls-key.",
         "FILE"},
        {"tls-key", "Chave privada (PEM) do certificado de --tls-cert; relida com SIGHUP.", "FILE"},
        {"host-name",
         "Aceita também requisições com este nome no cabeçalho Host (além de endereços IP e localhost); "
         "pode repetir.",
         "NAME"},
        {"max-reply", "Tamanho máximo da resposta de uma chamada, em bytes.", "BYTES",
         QString::number(DispatchLimits{}.maxReplyBytes)},
        {"max-batch-reply", "Tamanho máximo das respostas de um lote, em bytes.", "BYTES",
         QString::number(DispatchLimits{}.maxBatchReplyBytes)},
        {"max-batch", "Chamadas de um lote, no máximo.", "N", QString::number(DispatchLimits{}.maxBatchCalls)},
        {"compress-min-bytes",
         "Respostas a partir deste tamanho vão comprimidas (zstd ou gzip) ao cliente que as aceita.", "BYTES",
         QString::number(ReplyCompression{}.minBytes)},
        {"no-compression", "Nunca comprime as respostas."},
        {"insecure",
         "Sem entrada nem controle de acesso, e HTTP sem TLS fora do loopback: só para desenvolvimento e testes "
         "que não tratam de acesso. O registro avisa a cada início."},
        {"token-key",
         "Arquivo da chave que assina as sessões, o mesmo em todos os servidores (crie com "
         "\"appserver token-key ARQUIVO\").",
         "FILE"},
        {"token-lifetime", "Segundos de validade de uma sessão.", "SECONDS", "900"},
        {"ldap-url",
         "Diretório da empresa para quem o banco não conhece: ldaps://HOST[:PORTA] ou ldap://HOST[:PORTA] "
         "(com StartTLS obrigatório).",
         "URL"},
        {"ldap-ca-file", "CA do certificado do diretório (sem ela, as do sistema).", "FILE"},
        {"ldap-user-dn", "DN do usuário, {name} no lugar do nome, ex.: uid={name},ou=pessoas,dc=empresa,dc=local.",
         "TEMPLATE"},
        {"ldap-user-filter",
         "Ou: o filtro que acha o usuário, {name} no lugar do nome, ex.: (sAMAccountName={name}), buscado em "
         "--ldap-user-base com a conta de serviço.",
         "FILTER"},
        {"ldap-user-base", "Onde buscar o usuário com --ldap-user-filter.", "DN"},
        {"ldap-bind-dn", "A conta de serviço que busca o usuário.", "DN"},
        {"ldap-bind-password-file", "Arquivo com a senha da conta de serviço (modo 600; nunca na linha de comando).",
         "FILE"},
        {"ldap-group-base", "Onde estão os grupos (groupOfNames) que listam o usuário em member.", "DN"},
        {"ldap-session",
         "Segundos que uma entrada pelo diretório vale, renovações incluídas; depois o usuário entra de novo e "
         "seus grupos são lidos outra vez.",
         "SECONDS", "28800"},
        {"ldap-grant",
         "O que os membros de um grupo do diretório leem: GRUPO=all, GRUPO=group:CÓDIGO ou GRUPO=branch:CÓDIGO; "
         "pode repetir.",
         "GRANT"},
        {"stop-timeout",
         "Segundos que o encerramento por SIGTERM espera as chamadas em andamento e a leitura das respostas; "
         "depois disso o que resta é descartado e o processo termina.",
         "SECONDS", "20"},
        {"trusted-proxy",
         "Endereço de um balanceador (haproxy) à frente do servidor: suas conexões não contam por endereço, e o "
         "último endereço de seu X-Forwarded-For é o cliente, no log e nos limites por cliente; pode repetir.",
         "ADDR"},
    });
    if (!parser.parse(arguments))
        throw OptionsError(parser.errorText().toStdString());
    // addHelpOption gives --help-all too, which must answer rather than start a server.
    if (parser.isSet("help") || parser.isSet("help-all") || parser.isSet("version")) {
        ServerOptions options;
        options.help = parser.isSet("version") && !parser.isSet("help") && !parser.isSet("help-all")
                           ? QStringLiteral("appserver %1\n").arg(QStringLiteral(PROJECT_VERSION_TEXT))
                           : helpTextOf(parser, arguments.value(0));
        return options;
    }
    if (!parser.positionalArguments().isEmpty())
        throw OptionsError("argumento inesperado: " + parser.positionalArguments().first().toStdString());

    ServerOptions options;
    AppServerSettings& s = options.settings;
    s.endpoint = endpointOf(parser.value("listen"));
    try {
        s.database = DatabaseConfig::parse(parser.value("database"));
    } catch (const DatabaseConfigError& e) {
        throw OptionsError(std::string("--database: ") + e.what());
    }
    options.initDemo = parser.isSet("init-demo");
    options.upgradeSchema = parser.isSet("upgrade-schema");
    if (options.initDemo && options.upgradeSchema)
        throw OptionsError("--init-demo e --upgrade-schema não vão juntos: --init-demo já cria o esquema atual");
    options.demoScale = int(number(parser, "demo-scale", 1, 1000));
    s.workers = int(number(parser, "workers", 1, 256));
    s.sessionLifetime = std::chrono::seconds(number(parser, "db-session-lifetime", 0, 86400 * 30));
    s.queueLimit = size_t(number(parser, "queue", 1, 100000));
    s.ioThreads = int(number(parser, "io-threads", 1, 64));
    s.limits.maxBody = size_t(number(parser, "max-body", 1024, 1LL << 30));
    s.limits.maxConnections = int(number(parser, "max-connections", 1, 1000000));
    s.limits.maxConnectionsPerSource = int(number(parser, "max-connections-per-source", 1, 1000000));
    s.callsPerClient = size_t(number(parser, "max-calls-per-source", 1, 10000));
    s.limits.idleTimeout = std::chrono::milliseconds(number(parser, "idle-timeout", 1, 86400) * 1000);
    s.limits.headerTimeout = std::chrono::milliseconds(number(parser, "header-timeout", 1, 3600) * 1000);
    s.limits.requestTimeout = std::chrono::milliseconds(number(parser, "request-timeout", 1, 86400) * 1000);
    s.portFile = parser.value("port-file");
    s.tlsCertificate = parser.value("tls-cert");
    s.tlsKey = parser.value("tls-key");
    if (s.tlsCertificate.isEmpty() != s.tlsKey.isEmpty())
        throw OptionsError("--tls-cert e --tls-key vêm juntos: o certificado e a sua chave privada");
    for (const QString& name : parser.values("host-name"))
        s.limits.hostNames.push_back(name.toStdString());
    s.dispatch.maxReplyBytes = size_t(number(parser, "max-reply", 1024, 1LL << 32));
    s.dispatch.maxBatchReplyBytes = size_t(number(parser, "max-batch-reply", 1024, 1LL << 34));
    s.dispatch.maxBatchCalls = size_t(number(parser, "max-batch", 1, 10000));
    s.compression.minBytes = size_t(number(parser, "compress-min-bytes", 0, 1LL << 34));
    s.compression.enabled = !parser.isSet("no-compression");
    s.signIn.required = !parser.isSet("insecure");
    s.signIn.tokenKeyFile = parser.value("token-key");
    s.signIn.tokenLifetime = std::chrono::seconds(number(parser, "token-lifetime", 1, 86400));
    s.signIn.directorySession = std::chrono::seconds(number(parser, "ldap-session", 60, 7 * 86400));
    s.signIn.directory = directoryOf(parser);
    // The schema command serves nothing: sign-in and TLS do not apply to it.
    if (!options.upgradeSchema)
        refuseInsecureDefaults(s);
    s.stopTimeout = std::chrono::seconds(number(parser, "stop-timeout", 1, 3600));
    for (const QString& text : parser.values("trusted-proxy")) {
        boost::system::error_code ec;
        const auto address = boost::asio::ip::make_address(text.toStdString(), ec);
        if (ec)
            throw OptionsError(
                QStringLiteral("--trusted-proxy deve ser um endereço IP, por exemplo 127.0.0.1 (veio \"%1\")")
                    .arg(text)
                    .toStdString());
        s.limits.trustedProxies.push_back(address);
    }
    return options;
}
