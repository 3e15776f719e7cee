/*
 * Reads and writes screen layouts as text values in one INI file in the config directory. Setters
 * join numbers with commas; getters go through numbers(), which checks their count, and then test
 * their ranges. A missing key quietly gives no value, while a malformed one is also reported on
 * stderr, so a caller simply keeps its current layout in both cases. Writes stay in the shared
 * QSettings until it syncs.
 */
#include "host/LayoutStore.h"

#include "host/HostSettings.h"

#include <QDir>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

// Limits sizes and, in both directions, coordinates.
constexpr int largestSize = 10000;

// One QSettings per file for the whole process, so that writes are gathered
// and every screen reads what another wrote; a new settings folder (tests
// change it) gets its own.
QSettings& settings() {
    static std::unique_ptr<QSettings> current;
    const QString path = LayoutStore::filePath();
    if (!current || current->fileName() != path) {
        if (current)
            current->sync();
        current = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *current;
}

void warnUnreadable(const QString& key, const QString& value) {
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("Layout ignorado em %1, chave %2: valor inválido \"%3\".")
                                .arg(LayoutStore::filePath(), key, value)));
}

std::optional<QList<int>> numbers(const QString& key, int count) {
    const QVariant stored = settings().value(key);
    if (!stored.isValid())
        return std::nullopt;
    // QSettings gives a quoted "120,80" as one string and an unquoted one as a list; joining makes
    // both the same text.
    const QString text = stored.toStringList().join(QLatin1Char(','));
    const QStringList parts = text.split(QLatin1Char(','));
    QList<int> values;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok)
            break;
        values << value;
    }
    // A part that is not a number ends the loop early: "120,x,80" leaves one value against three
    // parts. A count other than expected, as after a grid gained a column, also discards the whole
    // entry.
    if (values.size() != parts.size() || values.size() != count) {
        warnUnreadable(key, text);
        return std::nullopt;
    }
    return values;
}

QStringList texts(const QList<int>& values) {
    QStringList list;
    for (int value : values)
        list << QString::number(value);
    return list;
}

}  // namespace

QString LayoutStore::filePath() { return QDir(HostSettings::configDirectory()).filePath(QStringLiteral("layout.ini")); }

std::optional<QRect> LayoutStore::rect(const QString& key) {
    const std::optional<QList<int>> values = numbers(key, 4);
    if (!values)
        return std::nullopt;
    const QRect rect(values->at(0), values->at(1), values->at(2), values->at(3));
    // Negative coordinates are valid, as a screen left of the main one has them.
    const auto sane = [](int v) { return v >= -largestSize && v <= largestSize; };
    if (rect.width() < 1 || rect.height() < 1 || rect.width() > largestSize || rect.height() > largestSize ||
        !sane(rect.x()) || !sane(rect.y())) {
        warnUnreadable(key, texts(*values).join(QLatin1Char(',')));
        return std::nullopt;
    }
    return rect;
}

void LayoutStore::setRect(const QString& key, const QRect& rect) {
    settings().setValue(key, texts({rect.x(), rect.y(), rect.width(), rect.height()}).join(QLatin1Char(',')));
}

std::optional<QList<int>> LayoutStore::sizes(const QString& key, int count) {
    const std::optional<QList<int>> values = numbers(key, count);
    if (!values)
        return std::nullopt;
    for (int value : *values)
        if (value < 1 || value > largestSize) {
            warnUnreadable(key, texts(*values).join(QLatin1Char(',')));
            return std::nullopt;
        }
    return values;
}

void LayoutStore::setSizes(const QString& key, const QList<int>& sizes) {
    settings().setValue(key, texts(sizes).join(QLatin1Char(',')));
}

QByteArray LayoutStore::windowGeometry(const QString& key) {
    // A missing key gives an empty array.
    return QByteArray::fromBase64(settings().value(key).toString().toLatin1());
}

void LayoutStore::setWindowGeometry(const QString& key, const QByteArray& geometry) {
    // Base64 keeps the binary geometry as plain text in the INI file.
    settings().setValue(key, QString::fromLatin1(geometry.toBase64()));
}

// Empties the whole file, window geometries included.
void LayoutStore::clear() { settings().clear(); }

void LayoutStore::flush() { settings().sync(); }
