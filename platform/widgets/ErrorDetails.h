#pragma once

#include <QDateTime>
#include <QString>

#include <exception>

#include "platform/widgets/PlatformWidgetsExport.h"

// What support needs to know of an error the user saw: the message, and for a
// failed call to the application server its server, method and request id.
struct PLATFORM_WIDGETS_EXPORT ErrorDetails {
    QString message;
    QString server;
    QString method;
    QString requestId;
    QDateTime time = QDateTime::currentDateTime();

    static ErrorDetails of(const QString& message);
    // Reads the call of an ERemoteError; any other exception gives its text.
    static ErrorDetails of(const std::exception& e);

    // The text "Copiar detalhes" puts on the clipboard, naming the log file.
    QString text(const QString& logPath) const;
};
