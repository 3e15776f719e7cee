#pragma once

#include <QByteArray>
#include <QString>

// Writes a file the user asked for, whole or not at all (SafeFileWriter: a
// full disk leaves an earlier file as it was). A failure throws
// std::runtime_error with a text that names the file and says why in
// Portuguese ("Não foi possível gravar o arquivo ...: Não há espaço no
// dispositivo.").
void writeExportFile(const QString& path, const QByteArray& bytes);
