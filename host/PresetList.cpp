#include "host/PresetList.h"

#include <QListWidget>

void fillPresetList(QListWidget* list, const QList<PresetEntry>& entries) {
    list->clear();
    for (const PresetEntry& entry : entries) {
        auto* item = new QListWidgetItem(
            entry.relative ? QStringLiteral("%1  (período relativo a hoje)").arg(entry.name) : entry.name, list);
        item->setData(Qt::UserRole, entry.name);
        item->setToolTip(entry.criteria.join(QLatin1Char('\n')));
    }
}

QString presetNameOf(const QListWidget* list, int row) {
    const QListWidgetItem* item = list->item(row);
    return item ? item->data(Qt::UserRole).toString() : QString();
}
