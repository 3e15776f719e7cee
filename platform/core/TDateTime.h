#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <compare>
#include <functional>
#include <optional>

// A point in time as a day count since 30/12/1899; the fraction is the time of
// day. Negative values count days backwards while the fraction still moves
// forward in the day (-1.25 is 29/12/1899 06:00).
struct TDateTime {
    double Value = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double v) : Value(v) {}

    auto operator<=>(const TDateTime&) const = default;
};
Q_DECLARE_METATYPE(TDateTime)

TDateTime Date();  // today, time zero
TDateTime Now();
int DayOfWeek(TDateTime value);  // 1 = Sunday .. 7 = Saturday

// Pattern tokens: D DD, M MM MMM MMMM (MM right after an hour token means
// minutes), YY YYYY, H HH, N NN, S SS, Z ZZZ; "/" and ":" are literal, text in
// quotes is copied as is. Fractions below the shown unit are truncated.
// A value outside 01/01/0001..31/12/9999 (or not finite) formats as "".
QString FormatDateTime(const QString& pattern, TDateTime value);

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);

QDate DateOf(TDateTime value);
QDateTime DateTimeOf(TDateTime value);  // local time
TDateTime FromQDate(QDate date);
TDateTime FromQDateTime(const QDateTime& dateTime);  // wall-clock time of dateTime

namespace platform {
// Whether a value names a moment from 01/01/0001 00:00 to 31/12/9999 23:59:59.999
// once rounded to the millisecond, as FormatDateTime reads it: -693594 is
// 31/12/0000, and a value within half a millisecond of 2958466 is 01/01/10000.
inline bool isRepresentable(TDateTime value) {
    return value.Value > -693594.0 && value.Value < 2958466.0 - 0.5 / 86400000.0;
}
// "DD/MM/YYYY HH:NN:SS", or "DD/MM/YYYY" when the time of day is zero.
QString dateTimeText(TDateTime value);
// Reads "DD/MM/YYYY", "DD/MM/YYYY HH:NN" or "DD/MM/YYYY HH:NN:SS"; nullopt when not a valid moment.
std::optional<TDateTime> parseDateTime(const QString& text);

// Replaces the clock Date() and Now() read, so tests can fix "today".
void setClock(std::function<QDateTime()> now);
void resetClock();
}  // namespace platform
