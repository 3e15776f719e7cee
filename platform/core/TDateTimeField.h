#pragma once

#include "platform/core/TField.h"

// A TDateTime; its text is "DD/MM/YYYY HH:NN:SS", or the date alone when the
// time of day is zero.
class TDateTimeField : public TField {
    Q_OBJECT
public:
    TDateTimeField(TDataSet* dataSet, const QString& fieldName, TFieldKind kind = fkData);

    QVariant canonical(const QVariant& value) const override;
    QString textOf(const QVariant& canonicalValue) const override;
    double floatOf(const QVariant& canonicalValue) const override;
    TDateTime dateTimeOf(const QVariant& canonicalValue) const override;

protected:
    int defaultDisplayWidth() const override { return 19; }
};
