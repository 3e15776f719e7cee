#pragma once

#include <string>

#include "appserver/HttpRequest.h"

// The id a call is logged and answered under: the client's X-Request-Id when
// it is a plausible id (1 to 64 letters, digits, '-', '_' or '.'), else a new
// UUID, so every call line has one and no request can put odd text in the log
// or in a reply header.
std::string requestIdOf(const HttpRequest& request);
