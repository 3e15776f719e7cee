#pragma once

#include <QByteArray>

#include <boost/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/OleVariant.h"
#include "platform/core/wire/PacketDecoder.h"

// Builds data packets for tests: descriptors first, then rows of JSON cells.
class PacketBuilder {
public:
    PacketBuilder& field(const std::string& name, const std::string& type, int size = 0) {
        boost::json::object d{{"name", name}, {"type", type}};
        if (size > 0)
            d["size"] = size;
        m_fields.push_back(std::move(d));
        return *this;
    }
    PacketBuilder& row(boost::json::array cells) {
        m_rows.push_back(std::move(cells));
        return *this;
    }
    boost::json::value json() const { return boost::json::object{{"fields", m_fields}, {"rows", m_rows}}; }
    // Decoded into columns, as CheckResultServ gives a packet.
    OleVariant packet() const { return toOleVariant(wire::decodePacket(boost::json::serialize(json()), nullptr)); }
    QByteArray text() const { return QByteArray::fromStdString(boost::json::serialize(json())); }

private:
    boost::json::array m_fields;
    boost::json::array m_rows;
};
