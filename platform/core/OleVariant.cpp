#include "platform/core/OleVariant.h"

#include "platform/core/wire/ReplyEnvelope.h"
#include "platform/core/wire/TDataPacket.h"

#include <QMetaType>

namespace {

// Registers the platform's value types with Qt's meta-type system when the
// library loads, so queued signals and QVariant comparisons know them.
const bool registered = [] {
    qRegisterMetaType<TDateTime>("TDateTime");
    qRegisterMetaType<DataPacketRef>("DataPacketRef");
    qRegisterMetaType<ReplyEnvelopeRef>("ReplyEnvelopeRef");
    return true;
}();

}  // namespace
