#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

#include "platform/widgets/PlatformWidgetsExport.h"
#include "platform/widgets/TDataSource.h"

// Follows a data source and whichever dataset it is bound to, and calls back on
// every change a simple data-aware control shows: new rows, a move, an edited
// row, a state change, or another dataset behind the source.
class PLATFORM_WIDGETS_EXPORT TDataLink : public QObject {
    Q_OBJECT
public:
    TDataLink(QObject* owner, std::function<void()> onChange);

    TDataSource* DataSource() const { return m_dataSource; }
    void setDataSource(TDataSource* source);
    TDataSet* DataSet() const { return m_dataSet; }

private:
    void bind(TDataSet* dataSet);

    std::function<void()> m_onChange;
    QPointer<TDataSource> m_dataSource;
    QPointer<TDataSet> m_dataSet;
    QList<QMetaObject::Connection> m_connections;
};
