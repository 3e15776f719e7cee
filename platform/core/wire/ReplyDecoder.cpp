#include "platform/core/wire/ReplyDecoder.h"

#include "platform/core/TDateTime.h"
#include "platform/core/wire/JsonEvents.h"
#include "platform/core/wire/PacketDecoder.h"

#include <cmath>
#include <vector>

namespace wire {

namespace {

QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Leaves by exception, so the code after a check in reply() may rely on what was checked, such as
// a set m_errorCode.
[[noreturn]] void protocolError(const QString& what) {
    throw ProtocolError(QStringLiteral("Resposta inválida do servidor: %1").arg(what).toStdString());
}

// One JSON scalar as the events give it.
struct Scalar {
    // Integer is kept apart from Number because "id" and "code" accept integers alone; for
    // returns, references and dates the two are treated alike.
    enum class Kind { Text, Number, Integer, Bool, Null };
    Kind kind;
    QVariant value;  // the typed value it stands for: QString, double, bool or null
    // The exact value, needed because the double in value rounds integers beyond 2^53.
    std::int64_t integer = 0;
};

// The objects and lists of a reply that mean something; anything else is read past.
enum class Frame : unsigned char { Reply, Result, Refs, RefValue, Error, Envelope, Data };

// The members of those objects, each allowed once.
enum class Member : unsigned char {
    // A key without meaning in the current object: its value is read past and repeating it is no
    // fault.
    None,
    JsonRpc,
    Id,
    Result,
    Error,
    Return,
    Refs,
    Ref,
    Code,
    Message,
    Ok,
    // Separate from Error because the key "error" means an object in the reply but a text in the
    // envelope.
    EnvelopeError,
    Data,
    Date
};

// Reads a JSON-RPC response, or an envelope on its own, from parse events.
// What the frame says is gathered while reading and judged at the end, in
// the order a reader would check it; a returned envelope's packets are
// handed to a PacketDecoder, which fills their columns.
class ReplyReader {
public:
    // Says what the root value is. With Envelope the root itself is the envelope; with Reply the
    // envelope is looked for under result.return.
    enum class Document { Reply, Envelope };
    // wholeText: the text being parsed when it is one piece (see PacketDecoder::begin).
    ReplyReader(Document document, std::string_view wholeText) : m_document(document), m_wholeText(wholeText) {
        // The deepest chains, Reply, Result, Envelope, Data and Reply, Result, Refs, RefValue,
        // hold four frames. Packets and skipped values push none, so the stack does not
        // reallocate.
        m_frames.reserve(8);
    }

    void objectBegin() {
        if (m_packet.active())
            return m_packet.objectBegin();
        // Inside a skipped value the depth is just counted. For an unknown member holding [{}],
        // the list makes m_skip 1 and the object 2; their two ends bring it back to 0 and reading
        // resumes in the same frame.
        if (m_skip > 0 || !containerBegin(true))
            ++m_skip;
    }
    void arrayBegin() {
        if (m_packet.active())
            return m_packet.arrayBegin();
        if (m_skip > 0 || !containerBegin(false))
            ++m_skip;
    }
    void containerEnd() {
        if (m_packet.active()) {
            m_packet.containerEnd();
            // The packet's own closing brace is passed to it first. If that ends the packet, its
            // table is collected here, and no frame is popped because none was pushed for it.
            if (!m_packet.active())
                m_envelope->tables.push_back(m_packet.take());
            return;
        }
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        frameEnd();
    }
    void key(std::string_view name) {
        if (m_packet.active())
            return m_packet.key(name);
        if (m_skip > 0)
            return;
        // Copied because the key is needed again when the value's event comes.
        m_key.assign(name.data(), name.size());
        // Read at once: the key "$date" inside a by-reference value overwrites m_key before that
        // value is complete.
        if (m_frames.back().frame == Frame::Refs)
            readRefPosition();
    }
    void stringPart(std::string_view piece) {
        if (m_packet.active())
            return m_packet.stringPart(piece);
        // Text inside a skipped value must not be gathered, or it would end up at the front of the
        // next string that counts.
        if (m_skip == 0)
            m_text.append(piece.data(), piece.size());
    }
    // A packet's cells first: they are nearly every event of a reply, and this
    // much is inlined into the parser's loop; the rest is not.
    void string(std::string_view last) {
        if (m_packet.inCells())
            m_packet.cellString(last);
        else
            otherString(last);
    }
    void number(double value) {
        if (m_packet.inCells())
            m_packet.cellNumber(value);
        else
            otherNumber(value);
    }
    void integer(std::int64_t value) {
        if (m_packet.inCells())
            m_packet.cellNumber(static_cast<double>(value));
        else
            otherInteger(value);
    }
    void null() {
        if (m_packet.inCells())
            m_packet.cellNull();
        else
            otherNull();
    }
    void boolean(bool value);

