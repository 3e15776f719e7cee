#include "host/TdtmDBGeral.h"

#include "host/HostSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& location, const QString& why) {
    throw std::runtime_error(
        QStringLiteral("Não foi possível abrir o banco de dados geral \"%1\": %2").arg(location, why).toStdString());
}

// Configures a connection for the location, read-only. Gives the text for
// messages (without a password).
QString configure(QSqlDatabase& db, const QString& location) {
    if (location.startsWith(QLatin1String("sqlite:"))) {
        const QString path = location.mid(7);
        if (path.isEmpty())
            fail(location, QStringLiteral("falta o caminho do arquivo."));
        // Read-only opening cannot create a missing file, which is what we want:
        // a typo in the location must not look like an empty database.
        if (!QFileInfo::exists(path))
            fail(location, QStringLiteral("o arquivo não existe."));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        return location;
    }
    if (location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(location);
        if (!url.isValid() || url.path().size() < 2)
            fail(location, QStringLiteral("endereço PostgreSQL inválido (use postgresql://usuário@host:porta/banco)."));
        db.setHostName(url.host());
        if (url.port() > 0)
            db.setPort(url.port());
        db.setUserName(url.userName());
        db.setPassword(url.password());
        db.setDatabaseName(url.path().mid(1));
        // Every transaction of the session is read-only unless it asks
        // otherwise, and no statement of ours asks.
        db.setConnectOptions(QStringLiteral("options='-c default_transaction_read_only=on'"));
        QUrl shown = url;
        shown.setPassword(QString());
        return shown.toString();
    }
    fail(location, QStringLiteral("use \"sqlite:<arquivo>\" ou \"postgresql://...\"."));
}

QString driverOf(const QString& location) {
    return location.startsWith(QLatin1String("sqlite:")) ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

}  // namespace

TADOConnection::TADOConnection(const QString& name, QObject* owner) : QObject(owner) { setObjectName(name); }

TADOConnection::~TADOConnection() { Close(); }

QString TADOConnection::connectionName() const {
    return QStringLiteral("host.%1.%2").arg(objectName()).arg(quintptr(this), 0, 16);
}

QSqlDatabase TADOConnection::database() {
    if (m_added) {
        QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        if (db.isOpen())
            return db;
        Close();
    }
    const QString location = m_location.isEmpty() ? HostSettings::load().database : m_location;
    QSqlDatabase db = QSqlDatabase::addDatabase(driverOf(location), connectionName());
    m_added = true;
    if (!db.isValid()) {
        Close();
        fail(location, QStringLiteral("o driver %1 do Qt SQL não está instalado.").arg(driverOf(location)));
    }
    QString shown;
    try {
        shown = configure(db, location);
    } catch (...) {
        db = QSqlDatabase();
        Close();
        throw;
    }
    if (!db.open()) {
        const QString why = db.lastError().text();
        db = QSqlDatabase();
        Close();
        fail(shown, why);
    }
    return db;
}

bool TADOConnection::Connected() const { return m_added && QSqlDatabase::database(connectionName(), false).isOpen(); }

void TADOConnection::Close() {
    if (!m_added)
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName());
    m_added = false;
}

TIBDatabase::TIBDatabase(const QString& name, TADOConnection* connection, QObject* owner)
    : QObject(owner), m_connection(connection) {
    setObjectName(name);
}

TIBTransaction::TIBTransaction(const QString& name, TIBDatabase* database, QObject* owner)
    : QObject(owner), m_database(database) {
    setObjectName(name);
}

TdtmDBGeral::TdtmDBGeral(QObject* owner)
    : QObject(owner), adcGeral(new TADOConnection(QStringLiteral("adcGeral"), this)),
      dtbGeral(new TIBDatabase(QStringLiteral("dtbGeral"), adcGeral, this)),
      ibtGeral(new TIBTransaction(QStringLiteral("ibtGeral"), dtbGeral, this)) {
    setObjectName(QStringLiteral("dtmDBGeral"));
}

namespace {

TdtmDBGeral& generalModule() {
    static TdtmDBGeral module;
    return module;
}

// The SQL drivers belong to the application object: close before it goes.
void closeGeneralDatabase() { generalModule().adcGeral->Close(); }

}  // namespace

TdtmDBGeral* dtmDBGeral = [] {
    qAddPostRoutine(closeGeneralDatabase);
    return &generalModule();
}();
