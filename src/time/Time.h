#pragma once

#include "time/Timestamp.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace oru::time {

// A calendar time broken down into fields, universal or local.
class Time
{
public:
    enum Kind : int32_t
    {
        Universal = 0,
        Local = 2,
    };

    struct Date
    {
        int32_t reserved = 0; // always 0; part of equality
        int32_t year = 0;
        int16_t dayOfYear = 0; // derived fields stay 0 for parsed texts
        int8_t month = 0;
        int8_t day = 0;
        int8_t dayOfWeek = 0; // 0 Sunday .. 6 Saturday
        int8_t weekNumber = 0; // ISO 8601
    };

    struct TimeOfDay
    {
        int32_t microseconds = 0;
        int8_t seconds = 0;
        int8_t minutes = 0;
        int8_t hours = 0;
    };

    Time() = default;
    Time(const Time&) = default;
    Time& operator=(const Time&) = default;
    virtual ~Time() = default;

    // Calendar fields of the epoch plus the timestamp (no zone conversion), microseconds 0.
    Time(Timestamp timestamp, int32_t kind);
    Time(const Date& date, const TimeOfDay& timeOfDay, int32_t kind);

    // Throw std::runtime_error when the C library cannot convert the system time.
    static Time currentLocal();
    static Time currentUniversal();

    static Time fromIsoString(std::string_view text);
    // The 29-character date form of protocol headers, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
    static Time fromInternetDate(std::string_view text);

    int year() const { return _date.year; }
    int month() const { return _date.month; }
    int day() const { return _date.day; }
    int hours() const { return _timeOfDay.hours; }
    int minutes() const { return _timeOfDay.minutes; }
    int seconds() const { return _timeOfDay.seconds; }
    int dayOfWeek() const { return _date.dayOfWeek; }
    int dayOfYear() const { return _date.dayOfYear; }
    int weekNumber() const { return _date.weekNumber; }
    int32_t kind() const { return _kind; }
    const Date& date() const { return _date; }
    const TimeOfDay& timeOfDay() const { return _timeOfDay; }

    std::string toIsoString() const;
    // Microseconds and kind are dropped; throws as Timestamp::fromDateTime does.
    Timestamp toTimestamp() const;
    // strftime of the fields; empty when the result is empty or longer than 255 bytes.
    std::string format(const char* formatText) const;

    // Placeholders: no locale-dependent form is implemented.
    std::string localDateString() const;
    std::string localTimeString() const;
    std::string localDateTimeString() const;

    bool operator==(const Time& other) const;
    bool operator!=(const Time& other) const { return !(*this == other); }
    // Ordered by the fields only; the kind is not compared.
    bool operator<(const Time& other) const;
    bool operator>=(const Time& other) const { return !(*this < other); }

private:
    Date _date;
    TimeOfDay _timeOfDay;
    int32_t _kind = Universal;
};

} // namespace oru::time
