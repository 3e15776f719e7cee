#pragma once
// Where the host looks for screen modules before its own directory. Sources,
// lowest precedence first: the settings file (key modules/path), the
// environment (HOSTAPP_MODULE_PATH, a list separated like PATH) and the
// command line (--module-path, repeatable). A later source replaces an
// earlier one.

#include <QStringList>

QStringList modulePath(const QStringList& fromCommandLine);
