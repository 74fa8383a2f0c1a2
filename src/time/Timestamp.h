#pragma once

#include <cstdint>
#include <string_view>

namespace oru::time {

// A point in time: signed milliseconds since 1970-01-01 00:00:00 (0 also means "never set").
class Timestamp
{
public:
    constexpr Timestamp() = default;
    constexpr explicit Timestamp(int64_t milliseconds) : _value(milliseconds) {}

    // Units of a timestamp in one second; intervals are written as ticksPerSecond() * seconds.
    static constexpr int64_t ticksPerSecond() { return 1000; }

    static Timestamp now();
    static constexpr Timestamp fromSeconds(int64_t seconds) { return Timestamp(seconds * 1000); }
    // Throws std::out_of_range for an invalid date; hours, minutes and seconds are not range-checked.
    static Timestamp fromDateTime(int year, int month, int day, int hours, int minutes, int seconds);
    // Metadata dates "YYYY-MM-DDTHH:MM:SS" (or "YYYY:MM:DD HH:MM:SS"); 0 when unreadable, never throws.
    static Timestamp fromMetaString(std::string_view text);

    constexpr int64_t value() const { return _value; }
    constexpr int64_t toSeconds() const { return _value / 1000; }

    constexpr int64_t operator-(Timestamp other) const { return _value - other._value; }
    constexpr Timestamp operator+(int64_t milliseconds) const { return Timestamp(_value + milliseconds); }
    constexpr Timestamp operator-(int64_t milliseconds) const { return Timestamp(_value - milliseconds); }

    constexpr bool operator==(const Timestamp&) const = default;
    constexpr auto operator<=>(const Timestamp&) const = default;

private:
    int64_t _value = 0;
};

} // namespace oru::time
