#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "host/HostExport.h"
#include "host/PresetStore.h"

class QGroupBox;
class QWidget;

// A preset's criteria in words, read against the filter screen's criteria
// area: each group's chosen option ("Processo: Lista"), and for a list the
// keys it holds (listKeyOf names the option line of a group's list, empty
// for none), each date ("Período, De: hoje - 7 dias" when relative) and each
// check box's state.
HOST_EXPORT QStringList presetCriteria(const QWidget* area, const Preset& preset,
                                       const std::function<QString(const QGroupBox*)>& listKeyOf);

// Whether a preset's dates follow the day it is loaded.
HOST_EXPORT bool isRelativePreset(const Preset& preset);
