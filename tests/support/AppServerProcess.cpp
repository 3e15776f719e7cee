#include "tests/support/AppServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <stdexcept>

#ifndef APPSERVER_BINARY
#error "APPSERVER_BINARY must name the appserver executable"
#endif

AppServerProcess::AppServerProcess() : AppServerProcess(Options{}) {}

AppServerProcess::AppServerProcess(Options options) : m_options(std::move(options)) {
    m_databaseUrl = m_options.database.isEmpty() ? QStringLiteral("sqlite:") + sqlitePath() : m_options.database;
}

// Runs before the members are destroyed, so the server is stopped before m_dir removes the folder
// with its database.
AppServerProcess::~AppServerProcess() { terminate(); }

QString AppServerProcess::binaryPath() { return QStringLiteral(APPSERVER_BINARY); }

AppServerProcess::Command AppServerProcess::runCommand(const QStringList& args, const QByteArray& input) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(binaryPath(), args);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

QString AppServerProcess::sqlitePath() const { return m_dir.filePath(QStringLiteral("demo.sqlite")); }

qint64 AppServerProcess::pid() const { return m_process ? m_process->processId() : 0; }

bool AppServerProcess::isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

QString AppServerProcess::log() {
    if (!m_options.logFile.isEmpty()) {
        QFile file(m_options.logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    if (!m_process)
        return m_log;
    // Pull what the server has written into the pipe so far.
    while (m_process->state() == QProcess::Running && m_process->waitForReadyRead(10)) {
    }
    m_log += QString::fromUtf8(m_process->readAllStandardError());
    return m_log;
}

void AppServerProcess::start() { launch(m_options.initDemo, 0); }

void AppServerProcess::restart() {
    if (isRunning() || m_port == 0)
        throw std::logic_error("AppServerProcess: restart() is for a server that ran and stopped");
    launch(false, m_port);
}

void AppServerProcess::launch(bool initDemo, quint16 port) {
    if (!m_dir.isValid())
        throw std::runtime_error("AppServerProcess: no temporary directory");
    const QString portFile = m_dir.filePath(QStringLiteral("port"));
    QFile::remove(portFile);
    QStringList args{QStringLiteral("--listen"),    QStringLiteral("127.0.0.1:%1").arg(port),
                     QStringLiteral("--database"),  m_databaseUrl,
                     QStringLiteral("--port-file"), portFile};
    if (m_options.insecure)
        args << QStringLiteral("--insecure");
    if (initDemo)
        args << QStringLiteral("--init-demo") << QStringLiteral("--demo-scale") << QString::number(m_options.demoScale);
    args << m_options.extraArgs;

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(binaryPath());
    m_process->setArguments(args);
    m_process->setWorkingDirectory(m_dir.path());
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    if (!m_options.logFile.isEmpty())
        m_process->setStandardErrorFile(m_options.logFile, QIODevice::Append);
    if (!m_options.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : m_options.environment)
            environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        m_process->setProcessEnvironment(environment);
    }
    m_process->start();
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("AppServerProcess: cannot start " + binaryPath().toStdString());

    QDeadlineTimer deadline(m_options.startTimeoutMs);
    while (!deadline.hasExpired()) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const int port = file.readAll().trimmed().toInt(&ok);
            if (ok && port > 0) {
                m_port = quint16(port);
                return;
            }
        }
        if (m_process->state() == QProcess::NotRunning)
            throw std::runtime_error("AppServerProcess: appserver exited (code " +
                                     std::to_string(m_process->exitCode()) + "):\n" + log().toStdString());
        if (m_options.logFile.isEmpty())
            m_process->waitForReadyRead(20);  // and log() drains the pipe
        else
            QThread::msleep(20);
        log();
    }
    throw std::runtime_error("AppServerProcess: appserver did not start listening:\n" + log().toStdString());
}

int AppServerProcess::terminate(int timeoutMs) {
    // A server that has already ended gets no signal and its exit code is returned; -1 if none was
    // ever started.
    if (!isRunning())
        return m_process ? m_process->exitCode() : -1;
    ::kill(pid_t(m_process->processId()), SIGTERM);
    return waitForExit(timeoutMs);
}

void AppServerProcess::kill() {
    if (!isRunning())
        return;
    m_process->kill();
    waitForExit();
}

int AppServerProcess::waitForExit(int timeoutMs) {
    if (!m_process)
        return -1;
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(timeoutMs)) {
        // The kill gets up to 5 s more to take effect, so with the default timeout this can last
        // 20 s.
        m_process->kill();
        m_process->waitForFinished(5000);
        log();
        return -1;
    }
    log();
    // After a crash or death by a signal exitCode() has no meaning, hence -1.
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}
