/*
 * Pins down how timestamps in milliseconds since 1970 become calendar times and texts, and back.
 * Timestamps are built from date fields or metadata text, then given to Time with a kind,
 * Universal or Local, which is kept as a label and does not shift the fields. Bad input shows
 * itself in three ways, each checked here: an exception from the date fields, a log record from
 * metadata text, and an assertion from some Time calls, caught through a callback that fills a
 * shared list.
 */
#include "time/Time.h"

#include "assert/Assert.h"
#include "support/TestLogWriter.h"
#include "time/Timestamp.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using oru::time::Time;
using oru::time::Timestamp;

namespace {

std::vector<std::string> g_assertions;

void collect(const char* text, int, void*)
{
    g_assertions.emplace_back(text);
}

// Collects assertion texts for the length of a scope. The list is global because the callback is a
// plain function, so it is emptied here, or texts from an earlier test would be counted too. The
// destructor takes the callback away again.
struct AssertionCapture
{
    AssertionCapture()
    {
        g_assertions.clear();
        oru::setAssertionCallback(&collect, nullptr);
    }
    ~AssertionCapture() { oru::setAssertionCallback(nullptr, nullptr); }
};

} // namespace

TEST(Timestamp, MetaStrings)
{
    oru::test::TestLogWriter log;
    const int64_t base = Timestamp::fromDateTime(2018, 3, 5, 10, 11, 12).value();
    struct Case
    {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"0000-00-00T00:00:00", 0},
        {"2018-03-05T10:11:12", base},
        {"2018:03:05 10:11:12", base},
        {"2018-03-05T10:11:12+01:00", base}, // characters after position 18 are ignored
        {"2018-02-30T00:00:00", 0},          // not a day of that month
        {"2018-03-05T10:11:1", 0},           // 18 characters
        {"1970-01-01T00:00:01", 1000},
        {"1970-01-01T25:00:00", 25 * 3600 * 1000}, // hours are not range-checked
        {"abcd-ef-ghT00:00:00", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Timestamp::fromMetaString(c.text).value(), c.expected) << c.text;
    }
    // Ties the base to a fixed number, since the cases above take it from fromDateTime and would
    // not notice if both went wrong together.
    EXPECT_EQ(base, 1520244672000);
    // Only the impossible dates are logged, with the date library's text in the second placeholder.
    const auto records = log.records();
    // The all-zero date and the 18-character text also give 0 but leave no record, so a result of
    // 0 alone does not tell that something was logged.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, 3);
    EXPECT_EQ(records[0].text,
              "Failed to convert meta date/time string: '2018-02-30T00:00:00': Day of month is not valid for year");
    EXPECT_EQ(records[1].text, "Failed to convert meta date/time string: 'abcd-ef-ghT00:00:00': "
                               "Day of month value is out of range 1..31");
}

