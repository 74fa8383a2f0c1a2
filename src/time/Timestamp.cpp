/*
 * Makes millisecond timestamps from the system clock, from calendar fields or from metadata text.
 * Text is cut into numbers at fixed positions and passed to fromDateTime, which validates the date
 * before counting days. Only the text path turns a bad date into timestamp 0; direct callers of
 * fromDateTime get the exception.
 */
#include "time/Timestamp.h"

#include "time/Calendar.h"

#include "debug/Log.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <time.h>

namespace oru::time {

namespace calendar {

void validateDate(int year, int month, int day)
{
    if (day < 1 || day > 31) {
        throw std::out_of_range("Day of month value is out of range 1..31");
    }
    if (month < 1 || month > 12) {
        throw std::out_of_range("Month number is out of range 1..12");
    }
    if (year < 1400 || year > 10000) {
        throw std::out_of_range("Year is out of valid range: 1400..10000");
    }
    // Must follow the month check, because the length is looked up by month. 2023-02-29 passes the
    // earlier tests and fails here.
    if (day > daysInMonth(year, month)) {
        throw std::out_of_range("Day of month is not valid for year");
    }
}

} // namespace calendar

namespace {

// C atoi of a fixed slice: leading blanks and a sign, then digits up to the first non-digit.
int atoiSlice(std::string_view text, size_t pos, size_t len)
{
    const std::string slice(text.substr(pos, len));
    return std::atoi(slice.c_str());
}

} // namespace

Timestamp Timestamp::now()
{
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
        throw std::runtime_error("could not convert calendar time to UTC time");
    }
    const int64_t micros = static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    return Timestamp(micros / 1000);
}

Timestamp Timestamp::fromDateTime(int year, int month, int day, int hours, int minutes, int seconds)
{
    // Values beyond the usual ranges simply carry over: hour 24 adds a full day and gives midnight
    // of the next date.
    const int64_t timeOfDay =
        static_cast<int64_t>(hours) * 3600000000LL + static_cast<int64_t>(minutes) * 60000000LL +
        static_cast<int64_t>(seconds) * 1000000LL;
    calendar::validateDate(year, month, day);
    const int64_t micros = calendar::daysFromCivil(year, month, day) * calendar::kMicrosecondsPerDay + timeOfDay;
    // Integer division truncates toward zero, as the conversion to milliseconds must.
    return Timestamp(micros / 1000);
}

Timestamp Timestamp::fromMetaString(std::string_view text)
{
    // The all-zero text is a plain "no date" and returns early; otherwise its day 0 would fail
    // validation and log a warning.
    if (text.size() < 19 || text == "0000-00-00T00:00:00") {
        return Timestamp();
    }
    const int year = atoiSlice(text, 0, 4);
    const int month = atoiSlice(text, 5, 2);
    const int day = atoiSlice(text, 8, 2);
    const int hours = atoiSlice(text, 11, 2);
    const int minutes = atoiSlice(text, 14, 2);
    const int seconds = atoiSlice(text, 17, 2);
    // Text such as "2023:02:30 10:00:00" has readable numbers but no valid date, so it ends in the
    // handler and gives 0.
    try {
        return fromDateTime(year, month, day, hours, minutes, seconds);
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogWarning, "Failed to convert meta date/time string: '%*': %*") % std::string(text) % e.what();
        return Timestamp();
    }
}

} // namespace oru::time
