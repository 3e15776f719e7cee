#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/TDateTime.h"

namespace {

struct FormatCase {
    const char* what;
    TDateTime value;
    const char* pattern;
    const char* expected;
};

// 14:07:10 as a day fraction computed the way an accumulating client would,
// landing a hair below the exact value.
TDateTime justBelow(TDateTime exact) { return TDateTime(std::nextafter(exact.Value, 0.0)); }

const FormatCase kFormatCases[] = {
    {"conclusion moment", EncodeDateTime(2004, 3, 5, 14, 7, 9), "DD/MM/YYYY HH:MM:SS", "05/03/2004 14:07:09"},
    {"fraction truncated", EncodeDateTime(2004, 3, 5, 14, 7, 9, 800), "DD/MM/YYYY HH:MM:SS", "05/03/2004 14:07:09"},
    {"float noise below a second", justBelow(EncodeDateTime(2004, 3, 5, 14, 7, 10)), "DD/MM/YYYY HH:MM:SS",
     "05/03/2004 14:07:10"},
    {"last millisecond of the day", EncodeDateTime(2004, 3, 5, 23, 59, 59, 999), "DD/MM/YYYY HH:MM:SS",
     "05/03/2004 23:59:59"},
    {"midnight", EncodeDate(2004, 3, 5), "DD/MM/YYYY HH:MM:SS", "05/03/2004 00:00:00"},
    {"two p.m. on the 24-hour clock", EncodeDateTime(2004, 3, 5, 14, 0, 0), "DD/MM/YYYY HH:MM:SS",
     "05/03/2004 14:00:00"},
    {"zero point", TDateTime(0.0), "DD/MM/YYYY HH:MM:SS", "30/12/1899 00:00:00"},
    {"before the zero point", TDateTime(-1.25), "DD/MM/YYYY HH:MM:SS", "29/12/1899 06:00:00"},
    {"date only", EncodeDateTime(2024, 2, 29, 8, 30, 0), "DD/MM/YYYY", "29/02/2024"},
    {"time with NN", EncodeDateTime(2024, 2, 29, 8, 5, 3), "HH:NN:SS", "08:05:03"},
    {"MM after hour is minutes", EncodeDateTime(2024, 2, 29, 8, 5, 3), "HH:MM", "08:05"},
    {"MM not after hour is month", EncodeDateTime(2024, 2, 29, 8, 5, 3), "MM/YYYY", "02/2024"},
    {"short tokens", EncodeDateTime(2024, 2, 9, 8, 5, 3), "D/M/YY H:N:S", "9/2/24 8:5:3"},
    {"milliseconds", EncodeDateTime(2024, 2, 9, 8, 5, 3, 42), "HH:NN:SS.ZZZ", "08:05:03.042"},
    {"quoted text kept", EncodeDate(2024, 2, 9), "\"Dia\" DD 'de' MMMM", "Dia 09 de fevereiro"},
    {"far out of range is no date", TDateTime(1e12), "DD/MM/YYYY", ""},
    {"not a number is no date", TDateTime(std::nan("")), "DD/MM/YYYY", ""},
    {"first moment of 01/01/0001", TDateTime(-693593.0), "DD/MM/YYYY HH:MM:SS", "01/01/0001 00:00:00"},
    {"late on 01/01/0001", TDateTime(-693593.9999), "DD/MM/YYYY HH:MM:SS", "01/01/0001 23:59:51"},
    {"midnight of 31/12/0000", TDateTime(-693594.0), "DD/MM/YYYY HH:MM:SS", ""},
    {"late on 31/12/0000", TDateTime(-693594.9999), "DD/MM/YYYY HH:MM:SS", ""},
    {"first moment of 31/12/9999", TDateTime(2958465.0), "DD/MM/YYYY HH:MM:SS", "31/12/9999 00:00:00"},
    {"late on 31/12/9999", TDateTime(2958465.9999), "DD/MM/YYYY HH:MM:SS", "31/12/9999 23:59:51"},
    {"a hair below 01/01/10000 rounds into it", TDateTime(std::nextafter(2958466.0, 0.0)), "DD/MM/YYYY", ""},
    {"midnight of 01/01/10000", TDateTime(2958466.0), "DD/MM/YYYY HH:MM:SS", ""},
    {"lower-case pattern", EncodeDateTime(2024, 2, 9, 18, 45, 0), "dd/mm/yyyy hh:nn", "09/02/2024 18:45"},
};

class FormatDateTimeTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeTest, FormatsAsExpected) {
    const FormatCase& c = GetParam();
    // The raw number goes into the failure message because neighbouring values can print as the
    // same date.
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), c.value).toStdString(), c.expected)
        << c.what << " (value " << c.value.Value << ")";
}

INSTANTIATE_TEST_SUITE_P(Patterns, FormatDateTimeTest, testing::ValuesIn(kFormatCases));

