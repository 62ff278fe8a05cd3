/*
 * Pins down which texts mapformat::ParseNumber accepts as a float, and the values they give.
 * Accepted texts are compared by value and sign, refused ones must carry an error message, and a
 * last test repeats two readings under a different global locale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <string>

#include "network/MapObjList.h"

namespace {

TEST(MapNumberFormatTest, ReadsTheDeviceNumberFormat) {
    struct Case {
        const char* text;
        float expected;
    };
    // Commas count only as separators between digits and need not form groups of three: \"1,5\" is
    // 15, and \"12,34.5e+1\" is 1234.5 times 10, so 12345. Values too small for a float become 0.
    const Case cases[] = {
        {" -1.5e2 ", -150.0f},
        {"1,234.5", 1234.5f},
        {"1,234,567", 1234567.0f},
        {"+3", 3.0f},
        {"-0", -0.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"2E3", 2000.0f},
        {"2.5e-1", 0.25f},
        {"\t\r\n 7 \v\f", 7.0f},
        {"1,5", 15.0f},
        {"0.1", 0.1f},
        {"1e-50", 0.0f},
        {"12,34.5e+1", 12345.0f},
        // Just above the midpoint between 1 and the next float: one rounding, up.
        {"1.0000000596046447753906251", 1.00000012f},
        // Beyond the largest float but rounding to it.
        {"3.40282356e38", 3.40282347e38f},
        {"1e-40", 1e-40f},
    };
    for (const Case& c : cases) {
        auto value = mapformat::ParseNumber(c.text);
        ASSERT_TRUE(value) << "'" << c.text << "': " << value.error();
        EXPECT_EQ(*value, c.expected) << "'" << c.text << "'";
        // -0 and 0 compare equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(*value), std::signbit(c.expected)) << "'" << c.text << "'";
    }
}

TEST(MapNumberFormatTest, RefusesEverythingElse) {
    // A comma needs a digit on both sides and may not follow the decimal point. Unlike underflow,
    // overflow is refused: 1e39 exceeds the largest float, about 3.4e38.
    const char* const bad[] = {
        "",  " ",   "-",    "+-1", "1,,2", ",1",   "1,",  "1,.5",  "1.2.3", "e5", "1e",   "1e+",
        ".", "1 2", "0x10", "nan", "inf",  "1.5f", "--1", "1.0,5", "1e5.5", "١",  "1e39", "-3.5e38",
    };
    for (const char* text : bad) {
        auto value = mapformat::ParseNumber(text);
        EXPECT_FALSE(value) << "'" << text << "' read as " << value.value_or(0);
        if (!value) {
            EXPECT_NE(value.error().find('"'), std::string::npos);
        }
    }
}

// A process locale that writes numbers the other way round (comma decimal, point thousands) must
// not change how map files read.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(MapNumberFormatTest, IgnoresTheProcessLocale) {
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    auto grouped = mapformat::ParseNumber("1,234.5");
    auto fraction = mapformat::ParseNumber("0.25");
    // Restored before the assertions, since a failing ASSERT returns at once and would leave the
    // changed locale to later tests.
    std::locale::global(previous);
    ASSERT_TRUE(grouped) << grouped.error();
    ASSERT_TRUE(fraction) << fraction.error();
    EXPECT_EQ(*grouped, 1234.5f);
    EXPECT_EQ(*fraction, 0.25f);
}

}  // namespace
