#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// An in-process JSON-RPC server on its own thread, speaking the protocol of
// docs/protocol.md on 127.0.0.1 (free port). Tests set what each method
// answers, make a method fail on cue, and read back every call received.
class ScriptedAppServer {
public:
    // One call as received: arguments decoded to QString / double / bool /
    // TDateTime / null variants; byRef[i] tells whether argument i was {"$ref": ...}.
    struct Call {
        QString serverName;
        QString method;
        QVariantList args;
        QList<bool> byRef;
    };

    // Gets the call with modifiable arguments (what it leaves in a by-reference
    // argument goes back in "refs") and returns the method's "return" value.
    using Handler = std::function<boost::json::value(Call& call)>;

    struct Fault {
        enum Kind {
            ErrorEnvelope,   // return {"ok": false, "error": message}
            RpcError,        // JSON-RPC error {code, message}
            DropConnection,  // close the connection without answering
            Delay,           // wait `delay`, then answer normally
        };
        Kind kind = ErrorEnvelope;
        QString message = QStringLiteral("Falha simulada do servidor");
        int code = -32603;
        std::chrono::milliseconds delay{0};
    };

    // Serves one remote data module; a request to any other path answers -32601
    // (unknown object), as the real server does.
    explicit ScriptedAppServer(QString serverName = QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade"));
    ~ScriptedAppServer();
    ScriptedAppServer(const ScriptedAppServer&) = delete;
    ScriptedAppServer& operator=(const ScriptedAppServer&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }

    // A method without a handler answers -32601, except "rpc.ping", which
    // answers true (RemoteObject::open calls it); faults apply to it too.
    void setHandler(const QString& method, Handler handler);
    // Shorthand: the method answers {"ok": true, "data": [packet]}.
    void setPacket(const QString& method, boost::json::object packet);
    // The next `times` calls of method (every call when times < 0) fail so.
    void setFault(const QString& method, Fault fault, int times = -1);
    void clearFault(const QString& method);

    QList<Call> calls() const;
    QList<Call> callsOf(const QString& method) const;
    void clearCalls();

    // A packet from descriptors ("NAME:string:4", "NAME:datetime", "NAME:float") and rows of typed cells.
    static boost::json::object packet(const QStringList& fields, const QList<QVariantList>& rows);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    quint16 m_port = 0;
};
