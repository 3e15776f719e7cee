#pragma once

#include <QLabel>

#include "host/HostExport.h"
#include "platform/widgets/TDataLink.h"

// A label showing one field of the current row of a data source; empty when
// there is no row or no such field.
class HOST_EXPORT TDBText : public QLabel {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr);

    QString DataField() const { return m_dataField; }
    void setDataField(const QString& field);
    TDataSource* DataSource() const { return m_link->DataSource(); }
    void setDataSource(TDataSource* source);

private:
    void refresh();

    QString m_dataField;
    TDataLink* m_link;
};
