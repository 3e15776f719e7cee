#include "appserver/PacketQuery.h"

#include "appserver/WorkerDatabase.h"

#include <QSqlQuery>

#include <sqlite3.h>

using wire::FieldKind;
using wire::PacketWriter;

namespace {

void bindSqlite(WorkerDatabase& db, sqlite3_stmt* statement, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        int rc = SQLITE_OK;
        if (value.isNull()) {
            rc = sqlite3_bind_null(statement, i + 1);
        } else if (value.metaType() == QMetaType::fromType<QString>()) {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else if (value.metaType() == QMetaType::fromType<double>()) {
            rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
        } else {
            rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        }
        if (rc != SQLITE_OK)
            db.fail(QStringLiteral("falha ao ligar o parâmetro %1").arg(i + 1), QString::fromUtf8(sqlite3_errstr(rc)));
    }
}

// Resets a cached statement however the reading ends (also on an exception
// from the packet), so it holds no read snapshot nor bound copies until its
// next use. Must end before WorkerDatabase::fail, which finalizes it.
class StatementReset {
public:
    explicit StatementReset(sqlite3_stmt* statement) : m_statement(statement) {}
    ~StatementReset() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    sqlite3_stmt* m_statement;
};

// SQLITE_DONE once every row is in the packet, else the error code.
int readSqliteRows(sqlite3_stmt* statement, PacketWriter& packet) {
    const auto& fields = packet.fields();
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        packet.beginRow();
        for (int c = 0; c < int(fields.size()); ++c) {
            if (fields[size_t(c)].kind == FieldKind::String) {
                // Text of NULL is a null pointer: one call less per cell than asking the type first.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                if (text)
                    packet.addString(std::string_view(text, size_t(sqlite3_column_bytes(statement, c))));
                else if (sqlite3_errcode(sqlite3_db_handle(statement)) == SQLITE_NOMEM)
                    return SQLITE_NOMEM;
                else
                    packet.addNull();
            } else if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                packet.addNull();
            } else {
                packet.addNumber(sqlite3_column_double(statement, c));
            }
        }
        packet.endRow();
    }
    return rc;
}

void writeSqliteRows(WorkerDatabase& db, const QString& sql, const QVariantList& values, PacketWriter& packet) {
    sqlite3_stmt* statement = db.sqlitePrepared(sql);
    bindSqlite(db, statement, values);
    int rc;
    {
        const StatementReset reset(statement);
        rc = readSqliteRows(statement, packet);
    }
    if (rc != SQLITE_DONE)
        db.fail(QStringLiteral("falha na consulta"), QString::fromUtf8(sqlite3_errstr(rc)));
}

void writeQtRows(WorkerDatabase& db, const QString& sql, const QVariantList& values, PacketWriter& packet) {
    QSqlQuery& query = execBound(db, sql, values);
    const auto& fields = packet.fields();
    while (query.next()) {
        packet.beginRow();
        for (int c = 0; c < int(fields.size()); ++c)
            addCell(packet, fields[size_t(c)].kind, query.value(c));
        packet.endRow();
    }
    query.finish();
}

}  // namespace

QSqlQuery& execBound(WorkerDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery& query = db.prepared(sql);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    db.exec(query);
    return query;
}

void addCell(PacketWriter& packet, FieldKind kind, const QVariant& value) {
    if (value.isNull()) {
        packet.addNull();
    } else if (kind == FieldKind::String) {
        const QByteArray utf8 = value.toString().toUtf8();
        packet.addString(std::string_view(utf8.constData(), size_t(utf8.size())));
    } else {
        packet.addNumber(value.toDouble());
    }
}

void writeQueryRows(WorkerDatabase& db, const QString& sql, const QVariantList& values, PacketWriter& packet) {
    if (db.dialect() == SqlDialect::SQLite)
        writeSqliteRows(db, sql, values, packet);
    else
        writeQtRows(db, sql, values, packet);
}
