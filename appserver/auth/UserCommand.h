#pragma once

#include <QStringList>

// The administrator's commands, run instead of the server when the first
// argument names one:
//   appserver user add|passwd|disable|enable|list|grant|revoke ... [--database URL]
//   appserver token-key FILE
// Passwords come from standard input (asked twice, without echo, on a
// terminal), never from the command line. Gives the process's exit code: 0
// done, 1 failed, 2 wrong usage; says why on stderr.
namespace usercommand {

bool isCommand(const QStringList& arguments);  // arguments as QCoreApplication gives them
int run(const QStringList& arguments);

}  // namespace usercommand
