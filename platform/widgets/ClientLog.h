#pragma once

#include <QString>

#include "platform/widgets/PlatformWidgetsExport.h"

struct ErrorDetails;

// The host's log file for support: one line per error the user saw (time,
// server, method, request id, message) and per problem found at start.
// When the file would pass maxBytes it becomes "<file>.1" (replacing the
// previous one) and a new file starts. Lines never hold a password: a
// location's password is replaced by "***". No call's arguments are logged, so
// neither are a selection's contents.
//
// Off until the program names the file. A line that cannot be written is
// reported once on stderr; the lines written before stay.
class PLATFORM_WIDGETS_EXPORT ClientLog {
public:
    static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;

    static void setFilePath(const QString& path, qint64 maxBytes = kDefaultMaxBytes);
    static QString filePath();

    static void error(const ErrorDetails& details);
    // A line of the given kind ("AVISO", "INFO"), e.g. a bad setting.
    static void note(const QString& kind, const QString& text);
};
