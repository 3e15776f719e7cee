#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>

#include <boost/json/value.hpp>

#include <functional>
#include <optional>
#include <string>

// A minimal HTTP/1.1 JSON-RPC peer on 127.0.0.1, served by the test's own event
// loop: it works only while the client waits in an event loop, which is what the
// client promises. Tests script each reply and can make the peer stall or drop
// the connection after answering. Given a TLS configuration it speaks HTTPS
// only (QSslServer).
class HttpPeer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray path;
        QByteArray requestId;       // its X-Request-Id header
        QByteArray acceptEncoding;  // its Accept-Encoding header
        QByteArray authorization;   // its Authorization header, empty when none came
        boost::json::value body;
    };
    struct Reply {
        int status = 200;
        std::string body;
        QByteArray contentEncoding;  // sent as Content-Encoding when set; body already in that coding
        // When set, only this many bytes of the response go out before the
        // connection closes (0: it closes without answering).
        std::optional<qsizetype> cutAfter;
    };
    // Gives the reply to a request, or nothing to leave the request unanswered.
    using Script = std::function<std::optional<Reply>(const Request&)>;

    explicit HttpPeer(const std::optional<QSslConfiguration>& tls = std::nullopt);

    quint16 port() const { return m_server->serverPort(); }
    void setScript(Script script) { m_script = std::move(script); }
    // Closes each connection right after answering, without telling the client.
    void setDropAfterReply(bool drop) { m_dropAfterReply = drop; }

    const QList<Request>& requests() const { return m_requests; }
    int connections() const { return m_connections; }
    // Connections the client has closed so far.
    int closedByClient() const { return m_closedByClient; }

    // JSON-RPC result {"return": ret, "refs": refs} for the request's id.
    static Reply result(const Request& request, const boost::json::value& ret,
                        const boost::json::value& refs = boost::json::object());
    static Reply error(const Request& request, int code, const char* message);
    // HTTP 401 with the JSON-RPC error -32001 a server gives a missing or expired token.
    static Reply unauthorized(const Request& request, const char* message);

private:
    void serve(QTcpSocket* socket);

    std::unique_ptr<QTcpServer> m_server;
    Script m_script;
    bool m_dropAfterReply = false;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_connections = 0;
    int m_closedByClient = 0;
};
