/*
 * Makes random GUIDs and converts them to and from hyphenated text. The 16 bytes are kept in the
 * order their digits are written, so parsing and printing mirror each other with no byte swapping.
 */
#include "engine/platform/Guid.h"

#include <random>

#include "engine/platform/Crypto.h"

namespace engine {

namespace {
// Text offsets, matching byte indexes 4, 6, 8 and 10 in ToString: byte 6 follows 12 digits and one
// hyphen, which puts its hyphen at 13.
constexpr std::size_t kHyphens[] = {8, 13, 18, 23};

bool IsHyphenPosition(std::size_t i) {
    for (std::size_t h : kHyphens) {
        if (i == h) return true;
    }
    return false;
}

}  // namespace

Guid Guid::NewGuid() {
    // The operating system's generator: these must not repeat across processes or devices, and
    // must never consume the seeded gameplay generator.
    thread_local std::random_device source;
    Guid guid;
    for (std::size_t i = 0; i < guid.bytes_.size(); i += 4) {
        const std::uint32_t word = source();
        // Splits the word lowest byte first: 0x11223344 is stored as 44 33 22 11.
        for (std::size_t k = 0; k < 4; ++k)
            guid.bytes_[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    guid.bytes_[6] = static_cast<std::uint8_t>((guid.bytes_[6] & 0x0F) | 0x40);  // version 4
    // Keeps six random bits, so this byte prints with a first digit of 8, 9, a or b.
    guid.bytes_[8] = static_cast<std::uint8_t>((guid.bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return guid;
}

Result<Guid> Guid::Parse(std::string_view text) {
    if (text.size() != 36) return Fail("'{}' is not a GUID: expected 36 characters", text);
    Guid guid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (IsHyphenPosition(i)) {
            if (text[i] != '-')
                return Fail("'{}' is not a GUID: expected '-' at offset {}", text, i);
            ++i;
            continue;
        }
        const int high = HexDigitValue(text[i]);
        // i + 1 stays in range: the length is 36 and each run between hyphens has an even number
        // of digits.
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return Fail("'{}' is not a GUID: bad hexadecimal digit at offset {}", text,
                        high < 0 ? i : i + 1);
        }
        guid.bytes_[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return guid;
}

std::string Guid::ToString() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kDigits[bytes_[i] >> 4];
        out += kDigits[bytes_[i] & 15];
    }
    return out;
}

}  // namespace engine
