/*
 * Reports through Application while that object exists and through a plain message box otherwise,
 * then throws if stop is set.
 */
#include "host/MensErro.h"

#include "platform/widgets/EAbort.h"
#include "platform/widgets/TApplication.h"

#include <QApplication>
#include <QMessageBox>

void MensErro(const QString& text, bool stop) {
    if (Application)
        Application->showError(text);
    else
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
    if (stop)
        Abort();
}
