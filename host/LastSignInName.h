#pragma once

#include <QString>

#include "host/HostExport.h"

// The name the operator last signed in with, offered at the next sign-in. It
// lives in "<config dir>/entrada.ini" (key entrada/usuario), beside the
// settings file, which the host never writes; no password is ever kept.
class HOST_EXPORT LastSignInName {
public:
    static QString load();
    // A failure to write is not worth stopping a sign-in for: the name is
    // only offered again.
    static void save(const QString& name);
    static QString filePath();
};
