/*
 * Turns bytes into Base64 or hexadecimal text and Base64 text back into bytes, and supplies the
 * digests of the browser build. Encoding and decoding share one alphabet: the decode table is
 * derived from it at compile time, so the two directions cannot drift apart. No call leaves state
 * behind for the next. Bad Base64 comes back as a failed Result that says what was wrong, while
 * the browser digests forward straight to portable_digest.
 */
#include "engine/platform/Crypto.h"

#include <array>

#if defined(__EMSCRIPTEN__)
#include "engine/platform/detail/PortableDigest.h"
#endif

namespace engine {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts kAlphabet: the entry for 'A' is 0 and for '/' 63, while -1 marks a byte outside the
// alphabet. The loop stops at 64 so that the literal's closing null stays unmapped.
constexpr std::array<int, 256> MakeDecodeTable() {
    std::array<int, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr std::array<int, 256> kDecode = MakeDecodeTable();

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string Base64::Encode(ByteSpan data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t n =
            (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One left-over byte gives two characters and "==", two give three and "=". For the single
    // byte 0x4D, n is 0x4D0000, whose top two six-bit groups are 19 and 16, hence "TQ==".
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t{data[i]} << 16;
        if (rest == 2) n |= std::uint32_t{data[i + 1]} << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Result<Bytes> Base64::Decode(std::string_view text) {
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int inGroup = 0;        // characters of the current group of four
    int padding = 0;        // "=" seen so far; only the end of the text may hold them
    std::size_t count = 0;  // characters other than white space
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        const char c = text[offset];
        if (IsSpace(c)) continue;
        ++count;
        if (c == '=') {
            // "xx==" and "xxx=" are the only places padding may stand.
            if (inGroup < 2) return Fail("misplaced Base64 padding at offset {}", offset);
            ++padding;
            // Padding shifts in six zero bits so that the real bits land where a full group has
            // them: "TQ==" ends as 0x4D0000, and only its top byte is written.
            group <<= 6;
            ++inGroup;
        } else {
            const int value = kDecode[static_cast<unsigned char>(c)];
            if (value < 0) {
                return Fail(
                    "invalid Base64 character '{}' at offset {}",
                    static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f
                        ? fmt::format("\\x{:02X}", static_cast<unsigned char>(c))
                        : std::string(1, c),
                    offset);
            }
            // Catches "TQ=A" as well as data after a closed group, since padding stays above zero
            // once an equals sign was accepted.
            if (padding > 0) return Fail("Base64 data after padding at offset {}", offset);
            group = (group << 6) | static_cast<std::uint32_t>(value);
            ++inGroup;
        }
        if (inGroup == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
            if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            inGroup = 0;
            if (padding > 0) padding = 3;  // the group is closed: nothing else may follow
        }
    }
    // Catches a last group left unfinished, whose characters were never written to the output.
    // White space is not counted, so line breaks in wrapped text do no harm.
    if (count % 4 != 0) {
        return Fail("Base64 text has {} characters, not a multiple of four", count);
    }
    return out;
}

// Writes two digits for each byte, high half first; 0x0A gives "0a", so leading zeros are kept.
std::string ToHex(ByteSpan bytes, bool uppercase) {
    const char* digits = uppercase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

#if defined(__EMSCRIPTEN__)
// No libcrypto in the browser build.
Bytes Crypto::Sha1(ByteSpan data) {
    return portable_digest::Sha1(data);
}
Bytes Crypto::Sha256(ByteSpan data) {
    return portable_digest::Sha256(data);
}
Bytes Crypto::HmacSha1(ByteSpan key, ByteSpan data) {
    return portable_digest::HmacSha1(key, data);
}
Bytes Crypto::HmacSha256(ByteSpan key, ByteSpan data) {
    return portable_digest::HmacSha256(key, data);
}
#endif

}  // namespace engine
