#include "platform/core/TDateTime.h"

#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace {

constexpr qint64 kMsPerDay = 86'400'000;

QDate epoch() { return QDate(1899, 12, 30); }

// Returns a reference, so setClock() and resetClock() assign through it. The static is built on
// first call, so it also works during the start-up of other static objects.
std::function<QDateTime()>& currentClock() {
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    return now;
}

// A value split into its calendar day and the milliseconds into that day.
// Rounding to whole milliseconds first keeps 14:07:10.0, stored a hair below,
// at 10 seconds; coarser units are then truncated, never rounded up.
struct DayAndTime {
    QDate date;
    qint64 msOfDay = 0;
};

// The day is the one the value names once rounded to the millisecond (so a
// value a hair below 01/01/10000 is outside too); an invalid date when outside.
DayAndTime split(TDateTime value) {
    // Rejects NaN too, since its comparisons are false. This must come before the conversions to
    // qint64, which need a finite value in range.
    if (!platform::isRepresentable(value))
        return {};
    // Truncating toward zero and taking the fraction's absolute value makes the time count forward
    // on both sides of the epoch: -1.25 gives day -1 and 21,600,000 ms, which is 29/12/1899 06:00.
    const double whole = std::trunc(value.Value);
    qint64 ms = std::llround(std::fabs(value.Value - whole) * kMsPerDay);
    qint64 days = static_cast<qint64>(whole);
    // For 0.9999999999 the product rounds to 86,400,000 ms, so the result is day 1 at 0 ms.
    // Without the carry msOfDay would leave its range of 0 to 86,399,999.
    if (ms >= kMsPerDay) {  // rounded up into the next day
        ms -= kMsPerDay;
        days += 1;
    }
    return {epoch().addDays(days), ms};
}

double timeFraction(qint64 msOfDay) { return static_cast<double>(msOfDay) / kMsPerDay; }

TDateTime combine(qint64 days, qint64 msOfDay) {
    // Before the epoch the day counts backwards but the time still counts forward.
    const double fraction = timeFraction(msOfDay);
    // Day -1 at 06:00 becomes -1 - 0.25 = -1.25. Adding the fraction would give -0.75, which
    // split() reads as 18:00 on day 0.
    return TDateTime(days < 0 ? days - fraction : days + fraction);
}