TEST(DayOfWeekTest, FullWeekStartsOnSunday) {
    // 7 March 2004 was a Sunday.
    for (int offset = 0; offset < 7; ++offset) {
        // Half an hour before midnight, so a result that rounded to the nearest day would be one
        // weekday too far.
        const TDateTime day = EncodeDateTime(2004, 3, 7 + offset, 23, 30, 0);
        EXPECT_EQ(DayOfWeek(day), offset + 1) << FormatDateTime("DD/MM/YYYY", day).toStdString();
    }
    EXPECT_EQ(DayOfWeek(TDateTime(0.0)), 7) << "30/12/1899 was a Saturday";
    // Rounding down would give day -2, a Thursday, and so 5; the whole part has to be cut towards
    // zero.
    EXPECT_EQ(DayOfWeek(TDateTime(-1.25)), 6) << "29/12/1899 was a Friday";
    EXPECT_EQ(DayOfWeek(TDateTime(-693593.5)), 2) << "01/01/0001 was a Monday";
    // Cut towards zero this is day -693594, one before the first valid day, and it is reported by
    // an exception where FormatDateTime returns an empty text.
    EXPECT_THROW(DayOfWeek(TDateTime(-693594.5)), std::invalid_argument) << "31/12/0000 is outside the calendar";
}

TEST(EncodeDateTest, MatchesTheAutomationDateScale) {
    EXPECT_EQ(EncodeDate(1899, 12, 30).Value, 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1).Value, 2.0);
    EXPECT_EQ(EncodeDate(2004, 3, 5).Value, 38051.0);
    EXPECT_EQ(EncodeDateTime(2004, 3, 5, 12, 0, 0).Value, 38051.5);
    // Day -1 with a quarter of a day after it is written -1.25. Plain addition would give -0.75,
    // which on this scale is 18:00 on 30/12/1899.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0).Value, -1.25)
        << "before the zero point the day counts back and the time forward";
    // 2023 is not a leap year. Hour 24 is refused too, and not carried into the next day.
    EXPECT_THROW(EncodeDate(2023, 2, 29), std::invalid_argument);
    EXPECT_THROW(EncodeDateTime(2023, 2, 28, 24, 0, 0), std::invalid_argument);
}

TEST(EncodeDateTest, ConvertsToAndFromQtTypes) {
    // Half past midnight did not exist there on that day. The value has no time zone, so the date
    // must come out unchanged and not be shifted by an hour.
    const TDateTime moment = EncodeDateTime(2018, 11, 4, 0, 30, 15, 250);  // a DST gap in Sao Paulo
    EXPECT_EQ(DateOf(moment), QDate(2018, 11, 4));
    EXPECT_EQ(FromQDate(QDate(2018, 11, 4)).Value, std::trunc(moment.Value));
    EXPECT_EQ(DateTimeOf(TDateTime(-1.25)), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    const QDateTime noon(QDate(2024, 2, 29), QTime(12, 0, 0, 500));
    EXPECT_EQ(DateTimeOf(FromQDateTime(noon)), noon);
}

TEST(DateTimeVariantTest, TravelsInsideQVariant) {
    const QVariant held = QVariant::fromValue(EncodeDate(2004, 3, 5));
    EXPECT_EQ(held.metaType(), QMetaType::fromType<TDateTime>());
    EXPECT_EQ(held.value<TDateTime>().Value, 38051.0);
    // Compares the held values and not just the types, as the unequal pair below confirms.
    EXPECT_EQ(held, QVariant::fromValue(TDateTime(38051.0)));
    EXPECT_NE(held, QVariant::fromValue(TDateTime(38052.0)));
}

TEST(ClockTest, DateAndNowReadTheReplaceableClock) {
    // The replacement applies to the whole process, so it must be reset or later readers of Date
    // and Now would stay on this day.
    platform::setClock([] { return QDateTime(QDate(2024, 2, 29), QTime(18, 45, 30)); });
    // Date drops the time of day that Now keeps from the same clock.
    EXPECT_EQ(Date(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(Now(), EncodeDateTime(2024, 2, 29, 18, 45, 30));
    platform::resetClock();
    EXPECT_EQ(DateOf(Date()), QDate::currentDate());
}

TEST(DateTimeTextTest, ParsesAndPrintsTheShortForms) {
    EXPECT_EQ(platform::dateTimeText(EncodeDate(2024, 2, 29)), "29/02/2024");
    EXPECT_EQ(platform::dateTimeText(EncodeDateTime(2024, 2, 29, 0, 0, 1)), "29/02/2024 00:00:01");
    EXPECT_EQ(platform::parseDateTime("29/02/2024 18:45"), EncodeDateTime(2024, 2, 29, 18, 45, 0));
    EXPECT_EQ(platform::parseDateTime(" 04/11/2018 00:30:15 "), EncodeDateTime(2018, 11, 4, 0, 30, 15));
    for (const char* bad : {"", "30/02/2024", "29/02/2024 25:00", "29-02-2024", "1/2/3 4:5 x", "01/01/-0001 00:01",
                            "01/01/+2024", "01/01/0000", "01/01/10000"})
        EXPECT_FALSE(platform::parseDateTime(bad).has_value()) << bad;
}

}  // namespace
