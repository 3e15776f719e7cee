#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/ColumnStore.h"
#include "platform/core/EDatabaseError.h"
#include "platform/core/TField.h"

enum TDataSetState { dsInactive, dsBrowse, dsInsert, dsCalcFields, dsEdit };
enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;

// An in-memory table with typed fields and a current row. Data fields live in
// a columnar store; calculated fields are computed per row when first read
// (OnCalcFields) and kept, in columns of their own, until the data change.
class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    // Empty = detached. AfterScroll runs after every move of the current row,
    // and after opening on a first row.
    std::function<void(TDataSet*)> AfterScroll;
    std::function<void(TDataSet*)> OnCalcFields;

    bool Active() const { return m_state != dsInactive; }
    void Open();
    void Close();
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecordCount() const;
    int RecNo() const { return m_current + 1; }  // 1-based; 0 when there is no row
    void SetRecNo(int recNo);

    void First();
    void Prior();
    void Next();
    void Last();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }

    // Moves to the first row whose field matches; the current row stays when
    // none does. Strings compare whole unless loPartialKey (prefix).
    bool Locate(const QString& fieldName, const QVariant& value, TLocateOptions options);

    void Insert();  // a new record before the current row (at 0 when empty)
    void Append();  // a new record after the last row
    void Edit();
    void Post();
    void Cancel();
    TDataSetState State() const { return m_state; }

    TField* FieldByName(const QString& fieldName) const;  // throws EDatabaseError when absent
    TField* FindField(const QString& fieldName) const;    // case-insensitive; nullptr when absent
    const QList<TField*>& Fields() const { return m_fields; }

    // For grids and models (row 0-based): any row without moving.
    QVariant valueAt(int row, int fieldIndex) const;
    QString displayTextAt(int row, int fieldIndex) const;

    // Bytes held by the row storage and the calculated values kept.
    std::size_t storageBytes() const;

signals:
    void dataReset();
    void rowInserted(int row);
    void currentRowChanged(int row);  // -1 when there is no row
    void stateChanged();
    void rowChanged(int row);

protected:
    // Hooks for subclasses: whether Open() has data to show; what Close() releases.
    virtual void checkCanOpen() const {}
    virtual void releaseData() { dropRows(); }
    // Replaces all rows and opens on the first (AfterScroll once when there are rows).
    void loadStore(ColumnStore store);
    // An empty store shaped after the data fields, one column per data field, in order.
    ColumnStore emptyStore() const;
    void dropRows();
    const QList<TField*>& dataFields() const { return m_dataFields; }
    [[noreturn]] void fail(const QString& message) const;
    QString name() const;

private:
    friend class TField;
    void registerField(TField* field);
    void unregisterField(TField* field);
    QVariant activeValue(const TField& field) const;
    void setActiveValue(const TField& field, const QVariant& canonicalValue);

    void checkActive() const;
    void checkBrowseMode();
    void setState(TDataSetState state);
    void activate();
    void moveTo(int row);
    void beginRecord(int insertAt);
    QVariant storedValue(int row, const TField& field) const;
    int calcSlot(int row) const;
    std::vector<QVariant> computeCalcValues(int row) const;
    ColumnStore emptyCalcStore() const;
    void dropCalcValues() const;
    bool matches(const TField& field, const QVariant& cell, const QVariant& wanted, TLocateOptions options) const;

    QList<TField*> m_fields;
    QList<TField*> m_dataFields;  // column order of the store
    std::vector<int> m_slot;      // per field: column index or calculated index
    int m_calcCount = 0;

    ColumnStore m_store;
    TDataSetState m_state = dsInactive;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;

    std::vector<QVariant> m_buffer;  // record being inserted or edited, per field
    int m_insertAt = -1;             // -1 while editing

    // The calculated values of the rows read lately: a row of m_calcStore per
    // row computed, in the order computed; m_calcSlot gives a row's (-1: none).
    mutable ColumnStore m_calcStore;
    mutable std::vector<int> m_calcSlot;
    mutable int m_calcRow = -1;                             // row being calculated
    mutable std::vector<QVariant>* m_calcTarget = nullptr;  // its calculated values
};
