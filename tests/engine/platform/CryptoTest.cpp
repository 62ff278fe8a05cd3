/*
 * Checks digest, HMAC, Base64 and hex functions against fixed vectors and against one another.
 * Each digest implementation is wrapped in a record of function pointers, and the parameterised
 * suite runs its vectors through whichever record it is given. A separate test then feeds
 * identical pseudo-random input to both implementations and compares them directly, which reaches
 * lengths the vectors do not. The Base64 and hex tests stand apart and check round trips, error
 * messages and the edges of the accepted characters.
 */
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "engine/platform/Crypto.h"
#include "engine/platform/detail/PortableDigest.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

// The library-backed digests of native builds and the portable ones of the browser build answer
// to the same vectors.
struct Backend : voltwing::testing::NamedCase {
    // Plain function pointers with one signature per operation let the same test body call either
    // implementation. The HMAC pointers take the key first and the data second.
    Bytes (*sha1)(ByteSpan);
    Bytes (*sha256)(ByteSpan);
    Bytes (*hmacSha1)(ByteSpan, ByteSpan);
    Bytes (*hmacSha256)(ByteSpan, ByteSpan);
};

// Lambdas taking ByteSpan make the calls resolve for byte input, since Crypto also accepts text.
// They capture nothing, so they convert to the plain function pointers of the record.
const Backend kLibrary = {"libcrypto", [](ByteSpan d) { return Crypto::Sha1(d); },
                          [](ByteSpan d) { return Crypto::Sha256(d); },
                          [](ByteSpan k, ByteSpan d) { return Crypto::HmacSha1(k, d); },
                          [](ByteSpan k, ByteSpan d) { return Crypto::HmacSha256(k, d); }};
const Backend kPortable = {"portable", &portable_digest::Sha1, &portable_digest::Sha256,
                           &portable_digest::HmacSha1, &portable_digest::HmacSha256};

class DigestTest : public ::testing::TestWithParam<Backend> {};

// At 56 bytes the 0x80 marker and the 8-byte length no longer fit in the 64-byte block (56 + 1 + 8
// = 65), so the padding spills into a second block.
const std::string kLong = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";  // 56 bytes

TEST_P(DigestTest, ShaKnownVectors) {
    const Backend& b = GetParam();
    struct Case {
        std::string input;
        const char* sha1;
        const char* sha256;
    };
    // The million-byte input is exactly 15,625 blocks of 64 bytes, so it tests many rounds of
    // chaining and then a final block holding nothing but padding.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {kLong, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The failure message shows at most ten characters of the input, which keeps the million-byte
    // case from flooding the log.
    for (const Case& c : cases) {
        EXPECT_EQ(ToHex(b.sha1(AsBytes(c.input))), c.sha1)
            << b.name << " " << c.input.substr(0, 10);
        EXPECT_EQ(ToHex(b.sha256(AsBytes(c.input))), c.sha256)
            << b.name << " " << c.input.substr(0, 10);
    }
}

// The parentheses matter: they ask for count copies of byte, whereas braces would build a list of
// the two values.
Bytes Repeat(std::uint8_t byte, std::size_t count) {
    return Bytes(count, byte);
}

