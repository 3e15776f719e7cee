// Any bytes as a server's reply and as a data packet, through the client's
// public entry points: the reply parser and TClientDataSet::SetData. Either
// they are read, and every cell can be read back, or they are refused with
// the decoder's own error; nothing else (no other exception, no memory fault).
#include "platform/core/EDatabaseError.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/wire/ReplyDecoder.h"

#include <QByteArray>

#include <cstdint>

namespace {

void readEveryCell(TClientDataSet& dataSet) {
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        for (TField* field : dataSet.Fields()) {
            (void)field->AsString();
            (void)field->DisplayText();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)wire::parseReply(std::string_view(text.constData(), size));
    } catch (const wire::ProtocolError&) {
    }

    TClientDataSet dataSet;
    dataSet.setObjectName(QStringLiteral("cdsFuzz"));
    new TStringField(&dataSet, QStringLiteral("CDFILIAL"), 4);
    new TDateTimeField(&dataSet, QStringLiteral("DTLOGATIVFILIAL"));
    new TFloatField(&dataSet, QStringLiteral("NRATIVIDADEFILIAL"));
    try {
        dataSet.SetData(text);
    } catch (const EDatabaseError&) {
        return 0;
    }
    readEveryCell(dataSet);
    return 0;
}
