#pragma once

#include <QStringList>

#include <optional>
#include <stdexcept>

#include "appserver/AppServer.h"

struct OptionsError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct ServerOptions {
    AppServerSettings settings;
    bool initDemo = false;
    bool upgradeSchema = false;  // create or upgrade the schema, then exit
    int demoScale = 1;
    std::optional<QString> help;  // set for --help and --version: print it and exit

    // From the command line; throws OptionsError saying which option is wrong.
    static ServerOptions parse(const QStringList& arguments);
};
