#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away certificate authority in a temporary folder (scripts/throwaway-ca.sh)
// and server certificates signed by it: "server" for 127.0.0.1, ::1 and
// localhost, and any other made on demand for the names given.
class TestCertificates {
public:
    TestCertificates();

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString caFile() const { return path(QStringLiteral("ca.crt")); }
    QString certificateFile(const QString& name = QStringLiteral("server")) const {
        return path(name + QStringLiteral(".crt"));
    }
    QString keyFile(const QString& name = QStringLiteral("server")) const {
        return path(name + QStringLiteral(".key"));
    }

    // A certificate signed by this authority for these subject names only
    // ("DNS:outro.exemplo"); false (and error()) when openssl failed.
    bool issue(const QString& name, const QString& subjectAltNames);

    QString path(const QString& file) const { return m_dir.filePath(file); }

private:
    QTemporaryDir m_dir;
    QString m_error;
};
