/*
 * Checks conversion between UTF-8 text and named encodings, and the UTF-8 validation and repair
 * functions. An encoding is looked up by name first, which can fail, and the resulting object then
 * encodes and decodes, each step returning either a value or an error text. The tests cover both
 * directions with exact bytes, then the errors with their offsets, and last the strict rules for
 * what counts as valid UTF-8.
 */
#include <gtest/gtest.h>

#include "engine/platform/Crypto.h"
#include "engine/platform/Encoding.h"

namespace engine {
namespace {

TEST(EncodingTest, RoundTripsThroughNamedEncodings) {
    struct Case {
        const char* encoding;
        const char* text;
        const char* hex;
    };
    // Names match in any letter case, as "GBK" and "gbk" show. UTF-16LE writes the low byte first
    // and no byte order mark, so U+20AC becomes ac 20.
    const Case cases[] = {
        {"GBK", "中文", "d6d0cec4"},
        {"gbk", "a中b", "61d6d062"},
        {"ISO-8859-1", "café", "636166e9"},
        {"UTF-16LE", "A€", "4100ac20"},
        {"Shift_JIS", "テスト", "836583588367"},
        {"WINDOWS-1252", "€", "80"},
        {"UTF-8", "é☃😀", "c3a9e29883f09f9880"},
        {"utf8", "", ""},
    };
    for (const Case& c : cases) {
        // Adds the encoding name to any failure in this pass of the loop.
        SCOPED_TRACE(c.encoding);
        auto encoding = Encoding::Get(c.encoding);
        ASSERT_TRUE(encoding.ok()) << encoding.error();
        auto bytes = encoding->Encode(c.text);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        EXPECT_EQ(ToHex(*bytes), c.hex);
        auto back = encoding->Decode(*bytes);
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, c.text);
    }
    EXPECT_TRUE(Encoding::Get("UTF-8")->isUtf8());
    // The object reports the canonical name, whatever alias it was looked up by.
    EXPECT_EQ(Encoding::Get("utf8")->name(), "UTF-8");
    EXPECT_EQ(DecodeText(EncodeText("中文", "GBK").value(), "GBK").value(), "中文");
}

TEST(EncodingTest, UnknownNamesAreErrors) {
    // The suffixes //IGNORE and //TRANSLIT are iconv options for dropping or approximating
    // characters. They are refused as part of a name, so a caller cannot switch on lossy
    // conversion that way.
    for (const char* name :
         {"NO-SUCH-ENCODING", "", "UTF-8//IGNORE", "GBK//TRANSLIT", "ISO 8859 1"}) {
        auto encoding = Encoding::Get(name);
        ASSERT_FALSE(encoding.ok()) << name;
        EXPECT_NE(encoding.error().find("unknown text encoding"), std::string::npos)
            << encoding.error();
        EXPECT_NE(encoding.error().find(name), std::string::npos) << encoding.error();
    }
    EXPECT_FALSE(EncodeText("x", "NO-SUCH-ENCODING").ok());
}

TEST(EncodingTest, InvalidByteSequencesAreErrorsWithTheirOffset) {
    struct Case {
        const char* encoding;
        std::string bytes;
        const char* expected;
    };
    // Offsets point at the start of the bad sequence: in the first case 0x81 at 2 opens a pair
    // that 0x20 cannot complete. The UTF-16 input needs an explicit length of 3, since a plain
    // literal would end at its first zero byte; its third byte is half a unit.
    const Case cases[] = {
        {"GBK", "\xD6\xD0\x81\x20", "invalid GBK byte sequence at offset 2"},
        {"GBK", "ab\xD6", "truncated GBK byte sequence at offset 2"},
        {"UTF-8", "ok\xC3\x28", "invalid UTF-8 byte sequence at offset 2"},
        {"UTF-8", "\xE2\x98", "invalid UTF-8 byte sequence at offset 0"},
        {"UTF-16LE", std::string("A\0\0", 3), "truncated UTF-16LE byte sequence at offset 2"},
    };
    for (const Case& c : cases) {
        auto text = Encoding::Get(c.encoding)->Decode(c.bytes);
        ASSERT_FALSE(text.ok()) << c.encoding;
        EXPECT_NE(text.error().find(c.expected), std::string::npos) << text.error();
    }
}

TEST(EncodingTest, EncodingRefusesWhatItCannotRepresentOrRead) {
    // ISO-8859-1 has no characters above U+00FF, so U+4E2D must be reported and not replaced. The
    // two ASCII letters before it put it at offset 2.
    auto latin = Encoding::Get("ISO-8859-1").value();
    auto bytes = latin.Encode("ab中");
    ASSERT_FALSE(bytes.ok());
    EXPECT_NE(bytes.error().find("U+4E2D at offset 2 cannot be represented in ISO-8859-1"),
              std::string::npos)
        << bytes.error();

    // UTF-8 is included because encoding to it must still validate the input, not merely copy it.
    for (const Encoding& encoding : {Encoding::UTF8(), latin}) {
        auto invalid = encoding.Encode("x\xFFy");
        ASSERT_FALSE(invalid.ok());
        EXPECT_NE(invalid.error().find("not valid UTF-8"), std::string::npos) << invalid.error();
        EXPECT_NE(invalid.error().find("offset 1"), std::string::npos) << invalid.error();
    }
}

TEST(Utf8Test, ValidityIsStrict) {
    struct Case {
        std::string text;
        // Empty for valid text, otherwise the offset where the first bad sequence starts. For
        // "ok\xE4\xB8\x41" that is 2, the lead byte, although the byte that breaks it is at 4.
        std::optional<std::size_t> firstBad;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"plain ascii", std::nullopt},
        {"中文 é 😀 \xF4\x8F\xBF\xBF", std::nullopt},  // up to U+10FFFF
        {std::string("nul\0inside", 10), std::nullopt},
        {"\xC0\x80", 0},              // overlong NUL
        {"a\xE0\x80\xAF", 1},         // overlong '/'
        {"ab\xED\xA0\x80", 2},        // surrogate
        {"\xF4\x90\x80\x80", 0},      // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", 0},  // five-byte form
        {"\xE4\xB8", 0},              // truncated
        {"\x80", 0},                  // lone continuation
        {"ok\xE4\xB8\x41", 2},        // continuation missing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindInvalidUtf8(c.text), c.firstBad) << ToHex(AsBytes(c.text));
        // The yes-or-no check must agree with the search for an offset on every case.
        EXPECT_EQ(IsValidUtf8(c.text), !c.firstBad.has_value());
    }
}

