#include "platform/core/wire/PacketDecoder.h"

#include "platform/core/wire/JsonEvents.h"

namespace wire {

namespace {

QString packetFault(const QString& what) { return QStringLiteral("Pacote de dados inválido: %1").arg(what); }

QString repeated(const char* member) {
    return QStringLiteral("o membro \"%1\" aparece mais de uma vez").arg(QLatin1String(member));
}

}  // namespace

PacketDecoder::PacketDecoder() { m_frames.reserve(8); }

void PacketDecoder::begin(std::string_view wholeText) {
    m_packet = std::make_shared<TDataPacket>();
    m_wholeText = wholeText;
    m_lastText = m_firstRowEnd = nullptr;
    m_frames.assign(1, Frame::Packet);
    m_skip = 0;
    m_inCells = false;
    m_key.clear();
    m_text.clear();
    m_fieldsSeen = m_rowsSeen = m_fieldsList = m_rowsList = false;
    m_laterFault.clear();
    m_sinks.clear();
    m_width = m_row = m_cell = 0;
    m_stopped = false;
}

std::shared_ptr<TDataPacket> PacketDecoder::notAnObject() {
    auto packet = std::make_shared<TDataPacket>();
    packet->m_packetFault = packetFault(QStringLiteral("esperado um objeto JSON"));
    return packet;
}

void PacketDecoder::laterFault(const QString& fault) {
    if (m_laterFault.isEmpty())
        m_laterFault = packetFault(fault);
}

void PacketDecoder::padRow() {
    while (m_cell < m_width)
        cellNull();
}

// "fields" and "rows" are read once each, "fields" first: the rows are read
// into the columns its descriptors make.
bool PacketDecoder::packetMember(bool isList) {
    bool* seen = nullptr;
    bool* list = nullptr;
    if (m_key == "fields") {
        seen = &m_fieldsSeen;
        list = &m_fieldsList;
    } else if (m_key == "rows") {
        seen = &m_rowsSeen;
        list = &m_rowsList;
    } else {
        return false;
    }
    if (*seen) {
        laterFault(repeated(m_key.c_str()));
        return false;
    }
    *seen = true;
    *list = isList;
    if (isList && list == &m_rowsList && !m_fieldsList) {
        laterFault(QStringLiteral("\"rows\" vem antes de \"fields\""));
        return false;
    }
    return isList;
}

void PacketDecoder::descriptorMember(const std::string* text) {
    if (m_key != "name" && m_key != "type")
        return;
    bool& seen = m_key == "name" ? m_nameSeen : m_typeSeen;
    if (seen)
        laterFault(QStringLiteral("o campo %1 repete \"%2\"")
                       .arg(m_packet->m_fields.size() + 1)
                       .arg(QString::fromStdString(m_key)));
    seen = true;
    if (text)
        (m_key == "name" ? m_descriptor.name : m_descriptor.type) = *text;
}

void PacketDecoder::badCell(Sink& sink) {
    if (sink.text)
        sink.text->appendNull();
    else if (sink.number)
        sink.number->appendNull();
    if (sink.firstBadRow && *sink.firstBadRow == 0)
        *sink.firstBadRow = m_row;
}

void PacketDecoder::skipValue() {
    if (m_skip == 0 && m_inCells) {
        badCell(currentSink());  // a list or an object as a cell
        ++m_cell;
        m_inCells = false;
    }
    ++m_skip;
}

void PacketDecoder::objectBegin() {
    if (m_skip > 0 || m_inCells)
        skipValue();
    else
        containerBegin(false);
}

void PacketDecoder::arrayBegin() {
    if (m_skip > 0 || m_inCells) {
        skipValue();
    } else if (m_frames.back() == Frame::Rows && !m_stopped) {
        if (m_row == 1)
            m_firstRowEnd = m_lastText;
        else if (m_row == kSizingRows)
            sizeColumns();
        ++m_row;
        m_cell = 0;
        m_frames.push_back(Frame::Row);
        m_inCells = true;
    } else {
        containerBegin(true);
    }
}

void PacketDecoder::containerEnd() {
    if (m_skip > 0) {
        if (--m_skip == 0 && m_frames.back() == Frame::Row)
            m_inCells = true;
    } else if (m_inCells) {
        m_frames.pop_back();
        m_inCells = false;
        if (m_cell < m_width)
            padRow();
    } else {
        structureEnd();
    }
}

void PacketDecoder::key(std::string_view name) {
    if (m_skip == 0)
        m_key.assign(name.data(), name.size());
}

void PacketDecoder::stringPart(std::string_view piece) {
    if (m_skip > 0)
        return;
    if (!m_inCells) {
        m_text.append(piece.data(), piece.size());
    } else if (StringColumn* column = currentSink().text) {
        column->appendPiece(piece);
    }
}

void PacketDecoder::boolean(bool) {
    if (m_inCells) {
        badCell(currentSink());
        ++m_cell;
    } else {
        scalar(nullptr);
    }
}

void PacketDecoder::containerBegin(bool isList) {
    switch (m_frames.back()) {
        case Frame::Packet:
            if (packetMember(isList)) {
                if (m_key == "rows")
                    createColumns();
                m_frames.push_back(m_key == "rows" ? Frame::Rows : Frame::Fields);
                return;
            }
            break;
        case Frame::Fields:
            if (!isList) {
                m_descriptor = {};
                m_nameSeen = m_typeSeen = false;
                m_key.clear();
                m_frames.push_back(Frame::Descriptor);
                return;
            }
            m_packet->m_fields.emplace_back();  // a descriptor that is no object names no field
            break;
        case Frame::Descriptor: descriptorMember(nullptr); break;
        case Frame::Rows: notAList(); break;
        default: break;
    }
    ++m_skip;
}

void PacketDecoder::scalar(const std::string_view* last) {
    if (m_skip > 0)
        return;
    const std::string* text = nullptr;
    if (last) {
        m_text.append(last->data(), last->size());
        text = &m_text;
    }
    switch (m_frames.back()) {
        case Frame::Packet: packetMember(false); break;
        case Frame::Fields: m_packet->m_fields.emplace_back(); break;
        case Frame::Descriptor: descriptorMember(text); break;
        case Frame::Rows: notAList(); break;
        default: break;
    }
    m_text.clear();
}

// An entry of "rows" that is not a list stops the reading of rows.
void PacketDecoder::notAList() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_packet->m_badRow = ++m_row;
    m_packet->m_badRowFault = packetFault(QStringLiteral("a linha %1 não é uma lista").arg(m_row));
}

