#include "hostapp/HostOptions.h"

#include <stdexcept>

namespace {

QString valueOf(const QStringList& arguments, int& i) {
    const QString option = arguments.at(i);
    if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1String("--")))
        throw std::invalid_argument(QStringLiteral("A opção %1 exige um valor.").arg(option).toStdString());
    return arguments.at(++i);
}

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
