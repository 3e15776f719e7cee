#include "host/TADOIBQuery.h"

#include "platform/core/wire/PacketWriter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <stdexcept>

TADOIBStringField::TADOIBStringField(TADOIBQuery* query, const QString& fieldName, int size)
    : TStringField(query->Query(), fieldName, size) {
    setObjectName(query->objectName() + fieldName);
}

TADOIBQuery::TADOIBQuery(QObject* owner) : QObject(owner) {}

TADOIBQuery::TADOIBQuery(const QString& name, QObject* owner) : QObject(owner) {
    setObjectName(name);
    m_data.setObjectName(name);
}

TADOConnection* TADOIBQuery::connection() const {
    if (ADOConnection)
        return ADOConnection;
    if (DataBase && DataBase->Connection())
        return DataBase->Connection();
    return dtmDBGeral->adcGeral;
}

void TADOIBQuery::Close() { m_data.Close(); }

void TADOIBQuery::Open() {
    if (m_data.Active())
        return;
    const QString sql = SQL.join(QLatin1Char('\n'));
    const auto fail = [&](const QString& why) {
        throw std::runtime_error(
            QStringLiteral("Consulta %1 falhou: %2\nSQL: %3").arg(objectName(), why, sql).toStdString());
    };

    QSqlQuery query(connection()->database());
    query.setForwardOnly(true);
    if (!query.exec(sql))
        fail(query.lastError().text());
    if (!query.isSelect())
        fail(QStringLiteral("a consulta não devolveu linhas (só leituras são permitidas)."));

    // The declared fields, in order, each found in the result by name.
    wire::PacketWriter packet;
    // Result positions in the order of the declared fields: fields B, A over a result A, B, C give
    // 1, 0, so each row's values line up with the packet's fields.
    QList<int> columns;
    const QSqlRecord record = query.record();
    for (TField* field : m_data.Fields()) {
        if (field->FieldKind() != fkData)
            continue;
        const int column = record.indexOf(field->FieldName());
        if (column < 0)
            fail(QStringLiteral("a coluna \"%1\" não está no resultado.").arg(field->FieldName()));
        columns << column;
        packet.addField(field->FieldName().toStdString(), wire::FieldKind::String, field->Size());
    }
    while (query.next()) {
        packet.beginRow();
        for (int column : columns) {
            const QVariant value = query.value(column);
            if (value.isNull())
                packet.addNull();
            else
                packet.addString(value.toString().toStdString());
        }
        packet.endRow();
    }
    // next() returns false on a failed fetch as well as at the end; without this check a broken
    // read would pass for a shorter result.
    if (query.lastError().isValid())
        fail(query.lastError().text());
    m_data.SetData(QByteArray::fromStdString(packet.takeText()));
}
