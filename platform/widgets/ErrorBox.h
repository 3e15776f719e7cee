#pragma once

#include <QMessageBox>

#include "platform/widgets/ErrorDetails.h"
#include "platform/widgets/PlatformWidgetsExport.h"

// The box an error is shown in. "Copiar detalhes" (and Ctrl+C) put the
// error's details, with the log file's path, on the clipboard and leave the
// box open.
class PLATFORM_WIDGETS_EXPORT ErrorBox : public QMessageBox {
    Q_OBJECT
public:
    ErrorBox(QWidget* parent, const QString& title, const ErrorDetails& details);

    void copyDetails() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ErrorDetails m_details;
};
