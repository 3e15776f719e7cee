#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "host/HostExport.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class TDataSource;
class PesquisaListaModel;

// The multi-selection picker over the rows of a data source. Columns: a mark
// column (where the dataset has an "IDMARCADO" field, in its place; else
// first), then the visible fields with their labels and display widths
// (characters); hidden fields stay hidden. Typing in the text box narrows the
// rows to those holding the text in any shown column (case-insensitive).
// "Marcar todos" / "Desmarcar todos" tick or untick the rows shown. In the
// list Space toggles the current row; Enter confirms, Esc cancels.
//
// The selection is a selection string (wire/SelectionString.h): the keys
// (the key field's text) of the ticked rows in dataset order, or "T" when none
// is ticked. Rows whose key is in the initial selection come up ticked.
class HOST_EXPORT TfrmPesquisaLista : public QDialog {
    Q_OBJECT
public:
    // Throws std::invalid_argument when the source has no open dataset or the
    // key field does not exist.
    TfrmPesquisaLista(TDataSource* source, const QString& keyField, const QString& title, bool required,
                      const QString& selection, QWidget* parent = nullptr);
    ~TfrmPesquisaLista() override;

    QLineEdit* edtFiltro;
    QTableView* grdLista;
    QPushButton* btnMarcarTodos;
    QPushButton* btnDesmarcarTodos;
    QPushButton* btnConfirmar;
    QPushButton* btnCancelar;
    QLabel* lblAviso;

    // The selection string of the ticked rows.
    QString selection() const;
    QStringList checkedKeys() const;
    // Rows shown after narrowing.
    int visibleRowCount() const;

    void setAllShown(bool checked);
    void toggleCurrent();

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PesquisaListaModel* m_model;
    QSortFilterProxyModel* m_proxy;
    bool m_required;
};

// Opens the picker modally. Confirm writes the new selection string into
// selection; cancel leaves it unchanged. With required true, confirming with
// nothing ticked is refused with a message.
HOST_EXPORT void PesquisaLista(TDataSource* source, const QString& keyField, const QString& title, bool required,
                               QString& selection);
