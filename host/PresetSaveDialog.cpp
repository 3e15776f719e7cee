#include "host/PresetSaveDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

PresetSaveDialog::PresetSaveDialog(bool offerRelativePeriod, const QList<PresetEntry>& saved, QWidget* parent)
    : QDialog(parent), m_offerRelativePeriod(offerRelativePeriod) {
    setObjectName(QStringLiteral("dlgNomeFiltro"));
    setWindowTitle(QStringLiteral("Salvar filtro"));

    auto* label = new QLabel(QStringLiteral("&Nome do filtro:"), this);
    edtNome = new QLineEdit(this);
    edtNome->setObjectName(QStringLiteral("edtNome"));
    label->setBuddy(edtNome);
    chbPeriodoRelativo = new QCheckBox(QStringLiteral("&Período relativo a hoje"), this);
    chbPeriodoRelativo->setObjectName(QStringLiteral("chbPeriodoRelativo"));
    chbPeriodoRelativo->setToolTip(
        QStringLiteral("Guarda as datas como dias a partir de hoje: ao carregar, o período acompanha o dia."));
    chbPeriodoRelativo->setVisible(offerRelativePeriod);

    auto* savedLabel = new QLabel(QStringLiteral("Filtros já &salvos:"), this);
    lstExistentes = new QListWidget(this);
    lstExistentes->setObjectName(QStringLiteral("lstExistentes"));
    savedLabel->setBuddy(lstExistentes);
    fillPresetList(lstExistentes, saved);
    savedLabel->setVisible(!saved.isEmpty());
    lstExistentes->setVisible(!saved.isEmpty());
    connect(lstExistentes, &QListWidget::currentRowChanged, this,
            [this](int row) { edtNome->setText(presetNameOf(lstExistentes, row)); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Salvar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edtNome);
    layout->addWidget(chbPeriodoRelativo);
    layout->addWidget(savedLabel);
    layout->addWidget(lstExistentes);
    layout->addWidget(buttons);
    edtNome->setFocus();
}

// An entry of spaces alone comes back empty, so callers have to expect an empty name.
QString PresetSaveDialog::name() const { return edtNome->text().trimmed(); }

// A box that was not offered counts as unticked, whatever its state.
bool PresetSaveDialog::relativePeriod() const { return m_offerRelativePeriod && chbPeriodoRelativo->isChecked(); }
