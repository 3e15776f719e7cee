#pragma once

#include "host/HostExport.h"

class QWidget;

// The host's sign-in to its application servers, before and while modules
// run. At start the host asks the server in use whether it requires a
// sign-in (rpc.whoami): a server started with --insecure does not, and the
// host opens as it always did; one that does gets the sign-in dialog before
// any module opens. From then on every call carries the token, and when a
// server refuses it (expired, say) the dialog asks again over the window on
// top and the call goes on once the operator has signed in.
class HOST_EXPORT HostSignIn {
public:
    // Signs in when the server requires it. False when the operator gave up
    // at the dialog: the host then ends without opening a module. A server
    // that cannot be asked (not reachable, say) is left to the module's own
    // connection, which reports it as always.
    static bool atStart(QWidget* parent);
    // Makes later refusals ask the operator over parent (or the modal window
    // above it).
    static void installPrompt(QWidget* parent);
};
