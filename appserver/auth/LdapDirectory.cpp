#include "appserver/auth/LdapDirectory.h"

#include <ldap.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct LdapClose {
    void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using Session = std::unique_ptr<LDAP, LdapClose>;

struct MessageFree {
    void operator()(LDAPMessage* message) const { ldap_msgfree(message); }
};

// Every special byte, control byte and (for a DN value) a leading space or
// "#" and a trailing space become "\XX"; UTF-8 sequences pass unchanged.
QString hexEscape(const QString& value, const char* special, bool dnEnds) {
    const QByteArray bytes = value.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const auto u = static_cast<unsigned char>(c);
        const bool edge = dnEnds && ((i == 0 && (c == ' ' || c == '#')) || (i == bytes.size() - 1 && c == ' '));
        if (u < 0x20 || u == 0x7f || (u < 0x80 && std::strchr(special, c)) || edge)
            out += '\\' + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return QString::fromUtf8(out);
}

QString ldapError(LDAP* ld, int code) {
    char* diagnostic = nullptr;
    ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic);
    QString text = QString::fromUtf8(ldap_err2string(code));
    if (diagnostic && *diagnostic)
        text += QStringLiteral(" (%1)").arg(QString::fromUtf8(diagnostic));
    ldap_memfree(diagnostic);
    return text;
}

[[noreturn]] void unavailable(const LdapSettings& settings, const QString& what) {
    throw DirectoryUnavailable(QStringLiteral("diretório %1: %2").arg(settings.url, what).toStdString());
}

