#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "host/HostExport.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDataSource;
class PesquisaListaModel;
class PesquisaListaFilter;

// The multi-selection picker over the rows of a data source. Columns: a mark
// column (where the dataset has an "IDMARCADO" field, in its place; else
// first), then the visible fields with their labels; hidden fields stay
// hidden. A column is wide enough for its title and for a value of its
// field's display width (characters) in the widest letter or digit of the
// dialog's font; the last column takes what the dialog gives beyond that.
// Typing in the text box narrows the rows to those holding the text in any
// shown column, ignoring case and accents ("sao" finds "São Paulo").
// lblMarcados says how many rows are ticked ("3 de 12 marcados").
// "Marcar todos" / "Desmarcar todos" tick or untick the rows shown; while the
// list is narrowed their captions say so ("Marcar os 4 mostrados"). In the
// list Space toggles the current row; Enter confirms, Esc cancels.
//
// The selection is a selection string (wire/SelectionString.h): the keys
// (the key field's text) of the ticked rows in dataset order, or "T" when none
// is ticked. Rows whose key is in the initial selection come up ticked.
// Confirming more than wire::kMaxSelectionKeys ticked rows is refused with a
// message in lblAviso, and the picker stays open.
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
    QLabel* lblMarcados;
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
    void showEvent(QShowEvent* event) override;

private:
    void setColumnWidths();
    void narrowTo(const QString& text);
    void showCounts();

    PesquisaListaModel* m_model;
    PesquisaListaFilter* m_proxy;
    bool m_required;
};

// Opens the picker modally. Confirm writes the new selection string into
// selection; cancel leaves it unchanged. With required true, confirming with
// nothing ticked is refused with a message.
HOST_EXPORT void PesquisaLista(TDataSource* source, const QString& keyField, const QString& title, bool required,
                               QString& selection);
