#pragma once

#include <QObject>
#include <QStringList>

#include "host/HostExport.h"
#include "host/TdtmDBGeral.h"
#include "platform/core/TClientDataSet.h"

enum TADOLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
enum TADOCursorLocation { clUseServer, clUseClient };
enum TADOCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum TADOMarshalOption { moMarshalAll, moMarshalModifiedOnly };

class TADOIBQuery;

// A text column of a query, declared on the query like a dataset field.
class HOST_EXPORT TADOIBStringField : public TStringField {
    Q_OBJECT
public:
    TADOIBStringField(TADOIBQuery* query, const QString& fieldName, int size);
};

// A read-only query over the host's general database. Open() runs the SQL
// (the lines of SQL joined) on ADOConnection (else DataBase's connection,
// else dtmDBGeral's) and reads every row into Query(), the inner dataset a
// TDataSource binds to; values arrive as text into the declared fields (a
// column the statement lacks is an error naming it). Close() then Open()
// reads the rows anew. Only statements that return rows are run; anything
// else, and any write, fails: the connection itself is read-only.
// The ADO* settings are kept as given; the query always reads every row into
// memory (a client cursor) and never locks or writes.
class HOST_EXPORT TADOIBQuery : public QObject {
    Q_OBJECT
public:
    explicit TADOIBQuery(QObject* owner = nullptr);
    TADOIBQuery(const QString& name, QObject* owner);

    QStringList SQL;
    TADOConnection* ADOConnection = nullptr;
    TIBDatabase* DataBase = nullptr;
    TIBTransaction* Transaction = nullptr;

    TADOLockType ADOLockType = ltReadOnly;
    TADOCursorLocation ADOCursorLocation = clUseClient;
    TADOCursorType ADOCursorType = ctKeyset;
    int ADOCacheSize = 1;
    int ADOMaxRecords = 0;
    TADOMarshalOption ADOMarshalOptions = moMarshalAll;
    bool ADOEnableBCD = false;
    bool ADOFiltered = false;
    bool ADOPrepared = false;
    bool CachedUpdates = false;
    bool ObjectView = false;
    bool AutoCalcFields = true;
    bool ParamCheck = true;

    // Throws std::runtime_error with the database's message and the SQL.
    void Open();
    void Close();
    bool Active() const { return m_data.Active(); }
    bool Eof() const { return m_data.Eof(); }
    void First() { m_data.First(); }
    void Next() { m_data.Next(); }
    TField* FieldByName(const QString& name) const { return m_data.FieldByName(name); }
    TDataSet* Query() { return &m_data; }

private:
    TADOConnection* connection() const;
    TClientDataSet m_data;
};