Session open(const LdapSettings& settings) {
    LDAP* raw = nullptr;
    const QByteArray url = settings.url.toUtf8();
    if (ldap_initialize(&raw, url.constData()) != LDAP_SUCCESS || !raw)
        unavailable(settings, QStringLiteral("endereço inválido"));
    Session ld(raw);
    const int version = LDAP_VERSION3;
    ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    timeval timeout{settings.timeoutSeconds, 0};
    ldap_set_option(ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    ldap_set_option(ld.get(), LDAP_OPT_TIMEOUT, &timeout);
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    ldap_set_option(ld.get(), LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    const QByteArray caFile = settings.caFile.toLocal8Bit();
    if (!caFile.isEmpty())
        ldap_set_option(ld.get(), LDAP_OPT_X_TLS_CACERTFILE, caFile.constData());
    const int newContext = 0;
    if (ldap_set_option(ld.get(), LDAP_OPT_X_TLS_NEWCTX, &newContext) != LDAP_OPT_SUCCESS)
        unavailable(settings,
                    QStringLiteral("não foi possível preparar o TLS (arquivo de CA %1)").arg(settings.caFile));
    if (settings.url.startsWith(QLatin1String("ldap://"), Qt::CaseInsensitive)) {
        const int started = ldap_start_tls_s(ld.get(), nullptr, nullptr);
        if (started != LDAP_SUCCESS)
            unavailable(settings, QStringLiteral("StartTLS recusado: %1").arg(ldapError(ld.get(), started)));
    }
    return ld;
}

int simpleBind(LDAP* ld, const QString& dn, QByteArray secret) {
    const QByteArray name = dn.toUtf8();
    berval credentials{ber_len_t(secret.size()), secret.data()};
    const int bound = ldap_sasl_bind_s(ld, name.constData(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
    std::fill(secret.begin(), secret.end(), '\0');
    return bound;
}

bool refusedBind(int code) {
    return code == LDAP_INVALID_CREDENTIALS || code == LDAP_INVALID_DN_SYNTAX || code == LDAP_NO_SUCH_OBJECT;
}

struct SearchResult {
    int code;
    std::unique_ptr<LDAPMessage, MessageFree> message;
};

// A subtree search under base for one attribute, within the directory's timeout.
SearchResult searchSubtree(LDAP* ld, const LdapSettings& settings, const QString& base, const QString& filter,
                           const char* attribute, int sizeLimit) {
    const QByteArray baseText = base.toUtf8();
    const QByteArray filterText = filter.toUtf8();
    std::string wanted(attribute);
    char* attributes[] = {wanted.data(), nullptr};
    timeval timeout{settings.timeoutSeconds, 0};
    LDAPMessage* raw = nullptr;
    const int code = ldap_search_ext_s(ld, baseText.constData(), LDAP_SCOPE_SUBTREE, filterText.constData(), attributes,
                                       0, nullptr, nullptr, &timeout, sizeLimit, &raw);
    return {code, std::unique_ptr<LDAPMessage, MessageFree>(raw)};
}

// The one entry the service account finds for the name; empty with why
// when there is none or more than one.
QString findUser(LDAP* ld, const LdapSettings& settings, const QString& name, QString* why) {
    const int bound = simpleBind(ld, settings.bindDn, settings.bindPassword);
    if (bound != LDAP_SUCCESS)
        unavailable(settings,
                    QStringLiteral("a conta de serviço %1 não entrou: %2").arg(settings.bindDn, ldapError(ld, bound)));
    const QString filter =
        QString(settings.userFilter).replace(QLatin1String("{name}"), LdapDirectory::escapeFilterValue(name));
    // "1.1": no attributes, the entry's DN is all that is wanted.
    const auto [found, result] = searchSubtree(ld, settings, settings.userBase, filter, "1.1", 2);
    LDAPMessage* raw = result.get();
    const int entries = raw ? ldap_count_entries(ld, raw) : 0;
    if (found == LDAP_SIZELIMIT_EXCEEDED || entries > 1) {
        *why = QStringLiteral("o nome corresponde a mais de uma entrada do diretório");
        return {};
    }
    if (found != LDAP_SUCCESS && found != LDAP_NO_SUCH_OBJECT)
        unavailable(settings, QStringLiteral("busca do usuário recusada: %1").arg(ldapError(ld, found)));
    if (entries == 0) {
        *why = QStringLiteral("não está no diretório");
        return {};
    }
    char* dn = ldap_get_dn(ld, ldap_first_entry(ld, raw));
    const QString userDn = QString::fromUtf8(dn);
    ldap_memfree(dn);
    return userDn;
}

std::vector<QString> groupsOf(LDAP* ld, const LdapSettings& settings, const QString& userDn) {
    const QString filter =
        QStringLiteral("(&(objectClass=groupOfNames)(member=%1))").arg(LdapDirectory::escapeFilterValue(userDn));
    const auto [found, result] = searchSubtree(ld, settings, settings.groupBase, filter, "cn", 1000);
    LDAPMessage* raw = result.get();
    if (found != LDAP_SUCCESS && found != LDAP_SIZELIMIT_EXCEEDED)
        unavailable(settings, QStringLiteral("busca de grupos recusada: %1").arg(ldapError(ld, found)));
    std::vector<QString> groups;
    for (LDAPMessage* entry = ldap_first_entry(ld, raw); entry; entry = ldap_next_entry(ld, entry)) {
        berval** values = ldap_get_values_len(ld, entry, "cn");
        for (int i = 0; values && values[i]; ++i)
            groups.push_back(QString::fromUtf8(values[i]->bv_val, qsizetype(values[i]->bv_len)));
        ldap_value_free_len(values);
    }
    return groups;
}

}  // namespace

std::pair<QString, AccessGrants> LdapSettings::parseGrant(const QString& text) {
    const qsizetype equals = text.indexOf('=');
    const QString group = text.left(equals).trimmed();
    const QString grant = equals < 0 ? QString() : text.mid(equals + 1).trimmed();
    AccessGrants grants;
    if (grant == QLatin1String("all"))
        grants.all = true;
    else if (grant.startsWith(QLatin1String("group:")) && grant.size() > 6)
        grants.groups << grant.mid(6);
    else if (grant.startsWith(QLatin1String("branch:")) && grant.size() > 7)
        grants.branches << grant.mid(7);
    if (group.isEmpty() || grants == AccessGrants{})
        throw std::invalid_argument(QStringLiteral("--ldap-grant deve ser GRUPO=all, GRUPO=group:CÓDIGO ou "
                                                   "GRUPO=branch:CÓDIGO (veio \"%1\")")
                                        .arg(text)
                                        .toStdString());
    return {group, grants};
}

QString LdapDirectory::escapeDnValue(const QString& value) { return hexEscape(value, ",+\"\\<>;=", true); }

QString LdapDirectory::escapeFilterValue(const QString& value) { return hexEscape(value, "*()\\", false); }

std::optional<AccessGrants> LdapDirectory::signIn(const QString& name, const QString& password, QString* why) const {
    // An empty password would be an anonymous bind, which succeeds.
    if (password.isEmpty() || name.isEmpty()) {
        *why = QStringLiteral("nome ou senha vazios");
        return std::nullopt;
    }
    const Session ld = open(m_settings);
    const QString userDn =
        m_settings.userFilter.isEmpty()
            ? QString(m_settings.userDnTemplate).replace(QLatin1String("{name}"), escapeDnValue(name))
            : findUser(ld.get(), m_settings, name, why);
    if (userDn.isEmpty())
        return std::nullopt;
    const int bound = simpleBind(ld.get(), userDn, password.toUtf8());
    if (refusedBind(bound)) {
        *why = QStringLiteral("o diretório recusou: %1").arg(ldapError(ld.get(), bound));
        return std::nullopt;
    }
    if (bound != LDAP_SUCCESS)
        unavailable(m_settings, QStringLiteral("bind recusado: %1").arg(ldapError(ld.get(), bound)));

    AccessGrants grants;
    bool mapped = false;
    for (const QString& group : groupsOf(ld.get(), m_settings, userDn)) {
        for (const auto& [mappedGroup, granted] : m_settings.groupGrants) {
            if (mappedGroup.compare(group, Qt::CaseInsensitive) != 0)
                continue;
            mapped = true;
            grants.all = grants.all || granted.all;
            grants.groups += granted.groups;
            grants.branches += granted.branches;
        }
    }
    if (!mapped) {
        *why = QStringLiteral("nenhum grupo do diretório dá acesso a filiais");
        return std::nullopt;
    }
    grants.groups.removeDuplicates();
    grants.branches.removeDuplicates();
    return grants;
}
