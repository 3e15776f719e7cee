#pragma once

#include <QSqlDatabase>
#include <QString>

#include <stdexcept>
#include <vector>

#include "appserver/auth/AccessGrants.h"
#include "platform/core/DatabaseConfig.h"

// A change to the users that cannot be made (unknown user, name taken, no
// such branch...); what() says why, in Portuguese. Nothing was changed.
struct UserStoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class GrantKind { All, Group, Branch };

// The users of the application database and their grants, as the
// administrator's commands change them. Opens its own read-write connection
// and makes the access tables when an older database lacks them.
class UserStore {
public:
    explicit UserStore(const DatabaseConfig& config);  // throws DatabaseError when it cannot open
    ~UserStore();
    UserStore(const UserStore&) = delete;
    UserStore& operator=(const UserStore&) = delete;

    struct User {
        QString name;
        bool active = false;
        AccessGrants grants;
    };

    // Names: 1 to 64 letters, digits, ".", "_", "-" or "@".
    static bool validName(const QString& name);

    void add(const QString& name, const std::string& passwordHash);
    void setPassword(const QString& name, const std::string& passwordHash);
    void setActive(const QString& name, bool active);
    void grant(const QString& name, GrantKind kind, const QString& code);
    void revoke(const QString& name, GrantKind kind, const QString& code);
    std::vector<User> list();

private:
    void requireUser(const QString& name);
    void requireCode(GrantKind kind, const QString& code);
    int exec(const QString& sql, const QVariantList& values);

    DatabaseConfig m_config;
    QString m_connectionName;
    QSqlDatabase m_db;
};
