/*
 * Converts between tick counts, Unix seconds and calendar dates in integer arithmetic, and prints
 * them as HTTP dates or plain timestamps. Two scales meet here, ticks from 0001-01-01 and days
 * from 1970-01-01, and kUnixEpochTicks joins them. Building a date from parts goes through
 * DaysFromCivil, and reading one back goes through CivilFromDays. Splits into days and seconds
 * round down, so instants before 1970 still get a time of day that is not negative. The C library
 * is asked only for the local zone offset.
 */
#include "engine/platform/DateTime.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <stdexcept>

namespace engine {

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kTicksPerDay = kSecondsPerDay * DateTime::kTicksPerSecond;

// Rounds toward minus infinity, where C++ division rounds toward zero. One second before 1970 is
// day FloorDiv(-1, 86400) = -1 and second FloorMod(-1, 86400) = 86399, which reads 1969-12-31
// 23:59:59; plain division would put it on day 0.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
constexpr std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
    return a - FloorDiv(a, b) * b;
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

// Days from 1970-01-01 in the proleptic Gregorian calendar, by 400-year eras.
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years start in March here, so the leap day comes last and shifts no other month. January
    // belongs to the year before: 1970-01-01 becomes year 1969, day 306, which makes 719468 days
    // in all, the amount subtracted at the end.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives 145999 / 365 = 399, where without it the result would be year 400 of
    // an era that ends at 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// These tie the tick constants to the calendar functions: a wrong epoch or maximum stops the
// build.
static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1, 1, 1) * kTicksPerDay == -DateTime::kUnixEpochTicks);
static_assert(DaysFromCivil(10000, 1, 1) * kTicksPerDay + DateTime::kUnixEpochTicks - 1 ==
              DateTime::kMaxTicks);

std::int64_t TicksSinceUnixEpoch(std::chrono::system_clock::time_point instant) {
    using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    return std::chrono::floor<Tick>(instant.time_since_epoch()).count();
}

