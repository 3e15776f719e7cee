#include "platform/core/ExportFile.h"

#include "platform/core/SafeFileWriter.h"

#include <stdexcept>

void writeExportFile(const QString& path, const QByteArray& bytes) {
    const QString reason = SafeFileWriter::writeWhole(path, bytes);
    if (!reason.isEmpty())
        throw std::runtime_error(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2.").arg(path, reason).toStdString());
}
