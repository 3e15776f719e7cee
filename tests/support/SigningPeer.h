#pragma once

#include "tests/support/HttpPeer.h"

#include <QList>
#include <QString>

#include <string>

// An HttpPeer that speaks the sign-in protocol: rpc.login signs "ana" in with
// "segredo" and gives 900-second tokens named token-1, token-2, ...; rpc.renew
// and rpc.whoami answer a valid token; every other call but rpc.ping without
// one gets HTTP 401. A wrong password is refused as the server does, and the
// third wrong one in a row is throttled. Insecure, it asks for no sign-in.
class SigningPeer {
public:
    static constexpr const char* kUser = "ana";
    static constexpr const char* kPassword = "segredo";

    explicit SigningPeer(bool insecure = false);

    quint16 port() const { return peer.port(); }
    // The token in force stops being accepted, as at its expiry.
    void expire() { m_valid.clear(); }
    // The Authorization header of each call of the method, in order.
    QList<QByteArray> authorizationsOf(const std::string& method) const;

    HttpPeer peer;

private:
    std::optional<HttpPeer::Reply> answer(const HttpPeer::Request& request);
    std::optional<HttpPeer::Reply> login(const HttpPeer::Request& request);
    bool accepts(const QByteArray& authorization) const {
        return !m_valid.empty() && authorization.toStdString() == m_valid;
    }
    HttpPeer::Reply grant(const HttpPeer::Request& request);

    bool m_insecure;
    std::string m_valid;
    int m_issued = 0;
    int m_wrongInARow = 0;
};
