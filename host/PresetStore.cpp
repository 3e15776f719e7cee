#include "host/PresetStore.h"

#include "host/HostSettings.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kFormatKey = QStringLiteral("formato");
const QString kFormat = QStringLiteral("filtros-salvos/1");
const QString kScreensKey = QStringLiteral("telas");
const QString kOptionsKey = QStringLiteral("opcoes");
const QString kControlsKey = QStringLiteral("controles");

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

QJsonObject encode(const Preset& preset) {
    QJsonObject entry;
    entry.insert(kOptionsKey, QJsonArray::fromStringList(preset.options));
    entry.insert(kControlsKey, preset.controls);
    return entry;
}

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

}  // namespace

PresetStore::PresetStore(const QString& screenKey, const QString& filePath)
    : m_screenKey(screenKey), m_filePath(filePath) {}

QString PresetStore::defaultFilePath() {
    return QDir(HostSettings::configDirectory()).filePath(QStringLiteral("filtros-salvos.json"));
}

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
    if (!file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("O arquivo de filtros salvos \"%1\" não pôde ser lido: %2")
                 .arg(m_filePath, file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        setAside(QStringLiteral("está danificado (%1 na posição %2)").arg(error.errorString()).arg(error.offset));
        return QJsonObject();
    }
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(kFormatKey).toString() != kFormat ||
        !(root.value(kScreensKey).isObject() || root.value(kScreensKey).isUndefined())) {
        setAside(QStringLiteral("não é um arquivo de filtros salvos deste sistema"));
        return QJsonObject();
    }
    return root;
}

void PresetStore::writeFile(const QJsonObject& root) {
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("O arquivo de filtros salvos \"%1\" não pôde ser gravado: %2")
                 .arg(m_filePath, file.errorString()));
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit())
        fail(QStringLiteral("O arquivo de filtros salvos \"%1\" não pôde ser gravado: %2")
                 .arg(m_filePath, file.errorString()));
}

QStringList PresetStore::names() {
    m_problems.clear();
    const QJsonObject screen = readFile().value(kScreensKey).toObject().value(m_screenKey).toObject();
    QStringList result;
    for (auto it = screen.begin(); it != screen.end(); ++it) {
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

bool PresetStore::contains(const QString& name) {
    m_problems.clear();
    return readFile().value(kScreensKey).toObject().value(m_screenKey).toObject().contains(name);
}

Preset PresetStore::preset(const QString& name) {
    m_problems.clear();
    const QJsonObject screen = readFile().value(kScreensKey).toObject().value(m_screenKey).toObject();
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
    QJsonObject root = readFile();
    QJsonObject screens = root.value(kScreensKey).toObject();
    QJsonObject screen = screens.value(m_screenKey).toObject();
    screen.insert(name, encode(preset));
    screens.insert(m_screenKey, screen);
    root.insert(kFormatKey, kFormat);
    root.insert(kScreensKey, screens);
    writeFile(root);
}

void PresetStore::remove(const QString& name) {
    m_problems.clear();
    QJsonObject root = readFile();
    QJsonObject screens = root.value(kScreensKey).toObject();
    QJsonObject screen = screens.value(m_screenKey).toObject();
    if (!screen.contains(name))
        fail(QStringLiteral("O filtro salvo \"%1\" não existe.").arg(name));
    screen.remove(name);
    screens.insert(m_screenKey, screen);
    root.insert(kFormatKey, kFormat);
    root.insert(kScreensKey, screens);
    writeFile(root);
}
