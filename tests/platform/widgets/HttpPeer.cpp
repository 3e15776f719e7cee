#include "HttpPeer.h"

#include <boost/json.hpp>

namespace json = boost::json;

HttpPeer::HttpPeer() {
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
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
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        qsizetype length = 0;
        QByteArray requestId, acceptEncoding;
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("accept-encoding:"))
                acceptEncoding = line.mid(16).trimmed();
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
            if (line.toLower().startsWith("x-request-id:"))
                requestId = line.mid(13).trimmed();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        Request request;
        request.path = lines.value(0).split(' ').value(1);
        request.requestId = requestId;
        request.acceptEncoding = acceptEncoding;
        request.body = json::parse(std::string_view(buffer.constData() + headerEnd + 4, length));
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);

        const std::optional<Reply> reply = m_script ? m_script(request) : std::nullopt;
        if (!reply)
            continue;
        QByteArray response =
            "HTTP/1.1 " + QByteArray::number(reply->status) + " Scripted\r\n" + "Content-Type: application/json\r\n" +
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
    // The failure travels in the JSON body, so the HTTP status stays 200.
    return {200, json::serialize(response)};
}
