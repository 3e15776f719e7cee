#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include "platform/core/TDataSet.h"
#include "platform/widgets/TDBGridColumns.h"

// Table model over a dataset. Cells are read on demand (only the rows a view
// shows), through the dataset's row access, so the current row never moves.
class DBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DBGridModel(QObject* parent = nullptr);

    void setDataSet(TDataSet* dataSet);
    TDataSet* dataSet() const { return m_dataSet; }
    // Persistent columns; none = every visible field.
    void setColumns(const QList<TColumn>& columns);
    void setEditable(bool editable) { m_editable = editable; }
    // The field whose text is every cell's tooltip in its row; empty = none.
    void setToolTipField(const QString& fieldName);

    TField* fieldOfColumn(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // After every reset, so that the view can restore widths and its current row.
    void resetDone();

private:
    void resolveFields();
    void reset();

    QPointer<TDataSet> m_dataSet;
    QList<TColumn> m_columns;
    QList<QPointer<TField>> m_fields;  // per column; null when the dataset has no such field
    QString m_toolTipFieldName;
    QPointer<TField> m_toolTipField;
    QList<QMetaObject::Connection> m_connections;
    bool m_editable = false;
    mutable bool m_calcFailureReported = false;  // once per load of the dataset
};
