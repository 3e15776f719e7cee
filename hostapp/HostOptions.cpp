#include "hostapp/HostOptions.h"

#include "host/HostSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <memory>
#include <stdexcept>

namespace {

// QGuiApplication's own options, which it takes from the command line after
// ours are read; listed by --help-all only.
const struct {
    const char* name;
    const char* valueName;
    const char* description;
} kQtOptions[] = {
    {"platform", "NOME", "plataforma gráfica do Qt (xcb, wayland, offscreen...)"},
    {"platformpluginpath", "PASTA", "onde procurar os plugins de plataforma"},
    {"platformtheme", "NOME", "tema da plataforma"},
    {"plugin", "NOME", "plugin de entrada adicional"},
    {"display", "DISPLAY", "servidor X a usar (xcb)"},
    {"geometry", "GEOMETRIA", "posição e tamanho da janela principal (xcb)"},
    {"style", "ESTILO", "estilo dos controles"},
    {"stylesheet", "ARQUIVO", "folha de estilo da aplicação"},
    {"qwindowgeometry", "GEOMETRIA", "posição e tamanho da primeira janela"},
    {"qwindowtitle", "TÍTULO", "título da primeira janela"},
    {"reverse", nullptr, "controles da direita para a esquerda"},
    {"session", "SESSÃO", "restaura a sessão do gerenciador de sessões"},
    {"widgetcount", nullptr, "informa ao sair quantos controles restaram"},
    {"qmljsdebugger", "PORTA", "depurador de QML"},
};

std::unique_ptr<QCommandLineParser> makeParser(bool showQtOptions) {
    auto parser = std::make_unique<QCommandLineParser>();
    // Qt's own options take one dash ("-platform offscreen").
    parser->setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser->setApplicationDescription(QStringLiteral("Abre a janela principal e, com --open, os módulos de tela."));
    parser->addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("mostra esta ajuda")));
    parser->addOption(
        QCommandLineOption(QStringLiteral("help-all"), QStringLiteral("mostra esta ajuda com as opções gerais do Qt")));
    parser->addOption(QCommandLineOption(QStringLiteral("version"), QStringLiteral("mostra a versão")));
    parser->addOption(QCommandLineOption(QStringLiteral("open"),
                                         QStringLiteral("carrega o módulo e chama o seu IniProc; pode repetir"),
                                         QStringLiteral("MÓDULO")));
    HostSettings::addOptionsTo(*parser);
    parser->addOption(QCommandLineOption(
        QStringLiteral("module-path"),
        QStringLiteral("onde procurar os módulos antes da pasta do programa; pode repetir (ambiente: "
                       "HOSTAPP_MODULE_PATH)"),
        QStringLiteral("PASTA")));
    parser->addOption(QCommandLineOption(QStringLiteral("screenshot"),
                                         QStringLiteral("salva um PNG da janela quando a abertura termina, e sai"),
                                         QStringLiteral("ARQUIVO")));
    for (const auto& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString::fromUtf8(qt.description),
                                  qt.valueName ? QString::fromUtf8(qt.valueName) : QString());
        if (!showQtOptions)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser->addOption(option);
    }
    return parser;
}

[[noreturn]] void refuse(const QString& text) {
    throw std::invalid_argument((text + QStringLiteral(" Use --help para ver as opções.")).toStdString());
}

// How the user wrote an option the parser names without its dashes.
QString asGiven(const QStringList& arguments, const QString& name) {
    for (const QString& argument : arguments) {
        const QString bare = argument.section(QLatin1Char('='), 0, 0);
        if (bare == QStringLiteral("--") + name || bare == QStringLiteral("-") + name)
            return bare;
    }
    return QStringLiteral("--") + name;
}

// "--screenshot --open X" would take "--open" as the file's name.
void checkValues(const QCommandLineParser& parser, const QStringList& arguments) {
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString& next = arguments[i + 1];
        if (!arguments[i].startsWith(QLatin1Char('-')) || !next.startsWith(QLatin1String("--")))
            continue;
        const QString name = arguments[i].mid(arguments[i].startsWith(QLatin1String("--")) ? 2 : 1);
        if (!name.contains(QLatin1Char('=')) && parser.values(name).contains(next))
            refuse(QStringLiteral("A opção %1 exige um valor.").arg(arguments[i]));
    }
}

}  // namespace

HostOptions HostOptions::parse(const QStringList& arguments) {
    const std::unique_ptr<QCommandLineParser> parser = makeParser(false);
    if (!parser->parse(QStringList{QStringLiteral("hostapp")} + arguments)) {
        const QStringList unknown = parser->unknownOptionNames();
        if (!unknown.isEmpty())
            refuse(QStringLiteral("Opção desconhecida na linha de comando: %1.").arg(asGiven(arguments, unknown[0])));
        refuse(parser->errorText());
    }
    HostOptions options;
    if (parser->isSet(QStringLiteral("help")))
        options.answer = Answer::Help;
    else if (parser->isSet(QStringLiteral("help-all")))
        options.answer = Answer::HelpAll;
    else if (parser->isSet(QStringLiteral("version")))
        options.answer = Answer::Version;
    if (options.answer != Answer::Start)
        return options;
    checkValues(*parser, arguments);
    if (!parser->positionalArguments().isEmpty())
        refuse(QStringLiteral("Argumento inesperado na linha de comando: \"%1\".")
                   .arg(parser->positionalArguments().first()));
    options.modulesToOpen = parser->values(QStringLiteral("open"));
    options.screenshotFile = parser->value(QStringLiteral("screenshot"));
    options.modulePath = parser->values(QStringLiteral("module-path"));
    HostSettings::setCommandLine(*parser);
    return options;
}

QString HostOptions::helpText(bool withQtOptions) {
    QString text = makeParser(withQtOptions)->helpText();
    // Qt's frame names the program as it was started, a path at times.
    const QString started = QCoreApplication::arguments().value(0);
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    const qsizetype at = started.isEmpty() ? -1 : text.indexOf(started);
    if (at >= 0 && at < firstLineEnd)
        text.replace(at, started.size(), QStringLiteral("hostapp"));
    return text + QLatin1Char('\n') + HostSettings::environmentHelp();
}

QString HostOptions::versionText() { return QStringLiteral("hostapp %1\n").arg(QStringLiteral(PROJECT_VERSION_TEXT)); }
