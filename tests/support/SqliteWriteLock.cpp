#include "tests/support/SqliteWriteLock.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <stdexcept>

namespace {

std::atomic<int> g_locks{0};

}  // namespace

SqliteWriteLock::SqliteWriteLock(const QString& path)
    : m_connection(QStringLiteral("sqlite-write-lock-%1").arg(++g_locks)) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    QSqlQuery lock(db);
    if (!db.open() || !lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
        const std::string why = (db.isOpen() ? lock.lastError() : db.lastError()).text().toStdString();
        lock = QSqlQuery();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
        throw std::runtime_error("cannot lock " + path.toStdString() + ": " + why);
    }
}

SqliteWriteLock::~SqliteWriteLock() { release(); }

void SqliteWriteLock::release() {
    if (m_connection.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}
