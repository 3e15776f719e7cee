#include "appserver/auth/UserCommand.h"

#include "appserver/auth/PasswordHash.h"
#include "appserver/auth/TokenKey.h"
#include "appserver/auth/UserStore.h"
#include "db/Schema.h"

#include <QCommandLineParser>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace usercommand {

namespace {

const char* const kDefaultDatabase = "sqlite:data/demo.sqlite";
constexpr int kMinPasswordChars = 8;
constexpr int kMaxPasswordChars = 1024;

struct UsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

const char* const kUsage =
    "uso: appserver user add NOME | passwd NOME | disable NOME | enable NOME | list |\n"
    "                    grant NOME (--all | --group CÓDIGO | --branch CÓDIGO) |\n"
    "                    revoke NOME (--all | --group CÓDIGO | --branch CÓDIGO)   [--database URL]\n"
    "     appserver token-key ARQUIVO\n"
    "A senha vem da entrada padrão (uma linha), nunca da linha de comando.\n";

void say(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

// One line of standard input; on a terminal, typed without echo.
QString readSecretLine(const char* prompt) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!read)
        throw std::runtime_error("nenhuma senha na entrada padrão");
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const QString password = QString::fromUtf8(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return password;
}

QString readNewPassword() {
    const QString password = readSecretLine("Senha: ");
    if (password.size() < kMinPasswordChars || password.size() > kMaxPasswordChars)
        throw std::runtime_error("a senha deve ter de " + std::to_string(kMinPasswordChars) + " a " +
                                 std::to_string(kMaxPasswordChars) + " caracteres");
    if (::isatty(STDIN_FILENO) == 1 && readSecretLine("Repita a senha: ") != password)
        throw std::runtime_error("as duas senhas digitadas não são iguais; nada foi alterado");
    return password;
}

struct Grant {
    GrantKind kind;
    QString code;
};

Grant grantOf(const QCommandLineParser& parser) {
    const int given = int(parser.isSet("all")) + int(parser.isSet("group")) + int(parser.isSet("branch"));
    if (given != 1)
        throw UsageError("indique exatamente um de --all, --group CÓDIGO ou --branch CÓDIGO");
    if (parser.isSet("all"))
        return {GrantKind::All, {}};
    if (parser.isSet("group"))
        return {GrantKind::Group, parser.value("group")};
    return {GrantKind::Branch, parser.value("branch")};
}

void printUsers(UserStore& store) {
    for (const UserStore::User& user : store.list())
        std::printf("%s\t%s\t%s\n", user.name.toUtf8().constData(), user.active ? "ativo" : "desativado",
                    user.grants.describe().toUtf8().constData());
}

int runUser(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOptions({
        {"database", "Banco, como no servidor.", "URL", kDefaultDatabase},
        {"all", "Todas as filiais."},
        {"group", "As filiais de um grupo.", "CODE"},
        {"branch", "Uma filial.", "CODE"},
    });
    if (!parser.parse(arguments))
        throw UsageError(parser.errorText().toStdString());
    const QStringList words = parser.positionalArguments().mid(1);  // after "user"
    const QString action = words.value(0);
    const bool needsName = action != QLatin1String("list");
    if (action.isEmpty() || words.size() != (needsName ? 2 : 1))
        throw UsageError("comando incompleto ou com argumentos a mais");
    const QString name = words.value(1);
    DatabaseConfig config;
    try {
        config = DatabaseConfig::parse(parser.value("database"));
    } catch (const DatabaseConfigError& e) {
        throw UsageError(std::string("--database: ") + e.what());
    }

    if (action == QLatin1String("add") || action == QLatin1String("passwd")) {
        if (action == QLatin1String("add") && !UserStore::validName(name))
            throw UsageError("nome de usuário inválido: use de 1 a 64 letras sem acento, algarismos, \".\", \"_\", "
                             "\"-\" ou \"@\"");
        UserStore store(config);
        const std::string hash = passwordhash::hash(readNewPassword());
        if (action == QLatin1String("add")) {
            store.add(name, hash);
            say(QStringLiteral("usuário %1 criado, ainda sem acesso a filiais (appserver user grant %1 ...)")
                    .arg(name));
        } else {
            store.setPassword(name, hash);
            say(QStringLiteral("senha de %1 trocada").arg(name));
        }
    } else if (action == QLatin1String("disable") || action == QLatin1String("enable")) {
        UserStore store(config);
        store.setActive(name, action == QLatin1String("enable"));
        say(QStringLiteral("usuário %1 %2")
                .arg(name,
                     action == QLatin1String("enable") ? QStringLiteral("ativado") : QStringLiteral("desativado")));
    } else if (action == QLatin1String("grant") || action == QLatin1String("revoke")) {
        const Grant grant = grantOf(parser);
        UserStore store(config);
        if (action == QLatin1String("grant"))
            store.grant(name, grant.kind, grant.code);
        else
            store.revoke(name, grant.kind, grant.code);
        const auto users = store.list();
        for (const UserStore::User& user : users)
            if (user.name == name)
                say(QStringLiteral("%1 acessa: %2").arg(name, user.grants.describe()));
    } else if (action == QLatin1String("list")) {
        UserStore store(config);
        printUsers(store);
    } else {
        throw UsageError("comando desconhecido: user " + action.toStdString());
    }
    return 0;
}

int runTokenKey(const QStringList& arguments) {
    if (arguments.size() != 3)
        throw UsageError("indique o arquivo: appserver token-key ARQUIVO");
    TokenKey::create(arguments.at(2));
    say(QStringLiteral("chave gravada em %1 (modo 600); copie o mesmo arquivo para cada servidor e passe "
                       "--token-key %1")
            .arg(arguments.at(2)));
    return 0;
}

}  // namespace

bool isCommand(const QStringList& arguments) {
    const QString first = arguments.value(1);
    return first == QLatin1String("user") || first == QLatin1String("token-key");
}

int run(const QStringList& arguments) {
    try {
        return arguments.value(1) == QLatin1String("user") ? runUser(arguments) : runTokenKey(arguments);
    } catch (const UsageError& e) {
        say(QString::fromStdString(e.what()));
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const std::exception& e) {
        say(QStringLiteral("erro: %1").arg(QString::fromStdString(e.what())));
        return 1;
    }
}

}  // namespace usercommand
