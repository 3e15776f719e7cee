#include "host/WebAddress.h"

#include "host/HostSettings.h"

QString WebURL() { return HostSettings::load().serverInUse().hostField(); }

int WebPort() { return HostSettings::load().serverInUse().port; }
