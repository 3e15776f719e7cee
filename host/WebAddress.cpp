/*
 * Host and port come from two separate loads of the settings.
 */
#include "host/WebAddress.h"

#include "host/HostSettings.h"

QString WebURL() { return HostSettings::load().serverInUse().host; }

int WebPort() { return HostSettings::load().serverInUse().port; }
