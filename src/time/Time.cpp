/*
 * Builds broken-down calendar times from the system clock, from a timestamp or from fixed-position
 * text, and turns them back into text or a timestamp. The clock and timestamp paths also compute
 * weekday, day of year and week number through the calendar helpers; the two parsers fill only the
 * fields they read. Parsers do not throw on short text but return an all-zero time, which
 * toTimestamp then rejects, so callers that accept foreign text should expect that.
 */
#include "time/Time.h"

#include "assert/Assert.h"
#include "time/Calendar.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <sys/time.h>
#include <tuple>

namespace oru::time {

namespace {

// Copies the slice because atoi needs a terminated string. Text without leading digits gives 0.
// The substr call throws when pos lies past the end, so callers check the length first.
int atoiSlice(std::string_view text, size_t pos, size_t len)
{
    const std::string slice(text.substr(pos, len));
    return std::atoi(slice.c_str());
}

// Needs year, month and day to be set already, since all three derived fields are computed from
// them.
void fillDerived(Time::Date& date)
{
    const int64_t days = calendar::daysFromCivil(date.year, date.month, date.day);
    date.dayOfWeek = static_cast<int8_t>(calendar::dayOfWeek(days));
    date.dayOfYear = static_cast<int16_t>(calendar::dayOfYear(date.year, date.month, date.day));
    date.weekNumber = static_cast<int8_t>(calendar::isoWeekNumber(date.year, date.month, date.day));
}

Time currentTime(bool local)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t seconds = ts.tv_sec;
    tm fields{};
    const bool converted = local ? localtime_r(&seconds, &fields) != nullptr : gmtime_r(&seconds, &fields) != nullptr;
    if (!converted) {
        throw std::runtime_error(local ? "could not convert calendar time to local time"
                                       : "could not convert calendar time to UTC time");
    }
    Time::Date date;
    // The C library counts years from 1900 and months from 0, so 2024-03 arrives as 124 and 2.
    date.year = fields.tm_year + 1900;
    date.month = static_cast<int8_t>(fields.tm_mon + 1);
    date.day = static_cast<int8_t>(fields.tm_mday);
    fillDerived(date);
    Time::TimeOfDay tod;
    tod.hours = static_cast<int8_t>(fields.tm_hour);
    tod.minutes = static_cast<int8_t>(fields.tm_min);
    tod.seconds = static_cast<int8_t>(fields.tm_sec);
    // Whole microseconds only: 123456789 ns becomes 123456.
    tod.microseconds = static_cast<int32_t>(ts.tv_nsec / 1000);
    return Time(date, tod, local ? Time::Local : Time::Universal);
}

void appendTwoDigits(std::string& out, int in)
{
    ORU_ASSERT(in >= 0);
    ORU_ASSERT(in < 100);
    if (in >= 0 && in < 10) {
        out += '0';
        out += static_cast<char>('0' + in);
    } else if (in < 0) {
        out += '0';
        out += std::to_string(in);
    } else {
        out += std::to_string(in);
    }
}

} // namespace

// Splits the timestamp into whole days since the epoch and a rest within the day, then converts
// each part separately. Milliseconds below a full second are dropped.
Time::Time(Timestamp timestamp, int32_t kind) : _kind(kind)
{
    const int64_t micros = timestamp.value() * 1000;
    int64_t days = micros / calendar::kMicrosecondsPerDay;
    int64_t rest = micros % calendar::kMicrosecondsPerDay;
    // Division truncates toward zero, but a time before 1970 belongs to the day that began before
    // it. For -1 ms, days is 0 and rest is -1000; the correction gives day -1 and 23:59:59 on
    // 1969-12-31.
    if (rest < 0) {
        rest += calendar::kMicrosecondsPerDay;
        --days;
    }
    const calendar::CivilDate civil = calendar::civilFromDays(days);
    _date.year = static_cast<int32_t>(civil.year);
    _date.month = static_cast<int8_t>(civil.month);
    _date.day = static_cast<int8_t>(civil.day);
    fillDerived(_date);
    // A rest of 3725000000 gives 1 hour, 62 % 60 = 2 minutes and 3725 % 60 = 5 seconds.
    _timeOfDay.hours = static_cast<int8_t>(rest / 3600000000LL);
    _timeOfDay.minutes = static_cast<int8_t>(rest / 60000000LL % 60);
    _timeOfDay.seconds = static_cast<int8_t>(rest / 1000000LL % 60);
}

// Takes the fields as given: nothing is range-checked, and the derived fields are not recomputed
// from the date.
Time::Time(const Date& date, const TimeOfDay& timeOfDay, int32_t kind)
    : _date(date), _timeOfDay(timeOfDay), _kind(kind)
{
}

Time Time::currentLocal()
{
    return currentTime(true);
}

Time Time::currentUniversal()
{
    return currentTime(false);
}

