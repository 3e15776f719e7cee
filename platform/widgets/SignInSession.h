#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/widgets/PlatformWidgetsExport.h"

// The operator's sign-in, for the whole process: the token that every call
// to the application server carries (Authorization: Bearer), when it is due
// for renewal, and how to ask the operator again when a server refuses it.
// The token lives in memory only: it is never written, logged or shown.
class PLATFORM_WIDGETS_EXPORT SignInSession {
public:
    // What rpc.login and rpc.renew give.
    struct Grant {
        std::string token;
        QString user;
        int expiresInSeconds = 0;
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Signs in with a name and a password; throws ERemoteError with the
    // server's text when it refuses them.
    using Login = std::function<void(const QString& name, const QString& password)>;
    // Asks the operator to sign in, saying why (the server's text); calls
    // login until it succeeds. Returns false when the operator gave up.
    using Prompt = std::function<bool(const QString& reason, const Login& login)>;

    static SignInSession& instance();

    void start(const Grant& grant);
    void clear();
    bool signedIn() const { return !m_token.empty(); }
    QString user() const { return m_user; }
    // "Bearer TOKEN", or empty before any sign-in.
    std::string authorization() const;
    // Less than a third of the token's lifetime is left.
    bool renewalDue() const;

    void setPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
    // Without a prompt (tools, tests) nobody is asked: false.
    bool prompt(const QString& reason, const Login& login);

    // Tests move time on by hand.
    void setClock(Clock clock) { m_clock = clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now); }

private:
    SignInSession() = default;

    std::string m_token;
    QString m_user;
    std::chrono::steady_clock::time_point m_issued;
    std::chrono::milliseconds m_lifetime{0};
    Prompt m_prompt;
    Clock m_clock = &std::chrono::steady_clock::now;
    bool m_prompting = false;
};