void PacketDecoder::structureEnd() {
    const Frame closed = m_frames.back();
    m_frames.pop_back();
    switch (closed) {
        case Frame::Descriptor: m_packet->m_fields.push_back(std::move(m_descriptor)); break;
        case Frame::Packet:
            if (!m_fieldsList)
                m_packet->m_packetFault = packetFault(QStringLiteral("falta a lista \"fields\""));
            else if (!m_rowsList)
                m_packet->m_packetFault = packetFault(QStringLiteral("falta a lista \"rows\""));
            else
                m_packet->m_packetFault = m_laterFault;
            m_packet->m_rowCount = m_row;
            finishColumns();
            break;
        default: break;
    }
}

void PacketDecoder::createColumns() {
    std::vector<TDataPacket::Field>& fields = m_packet->m_fields;
    m_width = static_cast<int>(fields.size());
    m_sinks.assign(fields.size() + 1, Sink{});
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TDataPacket::Field& field = fields[i];
        Sink& sink = m_sinks[i];
        if (field.type == "string") {
            auto column = std::make_shared<StringColumn>();
            sink.text = column.get();
            field.column = std::move(column);
        } else if (field.type == "datetime" || field.type == "float") {
            sink.dateTime = field.type == "datetime";
            auto column = std::make_shared<NumberColumn>(sink.dateTime);
            sink.number = column.get();
            field.column = std::move(column);
        } else {
            continue;  // a type the platform does not hold: no column, and no cell of it is bad
        }
        sink.firstBadRow = &field.firstBadRow;
    }
}

