#include "platform/widgets/DBGridModel.h"

#include "platform/core/TField.h"
#include "platform/widgets/CellText.h"
#include "platform/widgets/HandlerBoundary.h"

DBGridModel::DBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void DBGridModel::setDataSet(TDataSet* dataSet) {
    // Connections to the former dataset are dropped first; otherwise its signals would keep
    // changing this model, and setting the same dataset twice would announce each row twice.
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        // On destruction the QPointer is already null when the signal arrives, so reset leaves the
        // model with no rows and no columns.
        m_connections << connect(dataSet, &TDataSet::dataReset, this, &DBGridModel::reset)
                      << connect(dataSet, &TDataSet::rowInserted, this,
                                 [this](int row) {
                                     // The row is already stored; announce it for the view.
                                     beginInsertRows({}, row, row);
                                     endInsertRows();
                                 })
                      << connect(dataSet, &TDataSet::rowChanged, this,
                                 [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); })
                      << connect(dataSet, &QObject::destroyed, this, [this] { reset(); });
    }
    reset();
}

void DBGridModel::setColumns(const QList<TColumn>& columns) {
    m_columns = columns;
    reset();
}

void DBGridModel::reset() {
    beginResetModel();
    // Each load may report one failing calculated field again.
    m_calcFailureReported = false;
    resolveFields();
    endResetModel();
    emit resetDone();
}

void DBGridModel::setToolTipField(const QString& fieldName) {
    m_toolTipFieldName = fieldName;
    reset();
}

void DBGridModel::resolveFields() {
    m_fields.clear();
    m_toolTipField = nullptr;
    if (!m_dataSet)
        return;
    if (!m_toolTipFieldName.isEmpty())
        m_toolTipField = m_dataSet->FindField(m_toolTipFieldName);
    if (m_columns.isEmpty()) {
        for (TField* field : m_dataSet->Fields())
            if (field->Visible())
                m_fields.append(field);
        return;
    }
    for (const TColumn& column : std::as_const(m_columns))
        m_fields.append(m_dataSet->FindField(column.FieldName));
}

TField* DBGridModel::fieldOfColumn(int column) const {
    return column >= 0 && column < m_fields.size() ? m_fields.at(column).data() : nullptr;
}

// A valid parent is a cell, and cells of a table have no children. A closed dataset shows its
// columns but no rows.
int DBGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
        return 0;
    return m_dataSet->RecordCount();
}

int DBGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_fields.size(); }

QVariant DBGridModel::data(const QModelIndex& index, int role) const {
    TField* field = fieldOfColumn(index.column());
    if (!field || !m_dataSet || index.row() >= rowCount())
        return {};
    switch (role) {
        case Qt::DisplayRole: return cellText(m_dataSet, index.row(), field->Index(), m_calcFailureReported);
        case Qt::EditRole: return field->textOf(m_dataSet->valueAt(index.row(), field->Index()));
        case Qt::ToolTipRole: {
            if (!m_toolTipField)
                return {};
            const QString text = cellText(m_dataSet, index.row(), m_toolTipField->Index(), m_calcFailureReported);
            if (text.trimmed().isEmpty())
                return {};
            // As rich text, so that a long text wraps instead of running off the screen.
            return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
        }
        case Qt::TextAlignmentRole:
            if (field->DataType() == ftFloat)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (TField* field = fieldOfColumn(section))
        return field->DisplayLabel();
    // A column whose field is missing still shows its configured name as title.
    return section < m_columns.size() ? m_columns.at(section).FieldName : QVariant();
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TField* field = fieldOfColumn(index.column());
    // Only data fields can be edited, and only while the whole model is editable.
    if (m_editable && field && field->FieldKind() == fkData)
        result |= Qt::ItemIsEditable;
    return result;
}

bool DBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TField* field = fieldOfColumn(index.column());
    if (role != Qt::EditRole || !m_editable || !field || !m_dataSet)
        return false;
    bool stored = false;
    runHandler([&] {
        // Record numbers start at one, so row 0 is record 1. Unlike reading, writing does move the
        // current record.
        m_dataSet->SetRecNo(index.row() + 1);
        m_dataSet->Edit();
        try {
            field->SetAsString(value.toString());
            m_dataSet->Post();
        } catch (...) {
            // A refused value or a failed Post must not leave the record in edit mode. The
            // exception then goes on to runHandler, which reports it.
            m_dataSet->Cancel();
            throw;
        }
        // Reached only after Post succeeds, so any exception makes setData return false.
        stored = true;
    });
    return stored;
}
