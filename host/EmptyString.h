#pragma once

#include <QString>

#include "host/HostExport.h"

// True when the text holds no value: empty, or nothing but blanks
// (spaces, tabs, line breaks).
HOST_EXPORT bool EmptyString(const QString& text);