// After kSizingRows rows, the bytes a row took in the text so far tell how many
// rows the rest of the text holds at most; every column gets room for them.
void PacketDecoder::sizeColumns() {
    const char* begin = m_wholeText.data();
    const char* end = begin + m_wholeText.size();
    const auto inText = [&](const char* at) { return at && at >= begin && at < end; };
    if (!inText(m_firstRowEnd) || !inText(m_lastText) || m_lastText <= m_firstRowEnd)
        return;
    const double rowBytes = double(m_lastText - m_firstRowEnd) / (kSizingRows - 1);
    const double rows = (kSizingRows + double(end - m_lastText) / rowBytes) * 1.05 + 16;
    for (const Sink& sink : m_sinks) {
        if (sink.number) {
            sink.number->reserve(std::size_t(rows));
        } else if (sink.text) {
            const double textPerRow = double(sink.text->textBytes()) / kSizingRows;
            sink.text->reserve(std::size_t(rows), std::size_t(textPerRow * rows * 1.05));
        }
    }
}

void PacketDecoder::finishColumns() {
    for (const Sink& sink : m_sinks) {
        if (sink.text)
            sink.text->releaseSpare();
        else if (sink.number)
            sink.number->releaseSpare();
    }
}

namespace {

// A packet as a whole JSON text: the packet's object, or something else, in
// which nothing is read.
class PacketDocument {
public:
    explicit PacketDocument(std::string_view wholeText) : m_wholeText(wholeText) {}

    void objectBegin() {
        if (inPacket())
            m_decoder.objectBegin();
        else
            start(true);
    }
    void arrayBegin() {
        if (inPacket())
            m_decoder.arrayBegin();
        else
            start(false);
    }
    void containerEnd() {
        if (!inPacket())
            return;
        m_decoder.containerEnd();
        if (!m_decoder.active())
            m_packet = m_decoder.take();
    }
    void key(std::string_view name) {
        if (inPacket())
            m_decoder.key(name);
    }
    void stringPart(std::string_view piece) {
        if (inPacket())
            m_decoder.stringPart(piece);
    }
    void string(std::string_view last) {
        if (inPacket())
            m_decoder.string(last);
        else
            start(false);
    }
    void number(double value) {
        if (inPacket())
            m_decoder.number(value);
        else
            start(false);
    }
    void integer(std::int64_t value) {
        if (inPacket())
            m_decoder.integer(value);
        else
            start(false);
    }
    void boolean(bool value) {
        if (inPacket())
            m_decoder.boolean(value);
        else
            start(false);
    }
    void null() {
        if (inPacket())
            m_decoder.null();
        else
            start(false);
    }

    DataPacketRef packet() const { return m_packet; }

private:
    bool inPacket() const { return m_decoder.active(); }
    void start(bool isObject) {
        if (m_started)
            return;
        m_started = true;
        if (isObject)
            m_decoder.begin(m_wholeText);
        else
            m_packet = PacketDecoder::notAnObject();
    }

    std::string_view m_wholeText;
    PacketDecoder m_decoder;
    bool m_started = false;
    DataPacketRef m_packet;
};

}  // namespace

DataPacketRef decodePacket(std::span<const std::string_view> pieces, QString* error) {
    PacketDocument document(pieces.size() == 1 ? pieces[0] : std::string_view());
    const std::string fault = jsonevents::parse(pieces, document);
    if (!fault.empty()) {
        if (error)
            *error = QString::fromStdString(fault);
        return nullptr;
    }
    return document.packet();
}

}  // namespace wire