    RpcReply reply() const;
    ReplyEnvelopeRef envelope() const;

private:
    struct Open {
        Frame frame;
        // Bit n stands for the Member with value n: Id is 2, so meeting "id" sets 4. It lives in
        // the frame, so each object starts with none met.
        unsigned seen = 0;  // the members met so far, one bit each
    };

    [[gnu::noinline]] void otherString(std::string_view last);
    [[gnu::noinline]] void otherNumber(double value);
    [[gnu::noinline]] void otherInteger(std::int64_t value);
    [[gnu::noinline]] void otherNull();
    bool containerBegin(bool isObject);
    void scalar(const Scalar& value);
    void frameEnd();
    Member member() const;
    bool firstTime(Member which);
    void startEnvelope(bool isObject);
    void typedValue(const Scalar& value, QVariant& target, QString& fault) const;
    void refFault(const QString& what);
    void readRefPosition();

    Document m_document;
    // A view, not a copy: the text must stay alive while the reader is parsing.
    std::string_view m_wholeText;
    // The open containers that have a meaning, innermost last. Skipped values are counted in
    // m_skip and packets are followed by m_packet, so back() is the object a key belongs to when
    // neither is active.
    std::vector<Open> m_frames;
    bool m_started = false;
    int m_skip = 0;
    std::string m_key;
    // The pieces of the string being read; empty again once the string is complete.
    std::string m_text;
    PacketDecoder m_packet;

