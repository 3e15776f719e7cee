#include "host/WebAddress.h"

#include "host/HostSettings.h"

QString WebURL() { return HostSettings::load().serverHost; }

int WebPort() { return HostSettings::load().serverPort; }
