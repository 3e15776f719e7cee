#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include "platform/core/TDateTime.h"

class TDataSet;

enum TFieldType { ftString, ftDateTime, ftFloat };
enum TFieldKind { fkData, fkCalculated };

// A column of a dataset. Its value is that of the dataset's active record: the
// current row, the row whose calculated fields are being computed, or the
// record being inserted or edited. Owned by its dataset.
class TField : public QObject {
    Q_OBJECT
public:
    ~TField() override;

    const QString& FieldName() const { return m_fieldName; }
    TFieldType DataType() const { return m_dataType; }
    TFieldKind FieldKind() const { return m_fieldKind; }
    int Size() const { return m_size; }  // characters for strings, 0 otherwise
    int Index() const;                   // position in the dataset's Fields()
    TDataSet* DataSet() const { return m_dataSet; }

    QString DisplayLabel() const;  // the field name when no label is set
    void setDisplayLabel(const QString& label) { m_displayLabel = label; }
    int DisplayWidth() const;  // in characters; a default from the kind when not set
    void setDisplayWidth(int width) { m_displayWidth = width; }
    bool Visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    const QString& EditMask() const { return m_editMask; }
    void setEditMask(const QString& mask) { m_editMask = mask; }

    // Reading the active record. A closed dataset reads as null ("" as text).
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    double AsFloat() const;        // null -> 0
    TDateTime AsDateTime() const;  // null -> the zero point, 30/12/1899
    QString DisplayText() const;   // AsString shaped by the edit mask

    // Writing the active record: only while inserting/editing, or a calculated
    // field inside OnCalcFields. Bad text for the kind throws EDatabaseError.
    void SetValue(const QVariant& value);
    void SetAsString(const QString& text) { SetValue(text); }
    void SetAsFloat(double value) { SetValue(value); }
    void SetAsDateTime(TDateTime value) { SetValue(QVariant::fromValue(value)); }
    void Clear() { SetValue(QVariant()); }

    // Value conversions of this kind, used for any row (grids read without moving).
    // canonical(): the stored form of a value (QString, double or TDateTime; null stays null).
    virtual QVariant canonical(const QVariant& value) const = 0;
    virtual QString textOf(const QVariant& canonicalValue) const = 0;
    QString displayTextOf(const QVariant& canonicalValue) const;
    virtual double floatOf(const QVariant& canonicalValue) const = 0;
    virtual TDateTime dateTimeOf(const QVariant& canonicalValue) const = 0;

protected:
    TField(TDataSet* dataSet, const QString& fieldName, TFieldType type, int size, TFieldKind kind);
    virtual int defaultDisplayWidth() const { return m_size; }
    [[noreturn]] void conversionError(const QVariant& value, const QString& expected) const;

private:
    friend class TDataSet;
    TDataSet* m_dataSet;
    QString m_fieldName;
    TFieldType m_dataType;
    int m_size;
    TFieldKind m_fieldKind;
    QString m_displayLabel;
    int m_displayWidth = 0;
    bool m_visible = true;
    QString m_editMask;
};
