/*
 * Builds a small form asking for a filter name and, when offered, whether its dates follow the
 * day. It stores nothing itself: once it is accepted, the answers are read through name() and
 * relativePeriod().
 */
#include "host/PresetSaveDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PresetSaveDialog::PresetSaveDialog(bool offerRelativePeriod, QWidget* parent)
    : QDialog(parent), m_offerRelativePeriod(offerRelativePeriod) {
    setObjectName(QStringLiteral("dlgNomeFiltro"));
    setWindowTitle(QStringLiteral("Salvar filtro"));

    auto* label = new QLabel(QStringLiteral("&Nome do filtro:"), this);
    edtNome = new QLineEdit(this);
    edtNome->setObjectName(QStringLiteral("edtNome"));
    // Lets the label's shortcut letter move the focus to the text box.
    label->setBuddy(edtNome);
    chbPeriodoRelativo = new QCheckBox(QStringLiteral("&Período relativo a hoje"), this);
    chbPeriodoRelativo->setObjectName(QStringLiteral("chbPeriodoRelativo"));
    chbPeriodoRelativo->setToolTip(
        QStringLiteral("Guarda as datas como dias a partir de hoje: ao carregar, o período acompanha o dia."));
    // The box is created even when not offered, so the pointer is valid in both cases.
    chbPeriodoRelativo->setVisible(offerRelativePeriod);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Salvar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edtNome);
    layout->addWidget(chbPeriodoRelativo);
    layout->addWidget(buttons);
    edtNome->setFocus();
}

// An entry of spaces alone comes back empty, so callers have to expect an empty name.
QString PresetSaveDialog::name() const { return edtNome->text().trimmed(); }

// A box that was not offered counts as unticked, whatever its state.
bool PresetSaveDialog::relativePeriod() const { return m_offerRelativePeriod && chbPeriodoRelativo->isChecked(); }
