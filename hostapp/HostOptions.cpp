#include "hostapp/HostOptions.h"

#include <stdexcept>

namespace {

QString valueOf(const QStringList& arguments, int& i) {
    const QString option = arguments.at(i);
    if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1String("--")))
        throw std::invalid_argument(QStringLiteral("A opção %1 exige um valor.").arg(option).toStdString());
    return arguments.at(++i);
}

const char* const kUsage =
    "Uso: hostapp [opções]\n"
    "Abre a janela principal e, com --open, os módulos de tela.\n"
    "\n"
    "Opções:\n"
    "  --open MÓDULO               carrega o módulo e chama o seu IniProc; pode repetir\n"
    "  --server HOST:PORTA[,...]   servidores de aplicação, na ordem em que são tentados\n"
    "                              (padrão 127.0.0.1:8211); https://HOST:PORTA para TLS\n"
    "  --ca-file ARQUIVO           autoridades certificadoras (PEM) dos servidores https, no lugar\n"
    "                              do repositório do sistema\n"
    "  --database LOCAL            banco geral: sqlite:CAMINHO ou postgresql://usuario@host:porta/banco\n"
    "                              (padrão sqlite:data/demo.sqlite)\n"
    "  --call-timeout-ms N         prazo de cada chamada ao servidor, em milissegundos (padrão 15000)\n"
    "  --connect-timeout-ms N      prazo para cada servidor aceitar a conexão antes de tentar o\n"
    "                              próximo, em milissegundos (padrão 2000)\n"
    "  --settings ARQUIVO          arquivo de configuração no lugar de hostapp.ini\n"
    "  --module-path PASTA         onde procurar os módulos antes da pasta do programa; pode repetir\n"
    "  --screenshot ARQUIVO        salva um PNG da janela quando a abertura termina, e sai\n"
    "  -h, --help                  mostra esta ajuda\n"
    "  --version                   mostra a versão\n"
    "\n"
    "HOSTAPP_SERVER, HOSTAPP_CA_FILE, HOSTAPP_DATABASE, HOSTAPP_CALL_TIMEOUT_MS,\n"
    "HOSTAPP_CONNECT_TIMEOUT_MS, HOSTAPP_MODULE_PATH e HOSTAPP_CONFIG_DIR também valem; a linha de\n"
    "comando prevalece sobre o ambiente, e este sobre o arquivo.\n";

}  // namespace

HostOptions HostOptions::parse(const QStringList& arguments) {
    HostOptions options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--open"))
            options.modulesToOpen << valueOf(arguments, i);
        else if (argument == QLatin1String("--screenshot"))
            options.screenshotFile = valueOf(arguments, i);
        else if (argument == QLatin1String("--module-path"))
            options.modulePath << valueOf(arguments, i);
        else
            throw std::invalid_argument(
                QStringLiteral("Opção desconhecida na linha de comando: %1").arg(argument).toStdString());
    }
    return options;
}

std::optional<QString> HostOptions::information(const QStringList& arguments) {
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h")))
        return QString::fromUtf8(kUsage);
    if (arguments.contains(QLatin1String("--version")))
        return QStringLiteral("hostapp %1\n").arg(QStringLiteral(PROJECT_VERSION_TEXT));
    return std::nullopt;
}
