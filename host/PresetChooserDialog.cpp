#include "host/PresetChooserDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

PresetChooserDialog::PresetChooserDialog(const QString& caption, const QString& action,
                                         const QList<PresetEntry>& entries, QWidget* parent)
    : QDialog(parent), m_entries(entries) {
    setObjectName(QStringLiteral("dlgEscolherFiltro"));
    setWindowTitle(caption);

    auto* listLabel = new QLabel(QStringLiteral("&Filtros salvos:"), this);
    lstFiltros = new QListWidget(this);
    lstFiltros->setObjectName(QStringLiteral("lstFiltros"));
    listLabel->setBuddy(lstFiltros);
    fillPresetList(lstFiltros, entries);

    auto* previewLabel = new QLabel(QStringLiteral("C&ritérios:"), this);
    memCriterios = new QPlainTextEdit(this);
    memCriterios->setObjectName(QStringLiteral("memCriterios"));
    memCriterios->setReadOnly(true);
    memCriterios->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    previewLabel->setBuddy(memCriterios);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnEscolher = buttons->button(QDialogButtonBox::Ok);
    btnEscolher->setObjectName(QStringLiteral("btnEscolher"));
    btnEscolher->setText(action);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lstFiltros, &QListWidget::currentRowChanged, this, &PresetChooserDialog::showCriteria);
    connect(lstFiltros, &QListWidget::itemActivated, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addWidget(lstFiltros, 1);
    layout->addWidget(previewLabel);
    layout->addWidget(memCriterios, 1);
    layout->addWidget(buttons);
    resize(420, 380);
    lstFiltros->setCurrentRow(0);
    lstFiltros->setFocus();
}

void PresetChooserDialog::selectName(const QString& name) {
    for (int row = 0; row < lstFiltros->count(); ++row)
        if (presetNameOf(lstFiltros, row) == name)
            lstFiltros->setCurrentRow(row);
}

QString PresetChooserDialog::name() const { return presetNameOf(lstFiltros, lstFiltros->currentRow()); }

void PresetChooserDialog::showCriteria(int row) {
    const bool valid = row >= 0 && row < m_entries.size();
    memCriterios->setPlainText(valid ? m_entries.at(row).criteria.join(QLatin1Char('\n')) : QString());
    btnEscolher->setEnabled(valid);
}
