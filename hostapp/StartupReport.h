#pragma once
// What is wrong with the settings at start: on stderr, in the client log and,
// when there is a display, in a dialog.

#include <QString>
#include <QStringList>

struct StartupReport {
    QString error;         // stops the host
    QStringList warnings;  // the host starts anyway

    bool empty() const { return error.isEmpty() && warnings.isEmpty(); }
    // stderr and the client log.
    void write() const;
    // The dialog ("dlgConfiguracao"); needs a QApplication.
    void show() const;
};

// Whether a QApplication can start: a display, or a platform named.
bool hasDisplay();
