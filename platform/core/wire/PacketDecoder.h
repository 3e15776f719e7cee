#pragma once

#include <QString>

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/NumberColumn.h"
#include "platform/core/StringColumn.h"
#include "platform/core/TDateTime.h"
#include "platform/core/wire/TDataPacket.h"

namespace wire {

// Builds a TDataPacket from the events of a streaming JSON parse (Boost.JSON's
// basic_parser), from the event after the packet's opening brace to the one
// that closes it: descriptors first, then each cell appended to its column as
// it is read. Nothing here fails: a fault is written into the packet and the
// rest of it is read past. A row shorter than the descriptors has no value in
// its last cells; cells past them are not read.
class PacketDecoder {
public:
    PacketDecoder();

    // The packet's object has opened; events go here until active() is false.
    // The text being parsed, when it is one piece, lets the columns be sized
    // once from the first rows instead of growing (and then shrinking).
    void begin(std::string_view wholeText = {});
    bool active() const { return !m_frames.empty(); }
    // The finished packet, once the closing event has come.
    std::shared_ptr<TDataPacket> take() { return std::move(m_packet); }
    // A packet that is not even an object.
    static std::shared_ptr<TDataPacket> notAnObject();

    // While a row is open and nothing in it is being read past, a string, a
    // number or a null is the row's next cell. Nearly every event of a packet
    // is one, so a caller asks inCells() first and these are inline.
    bool inCells() const { return m_inCells; }
    void cellString(std::string_view last) {
        Sink& sink = currentSink();
        if (sink.text) [[likely]]
            sink.text->append(last);
        else
            badCell(sink);
        ++m_cell;
        if (m_row <= 1 || m_row == kSizingRows) [[unlikely]]
            m_lastText = last.data();
    }
    void cellNumber(double value) {
        Sink& sink = currentSink();
        // A number too large for a double reads as infinite; a date must be a day of the calendar.
        if (sink.number && (sink.dateTime ? platform::isRepresentable(TDateTime(value)) : std::isfinite(value)))
            [[likely]]
            sink.number->append(value);
        else
            badCell(sink);
        ++m_cell;
    }
    void cellNull() {
        Sink& sink = currentSink();
        if (sink.text)
            sink.text->appendNull();
        else if (sink.number)
            sink.number->appendNull();
        ++m_cell;
    }

    // Every event, cells included.
    void objectBegin();
    void arrayBegin();
    void containerEnd();
    void key(std::string_view name);
    void stringPart(std::string_view piece);
    void string(std::string_view last) {
        if (m_inCells)
            cellString(last);
        else
            scalar(&last);
    }
    void number(double value) {
        if (m_inCells)
            cellNumber(value);
        else
            scalar(nullptr);
    }
    void integer(std::int64_t value) { number(static_cast<double>(value)); }
    void boolean(bool);
    void null() {
        if (m_inCells)
            cellNull();
        else
            scalar(nullptr);
    }

private:
    static constexpr int kSizingRows = 64;  // rows read before the columns are sized for the rest
    enum class Frame : unsigned char { Packet, Fields, Descriptor, Rows, Row };
    // Where a cell goes: the column of its field, if the platform holds the
    // field's type. The sink past the last field takes the cells a row has
    // too many.
    struct Sink {
        StringColumn* text = nullptr;
        NumberColumn* number = nullptr;
        bool dateTime = false;
        int* firstBadRow = nullptr;
    };

    Sink& currentSink() { return m_sinks[m_cell < m_width ? m_cell : m_width]; }
    [[gnu::noinline]] void badCell(Sink& sink);

    void skipValue();
    void containerBegin(bool isList);
    void structureEnd();
    void scalar(const std::string_view* last);  // last: the value's last piece when it is a string
    bool packetMember(bool isList);
    void descriptorMember(const std::string* text);
    void padRow();
    void notAList();
    void sizeColumns();
    void laterFault(const QString& fault);
    void createColumns();
    void finishColumns();

    std::shared_ptr<TDataPacket> m_packet;
    std::vector<Frame> m_frames;
    int m_skip = 0;  // depth inside a value being read past
    bool m_inCells = false;
    std::string m_key;   // the member whose value comes next
    std::string m_text;  // a descriptor's text so far
    TDataPacket::Field m_descriptor;
    bool m_nameSeen = false;
    bool m_typeSeen = false;
    bool m_fieldsSeen = false;
    bool m_rowsSeen = false;
    bool m_fieldsList = false;
    bool m_rowsList = false;
    QString m_laterFault;  // a fault found once "fields" and "rows" were there
    std::vector<Sink> m_sinks;
    std::string_view m_wholeText;
    const char* m_lastText = nullptr;     // where the last text cell was read
    const char* m_firstRowEnd = nullptr;  // m_lastText after the first row
    int m_width = 0;                      // fields per row
    int m_row = 0;                        // 1-based number of the row being read
    int m_cell = 0;                       // cells read in it
    bool m_stopped = false;               // a row that is no list came: the rest is not read
};

// Decodes a packet's JSON text, given in pieces as it arrived. A text that is
// not JSON gives nullptr and *error says why; any other fault is in the packet.
DataPacketRef decodePacket(std::span<const std::string_view> pieces, QString* error);
inline DataPacketRef decodePacket(std::string_view text, QString* error) {
    return decodePacket(std::span<const std::string_view>(&text, 1), error);
}

}  // namespace wire
