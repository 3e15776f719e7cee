#pragma once

#include <QList>
#include <QString>

#include <boost/json/value.hpp>

#include "platform/core/ColumnStore.h"

class TField;

// Fills a store, one column per data field, from a data packet
// {"fields":[{"name","type","size"}...], "rows":[[...]...]}. Fields bind to
// columns by name (case-insensitive); other columns are skipped. Throws
// EDatabaseError naming the field (or the packet's fault) when it cannot load.
class PacketLoader {
public:
    PacketLoader(const QList<TField*>& dataFields, const QString& dataSetName);

    ColumnStore load(const boost::json::value& packet, ColumnStore store) const;

private:
    std::vector<std::size_t> bindColumns(const boost::json::array& descriptors) const;
    void fillRows(const boost::json::array& rows, const std::vector<std::size_t>& columns, ColumnStore& store) const;
    [[noreturn]] void fail(const QString& fault) const;

    const QList<TField*>& m_fields;
    QString m_dataSetName;
};
