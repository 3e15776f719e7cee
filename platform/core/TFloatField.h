#pragma once

#include "platform/core/TField.h"

// A double; its text has no decimals when the value is whole ("12").
class TFloatField : public TField {
    Q_OBJECT
public:
    TFloatField(TDataSet* dataSet, const QString& fieldName, TFieldKind kind = fkData);

    QVariant canonical(const QVariant& value) const override;
    QString textOf(const QVariant& canonicalValue) const override;
    double floatOf(const QVariant& canonicalValue) const override;
    TDateTime dateTimeOf(const QVariant& canonicalValue) const override;

protected:
    int defaultDisplayWidth() const override { return 10; }
};
