#include "hostapp/StartupReport.h"

#include "platform/widgets/ClientLog.h"

#include <QMessageBox>

#include <cstdio>

void StartupReport::write() const {
    for (const QString& warning : warnings) {
        std::fprintf(stderr, "%s\n", qPrintable(warning));
        ClientLog::note(QStringLiteral("AVISO"), warning);
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        ClientLog::note(QStringLiteral("ERRO"), error);
    }
}

void StartupReport::show() const {
    QStringList lines = warnings;
    if (!error.isEmpty())
        lines.prepend(error + QStringLiteral("\n\nO programa não foi iniciado."));
    QMessageBox box(error.isEmpty() ? QMessageBox::Warning : QMessageBox::Critical,
                    QStringLiteral("Configuração do Sistema de Gestão da Unidade"), lines.join(QStringLiteral("\n\n")),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("dlgConfiguracao"));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}
