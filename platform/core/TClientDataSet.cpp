#include "platform/core/TClientDataSet.h"

#include <boost/json/parse.hpp>

#include "platform/core/PacketLoader.h"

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

void TClientDataSet::SetData(const OleVariant& packet) {
    const PacketLoader loader(dataFields(), name());
    ColumnStore store;
    if (const JsonDocumentRef* ref = jsonRefOf(packet); ref && !ref->isNull()) {
        store = loader.load(ref->value(), emptyStore());
    } else if (packet.metaType().id() == QMetaType::QByteArray || packet.metaType().id() == QMetaType::QString) {
        const QByteArray text =
            packet.metaType().id() == QMetaType::QString ? packet.toString().toUtf8() : packet.toByteArray();
        boost::system::error_code error;
        const boost::json::value parsed =
            boost::json::parse(boost::json::string_view(text.constData(), text.size()), error);
        if (error)
            fail(QStringLiteral("Pacote de dados inválido em '%1': %2")
                     .arg(name(), QString::fromStdString(error.message())));
        store = loader.load(parsed, emptyStore());
    } else {
        fail(QStringLiteral("'%1' recebeu algo que não é um pacote de dados (%2)")
                 .arg(name(), QString::fromLatin1(packet.typeName())));
    }
    m_hasData = true;
    loadStore(std::move(store));
}
