#pragma once

#include "platform/core/OleVariant.h"
#include "platform/core/TDataSet.h"
#include "platform/core/TDateTimeField.h"
#include "platform/core/TFloatField.h"
#include "platform/core/TStringField.h"
#include "platform/core/wire/TDataPacket.h"

// A dataset filled whole from a data packet, or created empty from its
// declared fields.
class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject* owner = nullptr);

    void CreateDataSet();  // empty table from the declared fields, opened
    void EmptyDataSet();   // removes all rows; the dataset stays open

    // Replaces all rows with the packet's and opens on the first row. Accepts a
    // decoded packet (DataPacketRef, as CheckResultServ gives it), whose columns
    // it takes over, or the packet's JSON text (QByteArray or QString). Every
    // declared data field must be a packet column of the same kind, else
    // EDatabaseError names the field; other columns are ignored. On error the
    // dataset keeps what it had.
    void SetData(const OleVariant& packet);

protected:
    void checkCanOpen() const override;
    void releaseData() override;

private:
    DataPacketRef packetFrom(const OleVariant& packet) const;

    bool m_hasData = false;
};