    // What the reply said, judged by reply().
    bool m_isObject = false;
    QString m_structureFault;  // a member given twice
    std::optional<QString> m_version;
    bool m_hasId = false;
    std::optional<std::int64_t> m_id;  // nullopt: null or not an integer
    bool m_idIsNull = false;
    bool m_hasError = false;
    bool m_errorIsObject = false;
    std::optional<std::int64_t> m_errorCode;
    std::optional<QString> m_errorMessage;
    bool m_resultIsObject = false;
    bool m_hasReturn = false;
    // Null is a valid return, so m_hasReturn, not this value, tells whether "return" was there.
    QVariant m_returnValue;
    QString m_returnFault;
    QMap<int, QVariant> m_refs;
    QString m_refsFault;
    int m_refPosition = -1;  // the by-reference value being read; -1 when its key is bad
    std::optional<double> m_refDate;
    QString m_refValueFault;
    // Counts all members, repeated ones too, since a typed date must have exactly one.
    int m_refMembers = 0;
    // Set while "return" is an object or a list and dropped again if it proves to be a date;
    // reply() picks the envelope over m_returnValue when it is set.
    std::shared_ptr<ReplyEnvelope> m_envelope;
    std::optional<double> m_envelopeDate;  // {"$date": n} as a return is a date, not an envelope
    int m_envelopeMembers = 0;
};

// The last or sole piece of a string completes it; a string that arrives whole takes the same path
// with m_text empty before it.
void ReplyReader::otherString(std::string_view last) {
    if (m_packet.active())
        return m_packet.string(last);
    if (m_skip > 0)
        return;
    m_text.append(last.data(), last.size());
    scalar({Scalar::Kind::Text, utf8(m_text)});
    m_text.clear();
}

void ReplyReader::otherNumber(double value) {
    if (m_packet.active())
        m_packet.number(value);
    else if (m_skip == 0)
        scalar({Scalar::Kind::Number, value});
}

void ReplyReader::otherInteger(std::int64_t value) {
    if (m_packet.active())
        m_packet.integer(value);
    else if (m_skip == 0)
        scalar({Scalar::Kind::Integer, static_cast<double>(value), value});
}

void ReplyReader::otherNull() {
    if (m_packet.active())
        m_packet.null();
    else if (m_skip == 0)
        scalar({Scalar::Kind::Null, QVariant()});
}

void ReplyReader::boolean(bool value) {
    if (m_packet.active())
        m_packet.boolean(value);
    else if (m_skip == 0)
        scalar({Scalar::Kind::Bool, value});
}

// Gives the meaning of the last key in the innermost frame. In "refs" any key is a Ref, since the
// keys are positions, and in a RefValue scalar() tests the key itself.
Member ReplyReader::member() const {
    const std::string& k = m_key;
    switch (m_frames.back().frame) {
        case Frame::Reply:
            return k == "jsonrpc"  ? Member::JsonRpc
                   : k == "id"     ? Member::Id
                   : k == "result" ? Member::Result
                   : k == "error"  ? Member::Error
                                   : Member::None;
        case Frame::Result: return k == "return" ? Member::Return : k == "refs" ? Member::Refs : Member::None;
        case Frame::Refs: return Member::Ref;
        case Frame::RefValue: return Member::Date;
        case Frame::Error: return k == "code" ? Member::Code : k == "message" ? Member::Message : Member::None;
        case Frame::Envelope:
            return k == "ok"      ? Member::Ok
                   : k == "error" ? Member::EnvelopeError
                   : k == "data"  ? Member::Data
                   : k == "$date" ? Member::Date
                                  : Member::None;
        case Frame::Data: return Member::None;
    }
    return Member::None;
}

// Marks a member as met; a second time is a fault of the reply.
bool ReplyReader::firstTime(Member which) {
    Open& open = m_frames.back();
    if (which == Member::Ref) {
        // Positions are open-ended and have no bit, so the values already stored serve as the
        // record. A bad key has position -1 and is let through, its fault having been noted when
        // the key was read.
        if (m_refPosition >= 0 && m_refs.contains(m_refPosition)) {
            m_structureFault = QStringLiteral("o membro \"%1\" de \"refs\" aparece mais de uma vez").arg(m_refPosition);
            return false;
        }
        return true;
    }
    const unsigned bit = 1u << static_cast<unsigned>(which);
    if ((open.seen & bit) == 0) {
        open.seen |= bit;
        return true;
    }
    const QString fault = QStringLiteral("o membro \"%1\" aparece mais de uma vez").arg(utf8(m_key));
    // A fault inside the envelope stays with the envelope and does not make reply() throw. Other
    // repeats are faults of the whole reply.
    if (open.frame == Frame::Envelope) {
        if (m_envelope->fault.isEmpty())
            m_envelope->fault = fault;
    } else if (m_structureFault.isEmpty()) {
        m_structureFault = fault;
    }
    return false;
}

// A list gets an envelope with isObject false but no frame; the caller then returns false and its
// contents are read past.
void ReplyReader::startEnvelope(bool isObject) {
    m_envelope = std::make_shared<ReplyEnvelope>();
    m_envelope->isObject = isObject;
    m_envelopeMembers = 0;
    m_envelopeDate.reset();
    if (isObject)
        m_frames.push_back({Frame::Envelope});
}

// Keeps the first fault, which is the one reply() reports.
void ReplyReader::refFault(const QString& what) {
    if (m_refsFault.isEmpty())
        m_refsFault = what;
}

// A key of "refs" is an argument's 0-based position, as decimal text.
void ReplyReader::readRefPosition() {
    bool isNumber = false;
    // "0" gives 0. "x" and "-1" give -1 and a fault, after which the value is still read but not
    // stored.
    m_refPosition = utf8(m_key).toInt(&isNumber);
    if (!isNumber || m_refPosition < 0) {
        m_refPosition = -1;
        refFault(QStringLiteral("chave de \"refs\" não é uma posição de argumento"));
    }
}

// Opens an object or a list; false: it is read past.
bool ReplyReader::containerBegin(bool isObject) {
    // The root has no key and no enclosing frame, so it is handled before member() looks at
    // either.
    if (!m_started) {
        m_started = true;
        if (m_document == Document::Envelope) {
            startEnvelope(isObject);
            return isObject;
        }
        m_isObject = isObject;
        if (isObject)
            m_frames.push_back({Frame::Reply});
        return isObject;
    }
    if (m_frames.empty())
        return false;
    switch (m_frames.back().frame) {
        case Frame::Data:
            if (isObject) {
                // True without pushing a frame: from here m_packet receives the events, including
                // the end of this object.
                m_packet.begin(m_wholeText);
                return true;
            }
            // A null entry keeps the tables aligned with "data": a packet, a list and a packet
            // give three entries, the middle one null.
            m_envelope->tables.push_back(nullptr);
            return false;
        case Frame::RefValue:
            // A nested object or list can't be a date, whatever its key. It is counted and read
            // past, and the fault is reported when the by-reference value closes.
            ++m_refMembers;
            m_refValueFault = m_key == "$date"
                                  ? QStringLiteral("\"$date\" deve ser um número de dias desde 30/12/1899")
                                  : QStringLiteral("objeto não é um valor tipado (esperava {\"$date\": n})");
            return false;
        // Counted before unknown keys are dropped, so {"$date": 1, "x": 2} has two members and
        // stays an envelope.
        case Frame::Envelope: ++m_envelopeMembers; break;
        default: break;
    }
    const Member which = member();
    if (which == Member::None || !firstTime(which))
        return false;
    switch (which) {
        case Member::Result:
            m_resultIsObject = isObject;
            if (isObject)
                m_frames.push_back({Frame::Result});
            return isObject;
        case Member::Error:
            // Set even for a list, so that reply() rejects a malformed "error" instead of going on
            // to the result.
            m_hasError = true;
            m_errorIsObject = isObject;
            if (isObject)
                m_frames.push_back({Frame::Error});
            return isObject;
        case Member::Return:
            m_hasReturn = true;
            // An object could still be {"$date": n}, which can't be known until it closes; it
            // starts as an envelope and frameEnd turns it into a date.
            startEnvelope(isObject);
            return isObject;
        case Member::Refs:
            if (!isObject)
                refFault(QStringLiteral("\"refs\" não é um objeto"));
            else
                m_frames.push_back({Frame::Refs});
            return isObject;
        case Member::Ref:
            if (!isObject) {
                refFault(QStringLiteral("valor de \"refs\" inválido: lista não é um valor tipado"));
                return false;
            }
            // These three fields are shared by all by-reference values and must be cleared for
            // each, or one value's date or fault would pass to the next.
            m_refDate.reset();
            m_refValueFault.clear();
            m_refMembers = 0;
            m_frames.push_back({Frame::RefValue});
            return true;
        case Member::Data:
            m_envelope->dataIsList = !isObject;
            if (!isObject)
                m_frames.push_back({Frame::Data});
            return !isObject;
        // A null QString differs from "2.0", so reply() rejects the version.
        case Member::JsonRpc: m_version = QString(); return false;
        case Member::Id: m_hasId = true; return false;
        default: return false;
    }
}

// The typed value a scalar stands for; a number outside a double's range is none.
void ReplyReader::typedValue(const Scalar& value, QVariant& target, QString& fault) const {
    if ((value.kind == Scalar::Kind::Number) && !std::isfinite(value.value.toDouble())) {
        fault = QStringLiteral("número fora do intervalo de um double");
        return;
    }
    target = value.value;
}

void ReplyReader::scalar(const Scalar& value) {
    if (!m_started) {
        m_started = true;
        // A lone scalar still yields an envelope, with isObject false, rather than a null
        // reference.
        if (m_document == Document::Envelope)
            startEnvelope(false);
        return;
    }
    if (m_frames.empty())
        return;
    if (m_frames.back().frame == Frame::Data) {
        m_envelope->tables.push_back(nullptr);
        return;
    }
    const Member which = member();
    // Comes before firstTime: a repeated "$date" is caught by the member count, 2 instead of 1,
    // when the value closes.
    if (m_frames.back().frame == Frame::RefValue) {
        ++m_refMembers;
        if (m_key != "$date")
            m_refValueFault = QStringLiteral("objeto não é um valor tipado (esperava {\"$date\": n})");
        else if (value.kind != Scalar::Kind::Number && value.kind != Scalar::Kind::Integer)
            m_refValueFault = QStringLiteral("\"$date\" deve ser um número de dias desde 30/12/1899");
        else
            m_refDate = value.value.toDouble();
        return;
    }
    if (m_frames.back().frame == Frame::Envelope)
        ++m_envelopeMembers;
    if (which == Member::None || !firstTime(which))
        return;
    switch (which) {
        case Member::JsonRpc: m_version = value.kind == Scalar::Kind::Text ? value.value.toString() : QString(); break;
        case Member::Id:
            m_hasId = true;
            m_idIsNull = value.kind == Scalar::Kind::Null;
            // Any other kind leaves m_id empty. Null is remembered in m_idIsNull and accepted; a
            // text or a fraction is not.
            if (value.kind == Scalar::Kind::Integer)
                m_id = value.integer;
            break;
        case Member::Result: m_resultIsObject = false; break;
        // Null counts too: "error": null leaves m_errorIsObject false and the reply is refused.
        case Member::Error: m_hasError = true; break;
        case Member::Code:
            if (value.kind == Scalar::Kind::Integer)
                m_errorCode = value.integer;
            break;
        case Member::Message:
            if (value.kind == Scalar::Kind::Text)
                m_errorMessage = value.value.toString();
            break;
        case Member::Return:
            m_hasReturn = true;
            typedValue(value, m_returnValue, m_returnFault);
            break;
        case Member::Refs: refFault(QStringLiteral("\"refs\" não é um objeto")); break;
        case Member::Ref:
            if (m_refPosition >= 0) {
                QString fault;
                // The subscript creates the entry even when the number is rejected, but the fault
                // recorded below keeps reply() from returning the map.
                typedValue(value, m_refs[m_refPosition], fault);
                if (!fault.isEmpty())
                    refFault(QStringLiteral("valor de \"refs\" inválido: %1").arg(fault));
            }
            break;
        case Member::Ok:
            // Another kind leaves ok unset, which stays distinct from false.
            if (value.kind == Scalar::Kind::Bool)
                m_envelope->ok = value.value.toBool();
            break;
        case Member::EnvelopeError:
            if (value.kind == Scalar::Kind::Text)
                m_envelope->error = value.value.toString();
            break;
        case Member::Data: break;  // no list
        case Member::Date:
            if (value.kind == Scalar::Kind::Number || value.kind == Scalar::Kind::Integer)
                m_envelopeDate = value.value.toDouble();
            break;
        case Member::None: break;
    }
}

void ReplyReader::frameEnd() {
    const Frame closed = m_frames.back().frame;
    m_frames.pop_back();
    if (closed == Frame::RefValue && m_refPosition >= 0) {
        // {} has no member and {"$date": 1, "$date": 2} has two; neither has set a fault so far,
        // so the count catches them here. The range test comes last because it dereferences
        // m_refDate.
        if (m_refValueFault.isEmpty() && (m_refMembers != 1 || !m_refDate))
            m_refValueFault = QStringLiteral("objeto não é um valor tipado (esperava {\"$date\": n})");
        else if (m_refValueFault.isEmpty() && !platform::isRepresentable(TDateTime(*m_refDate)))
            m_refValueFault = QStringLiteral("\"$date\" fora das datas de 01/01/0001 a 31/12/9999");
        if (m_refValueFault.isEmpty())
            m_refs.insert(m_refPosition, QVariant::fromValue(TDateTime(*m_refDate)));
        else
            refFault(QStringLiteral("valor de \"refs\" inválido: %1").arg(m_refValueFault));
    } else if (closed == Frame::Envelope && m_document == Document::Reply && m_envelopeMembers == 1 && m_envelopeDate) {
        // {"$date": n}: the method returned a date.
        m_envelope.reset();
        if (platform::isRepresentable(TDateTime(*m_envelopeDate)))
            m_returnValue = QVariant::fromValue(TDateTime(*m_envelopeDate));
        else
            m_returnFault = QStringLiteral("\"$date\" fora das datas de 01/01/0001 a 31/12/9999");
    }
}

// The order of checks decides which fault is reported when there are several. It must run after a
// successful parse, as the fields are incomplete before that.
RpcReply ReplyReader::reply() const {
    if (!m_isObject)
        protocolError(QStringLiteral("não é um objeto JSON-RPC"));
    if (!m_structureFault.isEmpty())
        protocolError(m_structureFault);
    if (m_version != QLatin1String("2.0"))
        protocolError(QStringLiteral("\"jsonrpc\" não é \"2.0\""));
    if (!m_hasId)
        protocolError(QStringLiteral("falta o membro \"id\""));
    if (!m_idIsNull && !m_id)
        protocolError(QStringLiteral("\"id\" não é um número inteiro"));
    RpcReply reply;
    // A null id is reported as 0.
    reply.id = m_id.value_or(0);
    // An error wins over any result: the result's faults are not looked at, and returnValue and
    // refs stay empty.
    if (m_hasError) {
        if (!m_errorIsObject || !m_errorCode || !m_errorMessage)
            protocolError(QStringLiteral("\"error\" sem \"code\" inteiro e \"message\" de texto"));
        reply.error = RpcError{static_cast<int>(*m_errorCode), *m_errorMessage};
        return reply;
    }
    if (!m_resultIsObject)
        protocolError(QStringLiteral("falta \"result\" com \"return\""));
    if (!m_hasReturn)
        protocolError(QStringLiteral("falta \"return\" no resultado"));
    if (!m_returnFault.isEmpty())
        protocolError(m_returnFault);
    if (!m_refsFault.isEmpty())
        protocolError(m_refsFault);
    reply.returnValue = m_envelope ? toOleVariant(ReplyEnvelopeRef(m_envelope)) : m_returnValue;
    reply.refs = m_refs;
    return reply;
}

ReplyEnvelopeRef ReplyReader::envelope() const { return m_envelope; }

}  // namespace

RpcReply parseReply(std::span<const std::string_view> pieces) {
    // A reply in several pieces has no single text to offer, so the packet decoder gets an empty
    // view.
    ReplyReader reader(ReplyReader::Document::Reply, pieces.size() == 1 ? pieces[0] : std::string_view());
    const std::string fault = jsonevents::parse(pieces, reader);
    if (!fault.empty())
        protocolError(QStringLiteral("JSON inválido (%1)").arg(QString::fromStdString(fault)));
    // Reached after a complete parse, so a syntax error late in the text outranks a fault of the
    // frame seen earlier.
    return reader.reply();
}

ReplyEnvelopeRef parseEnvelope(std::string_view text, QString* error) {
    ReplyReader reader(ReplyReader::Document::Envelope, text);
    const std::string fault = jsonevents::parse(std::span<const std::string_view>(&text, 1), reader);
    if (!fault.empty()) {
        if (error)
            *error = QString::fromStdString(fault);
        return nullptr;
    }
    // Faults of the envelope are not errors here: they come back in its own members, and *error is
    // left untouched.
    return reader.envelope();
}

}  // namespace wire
