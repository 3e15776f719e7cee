#include "platform/widgets/SignInSession.h"

SignInSession& SignInSession::instance() {
    static SignInSession session;
    return session;
}

void SignInSession::start(const Grant& grant) {
    m_token = grant.token;
    m_user = grant.user;
    m_issued = m_clock();
    m_lifetime = std::chrono::seconds(grant.expiresInSeconds);
}

void SignInSession::clear() {
    m_token.clear();
    m_user.clear();
    m_lifetime = std::chrono::milliseconds(0);
}

std::string SignInSession::authorization() const { return m_token.empty() ? std::string() : "Bearer " + m_token; }

bool SignInSession::renewalDue() const {
    if (m_token.empty() || m_lifetime <= std::chrono::milliseconds(0))
        return false;
    return m_clock() - m_issued > m_lifetime * 2 / 3;
}

bool SignInSession::prompt(const QString& reason, const Login& login) {
    // A call made while the operator is being asked (the sign-in itself) is
    // never a reason to ask a second time.
    if (!m_prompt || m_prompting)
        return false;
    m_prompting = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_prompting};
    return m_prompt(reason, login);
}
