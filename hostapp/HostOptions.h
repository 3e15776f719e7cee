#pragma once
// The host application's own command-line options. The server and database
// options belong to HostSettings, which consumes them first.

#include <QString>
#include <QStringList>

#include <optional>

struct HostOptions {
    QStringList modulesToOpen;  // --open MODULE, in the order given
    QString screenshotFile;     // --screenshot FILE
    QStringList modulePath;     // --module-path DIR (repeatable)

    // arguments: without the program's name. Throws std::invalid_argument (Portuguese text) for an unknown option or
    // an option without its value.
    static HostOptions parse(const QStringList& arguments);

    // The text to print instead of starting, for --help (or -h) and --version
    // anywhere among the arguments; none otherwise.
    static std::optional<QString> information(const QStringList& arguments);
};
