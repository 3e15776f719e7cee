#include "host/Procura.h"

#include "host/ScreenFont.h"
#include "platform/core/TDataSet.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TScreen.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The field shown in the focused grid's current column, when that grid shows
// this dataset.
QString focusedColumnField(TDataSet* dataSet) {
    // The cast gives null both when nothing has the focus and when the focused widget is not a
    // grid.
    auto* grid = qobject_cast<TDBGrid*>(QApplication::focusWidget());
    if (!grid || !grid->DataSource() || grid->DataSource()->DataSet() != dataSet)
        return QString();
    TField* field = grid->fieldAt(grid->currentIndex().column());
    return field ? field->FieldName() : QString();
}

}  // namespace

TfrmProcura::TfrmProcura(TDataSet* dataSet, const QString& initialField, QWidget* parent)
    : QDialog(parent), m_dataSet(dataSet) {
    setObjectName(QStringLiteral("frmProcura"));
    setWindowTitle(QStringLiteral("Procurar"));
    setFont(screenFont());

    cbxCampo = new QComboBox(this);
    cbxCampo->setObjectName(QStringLiteral("cbxCampo"));
    for (TField* field : dataSet->Fields()) {
        if (field->Visible())
            cbxCampo->addItem(field->DisplayLabel(), field->Index());
        if (field->Visible() && field->FieldName().compare(initialField, Qt::CaseInsensitive) == 0)
            cbxCampo->setCurrentIndex(cbxCampo->count() - 1);
    }
    edtTexto = new QLineEdit(this);
    edtTexto->setObjectName(QStringLiteral("edtTexto"));
    rbtInicio = new QRadioButton(QStringLiteral("&Início do campo"), this);
    rbtInicio->setObjectName(QStringLiteral("rbtInicio"));
    rbtInicio->setChecked(true);
    rbtQualquerParte = new QRadioButton(QStringLiteral("&Qualquer parte do campo"), this);
    rbtQualquerParte->setObjectName(QStringLiteral("rbtQualquerParte"));
    lblResultado = new QLabel(this);
    lblResultado->setObjectName(QStringLiteral("lblResultado"));

    btnLocalizar = new QPushButton(QStringLiteral("&Localizar"), this);
    btnLocalizar->setObjectName(QStringLiteral("btnLocalizar"));
    btnLocalizar->setDefault(true);
    btnProximo = new QPushButton(QStringLiteral("&Próximo"), this);
    btnProximo->setObjectName(QStringLiteral("btnProximo"));
    btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Campo:"), cbxCampo);
    form->addRow(QStringLiteral("&Texto:"), edtTexto);
    auto* match = new QHBoxLayout;
    match->addWidget(rbtInicio);
    match->addWidget(rbtQualquerParte);
    form->addRow(match);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLocalizar);
    buttons->addWidget(btnProximo);
    buttons->addWidget(btnFechar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblResultado);
    layout->addLayout(buttons);

    // The field is already chosen; what the user types first is the text.
    edtTexto->setFocus();

    connectHandler(btnLocalizar, &QPushButton::clicked, this, [this] { findFirst(); });
    connectHandler(btnProximo, &QPushButton::clicked, this, [this] { findNext(); });
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtTexto, &QLineEdit::textChanged, lblResultado, &QLabel::clear);
}

// Built anew for each click, so a changed field, text or match option counts at once. Callers
// check the dataset and the chosen item first.
RecordSearch TfrmProcura::search() const {
    return RecordSearch(m_dataSet.data(), cbxCampo->currentData().toInt(), edtTexto->text(),
                        rbtInicio->isChecked() ? RecordSearch::AtStart : RecordSearch::Anywhere);
}

void TfrmProcura::report(bool found) {
    if (found) {
        lblResultado->clear();
        return;
    }
    // RecordSearch also answers false for an empty text; the two cases are told apart here, so the
    // user is asked for a text instead of reading that "" was not found.
    lblResultado->setText(edtTexto->text().isEmpty() ? QStringLiteral("Digite o texto a procurar.")
                                                     : QStringLiteral("\"%1\" não encontrado.").arg(edtTexto->text()));
}

void TfrmProcura::findFirst() {
    // The index is -1 when the dataset has no visible field. currentData() would then convert to 0
    // and search the first field although it is hidden.
    if (!m_dataSet || cbxCampo->currentIndex() < 0)
        return;
    report(search().findFirst());
}

void TfrmProcura::findNext() {
    if (!m_dataSet || cbxCampo->currentIndex() < 0)
        return;
    report(search().findNext());
}

void Procura(TDataSet* dataSet) {
    if (!dataSet || !dataSet->Active())
        return;
    // The arguments are evaluated before the dialog exists, while the grid still has the focus and
    // its window is the active one.
    TfrmProcura dialog(dataSet, focusedColumnField(dataSet), QApplication::activeWindow());
    ModalCursorScope defaultCursor;
    dialog.exec();
}