// The first case is wrong twice, in month 13 and day 32, and the message names the day: its range
// is checked before the month's. Whether the day exists in that month is a separate check with its
// own message, as for 29 February in 1900, which was no leap year.
TEST(Timestamp, InvalidDatesThrowInCheckOrder)
{
    struct Case
    {
        int y, m, d;
        const char* message;
    } cases[] = {
        {2018, 13, 32, "Day of month value is out of range 1..31"},
        {2018, 13, 1, "Month number is out of range 1..12"},
        {1399, 12, 31, "Year is out of valid range: 1400..10000"},
        {10001, 1, 1, "Year is out of valid range: 1400..10000"},
        {2019, 2, 29, "Day of month is not valid for year"},
        {1900, 2, 29, "Day of month is not valid for year"},
    };
    for (const Case& c : cases) {
        try {
            Timestamp::fromDateTime(c.y, c.m, c.d, 0, 0, 0);
            ADD_FAILURE() << c.y << "-" << c.m << "-" << c.d;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Both ends of the year range are allowed, and 2000 is a leap year because it divides by 400.
    EXPECT_NO_THROW(Timestamp::fromDateTime(10000, 12, 31, 0, 0, 0));
    EXPECT_NO_THROW(Timestamp::fromDateTime(2000, 2, 29, 0, 0, 0));
    EXPECT_NO_THROW(Timestamp::fromDateTime(1400, 1, 1, 0, 0, 0));
}

TEST(Timestamp, MillisecondsTruncateTowardZero)
{
    EXPECT_EQ(Timestamp::fromDateTime(1969, 12, 31, 23, 59, 59).value(), -1000);
    // Rounding down would give -2 here; the division cuts -1.5 to -1.
    EXPECT_EQ(Timestamp(-1500).toSeconds(), -1);
    EXPECT_EQ(Timestamp::fromSeconds(3).value(), 3000);
    EXPECT_EQ(Timestamp(5000) - Timestamp(2000), 3000);
    EXPECT_LT(Timestamp(1), Timestamp(2));
    const int64_t now = Timestamp::now().value();
    EXPECT_GT(now, Timestamp::fromDateTime(2020, 1, 1, 0, 0, 0).value());
}

TEST(Time, FromTimestamp)
{
    const Time t(Timestamp(1000), Time::Universal);
    EXPECT_EQ(t.toIsoString(), "1970-01-01T00:00:01");
    // Weekdays count from Sunday as 0, so Thursday, 1 January 1970, is 4; days of the year count
    // from 1.
    EXPECT_EQ(t.dayOfWeek(), 4);
    EXPECT_EQ(t.dayOfYear(), 1);
    EXPECT_EQ(t.weekNumber(), 1);

    // One millisecond before 1970 falls into the second before it, unlike toSeconds, which cuts
    // toward zero. The fraction is dropped, so the microseconds are 0 and not 999000.
    const Time before(Timestamp(-1), Time::Local);
    EXPECT_EQ(before.toIsoString(), "1969-12-31T23:59:59");
    EXPECT_EQ(before.kind(), Time::Local);
    EXPECT_EQ(before.timeOfDay().microseconds, 0);

    const Time t2(Timestamp::fromDateTime(2018, 3, 5, 10, 11, 12), Time::Universal);
    EXPECT_EQ(t2.toTimestamp(), Timestamp::fromDateTime(2018, 3, 5, 10, 11, 12));
}

// An ISO week runs from Monday to Sunday and belongs to the year that holds its Thursday. So
// Sunday 3 January 2016 is still in week 53 of 2015, and Monday the 4th opens week 1, although
// dayOfWeek calls that Sunday 0.
TEST(Time, IsoWeekNumbersAtYearEdges)
{
    struct Case
    {
        int y, m, d, week, weekday, yearDay;
    } cases[] = {
        {2021, 1, 1, 53, 5, 1},    // Friday belongs to the last week of 2020
        {2020, 12, 31, 53, 4, 366},
        {2018, 12, 31, 1, 1, 365}, // Monday of week 1 of 2019
        {2019, 12, 30, 1, 1, 364},
        {2016, 1, 3, 53, 0, 3},
        {2016, 1, 4, 1, 1, 4},
    };
    for (const Case& c : cases) {
        const Time t(Timestamp::fromDateTime(c.y, c.m, c.d, 12, 0, 0), Time::Universal);
        EXPECT_EQ(t.weekNumber(), c.week) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(t.dayOfWeek(), c.weekday) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(t.dayOfYear(), c.yearDay) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(Time, Parsers)
{
    const Time web = Time::fromInternetDate("Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(web.year(), 1994);
    EXPECT_EQ(web.month(), 11);
    EXPECT_EQ(web.day(), 6);
    EXPECT_EQ(web.hours(), 8);
    EXPECT_EQ(web.minutes(), 49);
    EXPECT_EQ(web.seconds(), 37);
    EXPECT_EQ(web.dayOfWeek(), 0);
    // Month names must match in case; an unknown one leaves the month at 0 without an exception.
    EXPECT_EQ(Time::fromInternetDate("Sun, 06 nov 1994 08:49:37 GMT").month(), 0);
    // A single trailing space is enough to leave the year at 0.
    EXPECT_EQ(Time::fromInternetDate("Sun, 06 Nov 1994 08:49:37 GMT ").year(), 0);

    const Time iso = Time::fromIsoString("2018-03-05T10:11:12");
    EXPECT_EQ(iso.toIsoString(), "2018-03-05T10:11:12");
    // The ISO parser does not work out the day of the year, so it stays 0, while a Time made from
    // a timestamp has it.
    EXPECT_EQ(iso.dayOfYear(), 0);
    EXPECT_EQ(Time::fromIsoString("2018-03-05T10:11"), Time());
}

TEST(Time, IsoStringOutOfRangeFieldsAssert)
{
    AssertionCapture capture;
    // The two characters in the month's place are "-1", a negative number. The assertion is
    // reported and the code goes on, so the text shows the month padded to "0-1".
    const Time t = Time::fromIsoString("2018--1-05T10:11:12");
    EXPECT_EQ(t.toIsoString(), "2018-0-1-05T10:11:12");
    ASSERT_EQ(g_assertions.size(), 1u);
    EXPECT_NE(g_assertions[0].find("\"in >= 0\""), std::string::npos);
}

TEST(Time, FormatAndPlaceholders)
{
    const Time t(Timestamp::fromDateTime(2018, 3, 5, 10, 11, 12), Time::Universal);
    EXPECT_EQ(t.format("%Y%m%d_%H%M%S %a"), "20180305_101112 Mon");
    EXPECT_EQ(t.format(""), "");
    // A result that is too long comes back empty, not cut short.
    EXPECT_EQ(t.format(std::string(300, 'x').c_str()), "");

    AssertionCapture capture;
    EXPECT_EQ(t.localTimeString(), "[local time]");
    EXPECT_TRUE(g_assertions.empty());
    EXPECT_EQ(t.localDateTimeString(), "[local date] [local time]");
    // The list is not emptied between the two calls: the time alone added nothing, so the one
    // assertion comes from the call with the date.
    EXPECT_EQ(g_assertions.size(), 1u);
}

TEST(Time, KindTakesPartInEqualityButNotOrder)
{
    const Time universal(Timestamp(5000), Time::Universal);
    const Time local(Timestamp(5000), Time::Local);
    EXPECT_NE(universal, local);
    // Neither is less than the other, yet they are unequal, so code that takes "not less either
    // way" for equality, as ordered containers do, treats them as the same.
    EXPECT_FALSE(universal < local);
    EXPECT_FALSE(local < universal);
    EXPECT_LT(Time(Timestamp(4000), Time::Local), universal);
}

TEST(Time, CurrentTimes)
{
    const Time u = Time::currentUniversal();
    const Time l = Time::currentLocal();
    EXPECT_EQ(u.kind(), Time::Universal);
    EXPECT_EQ(l.kind(), Time::Local);
    EXPECT_GE(u.year(), 2020);
    EXPECT_GE(u.timeOfDay().microseconds, 0);
    EXPECT_LT(u.timeOfDay().microseconds, 1000000);
    EXPECT_GE(u.weekNumber(), 1);
}
