/*
 * Ties one callback to whichever dataset the source holds: setDataSource and the source's
 * dataSetChanged both end in bind, which swaps the connections and calls back.
 */
#include "platform/widgets/TDataLink.h"

TDataLink::TDataLink(QObject* owner, std::function<void()> onChange)
    : QObject(owner), m_onChange(std::move(onChange)) {}

void TDataLink::setDataSource(TDataSource* source) {
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    if (source)
        connect(source, &TDataSource::dataSetChanged, this, &TDataLink::bind);
    bind(source ? source->DataSet() : nullptr);
}

void TDataLink::bind(TDataSet* dataSet) {
    // Cuts just the dataset's connections; the one to the source must survive.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        const auto changed = [this] { m_onChange(); };
        m_connections << connect(dataSet, &TDataSet::dataReset, this, changed)
                      << connect(dataSet, &TDataSet::currentRowChanged, this, changed)
                      << connect(dataSet, &TDataSet::rowChanged, this, changed)
                      << connect(dataSet, &TDataSet::stateChanged, this, changed);
    }
    // Also runs for null, so a control can clear itself.
    m_onChange();
}
