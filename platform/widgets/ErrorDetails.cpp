#include "platform/widgets/ErrorDetails.h"

#include "platform/widgets/ERemoteError.h"

#include <QStringList>

namespace {

QString orMissing(const QString& value, const QString& missing) { return value.isEmpty() ? missing : value; }

}  // namespace

ErrorDetails ErrorDetails::of(const QString& message) {
    ErrorDetails details;
    details.message = message;
    return details;
}

ErrorDetails ErrorDetails::of(const std::exception& e) {
    ErrorDetails details = of(QString::fromUtf8(e.what()));
    if (const auto* remote = dynamic_cast<const ERemoteError*>(&e)) {
        details.server = remote->call().server;
        details.method = remote->call().method;
        details.requestId = remote->call().requestId;
    }
    return details;
}

QString ErrorDetails::text(const QString& logPath) const {
    const QString none = QStringLiteral("(nenhum)");
    QStringList lines;
    lines << QStringLiteral("Mensagem: %1").arg(message)
          << QStringLiteral("Identificador da chamada: %1").arg(orMissing(requestId, none))
          << QStringLiteral("Servidor: %1").arg(orMissing(server, none));
    if (!method.isEmpty())
        lines << QStringLiteral("Método: %1").arg(method);
    lines << QStringLiteral("Hora: %1").arg(time.toString(Qt::ISODateWithMs))
          << QStringLiteral("Registro: %1").arg(orMissing(logPath, QStringLiteral("(desligado)")));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
