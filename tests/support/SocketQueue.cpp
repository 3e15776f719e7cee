#include "tests/support/SocketQueue.h"

#include <QFile>
#include <QList>

namespace {

// A listening socket's "unread" column counts the connections waiting to be
// accepted, not bytes. Every other state counts: a connection the server had
// begun to close (FIN_WAIT, CLOSE_WAIT) still takes a request in.
constexpr const char* kListen = "0A";

// Lines: "sl local_address rem_address st tx_queue:rx_queue ...", addresses
// and queues in hexadecimal ("0100007F:1F93").
bool unreadBytesIn(const char* table, quint16 port) {
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // readAll, not readLine until atEnd: a /proc file reports size 0, so
    // atEnd() is true after the first chunk, and with thousands of sockets
    // on the machine the port's line lies beyond it.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {  // line 0: the column names
        const QList<QByteArray> columns = lines[i].simplified().split(' ');
        if (columns.size() < 5 || columns[3] == kListen)
            continue;
        bool ok = false;
        const quint16 localPort = quint16(columns[1].mid(columns[1].lastIndexOf(':') + 1).toUInt(&ok, 16));
        const qulonglong unread = columns[4].mid(columns[4].indexOf(':') + 1).toULongLong(nullptr, 16);
        if (ok && localPort == port && unread > 0)
            return true;
    }
    return false;
}

}  // namespace

bool unreadBytesAtPort(quint16 port) {
    return unreadBytesIn("/proc/net/tcp", port) || unreadBytesIn("/proc/net/tcp6", port);
}
