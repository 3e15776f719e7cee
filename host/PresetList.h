#pragma once

#include <QString>
#include <QStringList>

#include "host/HostExport.h"

class QListWidget;

// A saved filter as the preset dialogs list it: its name, whether its period
// follows the day it is loaded, and its criteria in words.
struct PresetEntry {
    QString name;
    bool relative = false;
    QStringList criteria;
};

// Fills a list with the presets, one row each, a relative one marked after
// its name; each row holds the preset's name under Qt::UserRole.
HOST_EXPORT void fillPresetList(QListWidget* list, const QList<PresetEntry>& entries);
HOST_EXPORT QString presetNameOf(const QListWidget* list, int row);
