/*
 * Checks the tick-based calendar type and the HTTP date formatter against fixed instants, the ends
 * of the supported range and the running clock. The formatting tests first switch the process to a
 * foreign locale through a guard object, so month or day names taken from the locale would differ
 * from the expected English text. Values that must be refused sit in a parameterised suite, where
 * each case carries a deferred call that has to throw std::out_of_range. Locale and time zone are
 * process-wide state, so the tests that change them put them back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>

#include "engine/platform/DateTime.h"
#include "tests/engine/platform/TempDir.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

// Makes a German locale current, so names taken from the locale would show: an installed one, or
// one compiled into a temporary folder (glibc looks in LOCPATH on every setlocale). Restores the
// previous locale afterwards.
class ForeignLocale {
public:
    // Passing nullptr asks for the current locale without changing it. The answer is copied into a
    // string because later setlocale calls may overwrite the storage it points to.
    ForeignLocale() {
        if (const char* current = std::setlocale(LC_ALL, nullptr)) previous_ = current;
        // The || chain stops at the first locale that loads, and that one stays current. With none
        // of the three installed, control falls through to compiling one.
        if (Use("de_DE.UTF-8") || Use("de_DE") || Use("fr_FR.UTF-8")) return;
        // Static, so the folder and the localedef run happen once per process, on the first object
        // that needs them. The folder outlives each ForeignLocale, and later objects reuse what
        // was built.
        static const test::TempDir compiled;
        // Judged by whether the locale loads afterwards, not by localedef's warnings.
        static const int built = std::system(
            ("localedef -i de_DE -f UTF-8 '" + compiled.File("de_DE.UTF-8") + "' >/dev/null 2>&1")
                .c_str());
        (void)built;
        // Has to come before the last Use call, since the C library reads the variable while it
        // loads the locale.
        setenv("LOCPATH", compiled.path().c_str(), 1);
        setLocPath_ = true;
        Use("de_DE.UTF-8");
    }
    ~ForeignLocale() {
        if (setLocPath_) unsetenv("LOCPATH");
        std::setlocale(LC_ALL, previous_.c_str());
    }
    // True when the C library really names a Sunday otherwise than "Sun" now.
    bool foreign() const {
        // Zeroed first because strftime takes a whole tm; "%a" reads just tm_wday, where 0 is
        // Sunday.
        std::tm sunday{};
        sunday.tm_wday = 0;
        char name[32] = {};
        std::strftime(name, sizeof name, "%a", &sunday);
        return std::string(name) != "Sun";
    }

private:
    static bool Use(const char* name) { return std::setlocale(LC_ALL, name) != nullptr; }
    std::string previous_ = "C";
    bool setLocPath_ = false;
};

TEST(HttpDateTest, FormatsFixedInstantsInEnglishWhateverTheLocale) {
    ForeignLocale locale;
    // Under an English locale the checks would pass even for a formatter that asks the locale for
    // names, so the test reports a skip instead of an empty success.
    if (!locale.foreign()) GTEST_SKIP() << "no non-English locale is installed or can be made";
    struct Case {
        std::int64_t unixSeconds;
        const char* text;
    };
    // The values sit on calendar edges: -1 is the second before the epoch, 951782400 is the leap
    // day of a century year divisible by 400, and 1709164799 is the last second before a leap day.
    const Case cases[] = {
        {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {1709164799, "Wed, 28 Feb 2024 23:59:59 GMT"},
        {4102444800, "Fri, 01 Jan 2100 00:00:00 GMT"},
        {1000000000, "Sun, 09 Sep 2001 01:46:40 GMT"},
        {1718000000, "Mon, 10 Jun 2024 06:13:20 GMT"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatHttpDate(c.unixSeconds), c.text) << c.unixSeconds;

    // A time point with a fraction belongs to its whole second, also before 1970.
    using namespace std::chrono;
    // 784111777.999 s still prints second 37, so the fraction is dropped and not rounded up. For
    // -1 ms the same rule means rounding down to second -1; cutting towards zero would give second
    // 0 and print 1970.
    EXPECT_EQ(FormatHttpDate(system_clock::time_point(seconds(784111777) + milliseconds(999))),
              "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(FormatHttpDate(system_clock::time_point(milliseconds(-1))),
              "Wed, 31 Dec 1969 23:59:59 GMT");
}

TEST(HttpDateTest, NowHasTheHttpShapeAndTheCurrentYear) {
    // No skip here: the expected shape is the same in each locale, so the test is worth running
    // even if no foreign one could be loaded.
    ForeignLocale locale;
    const std::string now = HttpDateNow();
    EXPECT_TRUE(std::regex_match(
        now,
        std::regex(
            R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT)")))
        << now;
    EXPECT_NE(now.find(std::to_string(DateTime::UtcNow().year())), std::string::npos) << now;
}

TEST(DateTimeTest, CalendarPartsRoundTrip) {
    const DateTime t = DateTime::FromParts(2024, 2, 29, 13, 45, 10, 123);
    EXPECT_EQ(t.year(), 2024);
    EXPECT_EQ(t.month(), 2);
    EXPECT_EQ(t.day(), 29);
    EXPECT_EQ(t.hour(), 13);
    EXPECT_EQ(t.minute(), 45);
    EXPECT_EQ(t.second(), 10);
    EXPECT_EQ(t.millisecond(), 123);
    // Days count from Sunday as 0, so 4 is Thursday.
    EXPECT_EQ(t.dayOfWeek(), 4);  // Thursday
    EXPECT_EQ(t.ToString(), "2024-02-29 13:45:10.123");

    // Parts beyond their usual range carry over: month 13 of 2023 becomes January 2024.
    EXPECT_EQ(DateTime::FromParts(2023, 13, 1).ToString(), "2024-01-01 00:00:00.000");
    // A default value is tick zero, which is the first instant of year 1 and the lower end of the
    // range.
    EXPECT_EQ(DateTime().ToString(), "0001-01-01 00:00:00.000");
    EXPECT_EQ(DateTime::FromParts(1, 1, 1), DateTime());
    EXPECT_EQ(DateTime::FromParts(1970, 1, 1).ticks(), DateTime::kUnixEpochTicks);
}

TEST(DateTimeTest, DifferencesAreMillisecondsWithTheirFraction) {
    const DateTime start = DateTime::FromParts(2024, 12, 31, 23, 59, 59, 900);
    // One millisecond is 10,000 ticks, so 1,234,567 ticks make 123.4567 ms. The sub-millisecond
    // part must survive in the difference.
    const DateTime later = DateTime::FromTicks(start.ticks() + 1'234'567);  // 123.4567 ms
    EXPECT_DOUBLE_EQ(later.MillisecondsSince(start), 123.4567);
    EXPECT_DOUBLE_EQ(start.MillisecondsSince(later), -123.4567);
    // 23:59:59.900 plus 100 ms carries through second, minute, hour, day, month and year at once.
    EXPECT_EQ(start.AddMilliseconds(100).ToString(), "2025-01-01 00:00:00.000");

    // From the zero date to now is some sixty-odd trillion milliseconds, as a log of an unset
    // timer shows.
    EXPECT_GT(DateTime::Now().MillisecondsSince(DateTime()), 6.3e13);
}

TEST(DateTimeTest, TheEdgesOfTheRangeAreValues) {
    const DateTime last = DateTime::FromTicks(DateTime::kMaxTicks);
    EXPECT_EQ(last.ToString(), "9999-12-31 23:59:59.999");
    // 0.0005 ms is 5 ticks, so the sum lands exactly on the last tick. The upper end is inclusive.
    EXPECT_EQ(DateTime::FromTicks(DateTime::kMaxTicks - 5).AddMilliseconds(0.0005), last);
    // Millisecond 999 starts 9,999 ticks before the last tick, because that final millisecond
    // spans 10,000 of them.
    EXPECT_EQ(DateTime::FromParts(9999, 12, 31, 23, 59, 59, 999).ticks(),
              DateTime::kMaxTicks - 9999);
    // Day 0 of January is the day before the 1st. The range is judged on the resulting instant and
    // not on the year passed in, so year 10000 is accepted here.
    EXPECT_EQ(DateTime::FromParts(10000, 1, 0).ToString(), "9999-12-31 00:00:00.000")
        << "carried back into range";
    // 20,000 ticks are 2 ms, so subtracting 2 ms reaches tick zero, which is still a value.
    EXPECT_EQ(DateTime::FromTicks(20'000).AddMilliseconds(-2), DateTime());
    // The last second of year 9999; one more, 253402300800, is among the refused cases below.
    EXPECT_EQ(FormatHttpDate(253402300799), "Fri, 31 Dec 9999 23:59:59 GMT");
    EXPECT_EQ(FormatHttpDate(-62135596800), "Mon, 01 Jan 0001 00:00:00 GMT");
    // The clock's own extremes lie well inside.
    EXPECT_EQ(FormatHttpDate(std::chrono::system_clock::time_point::min()),
              "Tue, 21 Sep 1677 00:12:43 GMT");
    EXPECT_EQ(FormatHttpDate(std::chrono::system_clock::time_point::max()),
              "Fri, 11 Apr 2262 23:47:16 GMT");
}

// Inputs whose arithmetic used to overflow 64 bits (undefined behaviour) are refused.
struct OutOfRangeCase : voltwing::testing::NamedCase {
    // Kept as a callable so that the throw happens inside EXPECT_THROW and not while the parameter
    // list is being built.
    std::function<void()> call;
};

class DateTimeOutOfRange : public ::testing::TestWithParam<OutOfRangeCase> {};

TEST_P(DateTimeOutOfRange, IsRefusedWithAnError) {
    EXPECT_THROW(GetParam().call(), std::out_of_range);
}

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// NaN compares false with each bound, so a range check written as "too small or too large" would
// let it through; it needs a case of its own.
constexpr double kNaNMilliseconds = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfiniteMilliseconds = std::numeric_limits<double>::infinity();

// Cases come in two kinds. Some are one step past an edge, such as tick -1, kMaxTicks + 1 or year
// 0; others are huge, such as 9.3e18 ms, which does not fit in 64 bits even before it is turned
// into ticks. The string in each case becomes the test's name.
INSTANTIATE_TEST_SUITE_P(
    Extremes, DateTimeOutOfRange,
    ::testing::Values(
        OutOfRangeCase{"FromPartsYear10000", [] { (void)DateTime::FromParts(10000, 1, 1); }},
        OutOfRangeCase{"FromPartsYear30000", [] { (void)DateTime::FromParts(30000, 1, 1); }},
        OutOfRangeCase{"FromPartsLargestYear",
                       [] { (void)DateTime::FromParts(std::numeric_limits<int>::max(), 1, 1); }},
        OutOfRangeCase{"FromPartsSmallestYear",
                       [] { (void)DateTime::FromParts(std::numeric_limits<int>::min(), 1, 1); }},
        OutOfRangeCase{"FromPartsYear0", [] { (void)DateTime::FromParts(0, 12, 31); }},
        OutOfRangeCase{
            "FromPartsLargestHour",
            [] { (void)DateTime::FromParts(2024, 1, 1, std::numeric_limits<int>::max()); }},
        OutOfRangeCase{"FromPartsLargestMillisecond",
                       [] {
                           (void)DateTime::FromParts(9999, 12, 31, 23, 59, 59,
                                                     std::numeric_limits<int>::max());
                       }},
        OutOfRangeCase{"FromTicksMinimum", [] { (void)DateTime::FromTicks(kMin); }},
        OutOfRangeCase{"FromTicksMinusOne", [] { (void)DateTime::FromTicks(-1); }},
        OutOfRangeCase{"FromTicksMaximum", [] { (void)DateTime::FromTicks(kMax); }},
        OutOfRangeCase{"FromTicksOnePastTheEnd",
                       [] { (void)DateTime::FromTicks(DateTime::kMaxTicks + 1); }},
        OutOfRangeCase{"AddMillisecondsNearTheMaximum",
                       [] { (void)DateTime::FromTicks(DateTime::kMaxTicks).AddMilliseconds(1); }},
        OutOfRangeCase{"AddMillisecondsHuge", [] { (void)DateTime().AddMilliseconds(9.3e18); }},
        OutOfRangeCase{"AddMillisecondsBeforeTheStart",
                       [] { (void)DateTime().AddMilliseconds(-1); }},
        OutOfRangeCase{"AddMillisecondsNaN",
                       [] { (void)DateTime().AddMilliseconds(kNaNMilliseconds); }},
        OutOfRangeCase{"AddMillisecondsInfinity",
                       [] { (void)DateTime().AddMilliseconds(kInfiniteMilliseconds); }},
        OutOfRangeCase{"FormatHttpDateMinimumSeconds", [] { (void)FormatHttpDate(kMin); }},
        OutOfRangeCase{"FormatHttpDateMaximumSeconds", [] { (void)FormatHttpDate(kMax); }},
        OutOfRangeCase{"FormatHttpDateYear10000", [] { (void)FormatHttpDate(253402300800); }}),
    voltwing::testing::CaseName());

TEST(DateTimeTest, LocalClockMovesForwardAndDiffersFromUtcByAZoneOffset) {
    const DateTime first = DateTime::Now();
    // UTC is read between the two local readings, so its distance from the first is the zone
    // offset less the small time that passed in between.
    const DateTime utc = DateTime::UtcNow();
    const DateTime second = DateTime::Now();
    EXPECT_GE(second.MillisecondsSince(first), 0.0);
    // Zones are whole quarter hours from UTC, never more than 14 hours.
    const double offsetMinutes = first.MillisecondsSince(utc) / 60000.0;
    // The extra minute allows for time passing between the two clock readings.
    EXPECT_LE(std::abs(offsetMinutes), 14 * 60 + 1);
    // Rounds to the nearest quarter hour and compares: 330 minutes is 22 quarters and matches,
    // while 337 would round to 330 and miss by 7.
    EXPECT_NEAR(offsetMinutes, 15 * std::round(offsetMinutes / 15), 0.1);
}

TEST(DateTimeTest, TheLocalClockFollowsTheZone) {
    // A null result means the variable is unset, which differs from set but empty. The text is
    // copied because setenv may invalidate the pointer.
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    // Eight hours east of UTC, written out so no zone database is needed.
    setenv("TZ", "XST-8", 1);
    // Makes the C library read TZ again. In this notation the sign is reversed: "-8" means local
    // time is eight hours ahead of UTC.
    tzset();
    const double offsetMinutes = DateTime::Now().MillisecondsSince(DateTime::UtcNow()) / 60000.0;
    // The old zone is put back before the expectation, so a failed check cannot leave the changed
    // zone to later tests.
    if (previous) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_NEAR(offsetMinutes, 8 * 60, 1);
}

}  // namespace
}  // namespace engine