// One U+FFFD for each maximal invalid subsequence, as browsers read a page.
TEST(Utf8Test, ReplacingInvalidSequencesKeepsEverythingElse) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
        std::size_t replaced;
    };
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    // A truncated but so far correct sequence counts as one, so F0 9F 98 gives a single
    // replacement. ED A0 80 gives three: after ED the next byte may be at most 9F, so ED fails
    // alone, and A0 and 80 are then stray continuation bytes.
    const Case cases[] = {
        {"valid", "caf\xC3\xA9 \xE6\xB5\x8B", "caf\xC3\xA9 \xE6\xB5\x8B", 0},
        {"latin-1 bytes", "caf\xE9 \xFF", "caf" + r + " " + r, 2},
        {"truncated three-byte sequence", "a\xE6\xB5", "a" + r, 1},
        {"truncated then ASCII", "\xE6\xB5z", r + "z", 1},
        {"lone continuation bytes", "\x80\x80", r + r, 2},
        {"overlong", "\xC0\xAF", r + r, 2},
        {"surrogate", "\xED\xA0\x80", r + r + r, 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r, 4},
        {"four-byte truncated", "\xF0\x9F\x98", r, 1},
        {"empty", "", "", 0},
    };
    for (const Case& c : cases) {
        // Starts at a count no case expects, so a function that left it untouched would fail, even
        // where the answer is 0.
        std::size_t replaced = 99;
        const std::string out = ReplaceInvalidUtf8(c.in, &replaced);
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(replaced, c.replaced) << c.name;
        EXPECT_TRUE(IsValidUtf8(out)) << c.name;
        // Lossy decoding as UTF-8 must give the same text as the direct replacement.
        EXPECT_EQ(Encoding::UTF8().DecodeLossy(AsBytes(c.in)), c.out) << c.name;
    }
}

}  // namespace
}  // namespace engine
