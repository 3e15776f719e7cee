#pragma once

#include <QDialog>
#include <QPointer>

#include "host/HostExport.h"
#include "host/RecordSearch.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDataSet;

// The record search over a dataset: choose a visible field (default: the
// focused grid's current column when it shows this dataset), type a text,
// find the first and the next row whose field holds it (case-insensitive, at
// the start or anywhere). A found row becomes the dataset's current row; when
// none is found the dialog says so and the current row stays.
class HOST_EXPORT TfrmProcura : public QDialog {
    Q_OBJECT
public:
    TfrmProcura(TDataSet* dataSet, const QString& initialField, QWidget* parent = nullptr);

    QComboBox* cbxCampo;
    QLineEdit* edtTexto;
    QRadioButton* rbtInicio;
    QRadioButton* rbtQualquerParte;
    QPushButton* btnLocalizar;
    QPushButton* btnProximo;
    QPushButton* btnFechar;
    QLabel* lblResultado;

    void findFirst();
    void findNext();

private:
    RecordSearch search() const;
    void report(bool found);

    QPointer<TDataSet> m_dataSet;
};

// Opens TfrmProcura modally over the dataset (nothing happens for a null or
// closed dataset).
HOST_EXPORT void Procura(TDataSet* dataSet);
