#include "platform/core/TClientDataSet.h"

#include "platform/core/wire/PacketDecoder.h"
#include "platform/core/wire/PacketLoader.h"

TClientDataSet::TClientDataSet(QObject* owner) : TDataSet(owner) {}

void TClientDataSet::checkCanOpen() const {
    if (!m_hasData)
        fail(QStringLiteral("'%1' não tem dados: carregue um pacote ou crie a tabela").arg(name()));
}

void TClientDataSet::releaseData() {
    dropRows();
    m_hasData = false;
}

void TClientDataSet::CreateDataSet() {
    m_hasData = true;
    loadStore(emptyStore());
}

void TClientDataSet::EmptyDataSet() {
    if (!Active())
        fail(QStringLiteral("Operação não permitida: '%1' está fechado").arg(name()));
    loadStore(emptyStore());
}

DataPacketRef TClientDataSet::packetFrom(const OleVariant& packet) const {
    if (packetOf(packet))
        return packet.value<DataPacketRef>();
    const int type = packet.metaType().id();
    if (type != QMetaType::QByteArray && type != QMetaType::QString)
        fail(QStringLiteral("'%1' recebeu algo que não é um pacote de dados (%2)")
                 .arg(name(), QString::fromLatin1(packet.typeName())));
    const QByteArray text = type == QMetaType::QString ? packet.toString().toUtf8() : packet.toByteArray();
    QString error;
    DataPacketRef decoded =
        wire::decodePacket(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), &error);
    if (!decoded)
        fail(QStringLiteral("Pacote de dados inválido em '%1': %2").arg(name(), error));
    return decoded;
}

void TClientDataSet::SetData(const OleVariant& packet) {
    const DataPacketRef decoded = packetFrom(packet);
    ColumnStore store = wire::PacketLoader(dataFields(), name()).load(*decoded);
    m_hasData = true;
    loadStore(std::move(store));
}
