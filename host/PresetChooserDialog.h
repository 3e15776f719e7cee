#pragma once

#include <QDialog>

#include "host/HostExport.h"
#include "host/PresetList.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

// Chooses a saved filter to load or delete: the saved names, the relative
// ones marked, and the criteria of the one under the cursor in a preview.
class HOST_EXPORT PresetChooserDialog : public QDialog {
    Q_OBJECT
public:
    PresetChooserDialog(const QString& caption, const QString& action, const QList<PresetEntry>& entries,
                        QWidget* parent);

    QListWidget* lstFiltros;
    QPlainTextEdit* memCriterios;
    QPushButton* btnEscolher;

    void selectName(const QString& name);
    QString name() const;  // the chosen preset's name

private:
    void showCriteria(int row);

    QList<PresetEntry> m_entries;
};