// The zone offset in force at `unixSeconds`, east of UTC, as the C library knows it.
std::int64_t LocalOffsetSeconds(std::time_t unixSeconds) {
    std::tm local{};
    // A failed lookup counts as offset 0, so Now() then gives UTC time.
    if (localtime_r(&unixSeconds, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

constexpr std::int64_t kMinUnixSeconds = -DateTime::kUnixEpochTicks / DateTime::kTicksPerSecond;
constexpr std::int64_t kMaxUnixSeconds =
    (DateTime::kMaxTicks - DateTime::kUnixEpochTicks) / DateTime::kTicksPerSecond;

}  // namespace

// The range check comes first because the year must fit four digits. For 784111777, days is 9075
// and secondOfDay 31777, which is 08:49:37; (9075 + 4) modulo 7 is 0, so the text starts with
// "Sun".
std::string FormatHttpDate(std::int64_t unixSeconds) {
    if (unixSeconds < kMinUnixSeconds || unixSeconds > kMaxUnixSeconds) {
        throw std::out_of_range(fmt::format(
            "{} Unix seconds is outside the years 0001 to 9999 that an HTTP date can show",
            unixSeconds));
    }
    const std::int64_t days = FloorDiv(unixSeconds, kSecondsPerDay);
    const std::int64_t secondOfDay = FloorMod(unixSeconds, kSecondsPerDay);
    const Civil date = CivilFromDays(days);
    const auto weekday = FloorMod(days + 4, 7);  // 1970-01-01 was a Thursday
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDayNames[weekday], date.day,
                       kMonthNames[date.month - 1], date.year, secondOfDay / 3600,
                       secondOfDay / 60 % 60, secondOfDay % 60);
}

std::string FormatHttpDate(std::chrono::system_clock::time_point instant) {
    // Rounding down keeps the fraction from moving an instant forward: half a second before 1970
    // is second -1, not 0.
    return FormatHttpDate(FloorDiv(TicksSinceUnixEpoch(instant), DateTime::kTicksPerSecond));
}

std::string HttpDateNow() {
    return FormatHttpDate(std::chrono::system_clock::now());
}

DateTime DateTime::UtcNow() {
    return DateTime(kUnixEpochTicks + TicksSinceUnixEpoch(std::chrono::system_clock::now()));
}

// The offset is looked up for the same instant that is converted, so daylight saving time is the
// one in force then. When clocks go back, a later call can return a smaller value.
DateTime DateTime::Now() {
    const std::int64_t utc = TicksSinceUnixEpoch(std::chrono::system_clock::now());
    const auto seconds = static_cast<std::time_t>(FloorDiv(utc, kTicksPerSecond));
    return DateTime(kUnixEpochTicks + utc + LocalOffsetSeconds(seconds) * kTicksPerSecond);
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                             int millisecond) {
    // Each part fits an int, so the sums below fit 64 bits; only the scaling to ticks can
    // overflow, and it is checked.
    const std::int64_t monthIndex = static_cast<std::int64_t>(year) * 12 + (month - 1);
    // The month is settled first and the days are then counted from its first day. Month 13 of
    // 2023 has index 24288, which is January 2024; day 0 of March 2024 is the day before March 1,
    // so February 29.
    const std::int64_t days =
        DaysFromCivil(FloorDiv(monthIndex, 12), static_cast<int>(FloorMod(monthIndex, 12)) + 1, 1) +
        (day - 1);
    const std::int64_t ms =
        ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    std::int64_t dayTicks = 0;
    std::int64_t timeTicks = 0;
    std::int64_t ticks = 0;
    if (__builtin_mul_overflow(days, kTicksPerDay, &dayTicks) ||
        __builtin_mul_overflow(ms, kTicksPerMillisecond, &timeTicks) ||
        __builtin_add_overflow(dayTicks, timeTicks, &ticks) ||
        __builtin_add_overflow(ticks, kUnixEpochTicks, &ticks) || ticks < 0 || ticks > kMaxTicks) {
        throw std::out_of_range(
            fmt::format("the date {:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} is outside 0001-01-01 "
                        "to 9999-12-31",
                        year, month, day, hour, minute, second, millisecond));
    }
    return DateTime(ticks);
}

// Not constexpr, so a FromTicks call with a bad count inside a constant expression fails to
// compile instead of throwing.
void DateTime::ThrowOutOfRange(std::int64_t ticks) {
    throw std::out_of_range(fmt::format(
        "{} ticks is outside 0001-01-01 to 9999-12-31 (0 to {} ticks)", ticks, kMaxTicks));
}

namespace {
Civil DateOf(std::int64_t ticks) {
    return CivilFromDays(FloorDiv(ticks - DateTime::kUnixEpochTicks, kTicksPerDay));
}
// Needs no shift to 1970, because tick 0 is itself a midnight.
std::int64_t TickOfDay(std::int64_t ticks) {
    return FloorMod(ticks, kTicksPerDay);
}
}  // namespace

int DateTime::year() const {
    return static_cast<int>(DateOf(ticks_).year);
}
int DateTime::month() const {
    return DateOf(ticks_).month;
}
int DateTime::day() const {
    return DateOf(ticks_).day;
}
int DateTime::hour() const {
    return static_cast<int>(TickOfDay(ticks_) / (3600 * kTicksPerSecond));
}
int DateTime::minute() const {
    return static_cast<int>(TickOfDay(ticks_) / (60 * kTicksPerSecond) % 60);
}
int DateTime::second() const {
    return static_cast<int>(TickOfDay(ticks_) / kTicksPerSecond % 60);
}
int DateTime::millisecond() const {
    return static_cast<int>(TickOfDay(ticks_) / kTicksPerMillisecond % 1000);
}
int DateTime::dayOfWeek() const {
    return static_cast<int>(FloorMod(FloorDiv(ticks_ - kUnixEpochTicks, kTicksPerDay) + 4, 7));
}

DateTime DateTime::AddMilliseconds(double milliseconds) const {
    // Screened in floating point first (also false for NaN), so the conversion cannot overflow;
    // the sum of two values of this size cannot either.
    const double shift = milliseconds * kTicksPerMillisecond;
    const double limit = static_cast<double>(kMaxTicks);
    const bool screened = shift >= -limit && shift <= limit;
    // A rejected shift becomes -1, which the next test refuses, so one throw serves both cases.
    // llround goes to the nearest tick: 0.00016 ms is 1.6 ticks and adds 2.
    const std::int64_t shifted =
        screened ? ticks_ + static_cast<std::int64_t>(std::llround(shift)) : -1;
    if (shifted < 0 || shifted > kMaxTicks) {
        throw std::out_of_range(fmt::format("adding {} ms to {} leaves 0001-01-01 to 9999-12-31",
                                            milliseconds, ToString()));
    }
    return DateTime(shifted);
}

// Ticks below a millisecond are cut off, so two unequal values can print alike.
std::string DateTime::ToString() const {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", year(), month(), day(), hour(),
                       minute(), second(), millisecond());
}

}  // namespace engine
