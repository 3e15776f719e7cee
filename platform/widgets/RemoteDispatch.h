#pragma once

// Late-bound invocation of the application server's methods.
#include "platform/widgets/DispatchArg.h"
#include "platform/widgets/ERemoteError.h"
#include "platform/widgets/RemoteObject.h"
