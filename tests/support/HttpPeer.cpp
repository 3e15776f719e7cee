#include "tests/support/HttpPeer.h"

#include <QSslServer>

#include <boost/json.hpp>

namespace json = boost::json;

HttpPeer::HttpPeer(const std::optional<QSslConfiguration>& tls) {
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(*tls);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    m_server->listen(QHostAddress::LocalHost);
    // A TLS connection is pending once its handshake is done.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            ++m_connections;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readChannelFinished, this, [this] { ++m_closedByClient; });
        }
    });
}

void HttpPeer::serve(QTcpSocket* socket) {
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    // What is no HTTP (a TLS handshake, say) gets 400 and the close, as from
    // a real server.
    if (!buffer.isEmpty() && !(buffer.front() >= 'A' && buffer.front() <= 'Z')) {
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->flush();
        socket->disconnectFromHost();
        m_pending.remove(socket);
        return;
    }
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        qsizetype length = 0;
        QByteArray requestId, acceptEncoding, authorization;
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("accept-encoding:"))
                acceptEncoding = line.mid(16).trimmed();
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
            if (line.toLower().startsWith("x-request-id:"))
                requestId = line.mid(13).trimmed();
            if (line.toLower().startsWith("authorization:"))
                authorization = line.mid(14).trimmed();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        Request request;
        request.path = lines.value(0).split(' ').value(1);
        request.requestId = requestId;
        request.acceptEncoding = acceptEncoding;
        request.authorization = authorization;
        request.body = json::parse(std::string_view(buffer.constData() + headerEnd + 4, length));
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);

        const std::optional<Reply> reply = m_script ? m_script(request) : std::nullopt;
        if (!reply)
            continue;
        QByteArray response =
            "HTTP/1.1 " + QByteArray::number(reply->status) + " Scripted\r\n" +
            (reply->status == 401 ? "WWW-Authenticate: Bearer\r\n" : "") + "Content-Type: application/json\r\n" +
            (reply->contentEncoding.isEmpty() ? QByteArray() : "Content-Encoding: " + reply->contentEncoding + "\r\n") +
            "Content-Length: " + QByteArray::number(qsizetype(reply->body.size())) + "\r\n\r\n" +
            QByteArray::fromStdString(reply->body);
        if (reply->cutAfter)
            response.truncate(*reply->cutAfter);
        socket->write(response);
        if (m_dropAfterReply || reply->cutAfter) {
            socket->flush();
            socket->disconnectFromHost();
            m_pending.remove(socket);
            return;
        }
    }
}

HttpPeer::Reply HttpPeer::result(const Request& request, const json::value& ret, const json::value& refs) {
    json::object response{{"jsonrpc", "2.0"},
                          {"id", request.body.as_object().at("id")},
                          {"result", json::object{{"return", ret}, {"refs", refs}}}};
    return {200, json::serialize(response)};
}

HttpPeer::Reply HttpPeer::error(const Request& request, int code, const char* message) {
    json::object response{{"jsonrpc", "2.0"},
                          {"id", request.body.as_object().at("id")},
                          {"error", json::object{{"code", code}, {"message", message}}}};
    return {200, json::serialize(response)};
}

HttpPeer::Reply HttpPeer::unauthorized(const Request& request, const char* message) {
    Reply reply = error(request, -32001, message);
    reply.status = 401;
    return reply;
}
