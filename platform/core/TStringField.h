#pragma once

#include "platform/core/TField.h"

// Text of at most Size characters: longer values are cut to Size, both when a
// packet is loaded and when a value is set.
class TStringField : public TField {
    Q_OBJECT
public:
    TStringField(TDataSet* dataSet, const QString& fieldName, int size, TFieldKind kind = fkData);

    QVariant canonical(const QVariant& value) const override;
    QString textOf(const QVariant& canonicalValue) const override;
    double floatOf(const QVariant& canonicalValue) const override;
    TDateTime dateTimeOf(const QVariant& canonicalValue) const override;
};
