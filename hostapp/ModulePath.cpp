/*
 * Returns the first source that is not empty, whole and unmerged, or an empty list when none is
 * set.
 */
#include "hostapp/ModulePath.h"

#include "host/HostSettings.h"

#include <QDir>
#include <QSettings>

QStringList modulePath(const QStringList& fromCommandLine) {
    if (!fromCommandLine.isEmpty())
        return fromCommandLine;
    const QString fromEnvironment = qEnvironmentVariable("HOSTAPP_MODULE_PATH");
    // A variable set to nothing counts as unset, so the settings file is still read.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    const QSettings file(HostSettings::settingsFilePath(), QSettings::IniFormat);
    return file.value(QStringLiteral("modules/path")).toString().split(QDir::listSeparator(), Qt::SkipEmptyParts);
}
