/*
 * Builds the Brazilian locale itself, leaving QLocale's default untouched.
 */
#include "host/NumberText.h"

#include <QLocale>

QString numberText(qint64 n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n); }
