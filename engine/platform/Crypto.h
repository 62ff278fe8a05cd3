#pragma once
// Digests, HMACs and Base64. Digests come back as raw bytes; text arguments are hashed as their
// UTF-8 bytes.
#include <string>
#include <string_view>

#include "engine/platform/Bytes.h"
#include "engine/platform/Result.h"

namespace engine {

class Crypto {
public:
    static Bytes Sha1(ByteSpan data);
    static Bytes Sha1(std::string_view text) { return Sha1(AsBytes(text)); }
    static Bytes Sha256(ByteSpan data);
    static Bytes Sha256(std::string_view text) { return Sha256(AsBytes(text)); }

    static Bytes HmacSha1(ByteSpan key, ByteSpan data);
    static Bytes HmacSha1(std::string_view key, std::string_view text) {
        return HmacSha1(AsBytes(key), AsBytes(text));
    }
    static Bytes HmacSha256(ByteSpan key, ByteSpan data);
    static Bytes HmacSha256(std::string_view key, std::string_view text) {
        return HmacSha256(AsBytes(key), AsBytes(text));
    }
};

// Standard alphabet with "=" padding (RFC 4648).
class Base64 {
public:
    static std::string Encode(ByteSpan data);
    static std::string Encode(std::string_view text) { return Encode(AsBytes(text)); }
    // White space is skipped; anything else outside the alphabet, misplaced padding or a length
    // that is not a multiple of four is an error naming the offset.
    static Result<Bytes> Decode(std::string_view text);
};

std::string ToHex(ByteSpan bytes, bool uppercase = false);
// The value of one hexadecimal digit, either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace engine
