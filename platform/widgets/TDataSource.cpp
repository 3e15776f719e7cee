/*
 * Announces a new dataset to the connected controls and passes its state changes to OnStateChange.
 */
#include "platform/widgets/TDataSource.h"

#include "platform/widgets/HandlerBoundary.h"

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == m_dataSet)
        return;
    disconnect(m_stateConnection);
    m_dataSet = dataSet;
    if (dataSet) {
        m_stateConnection = connect(dataSet, &TDataSet::stateChanged, this, [this] {
            // Tested at each signal, so a handler assigned after SetDataSet still runs.
            if (OnStateChange)
                runHandler([this] { OnStateChange(this); });
        });
    }
    emit dataSetChanged(dataSet);
}