TEST_P(DigestTest, HmacKnownVectors) {
    const Backend& b = GetParam();
    struct Case {
        Bytes key;
        std::string data;
        const char* hmacSha1;    // RFC 2202
        const char* hmacSha256;  // RFC 4231
    };
    // A null digest means the case has no expected value for that hash. The long-key cases use it
    // because their key lengths differ, 80 bytes for SHA-1 and 131 for SHA-256. Both exceed the
    // 64-byte block, while the 20-byte and 4-byte keys are short enough to be used directly.
    const Case cases[] = {
        {Repeat(0x0b, 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {ToBytes("Jefe"), "what do ya want for nothing?",
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // Keys longer than a block are hashed first.
        {Repeat(0xaa, 80), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112", nullptr},
        {Repeat(0xaa, 131), "Test Using Larger Than Block-Size Key - Hash Key First", nullptr,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases) {
        if (c.hmacSha1) {
            EXPECT_EQ(ToHex(b.hmacSha1(c.key, AsBytes(c.data))), c.hmacSha1)
                << b.name << " " << c.data;
        }
        if (c.hmacSha256) {
            EXPECT_EQ(ToHex(b.hmacSha256(c.key, AsBytes(c.data))), c.hmacSha256)
                << b.name << " " << c.data;
        }
    }
    // An empty key and empty data are valid input.
    EXPECT_EQ(ToHex(b.hmacSha256({}, {})),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

// Each TEST_P body runs once per backend, so the two bodies give four tests, named by the CaseName
// generator.
INSTANTIATE_TEST_SUITE_P(Backends, DigestTest, ::testing::Values(kLibrary, kPortable),
                         voltwing::testing::CaseName());

// Lengths around the padding boundaries (55, 56, 63, 64 bytes) are where a hand-written digest
// goes wrong.
TEST(DigestAgreementTest, PortableMatchesLibraryAtEveryLength) {
    // The fixed seed makes a failing length reproduce with the same bytes on the next run.
    std::mt19937 random(7);
    // The range crosses a 64-byte block boundary at 64, 128, 192 and 256, so the padding edges are
    // met after several full blocks too.
    for (std::size_t length = 0; length <= 300; ++length) {
        Bytes data(length);
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
        // The key is the first half of the data, so its length varies as well: empty for lengths 0
        // and 1, and past the 64-byte block from length 130 on, where the key has to be hashed
        // first.
        const Bytes key(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length / 2));
        ASSERT_EQ(portable_digest::Sha1(data), Crypto::Sha1(data)) << length;
        ASSERT_EQ(portable_digest::Sha256(data), Crypto::Sha256(data)) << length;
        ASSERT_EQ(portable_digest::HmacSha1(key, data), Crypto::HmacSha1(key, data)) << length;
        ASSERT_EQ(portable_digest::HmacSha256(key, data), Crypto::HmacSha256(key, data)) << length;
    }
}

TEST(CryptoTest, TextOverloadsHashTheUtf8Bytes) {
    EXPECT_EQ(Base64::Encode(Crypto::Sha256("")), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    // Each of the two characters takes three bytes in UTF-8, so the text must hash like these six
    // bytes.
    EXPECT_EQ(Crypto::Sha1("中文"), Crypto::Sha1(Bytes{0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}));
    EXPECT_EQ(Crypto::HmacSha256("Jefe", "what do ya want for nothing?"),
              Crypto::HmacSha256(ToBytes("Jefe"), ToBytes("what do ya want for nothing?")));
}

TEST(Base64Test, EncodesAndDecodesRfc4648Vectors) {
    // The inputs grow by one byte to cover each remainder modulo three: one byte left over gives
    // two padding characters, two give one, and none gives no padding.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64::Encode(std::string_view(plain)), encoded);
        EXPECT_EQ(ToString(Base64::Decode(encoded).value()), plain);
    }
    // All 256 byte values go through once. As 256 is 85 * 3 + 1, this also ends in a padded group.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(Base64::Decode(Base64::Encode(all)).value(), all);
    // Line breaks, spaces and tabs are skipped by the decoder, between groups and at the end.
    EXPECT_EQ(ToString(Base64::Decode("Zm9v\r\nYmFy \t").value()), "foobar");
}

TEST(Base64Test, MalformedTextIsAnErrorSayingWhere) {
    // Offsets count from zero in the encoded text. In "Zg==Zg==" the second group starts at 4,
    // after padding has closed the data; in "Z===" the padding at 1 comes too early, because a
    // group needs at least two data characters.
    const std::pair<const char*, const char*> cases[] = {
        {"Zm9v!mFy", "invalid Base64 character '!' at offset 4"},
        {"Zm9\x01", "invalid Base64 character '\\x01' at offset 3"},
        {"Zm9vY", "not a multiple of four"},
        {"Zg=", "not a multiple of four"},
        {"Z===", "misplaced Base64 padding at offset 1"},
        {"Zg==Zg==", "Base64 data after padding at offset 4"},
        {"Zm=v", "data after padding at offset 3"},
        {"Zg===", "misplaced Base64 padding at offset 4"},
    };
    for (const auto& [text, expected] : cases) {
        auto decoded = Base64::Decode(text);
        ASSERT_FALSE(decoded.ok()) << text;
        // A substring match leaves the decoder free to put further wording around the expected
        // part.
        EXPECT_NE(decoded.error().find(expected), std::string::npos) << decoded.error();
    }
}

TEST(HexDigitTest, DigitsOfEitherCaseHaveTheirValueAndTheirNeighboursNone) {
    // The characters directly before and after each digit range catch an off-by-one comparison.
    // 0xb0 is '0' with its top bit set, and like 0xff it is negative where char is signed, so
    // neither masking nor indexing by a raw char would pass.
    const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},   {'a', 10},    {'f', 15},
                                          {'A', 10}, {'F', 15},  {'/', -1},    {':', -1},
                                          {'@', -1}, {'G', -1},  {'`', -1},    {'g', -1},
                                          {' ', -1}, {'\0', -1}, {'\xff', -1}, {'\xb0', -1}};
    for (const auto& [ch, value] : cases) {
        EXPECT_EQ(HexDigitValue(ch), value) << "character " << static_cast<int>(ch);
    }
    // The round trip with ToHex, both cases.
    const Bytes bytes = {0x00, 0x9f, 0xa0, 0xff};
    for (bool upper : {false, true}) {
        const std::string hex = ToHex(bytes, upper);
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Two digits rebuild one byte: "9f" gives 9 * 16 + 15 = 159, which is 0x9f.
            EXPECT_EQ(HexDigitValue(hex[2 * i]) * 16 + HexDigitValue(hex[2 * i + 1]), bytes[i]);
        }
    }
}

}  // namespace
}  // namespace engine
