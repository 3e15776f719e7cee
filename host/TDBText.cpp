#include "host/TDBText.h"

#include "platform/core/TDataSet.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TDataSource.h"

TDBText::TDBText(QWidget* parent) : QLabel(parent), m_link(new TDataLink(this, [this] { refresh(); })) {}

void TDBText::setDataField(const QString& field) {
    m_dataField = field;
    refresh();
}

void TDBText::setDataSource(TDataSource* source) { m_link->setDataSource(source); }

void TDBText::refresh() {
    // Runs from the dataset's signals: a failing calculated field is reported,
    // never thrown into Qt.
    setText(QString());
    runHandler([this] {
        TDataSet* dataSet = m_link->DataSet();
        TField* field = dataSet && !m_dataField.isEmpty() ? dataSet->FindField(m_dataField) : nullptr;
        setText(field ? field->DisplayText() : QString());
    });
}
