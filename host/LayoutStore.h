#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

#include "host/HostExport.h"

// The per-user file of window and grid layouts: "<state dir>/layout.ini"
// (see HostSettings::stateDirectory; a layout.ini of the configuration folder,
// where it used to live, is moved there once), an INI file with one group per
// screen. Writes are gathered and reach the file at flush(), whole or not at
// all (SafeFileWriter). A value that cannot be read is left out (the designed
// size holds) and named in a warning on stderr.
class HOST_EXPORT LayoutStore {
public:
    static QString filePath();

    // A rectangle kept as "x,y,width,height".
    static std::optional<QRect> rect(const QString& key);
    static void setRect(const QString& key, const QRect& rect);
    // Pixel sizes (column widths, splitter panes); given only when there are
    // exactly `count` of them, each between 1 and 10000.
    static std::optional<QList<int>> sizes(const QString& key, int count);
    static void setSizes(const QString& key, const QList<int>& sizes);
    // A window's geometry as QWidget::saveGeometry gives it.
    static QByteArray windowGeometry(const QString& key);
    static void setWindowGeometry(const QString& key, const QByteArray& geometry);

    // Forgets every layout kept.
    static void clear();
    // Writes what has changed to the file now. When it cannot, the file stays
    // as it was and the message (also on stderr and in the client log) is
    // returned; empty when written.
    static QString flush();
};
