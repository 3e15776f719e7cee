#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

#include <chrono>

#include "host/HostExport.h"

// One connection to the host's general database, through Qt SQL, always
// read-only: SQLite files are opened with QSQLITE_OPEN_READONLY, PostgreSQL
// sessions start with default_transaction_read_only on. The location comes
// from the host's settings (HostSettings::database) when the connection
// opens, in the application server's form (DatabaseConfig): "sqlite:<file>"
// or "postgresql://user@host[:port][,host[:port]...]/dbname[?...]", the
// password from ~/.pgpass or PGPASSWORD. The session opens for a query and
// closes after HostSettings::databaseIdleSeconds without one.
class HOST_EXPORT TADOConnection : public QObject {
    Q_OBJECT
public:
    TADOConnection(const QString& name, QObject* owner);
    ~TADOConnection() override;

    // Opens on first use; throws std::runtime_error naming the location when
    // the database cannot be opened.
    QSqlDatabase database();
    bool Connected() const;
    void Close();
    // The location used by the next opening; empty = the host's settings.
    void setLocation(const QString& location) { m_location = location; }
    // Overrides the settings' idle time from the next opening (zero: the settings').
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }

private:
    QString connectionName() const;
    QString m_location;
    bool m_added = false;
    QTimer m_idle;
    std::chrono::milliseconds m_idleTimeout{0};
};

// The general database as the queries name it: the same read-only connection.
class HOST_EXPORT TIBDatabase : public QObject {
    Q_OBJECT
public:
    TIBDatabase(const QString& name, TADOConnection* connection, QObject* owner);
    TADOConnection* Connection() const { return m_connection; }

private:
    TADOConnection* m_connection;
};

// The read-only transaction the queries run in (one statement each).
class HOST_EXPORT TIBTransaction : public QObject {
    Q_OBJECT
public:
    TIBTransaction(const QString& name, TIBDatabase* database, QObject* owner);
    bool ReadOnly() const { return true; }
    TIBDatabase* DefaultDatabase() const { return m_database; }

private:
    TIBDatabase* m_database;
};

// The host's general data module.
class HOST_EXPORT TdtmDBGeral : public QObject {
    Q_OBJECT
public:
    explicit TdtmDBGeral(QObject* owner = nullptr);

    TADOConnection* adcGeral;
    TIBDatabase* dtbGeral;
    TIBTransaction* ibtGeral;
};

// Always valid while the host library is loaded; connects on first use and
// closes when the application object goes away.
HOST_EXPORT extern TdtmDBGeral* dtmDBGeral;
