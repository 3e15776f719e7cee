#include "host/PresetStore.h"

#include "host/HostSettings.h"

#include <QCollator>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QLockFile>
#include <QRandomGenerator>
#include <QThread>

#include "platform/core/SafeFileWriter.h"

#include <algorithm>
#include <stdexcept>

namespace {

const QString kFormatKey = QStringLiteral("formato");
const QString kFormat = QStringLiteral("filtros-salvos/1");
const QString kScreensKey = QStringLiteral("telas");
const QString kOptionsKey = QStringLiteral("opcoes");
const QString kControlsKey = QStringLiteral("controles");

// All or nothing: one option that is not a string rejects the whole preset, so ["a", 1] gives
// nullopt rather than a filter with a line missing. The controls may be absent, which reads as an
// empty object, but a null or a list in their place is rejected.
std::optional<Preset> decode(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject entry = value.toObject();
    const QJsonValue options = entry.value(kOptionsKey);
    const QJsonValue controls = entry.value(kControlsKey);
    if (!options.isArray() || !(controls.isObject() || controls.isUndefined()))
        return std::nullopt;
    Preset preset;
    for (const QJsonValue& line : options.toArray()) {
        if (!line.isString())
            return std::nullopt;
        preset.options << line.toString();
    }
    preset.controls = controls.toObject();
    return preset;
}

// Both keys are written even when empty, because decode rejects an entry without the options
// array.
QJsonObject encode(const Preset& preset) {
    QJsonObject entry;
    entry.insert(kOptionsKey, QJsonArray::fromStringList(preset.options));
    entry.insert(kControlsKey, preset.controls);
    return entry;
}

// QLockFile's own wait sleeps 100 ms and more between tries; saves are short,
// so a waiting save looks again every few milliseconds.
bool takeLock(QLockFile& lock) {
    QDeadlineTimer deadline(PresetStore::kLockWaitMs);
    while (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::PermissionError || lock.error() == QLockFile::UnknownError ||
            deadline.hasExpired())
            return false;
        QThread::msleep(1 + QRandomGenerator::global()->bounded(4));
    }
    return true;
}

// QLockFile does not say why it could not create its file; writing one beside
// it does.
QString whyNotWritable(const QString& lockPath) {
    const QString probe = lockPath + QStringLiteral(".probe");
    const QString reason = SafeFileWriter::writeWhole(probe, QByteArrayLiteral("x"));
    QFile::remove(probe);
    return reason.isEmpty() ? QStringLiteral("motivo desconhecido") : reason;
}

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// One decimal with the Brazilian comma: 16777216 bytes read as "16,0 MB".
QString megabytes(qint64 bytes) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(double(bytes) / (1024 * 1024), 'f', 1) +
           QStringLiteral(" MB");
}

// The article is part of the text because it lands in the middle of a sentence ("veio uma lista
// onde se esperava um objeto"). Object and Undefined share the last return; screenEntry has
// already returned for both before it asks.
QString kindOf(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Array: return QStringLiteral("uma lista");
        case QJsonValue::String: return QStringLiteral("um texto");
        case QJsonValue::Double: return QStringLiteral("um número");
        case QJsonValue::Bool: return QStringLiteral("um valor lógico");
        case QJsonValue::Null: return QStringLiteral("null");
        case QJsonValue::Object:
        case QJsonValue::Undefined: break;
    }
    return QStringLiteral("um objeto");
}

}  // namespace

PresetStore::PresetStore(const QString& screenKey, const QString& filePath)
    : m_screenKey(screenKey), m_filePath(filePath) {}

QString PresetStore::defaultFilePath() {
    return QDir(HostSettings::configDirectory()).filePath(QStringLiteral("filtros-salvos.json"));
}

// Takes the first free name: ".damaged", then ".damaged-2", ".damaged-3" and so on, so earlier
// copies survive. When the rename fails it must throw: returning would let readFile answer with an
// empty root, and a save would then write over the very file meant to be kept.
void PresetStore::setAside(const QString& why) {
    QString target = m_filePath + QStringLiteral(".damaged");
    for (int n = 2; QFile::exists(target); ++n)
        target = m_filePath + QStringLiteral(".damaged-%1").arg(n);
    if (!QFile::rename(m_filePath, target))
        fail(QStringLiteral("O arquivo de filtros salvos \"%1\" %2 e não pôde ser guardado à parte; "
                            "nada foi gravado nele.")
                 .arg(m_filePath, why));
    m_problems << QStringLiteral("O arquivo de filtros salvos \"%1\" %2. Ele foi guardado como \"%3\" "
                                 "e os filtros salvos nele não estão disponíveis.")
                      .arg(m_filePath, why, target);
}

QJsonObject PresetStore::readFile() {
    QFile file(m_filePath);
    // No file yet is the normal state before the first save, so it reads as an empty root without
    // a problem being noted.
    if (!file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("O arquivo de filtros salvos \"%1\" não pôde ser lido: %2")
                 .arg(m_filePath, file.errorString()));
    QByteArray bytes;
    if (file.size() <= kMaxFileBytes)
        bytes = file.read(kMaxFileBytes + 1);  // one byte more: a file that grew meanwhile is caught too
    // A file of exactly kMaxFileBytes is accepted. When the size check already failed, bytes is
    // empty and the maximum below picks the file size for the message.
    if (file.size() > kMaxFileBytes || bytes.size() > kMaxFileBytes)
        fail(QStringLiteral("O arquivo de filtros salvos \"%1\" tem %2, mais que o limite de %3; ele não foi lido "
                            "nem alterado. Mova-o ou reduza-o para usar os filtros salvos.")
                 .arg(m_filePath, megabytes(std::max(file.size(), qint64(bytes.size()))), megabytes(kMaxFileBytes)));
    // Closed before setAside may rename it, since Windows can refuse to rename an open file.
    file.close();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        setAside(QStringLiteral("está danificado (%1 na posição %2)").arg(error.errorString()).arg(error.offset));
        return QJsonObject();
    }
    const QJsonObject root = doc.object();
    // doc.object() is empty for a document that is an array, hence the separate isObject test. The
    // format text must match exactly, while a missing screens key is accepted and reads as no
    // screens.
    if (!doc.isObject() || root.value(kFormatKey).toString() != kFormat ||
        !(root.value(kScreensKey).isObject() || root.value(kScreensKey).isUndefined())) {
        setAside(QStringLiteral("não é um arquivo de filtros salvos deste sistema"));
        return QJsonObject();
    }
    return root;
}

