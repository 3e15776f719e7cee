#pragma once

#include <QByteArray>
#include <QString>

// Writes a file the user asked for, whole or not at all: the bytes go to a
// temporary file beside it that replaces the file only once written and
// flushed. A failure throws std::runtime_error with a text that names the
// file and says why ("Não foi possível gravar o arquivo ...").
void writeExportFile(const QString& path, const QByteArray& bytes);