const QStringList& monthNames() {
    static const QStringList names{"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                   "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    return names;
}

const QStringList& dayNames() {  // Sunday first, as DayOfWeek counts
    static const QStringList names{"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                                   "quinta-feira", "sexta-feira",   "sábado"};
    return names;
}

// Pads with zeros on the left and never shortens: 7 at width 2 is "07", while 12 at width 1 stays
// "12".
QString padded(qint64 n, int width) { return QString::number(n).rightJustified(width, '0'); }

// Formats one date-time according to a pattern, token by token.
class Formatter {
public:
    Formatter(const QString& pattern, DayAndTime parts) : m_pattern(pattern), m_parts(parts) {}

    // Each branch moves m_pos forward, which is what ends the loop. Quoted and literal text leave
    // m_afterHour alone, so the ":" in "HH:MM" does not stop MM from meaning minutes.
    QString run() {
        while (m_pos < m_pattern.size()) {
            const QChar c = m_pattern.at(m_pos);
            if (c == '"' || c == '\'')
                copyQuoted(c);
            else if (isTokenLetter(c))
                formatToken(c.toUpper());
            else
                m_out += m_pattern.at(m_pos++);
        }
        return m_out;
    }

private:
    static bool isTokenLetter(QChar c) { return QStringLiteral("DMYHNSZ").contains(c.toUpper()); }

    void copyQuoted(QChar quote) {
        const qsizetype end = m_pattern.indexOf(quote, m_pos + 1);
        // A quote that is never closed copies everything up to the end of the pattern.
        const qsizetype stop = end < 0 ? m_pattern.size() : end;
        m_out += m_pattern.mid(m_pos + 1, stop - m_pos - 1);
        m_pos = end < 0 ? stop : stop + 1;
    }

    // Counts repeated letters from m_pos without regard to case, so "dD" is one token of length 2.
    int runLength(QChar upper) const {
        int n = 0;
        while (m_pos + n < m_pattern.size() && m_pattern.at(m_pos + n).toUpper() == upper)
            ++n;
        return n;
    }

    void formatToken(QChar letter) {
        const int count = runLength(letter);
        m_pos += count;
        switch (letter.unicode()) {
            case 'D': formatDay(count); break;
            case 'M':
                // "HH:MM" gives minutes, "HH:MMM" still gives the month name, and in "HH:NN MM"
                // the MM is a month because the N token has cleared the flag.
                if (m_afterHour && count <= 2)
                    formatMinute(count);
                else
                    formatMonth(count);
                break;
            case 'Y': formatYear(count); break;
            case 'H': formatHour(count); break;
            case 'N': formatMinute(count); break;
            case 'S': m_out += padded(seconds() % 60, count >= 2 ? 2 : 1); break;
            case 'Z': m_out += padded(m_parts.msOfDay % 1000, count >= 3 ? 3 : 1); break;
        }
        // Set after every token, so only the token directly following an hour is affected.
        m_afterHour = letter == 'H';
    }

    void formatDay(int count) {
        const QDate& d = m_parts.date;
        if (count >= 4)
            m_out += dayNames().at(d.dayOfWeek() % 7);
        else if (count == 3)
            m_out += dayNames().at(d.dayOfWeek() % 7).left(3);
        else
            m_out += padded(d.day(), count);
    }

    void formatMonth(int count) {
        const int month = m_parts.date.month();
        if (count >= 4)
            m_out += monthNames().at(month - 1);
        else if (count == 3)
            m_out += monthNames().at(month - 1).left(3);
        else
            m_out += padded(month, count);
    }

    void formatYear(int count) {
        const int year = m_parts.date.year();
        // One or two letters give two digits (2007 is "07"); three or more give at least four.
        m_out += count <= 2 ? padded(year % 100, 2) : padded(year, 4);
    }

    void formatHour(int count) { m_out += padded(seconds() / 3600, count >= 2 ? 2 : 1); }
    void formatMinute(int count) { m_out += padded(seconds() / 60 % 60, count >= 2 ? 2 : 1); }
    qint64 seconds() const { return m_parts.msOfDay / 1000; }

    // Held by reference, so the pattern must outlive the Formatter; FormatDateTime() uses it
    // within a single expression.
    const QString& m_pattern;
    DayAndTime m_parts;
    qsizetype m_pos = 0;
    bool m_afterHour = false;
    QString m_out;
};

}  // namespace

// Date() and Now() each read the clock anew, so a pair of calls around midnight can name different
// days.
TDateTime Date() { return FromQDate(currentClock()().date()); }

TDateTime Now() { return FromQDateTime(currentClock()()); }

int DayOfWeek(TDateTime value) {
    const QDate date = split(value).date;
    if (!date.isValid())
        throw std::invalid_argument("data fora do intervalo");
    // Sunday is 7 % 7 + 1 = 1 and Saturday is 6 % 7 + 1 = 7.
    return date.dayOfWeek() % 7 + 1;
}

// Yields empty text for a value outside the range, where DayOfWeek() throws for the same value.
QString FormatDateTime(const QString& pattern, TDateTime value) {
    const DayAndTime parts = split(value);
    if (!parts.date.isValid())
        return {};
    return Formatter(pattern, parts).run();
}

TDateTime EncodeDate(int year, int month, int day) {
    const QDate date(year, month, day);
    if (!date.isValid())
        throw std::invalid_argument(
            QStringLiteral("Data inválida: %1/%2/%3").arg(day).arg(month).arg(year).toStdString());
    return FromQDate(date);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    // 60LL makes the arithmetic 64-bit. The fields are not range-checked: 6 hours give 0.25 and 24
    // hours give 1.0.
    return TDateTime(timeFraction(((hour * 60LL + minute) * 60 + second) * 1000 + millisecond));
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    // Built from the fields, not through QDateTime, so a local-time gap
    // (a daylight-saving start at midnight) cannot shift the hour.
    const QTime time(hour, minute, second, millisecond);
    if (!time.isValid())
        throw std::invalid_argument(QStringLiteral("Hora inválida: %1:%2:%3.%4")
                                        .arg(hour)
                                        .arg(minute)
                                        .arg(second)
                                        .arg(millisecond)
                                        .toStdString());
    // FromQDate() yields whole day counts, so the cast loses nothing. An invalid date throws
    // inside EncodeDate(), after the time has been checked.
    const qint64 days = static_cast<qint64>(EncodeDate(year, month, day).Value);
    return combine(days, time.msecsSinceStartOfDay());
}

QDate DateOf(TDateTime value) { return split(value).date; }

QDateTime DateTimeOf(TDateTime value) {
    const DayAndTime parts = split(value);
    // A value outside the range carries an invalid date, which makes the QDateTime invalid as
    // well.
    return QDateTime(parts.date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(parts.msOfDay)));
}

TDateTime FromQDate(QDate date) {
    if (!date.isValid())
        throw std::invalid_argument("data inválida");
    return TDateTime(static_cast<double>(epoch().daysTo(date)));
}

TDateTime FromQDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid())
        throw std::invalid_argument("data e hora inválidas");
    // Takes the date and time as dateTime itself shows them, with no time zone conversion.
    return combine(epoch().daysTo(dateTime.date()), dateTime.time().msecsSinceStartOfDay());
}

namespace platform {

QString dateTimeText(TDateTime value) {
    // Decided on rounded milliseconds, so a value a hair off midnight shows the date alone, while
    // 500 ms past midnight shows "00:00:00".
    const bool hasTime = split(value).msOfDay != 0;
    return FormatDateTime(hasTime ? QStringLiteral("DD/MM/YYYY HH:NN:SS") : QStringLiteral("DD/MM/YYYY"), value);
}

std::optional<TDateTime> parseDateTime(const QString& text) {
    // Date and time are read apart, as wall-clock fields: a local-time gap
    // must not make a valid moment unreadable.
    const QStringList parts = text.simplified().split(' ');
    if (parts.size() > 2)
        return std::nullopt;
    // Qt reads a signed year ("-0001", "+2024") too; years run 0001 to 9999 here.
    static const QRegularExpression datePattern(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{4}$"));
    if (!datePattern.match(parts.at(0)).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(parts.at(0), QStringLiteral("dd/MM/yyyy"));
    if (!date.isValid() || date.year() < 1)
        return std::nullopt;
    QTime time(0, 0);
    if (parts.size() == 2) {
        time = QTime::fromString(parts.at(1), QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(parts.at(1), QStringLiteral("HH:mm"));
        if (!time.isValid())
            return std::nullopt;
    }
    return combine(epoch().daysTo(date), time.msecsSinceStartOfDay());
}

// An empty function makes the next Date() or Now() throw std::bad_function_call.
void setClock(std::function<QDateTime()> now) { currentClock() = std::move(now); }

void resetClock() {
    // Must stay the same as the initial function in currentClock().
    currentClock() = [] { return QDateTime::currentDateTime(); };
}

}  // namespace platform
