#include "tests/support/TestCertificates.h"

#include <QProcess>

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
}

}  // namespace

TestCertificates::TestCertificates() {
    if (!m_dir.isValid())
        m_error = QStringLiteral("no temporary folder");
    else
        m_error = run(QStringLiteral(THROWAWAY_CA_SCRIPT), {m_dir.path()});
}

bool TestCertificates::issue(const QString& name, const QString& subjectAltNames) {
    const QString script = QStringLiteral(
        "set -e; cd \"$1\"; openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj \"/CN=$2\" "
        "-keyout \"$2.key\" -out \"$2.csr\" 2>/dev/null; "
        "openssl x509 -req -in \"$2.csr\" -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile <(printf 'subjectAltName=%s\\nextendedKeyUsage=serverAuth\\n' \"$3\") -out \"$2.crt\" 2>/dev/null");
    m_error = run(QStringLiteral("bash"),
                  {QStringLiteral("-c"), script, QStringLiteral("bash"), m_dir.path(), name, subjectAltNames});
    return m_error.isEmpty();
}
