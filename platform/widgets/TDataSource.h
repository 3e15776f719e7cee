#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

#include "platform/core/TDataSet.h"
#include "platform/widgets/PlatformWidgetsExport.h"

// Links data-aware controls to a dataset.
class PLATFORM_WIDGETS_EXPORT TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr);

    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);

    // Runs (through the handler boundary) whenever the dataset's state changes.
    std::function<void(QObject*)> OnStateChange;

signals:
    void dataSetChanged(TDataSet* dataSet);

private:
    QPointer<TDataSet> m_dataSet;
    QMetaObject::Connection m_stateConnection;
};
