#include "host/LayoutStore.h"

#include "host/HostSettings.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/widgets/ClientLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Limits sizes and, in both directions, coordinates.
constexpr int largestSize = 10000;

// The layout used to live in the configuration folder: moved once.
void moveFromOldPlace(const QString& path) {
    const QString old = QDir(HostSettings::configDirectory()).filePath(QStringLiteral("layout.ini"));
    if (QFileInfo(old).absoluteFilePath() == QFileInfo(path).absoluteFilePath() || QFile::exists(path) ||
        !QFile::exists(old))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::rename(old, path) && QFile::copy(old, path))
        QFile::remove(old);
}

// QSettings writes its file in place of the old one without checking that
// the data reached the disk, so it works on a private copy and flush() puts
// that copy in place through SafeFileWriter.
struct LayoutFile {
    QString path;
    QTemporaryDir scratch;
    std::unique_ptr<QSettings> settings;
    QByteArray written;
    int checks = 0;

    explicit LayoutFile(const QString& target) : path(target) {
        moveFromOldPlace(path);
        const QString copy = scratch.filePath(QStringLiteral("layout.ini"));
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            written = file.readAll();
            QFile out(copy);
            if (out.open(QIODevice::WriteOnly))
                out.write(written);
        }
        settings = std::make_unique<QSettings>(copy, QSettings::IniFormat);
    }

    // QSettings reports a write cut short by a full disk as done: the bytes
    // must read back as every key and value it holds.
    bool holdsEverything(const QByteArray& bytes) {
        const QString path = scratch.filePath(QStringLiteral("check-%1.ini").arg(++checks));
        QFile check(path);
        if (!check.open(QIODevice::WriteOnly) || check.write(bytes) != bytes.size() || !check.flush())
            return false;
        check.close();
        bool same = true;
        {
            const QSettings read(path, QSettings::IniFormat);
            const QStringList keys = settings->allKeys();
            same = read.status() == QSettings::NoError && read.allKeys().size() == keys.size();
            for (qsizetype i = 0; same && i < keys.size(); ++i)
                same = read.value(keys[i]) == settings->value(keys[i]);
        }
        QFile::remove(path);
        return same;
    }

    QString flush() {
        settings->sync();
        QFile copy(settings->fileName());
        QByteArray bytes;
        if (settings->status() != QSettings::NoError || (copy.exists() && !copy.open(QIODevice::ReadOnly)))
            return QStringLiteral("a cópia de trabalho \"%1\" não pôde ser gravada").arg(settings->fileName());
        if (copy.isOpen())
            bytes = copy.readAll();
        if (!holdsEverything(bytes))
            return QStringLiteral("a cópia de trabalho \"%1\" não pôde ser gravada inteira").arg(settings->fileName());
        if (bytes == written)
            return QString();
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString reason = SafeFileWriter::writeWhole(path, bytes);
        if (reason.isEmpty())
            written = bytes;
        return reason;
    }
};

// One file for the whole process, so that writes are gathered and every
// screen reads what another wrote; a new settings folder (tests change it)
// gets its own.
std::unique_ptr<LayoutFile>& current() {
    static std::unique_ptr<LayoutFile> file;
    return file;
}

QString flushCurrent() {
    const std::unique_ptr<LayoutFile>& file = current();
    if (!file)
        return QString();
    const QString reason = file->flush();
    if (reason.isEmpty())
        return QString();
    const QString text = QStringLiteral("O layout não pôde ser gravado em \"%1\": %2. O arquivo ficou como estava.")
                             .arg(file->path, reason);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    ClientLog::note(QStringLiteral("AVISO"), text);
    return text;
}

// A change reaches the file at the event loop's next pass.
void flushSoon() {
    static bool pending = false;
    if (pending || !QCoreApplication::instance())
        return;
    pending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        pending = false;
        flushCurrent();
    });
}

// What is left reaches the file while the application object still exists:
// after it, at static destruction, QSettings can no longer be used.
void flushAtExit() {
    flushCurrent();
    current().reset();
}

QSettings& settings() {
    const QString path = LayoutStore::filePath();
    if (!current() || current()->path != path) {
        flushCurrent();
        current() = std::make_unique<LayoutFile>(path);
        static bool registered = false;
        if (!registered && QCoreApplication::instance()) {
            registered = true;
            qAddPostRoutine(flushAtExit);
        }
    }
    return *current()->settings;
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

QString LayoutStore::filePath() { return QDir(HostSettings::stateDirectory()).filePath(QStringLiteral("layout.ini")); }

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
    flushSoon();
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
    flushSoon();
}

QByteArray LayoutStore::windowGeometry(const QString& key) {
    // A missing key gives an empty array.
    return QByteArray::fromBase64(settings().value(key).toString().toLatin1());
}

void LayoutStore::setWindowGeometry(const QString& key, const QByteArray& geometry) {
    settings().setValue(key, QString::fromLatin1(geometry.toBase64()));
    flushSoon();
}

void LayoutStore::clear() {
    settings().clear();
    flushSoon();
}

QString LayoutStore::flush() {
    settings();
    return flushCurrent();
}