QJsonObject PresetStore::screenEntry(const QJsonObject& root, bool forWriting) {
    const QJsonValue entry = root.value(kScreensKey).toObject().value(m_screenKey);
    // A screen that never saved anything has no entry; Undefined turns into an empty object here,
    // and the first save fills it.
    if (entry.isObject() || entry.isUndefined())
        return entry.toObject();
    const QString why = QStringLiteral("Os filtros salvos da tela \"%1\" no arquivo \"%2\" estão danificados (veio %3 "
                                       "onde se esperava um objeto) e foram mantidos como estão")
                            .arg(m_screenKey, m_filePath, kindOf(entry));
    // A writer would go on to insert a fresh group under the same key and lose the damaged one, so
    // it has to stop here. Readers only note the problem and see no presets.
    if (forWriting)
        fail(why + QStringLiteral("; nada foi gravado. Corrija ou remova essa entrada do arquivo."));
    m_problems << why + QLatin1Char('.');
    return QJsonObject();
}

void PresetStore::writeFile(QJsonObject root, const QJsonObject& screen) {
    QJsonObject screens = root.value(kScreensKey).toObject();
    screens.insert(m_screenKey, screen);
    root.insert(kFormatKey, kFormat);
    root.insert(kScreensKey, screens);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (bytes.size() > kMaxFileBytes)
        fail(QStringLiteral("O filtro não foi salvo: o arquivo de filtros salvos \"%1\" passaria de %2.")
                 .arg(m_filePath, megabytes(kMaxFileBytes)));
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    const QString reason = SafeFileWriter::writeWhole(m_filePath, bytes);
    if (!reason.isEmpty())
        fail(QStringLiteral("O arquivo de filtros salvos \"%1\" não pôde ser gravado: %2. Os filtros salvos "
                            "antes continuam nele.")
                 .arg(m_filePath, reason));
}

template <class Change>
void PresetStore::changeFile(Change change) {
    // Another host may be saving at the same time: the file is read again and
    // written under the lock, so neither save is lost.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    lock.setStaleLockTime(kLockStaleMs);
    if (!takeLock(lock)) {
        if (lock.error() != QLockFile::LockFailedError)
            fail(QStringLiteral("O arquivo de filtros salvos \"%1\" não pôde ser gravado: a trava \"%2\" não pôde "
                                "ser criada (%3). Os filtros salvos antes continuam nele.")
                     .arg(m_filePath, lock.fileName(), whyNotWritable(lock.fileName())));
        fail(QStringLiteral("O arquivo de filtros salvos \"%1\" está em uso por outro programa (trava \"%2\"); "
                            "nada foi gravado. Tente de novo.")
                 .arg(m_filePath, lock.fileName()));
    }
    const QJsonObject root = readFile();
    QJsonObject screen = screenEntry(root, true);
    change(screen);
    writeFile(root, screen);
}

QStringList PresetStore::names() {
    m_problems.clear();
    const QJsonObject screen = screenEntry(readFile(), false);
    QStringList result;
    for (auto it = screen.begin(); it != screen.end(); ++it) {
        // Decoded only to test it; the entry stays in the file and is named in problems().
        if (decode(it.value()))
            result << it.key();
        else
            m_problems << QStringLiteral("O filtro salvo \"%1\" está danificado e foi ignorado.").arg(it.key());
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(result.begin(), result.end(), collator);
    return result;
}

// Looks for the key without decoding, so a damaged preset counts as present and a caller can learn
// that a save would replace it.
bool PresetStore::contains(const QString& name) {
    m_problems.clear();
    return screenEntry(readFile(), true).contains(name);
}

Preset PresetStore::preset(const QString& name) {
    m_problems.clear();
    // When the whole group is damaged, screen is empty: the message below says the preset does not
    // exist, and problems() holds the actual cause.
    const QJsonObject screen = screenEntry(readFile(), false);
    if (!screen.contains(name))
        fail(QStringLiteral("O filtro salvo \"%1\" não existe.").arg(name));
    auto preset = decode(screen.value(name));
    if (!preset)
        fail(QStringLiteral("O filtro salvo \"%1\" está danificado e não pôde ser carregado.").arg(name));
    return *preset;
}

void PresetStore::save(const QString& name, const Preset& preset) {
    if (name.trimmed().isEmpty())
        fail(QStringLiteral("Informe um nome para o filtro."));
    m_problems.clear();
    changeFile([&](QJsonObject& screen) { screen.insert(name, encode(preset)); });
}

void PresetStore::remove(const QString& name) {
    m_problems.clear();
    changeFile([&](QJsonObject& screen) {
        if (!screen.contains(name))
            fail(QStringLiteral("O filtro salvo \"%1\" não existe.").arg(name));
        screen.remove(name);
    });
}
