#pragma once
// The host application's command line: one parser for its own options and the
// settings' (HostSettings::options), with Qt's generic options accepted too.

#include <QString>
#include <QStringList>

class QCommandLineParser;

struct HostOptions {
    enum class Answer { Start, Help, HelpAll, Version };

    Answer answer = Answer::Start;
    QStringList modulesToOpen;  // --open MODULE, in the order given
    QString screenshotFile;     // --screenshot FILE
    QStringList modulePath;     // --module-path DIR (repeatable)

    // arguments: without the program's name. Throws std::invalid_argument
    // (Portuguese text) for an unknown option, an option without its value or
    // a bad setting; keeps the settings' values for HostSettings::load. Needs
    // a QCoreApplication (the help's frame comes from Qt's translations).
    static HostOptions parse(const QStringList& arguments);

    // The texts printed for --help (withQtOptions: --help-all) and --version.
    static QString helpText(bool withQtOptions);
    static QString versionText();
};
