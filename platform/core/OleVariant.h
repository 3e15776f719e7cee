#pragma once

#include <QVariant>

#include "platform/core/TDateTime.h"

// An automation variant. What a remote call gives and what a dataset loads
// travel in it: typed values, a reply envelope (ReplyEnvelopeRef, see
// wire/ReplyEnvelope.h) and a decoded data packet (DataPacketRef, see
// wire/TDataPacket.h), both shared, never copied.
using OleVariant = QVariant;
