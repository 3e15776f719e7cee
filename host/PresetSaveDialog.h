#pragma once

#include <QDialog>
#include <QString>

#include "host/HostExport.h"
#include "host/PresetList.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

// Asks the name under which a filter is saved and, on a screen with a
// period, whether the period is kept relative to today ("Período relativo a
// hoje": the dates as days from the day of saving, so a preset of the last
// seven days loads as the last seven days of the day it is loaded). The box
// starts unticked: dates stay fixed unless the user asks. The names already
// saved are listed (the relative ones marked); choosing one puts its name in
// the box, to save over it.
class HOST_EXPORT PresetSaveDialog : public QDialog {
    Q_OBJECT
public:
    PresetSaveDialog(bool offerRelativePeriod, const QList<PresetEntry>& saved, QWidget* parent);

    QLineEdit* edtNome;
    QListWidget* lstExistentes;     // hidden when nothing is saved
    QCheckBox* chbPeriodoRelativo;  // hidden where no period is offered

    QString name() const;  // without blanks around
    bool relativePeriod() const;

private:
    bool m_offerRelativePeriod;
};
