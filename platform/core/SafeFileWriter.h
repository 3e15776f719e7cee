#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file as a whole or not at all: the bytes go to a new file beside
// the target, every write is checked, the data are flushed to the disk and
// their size checked, and only then is the new file renamed over the target.
// Any failure (a full disk, a size limit, a missing folder, no permission)
// removes the new file, so whatever the target held stays as it was, and
// errorString() gives the system's reason in Portuguese.
//
// Used for every file the client writes in place of an old one: presets, the
// layout, exports.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const QString& path);
    ~SafeFileWriter();  // without commit(): the target is left untouched
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    QString path() const { return m_path; }

    bool open();
    // After a failure every further write fails and commit() returns false.
    bool write(const QByteArray& bytes);
    bool commit();

    // Why the last step failed, e.g. "Não há espaço no dispositivo"; empty
    // while nothing failed.
    QString errorString() const { return m_error; }

    // open, write and commit in one; the reason of the failure, empty when
    // the file was written.
    static QString writeWhole(const QString& path, const QByteArray& bytes);

    // strerror's text for errno `code`, in Portuguese for the errors a file
    // write meets.
    static QString systemReason(int code);

private:
    bool fail(int code);
    void discard();

    QString m_path;
    QString m_target;
    QString m_temporary;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_failed = false;
    QString m_error;
};
