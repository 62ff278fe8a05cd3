#pragma once
// Text encodings by name. Text inside the engine is UTF-8; other encodings exist only at the
// edges (a server that wants GBK bodies, an old file), so conversion is explicit and checked.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/Bytes.h"
#include "engine/platform/Result.h"

namespace engine {

class Encoding {
public:
    static Encoding UTF8();
    // Case-insensitive. "UTF-8"/"utf8" are built in; other names (GBK, ISO-8859-1, UTF-16LE,
    // Shift_JIS, ...) go to the C library's converter. An unknown name is an error.
    static Result<Encoding> Get(std::string_view name);

    const std::string& name() const { return name_; }
    bool isUtf8() const { return utf8_; }

    // UTF-8 text to bytes in this encoding. Invalid UTF-8 input, and characters this encoding
    // cannot represent, are errors naming the offset.
    Result<Bytes> Encode(std::string_view utf8Text) const;
    // Bytes in this encoding to UTF-8. Invalid or truncated sequences are errors naming the offset.
    Result<std::string> Decode(ByteSpan bytes) const;
    Result<std::string> Decode(std::string_view bytes) const { return Decode(AsBytes(bytes)); }
    // The same, but each invalid or truncated sequence becomes U+FFFD, for text that must be
    // handed on whatever it holds (a server's response). `replaced`, when given, counts them.
    std::string DecodeLossy(ByteSpan bytes, std::size_t* replaced = nullptr) const;

private:
    Encoding(std::string name, bool utf8) : name_(std::move(name)), utf8_(utf8) {}
    std::string name_;
    bool utf8_;
};

// Shorthands that look the encoding up by name.
Result<Bytes> EncodeText(std::string_view utf8Text, std::string_view encodingName);
Result<std::string> DecodeText(ByteSpan bytes, std::string_view encodingName);

// Equal but for the case of ASCII letters, as names in protocols and encodings compare.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);
// Offset of the first byte that does not begin a valid sequence, or nullopt if all is valid.
std::optional<std::size_t> FindInvalidUtf8(std::string_view text);
// Valid UTF-8 with each maximal invalid subsequence replaced by one U+FFFD, as browsers decode.
std::string ReplaceInvalidUtf8(std::string_view text, std::size_t* replaced = nullptr);

}  // namespace engine
