#include "host/LastSignInName.h"

#include "host/HostSettings.h"

#include <QDir>
#include <QSettings>

namespace {

const char* const kKey = "entrada/usuario";

}  // namespace

QString LastSignInName::filePath() {
    return QDir(HostSettings::configDirectory()).filePath(QStringLiteral("entrada.ini"));
}

QString LastSignInName::load() {
    return QSettings(filePath(), QSettings::IniFormat).value(QLatin1String(kKey)).toString();
}

void LastSignInName::save(const QString& name) {
    QDir().mkpath(HostSettings::configDirectory());
    QSettings file(filePath(), QSettings::IniFormat);
    file.setValue(QLatin1String(kKey), name);
    file.sync();
    if (file.status() != QSettings::NoError)
        qWarning("O nome de usuário não pôde ser lembrado em %s.", qPrintable(filePath()));
}
