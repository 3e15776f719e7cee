#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "appserver/auth/AccessGrants.h"

// The company directory: where users that the application database does not
// know sign in. Only over TLS: ldaps://, or ldap:// with StartTLS required;
// the directory's certificate is checked against caFile (the system's store
// when empty) and its name against the URL's host.
struct LdapSettings {
    QString url;
    QString caFile;
    // The user's entry, "{name}" standing for the sign-in name (escaped as a
    // DN value), e.g. "uid={name},ou=pessoas,dc=empresa,dc=local".
    QString userDnTemplate;
    // Or the entry found by a search with a service account: the filter
    // ("{name}" escaped as a filter value, e.g. "(sAMAccountName={name})")
    // under userBase, bound as bindDn with bindPassword (read from a file).
    QString userFilter;
    QString userBase;
    QString bindDn;
    QByteArray bindPassword;
    // Where the groups of names (groupOfNames) that list the user as a member are.
    QString groupBase;
    // Group cn → what its members may read. A user in no mapped group cannot sign in.
    std::vector<std::pair<QString, AccessGrants>> groupGrants;
    int timeoutSeconds = 5;

    // "GROUP=all", "GROUP=group:CODE" or "GROUP=branch:CODE"; throws
    // std::invalid_argument saying what is wrong.
    static std::pair<QString, AccessGrants> parseGrant(const QString& text);
};

// The directory could not be asked (unreachable, TLS refused...): what() is
// for the log.
struct DirectoryUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class LdapDirectory {
public:
    explicit LdapDirectory(LdapSettings settings) : m_settings(std::move(settings)) {}

    // Binds as the user with the password, then reads the user's groups with
    // that session. The grants of the mapped groups when it succeeds; nullopt
    // with why (for the log) when the directory refuses. Throws DirectoryUnavailable.
    std::optional<AccessGrants> signIn(const QString& name, const QString& password, QString* why) const;

    // RFC 4514 and RFC 4515 escapes: a name never changes the DN or the filter.
    static QString escapeDnValue(const QString& value);
    static QString escapeFilterValue(const QString& value);

private:
    LdapSettings m_settings;
};
