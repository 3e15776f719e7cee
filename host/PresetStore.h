#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "host/HostExport.h"

// One saved filter: the screen's option lines and the states of its
// controls, keyed by objectName.
struct Preset {
    QStringList options;
    QJsonObject controls;
};

// The per-user file of saved filters, shared by every filter screen; each
// screen sees only the presets under its own key. Every operation reads the
// file anew, and a write changes only the entry it concerns (entries of other
// screens and entries it cannot read are kept as they are), written whole or
// not at all (SafeFileWriter): a full disk leaves the old file as it was.
// A save or removal reads, changes and writes the file holding a lock file
// ("<file>.lock"), so hosts saving at the same time lose none of each
// other's presets.
//
// A file that is not a preset file (damaged, or written by something else) is
// never overwritten: it is renamed to "<file>.damaged" (or
// "<file>.damaged-<n>") and the fact is put in problems(); the screen reports
// it. An entry that cannot be read is skipped and reported, and kept in the
// file. A screen's entry that is not a group of presets (an array, say) is
// reported and kept: the screen then has no presets, and saving or removing
// one fails with a message rather than replace the entry.
//
// A file larger than kMaxFileBytes is not read: every operation fails with a
// message, and the file stays as it is. A save that would make the file
// larger fails the same way.
class HOST_EXPORT PresetStore {
public:
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    // How long a save waits for another host's save, and when a lock left by
    // a host that died is taken over.
    static constexpr int kLockWaitMs = 10000;
    static constexpr int kLockStaleMs = 30000;

    explicit PresetStore(const QString& screenKey, const QString& filePath = defaultFilePath());

    // "<config dir>/filtros-salvos.json" (see HostSettings::configDirectory).
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }

    // Names of this screen's readable presets, sorted case-insensitively.
    QStringList names();
    // Throws std::runtime_error when this screen's entry is damaged, as a
    // save would.
    bool contains(const QString& name);
    // Throws std::runtime_error when the preset is absent or unreadable.
    Preset preset(const QString& name);
    // Throws std::runtime_error when the file cannot be written; the old file
    // then stays as it was.
    void save(const QString& name, const Preset& preset);
    void remove(const QString& name);

    // Messages for the user about what the last operation found wrong in the
    // file; cleared at each operation.
    QStringList problems() const { return m_problems; }

private:
    QJsonObject readFile();
    // This screen's presets in the file; an entry of the wrong kind is
    // reported and read as none, or with forWriting throws.
    QJsonObject screenEntry(const QJsonObject& root, bool forWriting);
    void writeFile(QJsonObject root, const QJsonObject& screen);
    template <class Change>
    void changeFile(Change change);
    void setAside(const QString& why);

    QString m_screenKey;
    QString m_filePath;
    QStringList m_problems;
};
