#include "host/TDBText.h"

#include "platform/core/TDataSet.h"
#include "platform/widgets/TDataSource.h"

TDBText::TDBText(QWidget* parent)
    : QLabel(parent)
{
}

void TDBText::setDataField(const QString& field)
{
    m_dataField = field;
    refresh();
}

void TDBText::setDataSource(TDataSource* source)
{
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    if (source)
        connect(source, &TDataSource::dataSetChanged, this, [this](TDataSet* dataSet) { bind(dataSet); });
    bind(source ? source->DataSet() : nullptr);
}

void TDBText::bind(TDataSet* dataSet)
{
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_connections << connect(dataSet, &TDataSet::dataReset, this, &TDBText::refresh)
                      << connect(dataSet, &TDataSet::currentRowChanged, this, &TDBText::refresh)
                      << connect(dataSet, &TDataSet::rowChanged, this, &TDBText::refresh)
                      << connect(dataSet, &TDataSet::stateChanged, this, &TDBText::refresh);
    }
    refresh();
}

void TDBText::refresh()
{
    TField* field = m_dataSet && !m_dataField.isEmpty() ? m_dataSet->FindField(m_dataField) : nullptr;
    setText(field ? field->DisplayText() : QString());
}
