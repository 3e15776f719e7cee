/*
 * Implements what the field kinds share: registration with the dataset, and access to the active
 * record. Reads fetch the stored value from the dataset and pass it to the subclass's conversions;
 * writes go through canonical() first.
 */
#include "platform/core/TField.h"

#include "platform/core/EDatabaseError.h"
#include "platform/core/EditMaskText.h"
#include "platform/core/TDataSet.h"

TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType type, int size, TFieldKind kind)
    : QObject(dataSet), m_dataSet(dataSet), m_fieldName(fieldName), m_dataType(type), m_size(size), m_fieldKind(kind) {
    setObjectName(dataSet->objectName() + fieldName);
    // The subclass part is not built yet, so registration must not call the field's pure virtual
    // methods.
    dataSet->registerField(this);
}

TField::~TField() {
    // Skipped when the pointer is null; TDataSet, as a friend, is able to clear it.
    if (m_dataSet)
        m_dataSet->unregisterField(this);
}

int TField::Index() const { return static_cast<int>(m_dataSet->Fields().indexOf(this)); }

QString TField::DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }

int TField::DisplayWidth() const { return m_displayWidth > 0 ? m_displayWidth : defaultDisplayWidth(); }

QVariant TField::Value() const { return m_dataSet->activeValue(*this); }
bool TField::IsNull() const { return Value().isNull(); }
QString TField::AsString() const { return textOf(Value()); }
double TField::AsFloat() const { return floatOf(Value()); }
TDateTime TField::AsDateTime() const { return dateTimeOf(Value()); }
QString TField::DisplayText() const { return displayTextOf(Value()); }

// canonical() runs before the dataset is called, so a value it rejects never reaches the record.
void TField::SetValue(const QVariant& value) { m_dataSet->setActiveValue(*this, canonical(value)); }

QString TField::displayTextOf(const QVariant& canonicalValue) const {
    const QString text = textOf(canonicalValue);
    return m_editMask.isEmpty() ? text : formatMaskText(m_editMask, text);
}

void TField::conversionError(const QVariant& value, const QString& expected) const {
    throw EDatabaseError(
        QStringLiteral("'%1' não é um valor %2 válido para o campo '%3'").arg(value.toString(), expected, m_fieldName));
}
