#pragma once

#include <QtGlobal>

// Whether a TCP connection (not a listening socket) of this machine whose local port is `port`
// holds bytes its process has not read yet (Linux: /proc/net/tcp and tcp6).
// With the server process stopped, that is a request that reached it and got
// no byte of reply.
bool unreadBytesAtPort(quint16 port);
