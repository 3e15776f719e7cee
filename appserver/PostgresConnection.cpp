#include "appserver/PostgresConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <charconv>
#include <memory>
#include <optional>
#include <vector>

using Kind = DatabaseFailure::Kind;

namespace {

// Results come as text: numbers then arrive in their shortest exact decimal
// form, which the packet takes as it is.
constexpr int kTextResults = 0;
// Reads of an idle connection's socket before a statement, at most.
constexpr int kIdleReads = 4;

struct ResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

QString oneLine(const char* text) { return QString::fromUtf8(text ? text : "").simplified(); }

// Asks the server to stop the statement running on the connection; a request
// that cannot be delivered leaves the statement to run to its end.
void requestCancel(PGcancel* cancel) {
    char error[256];
    PQcancel(cancel, error, int(sizeof error));
}

// Values as the protocol's text parameters (the server parses each by the
// type it infers for its placeholder); null is a null pointer.
class Parameters {
public:
    explicit Parameters(const QVariantList& values) {
        m_texts.reserve(size_t(values.size()));
        for (const QVariant& value : values) {
            if (value.isNull())
                m_texts.emplace_back();
            else if (value.metaType() == QMetaType::fromType<QString>())
                m_texts.push_back(value.toString().toUtf8());
            else if (value.metaType() == QMetaType::fromType<double>())
                m_texts.push_back(shortest(value.toDouble()));
            else
                m_texts.push_back(QByteArray::number(value.toLongLong()));
        }
        for (size_t i = 0; i < m_texts.size(); ++i)
            m_pointers.push_back(values[qsizetype(i)].isNull() ? nullptr : m_texts[i].constData());
    }

    int count() const { return int(m_pointers.size()); }
    const char* const* values() const { return m_pointers.data(); }

private:
    static QByteArray shortest(double value) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        return QByteArray(text, end - text);
    }

    std::vector<QByteArray> m_texts;
    std::vector<const char*> m_pointers;
};

class PostgresRow final : public ResultRow {
public:
    explicit PostgresRow(const PGresult* result) : m_result(result) {}

    // libpq gives NULL as an empty value: only an empty one needs the null test.
    std::optional<std::string_view> text(int column) const override {
        const std::string_view value = cell(column);
        if (value.empty() && PQgetisnull(m_result, kOnlyRow, column))
            return std::nullopt;
        return value;
    }

    std::optional<double> number(int column) const override {
        if (PQgetisnull(m_result, kOnlyRow, column))
            return std::nullopt;
        const std::string_view text = cell(column);
        double value = 0;
        // Also takes "NaN" and "Infinity", PostgreSQL's texts for those values.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            throw std::logic_error("a coluna " + std::to_string(column) + " não traz um número");
        return value;
    }

    std::string_view exactNumberText(int column) const override { return cell(column); }

private:
    std::string_view cell(int column) const {
        return {PQgetvalue(m_result, kOnlyRow, column), size_t(PQgetlength(m_result, kOnlyRow, column))};
    }

    const PGresult* m_result;
    static constexpr int kOnlyRow = 0;  // results come one row each
};

// Leaves the connection ready for its next statement however the reading of a
// result stops: a statement still sending rows when a row handler threw is
// cancelled, and whatever is left is read and dropped.
class ResultDrain {
public:
    ResultDrain(PGconn* conn, PGcancel* cancel) : m_conn(conn), m_cancel(cancel) {}
    void statementEnded() { m_ended = true; }
    ~ResultDrain() {
        if (!m_ended)
            requestCancel(m_cancel);
        while (PGresult* left = PQgetResult(m_conn))
            PQclear(left);
    }
    ResultDrain(const ResultDrain&) = delete;
    ResultDrain& operator=(const ResultDrain&) = delete;

private:
    PGconn* m_conn;
    PGcancel* m_cancel;
    bool m_ended = false;
};

}  // namespace

