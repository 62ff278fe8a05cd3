#pragma once
// Calendar time: HTTP dates and the local wall clock.
#include <chrono>
#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace engine {

// "Sun, 06 Nov 1994 08:49:37 GMT": English day and month names whatever the locale, always UTC.
// Instants outside the years 0001 to 9999 have no such form: std::out_of_range.
std::string FormatHttpDate(std::chrono::system_clock::time_point instant);
std::string FormatHttpDate(std::int64_t unixSeconds);
std::string HttpDateNow();

// A calendar date and time of day in 100-nanosecond ticks from 0001-01-01 00:00:00 of its own
// clock (local or UTC; the value does not record which). The default value is that zero date.
// Values run from 0001-01-01 to 9999-12-31 23:59:59.9999999; whatever would leave that range is
// refused with std::out_of_range, so no arithmetic on a DateTime can overflow.
class DateTime {
public:
    static constexpr std::int64_t kTicksPerMillisecond = 10'000;
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;
    static constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;
    static constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;

    constexpr DateTime() = default;
    static DateTime Now();  // local wall clock
    static DateTime UtcNow();
    static constexpr DateTime FromTicks(std::int64_t ticks) {
        if (ticks < 0 || ticks > kMaxTicks) ThrowOutOfRange(ticks);
        return DateTime(ticks);
    }
    // Out-of-range parts are carried over (month 13 is January of the next year), as long as the
    // result stays in range.
    static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0, int millisecond = 0);

    constexpr std::int64_t ticks() const { return ticks_; }
    int year() const;
    int month() const;  // 1-12
    int day() const;    // 1-31
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;
    int dayOfWeek() const;  // 0 = Sunday

    // Signed difference with its fraction: positive when `earlier` really is earlier.
    constexpr double MillisecondsSince(DateTime earlier) const {
        return static_cast<double>(ticks_ - earlier.ticks_) / kTicksPerMillisecond;
    }
    // A shift that is not finite or leaves the range is refused.
    DateTime AddMilliseconds(double milliseconds) const;

    // "2024-05-01 13:45:10.123"
    std::string ToString() const;

    friend constexpr auto operator<=>(DateTime, DateTime) = default;

private:
    explicit constexpr DateTime(std::int64_t ticks) : ticks_(ticks) {}
    [[noreturn]] static void ThrowOutOfRange(std::int64_t ticks);
    std::int64_t ticks_ = 0;
};

}  // namespace engine
