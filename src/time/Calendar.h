#pragma once

// Proleptic Gregorian calendar arithmetic shared by Timestamp and Time.

#include <cstdint>

namespace oru::time::calendar {

constexpr int64_t kMicrosecondsPerDay = 86400LL * 1000000LL;

constexpr bool isLeapYear(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int daysInMonth(int64_t y, int m)
{
    constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : lengths[m - 1];
}

// Days since 1970-01-01 of a civil date (valid for any year).
constexpr int64_t daysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct CivilDate
{
    int64_t year;
    int month;
    int day;
};

constexpr CivilDate civilFromDays(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// 0 Sunday .. 6 Saturday; 1970-01-01 was a Thursday.
constexpr int dayOfWeek(int64_t days)
{
    const int64_t w = (days + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

constexpr int dayOfYear(int64_t y, int m, int d)
{
    return static_cast<int>(daysFromCivil(y, m, d) - daysFromCivil(y, 1, 1)) + 1;
}

constexpr int isoWeeksInYear(int64_t y)
{
    const int jan1 = dayOfWeek(daysFromCivil(y, 1, 1));
    return jan1 == 4 || (jan1 == 3 && isLeapYear(y)) ? 53 : 52;
}

// ISO 8601 week number: weeks start on Monday; week 1 holds the year's first Thursday.
constexpr int isoWeekNumber(int64_t y, int m, int d)
{
    const int wd = dayOfWeek(daysFromCivil(y, m, d));
    const int isoWd = wd == 0 ? 7 : wd;
    const int week = (dayOfYear(y, m, d) - isoWd + 10) / 7;
    if (week < 1) {
        return isoWeeksInYear(y - 1);
    }
    if (week > isoWeeksInYear(y)) {
        return 1;
    }
    return week;
}

// Throws std::out_of_range with the date library's texts, checked in its order.
void validateDate(int year, int month, int day);

} // namespace oru::time::calendar