// Reads digits at the fixed positions of "YYYY-MM-DDTHH:MM:SS". The separators are not compared
// and text after the 19th character is ignored, so a zone suffix has no effect and the kind stays
// Universal.
Time Time::fromIsoString(std::string_view text)
{
    Time t;
    if (text.size() < 19) {
        return t;
    }
    t._date.year = atoiSlice(text, 0, 4);
    t._date.month = static_cast<int8_t>(atoiSlice(text, 5, 2));
    t._date.day = static_cast<int8_t>(atoiSlice(text, 8, 2));
    t._timeOfDay.hours = static_cast<int8_t>(atoiSlice(text, 11, 2));
    t._timeOfDay.minutes = static_cast<int8_t>(atoiSlice(text, 14, 2));
    t._timeOfDay.seconds = static_cast<int8_t>(atoiSlice(text, 17, 2));
    return t;
}

Time Time::fromInternetDate(std::string_view text)
{
    Time t;
    if (text.size() != 29) {
        return t;
    }
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string_view monthName = text.substr(8, 3);
    // An unknown month name leaves the month at 0. The comparison is case-sensitive.
    for (int i = 0; i < 12; ++i) {
        if (monthName == kMonths[i]) {
            t._date.month = static_cast<int8_t>(i + 1);
            break;
        }
    }
    // In "Sun, 06 Nov 1994 08:49:37 GMT" the day starts at 5, the year at 12 and the time at 17.
    // The weekday and zone names are not read.
    t._date.day = static_cast<int8_t>(atoiSlice(text, 5, 2));
    t._date.year = atoiSlice(text, 12, 4);
    t._timeOfDay.hours = static_cast<int8_t>(atoiSlice(text, 17, 2));
    t._timeOfDay.minutes = static_cast<int8_t>(atoiSlice(text, 20, 2));
    t._timeOfDay.seconds = static_cast<int8_t>(atoiSlice(text, 23, 2));
    return t;
}

std::string Time::toIsoString() const
{
    // The year is written without padding, so a default time reads "0-00-00T00:00:00".
    std::string out = std::to_string(_date.year);
    out += '-';
    appendTwoDigits(out, _date.month);
    out += '-';
    appendTwoDigits(out, _date.day);
    out += 'T';
    appendTwoDigits(out, _timeOfDay.hours);
    out += ':';
    appendTwoDigits(out, _timeOfDay.minutes);
    out += ':';
    appendTwoDigits(out, _timeOfDay.seconds);
    return out;
}

Timestamp Time::toTimestamp() const
{
    return Timestamp::fromDateTime(_date.year, _date.month, _date.day, _timeOfDay.hours, _timeOfDay.minutes,
                                   _timeOfDay.seconds);
}

std::string Time::format(const char* formatText) const
{
    tm fields{};
    fields.tm_year = _date.year - 1900;
    fields.tm_mon = _date.month - 1;
    fields.tm_mday = _date.day;
    fields.tm_hour = _timeOfDay.hours;
    fields.tm_min = _timeOfDay.minutes;
    fields.tm_sec = _timeOfDay.seconds;
    // Parsed times carry 0 in both derived fields, so for them %w gives 0 and %j gives 001
    // whatever the date.
    fields.tm_wday = _date.dayOfWeek;
    fields.tm_yday = _date.dayOfYear;
    fields.tm_isdst = 0;
    char buffer[256];
    const size_t n = std::strftime(buffer, sizeof buffer, formatText, &fields);
    // When strftime returns 0 the buffer contents are unspecified and must not be read.
    return n == 0 ? std::string() : std::string(buffer, n);
}

std::string Time::localDateString() const
{
    ORU_ASSERT(false);
    return "[local date]";
}

std::string Time::localTimeString() const
{
    return "[local time]";
}

std::string Time::localDateTimeString() const
{
    ORU_ASSERT(false);
    return "[local date] [local time]";
}

// Derived fields are left out, so a parsed time can equal one computed from a timestamp. The kind
// does count here, unlike in operator<: two times that differ only in kind are unequal, yet
// neither is less.
bool Time::operator==(const Time& o) const
{
    return _date.reserved == o._date.reserved && _date.year == o._date.year && _date.month == o._date.month &&
           _date.day == o._date.day && _timeOfDay.hours == o._timeOfDay.hours &&
           _timeOfDay.minutes == o._timeOfDay.minutes && _timeOfDay.seconds == o._timeOfDay.seconds &&
           _timeOfDay.microseconds == o._timeOfDay.microseconds && _kind == o._kind;
}

bool Time::operator<(const Time& o) const
{
    auto key = [](const Time& t) {
        // The tuple compares from left to right, so the fields must stay in order from year down
        // to microseconds.
        return std::tuple(t._date.year, t._date.month, t._date.day, t._timeOfDay.hours, t._timeOfDay.minutes,
                          t._timeOfDay.seconds, t._timeOfDay.microseconds);
    };
    return key(*this) < key(o);
}

} // namespace oru::time
