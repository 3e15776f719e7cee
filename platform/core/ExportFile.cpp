#include "platform/core/ExportFile.h"

#include <QSaveFile>

#include <stdexcept>

void writeExportFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    const auto fail = [&] {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw std::runtime_error(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, reason).toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail();
    if (!file.commit())
        fail();
}
