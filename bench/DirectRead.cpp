#include "bench/DirectRead.h"

#include "appserver/ActivityFilter.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace bench {

DirectQuery::DirectQuery(sqlite3* db, const QString& sql) {
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &m_statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    for (int c = 0; c < sqlite3_column_count(m_statement); ++c) {
        const char* declared = sqlite3_column_decltype(m_statement, c);
        m_isText.push_back(declared && std::strstr(declared, "CHAR"));
    }
}

DirectQuery::~DirectQuery() { sqlite3_finalize(m_statement); }

std::vector<PlainRow> DirectQuery::read(const QString& branch, const Period& period) {
    const QByteArray code = branch.toUtf8();
    sqlite3_reset(m_statement);
    sqlite3_bind_text(m_statement, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(m_statement, 2, std::trunc(period.first.Value));
    sqlite3_bind_double(m_statement, 3, std::trunc(period.last.Value) + 1);
    std::vector<PlainRow> rows;
    while (sqlite3_step(m_statement) == SQLITE_ROW) {
        PlainRow& row = rows.emplace_back();
        int numbers = 0, texts = 0;
        for (std::size_t c = 0; c < m_isText.size(); ++c) {
            const int column = int(c);
            const bool null = sqlite3_column_type(m_statement, column) == SQLITE_NULL;
            if (m_isText[c]) {
                std::optional<std::string>& cell = row.texts[texts++];
                if (!null)
                    cell.emplace(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
                                 std::size_t(sqlite3_column_bytes(m_statement, column)));
            } else {
                std::optional<double>& cell = row.numbers[numbers++];
                if (!null)
                    cell = sqlite3_column_double(m_statement, column);
            }
        }
    }
    return rows;
}

QString activityQuery(const Period& period) {
    const std::vector<QVariant> args{QStringLiteral("0001"),
                                     QVariant::fromValue(period.first),
                                     QVariant::fromValue(period.last),
                                     QStringLiteral("T"),
                                     QStringLiteral("T"),
                                     QStringLiteral("T"),
                                     QStringLiteral("T"),
                                     QStringLiteral("T"),
                                     QStringLiteral("T")};
    return activitySql(ActivityFilter::fromArguments(args), SqlDialect::SQLite).sql;
}

}  // namespace bench