QByteArray numberedPlaceholders(const QString& sql) {
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 32);
    int number = 0;
    char quote = 0;
    for (const char c : in) {
        if (quote) {
            quote = c == quote ? 0 : quote;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + QByteArray::number(++number);
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// One connection attempt through libpq over the location's hosts, in order.
PGconn* connectTo(const DatabaseConfig& config) {
    const QByteArray host = config.hostList().toUtf8();
    const QByteArray dbname = config.databaseName().toUtf8();
    const QByteArray user = config.user().toUtf8();
    const QList<QPair<QByteArray, QByteArray>> options = config.libpqOptions();
    // No password here: libpq reads PGPASSWORD or ~/.pgpass itself.
    std::vector<const char*> keys{"host", "dbname", "application_name", "client_encoding"};
    std::vector<const char*> values{host.constData(), dbname.constData(), "appserver", "UTF8"};
    if (!user.isEmpty()) {
        keys.push_back("user");
        values.push_back(user.constData());
    }
    for (const auto& [key, value] : options) {
        keys.push_back(key.constData());
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keys.data(), values.data(), 0);
}

// Which of the location's hosts the failed attempt stopped at, if libpq says.
std::optional<size_t> failedEndpoint(PGconn* conn, const std::vector<DatabaseConfig::Endpoint>& endpoints) {
    const QString host = QString::fromUtf8(PQhost(conn) ? PQhost(conn) : "");
    const int port = QByteArray(PQport(conn) ? PQport(conn) : "").toInt();
    for (size_t i = 0; i < endpoints.size(); ++i)
        if (endpoints[i].host == host && endpoints[i].port == port)
            return i;
    return std::nullopt;
}

// libpq moves on to the next host when one refuses or answers with an error,
// but gives up when a host closes the connection during the handshake, as a
// server on its way down does: the hosts it left untried get an attempt of
// their own, the closing one left out.
PGconn* connectToFirstServing(DatabaseConfig location, QString& errors) {
    for (;;) {
        PGconn* conn = connectTo(location);
        if (PQstatus(conn) == CONNECTION_OK)
            return conn;
        errors += (errors.isEmpty() ? QString() : QStringLiteral(" ")) + oneLine(PQerrorMessage(conn));
        const std::optional<size_t> failed = failedEndpoint(conn, location.endpoints());
        if (location.endpoints().size() < 2 || !failed)
            return conn;
        PQfinish(conn);
        location = location.withoutEndpoint(*failed);
    }
}

}  // namespace

PostgresConnection::PostgresConnection(const DatabaseConfig& config) {
    QString attempts;
    m_conn = connectToFirstServing(config.forNewSession(), attempts);
    QString error;
    if (PQstatus(m_conn) != CONNECTION_OK) {
        error = QStringLiteral("não foi possível conectar: ") + attempts;
    } else {
        // Read-only after the connection is made: as a start-up option it would
        // also change which host target_session_attrs picks. Numbers come as
        // text, exact whatever the server's default says (any positive
        // extra_float_digits gives the shortest exact form).
        const Result settings(PQexec(m_conn, "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY;"
                                             " SET extra_float_digits = 1"));
        if (PQresultStatus(settings.get()) != PGRES_COMMAND_OK)
            error = QStringLiteral("não foi possível preparar a sessão (somente leitura): ") +
                    oneLine(PQerrorMessage(m_conn));
    }
    if (!error.isEmpty()) {
        PQfinish(m_conn);
        throw DatabaseFailure(Kind::Unreachable, error);
    }
    // Server notices carry nothing we act on, and libpq would print them on
    // stderr, outside the log's format.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    m_cancel = PQgetCancel(m_conn);
}

PostgresConnection::~PostgresConnection() {
    PQfreeCancel(m_cancel);
    PQfinish(m_conn);
}

bool PostgresConnection::usable() {
    if (PQstatus(m_conn) != CONNECTION_OK)
        return false;
    // A server that shut down or failed over has sent its farewell and closed
    // the socket: reading what waits there finds out before a call is lost on
    // it. The farewell and the end of the stream may take a read each.
    for (int reads = 0; reads < kIdleReads; ++reads) {
        pollfd socket{PQsocket(m_conn), POLLIN, 0};
        if (::poll(&socket, 1, 0) <= 0)
            break;
        if (!PQconsumeInput(m_conn))
            return false;
    }
    return PQstatus(m_conn) == CONNECTION_OK;
}

void PostgresConnection::fail(const PGresult* result, const QString& what) {
    const QString state = QString::fromLatin1(result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr);
    // Class 08 is connection trouble, 57P an administrator's or a crash's shutdown.
    if (PQstatus(m_conn) != CONNECTION_OK || state.startsWith(QLatin1String("08")) ||
        state.startsWith(QLatin1String("57P")))
        throw DatabaseFailure(Kind::ConnectionLost,
                              QStringLiteral("%1: %2").arg(what, oneLine(PQerrorMessage(m_conn))));
    if (state == QLatin1String("57014") && m_interrupt.requested())
        throw DatabaseFailure(Kind::Interrupted, QStringLiteral("consulta interrompida"));
    // A data exception (class 22) may quote the value it could not take, and
    // values come from requests: only its code reaches the log.
    const QString message = state.startsWith(QLatin1String("22"))
                                ? QStringLiteral("valor recusado pelo banco (texto omitido: pode citar o valor)")
                            : result ? oneLine(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
                                     : oneLine(PQerrorMessage(m_conn));
    throw DatabaseFailure(Kind::QueryFailed, QStringLiteral("%1: SQLSTATE %2: %3").arg(what, state, message));
}

const QByteArray& PostgresConnection::prepared(const QString& sql) {
    if (auto found = m_statementNames.constFind(sql); found != m_statementNames.constEnd())
        return *found;
    const QByteArray name = 's' + QByteArray::number(m_statementNames.size() + 1);
    // Parameter types are left to the server, which infers them from the statement.
    const Result result(PQprepare(m_conn, name.constData(), numberedPlaceholders(sql).constData(), 0, nullptr));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        fail(result.get(), QStringLiteral("falha ao preparar a consulta"));
    return *m_statementNames.insert(sql, name);
}

void PostgresConnection::query(const QString& sql, const QVariantList& values, const RowHandler& onRow) {
    // Preparing may wait too (a table locked by someone else): it counts as running.
    const StatementInterrupt::Running running(m_interrupt);
    const QByteArray& name = prepared(sql);
    const Parameters parameters(values);
    if (!PQsendQueryPrepared(m_conn, name.constData(), parameters.count(), parameters.values(), nullptr, nullptr,
                             kTextResults))
        fail(nullptr, QStringLiteral("falha ao enviar a consulta"));
    // Row by row as they arrive: the packet is written while the server still
    // sends the rest, instead of after the whole result.
    PQsetSingleRowMode(m_conn);
    ResultDrain drain(m_conn, m_cancel);
    while (PGresult* next = PQgetResult(m_conn)) {
        const Result result(next);
        const ExecStatusType status = PQresultStatus(next);
        if (status == PGRES_SINGLE_TUPLE) {
            onRow(PostgresRow(next));
            continue;
        }
        drain.statementEnded();
        if (status != PGRES_TUPLES_OK)
            fail(next, QStringLiteral("falha na consulta"));
    }
}

void PostgresConnection::interrupt() {
    m_interrupt.request([this] { requestCancel(m_cancel); });
}
