/*
 * Checks UTF-8 by hand and converts between it and other encodings through iconv. Get tries a name
 * in both directions before it hands out an Encoding; the methods then take a direct path for
 * UTF-8 and otherwise go through Convert, which opens a fresh converter for each call, so no
 * conversion state is shared. Encode validates its input first, and Convert relies on that when it
 * names a character the target lacks. SequenceLength decides what valid UTF-8 is, both for the
 * strict search and for the repairing copy.
 */
#include "engine/platform/Encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace engine {

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            // Touches ASCII letters alone, unlike tolower, so the locale has no say and bytes from
            // 0x80 up compare as they are.
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

namespace {

bool IsUtf8Name(std::string_view name) {
    return EqualsIgnoreAsciiCase(name, "utf-8") || EqualsIgnoreAsciiCase(name, "utf8");
}

// Length of the valid sequence starting at `i`, or 0 when it is not one.
std::size_t SequenceLength(std::string_view text, std::size_t i, char32_t* codePoint = nullptr) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t length;
    char32_t cp;
    char32_t minimum;
    if (lead < 0x80) {
        if (codePoint) *codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        // `minimum` is the smallest code point that needs this length, which is how overlong forms
        // are caught: C1 81 gives 1 << 6 | 1 = 0x41, below 0x80, and is refused.
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // `i` must lie inside the text, so the subtraction cannot wrap, and this test keeps the loop
    // below from reading past the end.
    if (text.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    // Written only for a valid sequence; when 0 is returned the caller's value stays as it was.
    if (codePoint) *codePoint = cp;
    return length;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes of an invalid sequence at `i` that one U+FFFD stands for: the lead byte and the
// continuation bytes that could still have completed it (Unicode's "maximal subpart").
std::size_t InvalidSubpartLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t needed = 0;
    // The range allowed for the next byte. Four leads narrow it, to shut out overlong forms (E0,
    // F0), surrogates (ED) and values above U+10FFFF (F4).
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    // The lead itself always counts, so the result is at least 1 and the caller moves on. E2 82 41
    // gives 2, leaving the 41 to be read as "A"; ED A0 80 gives 1, as A0 exceeds 9F.
    std::size_t length = 1;
    while (length <= needed && i + length < text.size()) {
        const std::uint8_t next = byte(i + length);
        if (next < low || next > high) break;
        // The narrowed range holds for the second byte only; later ones may be any continuation
        // byte.
        low = 0x80;
        high = 0xBF;
        ++length;
    }
    return length;
}

// Owns one converter. Copying is deleted because two owners would close the same descriptor twice.
struct IconvHandle {
    iconv_t cd;
    explicit IconvHandle(iconv_t handle) : cd(handle) {}
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    ~IconvHandle() {
        if (valid()) iconv_close(cd);
    }
    // iconv_open reports failure as -1 cast to its handle type, so a null test would not do.
    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Opens a converter just to learn whether the pair is supported; the temporary closes it at once.
bool CanOpen(const std::string& to, const std::string& from) {
    return IconvHandle(iconv_open(to.c_str(), from.c_str())).valid();
}

enum class Direction { Encode, Decode };

// `replaced` set: decoding replaces each bad byte with U+FFFD and counts it instead of failing.
Result<std::string> Convert(const std::string& encoding, Direction direction,
                            std::string_view input, std::size_t* replaced = nullptr) {
    const std::string to = direction == Direction::Encode ? encoding : "UTF-8";
    const std::string from = direction == Direction::Encode ? "UTF-8" : encoding;
    IconvHandle handle(iconv_open(to.c_str(), from.c_str()));
    if (!handle.valid()) return Fail("unknown text encoding '{}'", encoding);

    // A first guess that the E2BIG branch corrects: 10 input bytes get 36. The added 16 keeps the
    // size above zero for empty input, so doubling always makes room.
    std::string out(input.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    bool flushing = false;
    for (;;) {
        // A final call without input writes any shift sequence a stateful encoding still owes.
        const std::size_t done = flushing ? iconv(handle.cd, nullptr, nullptr, &outPtr, &outLeft)
                                          : iconv(handle.cd, &in, &inLeft, &outPtr, &outLeft);
        // Any result but -1 means the input is used up, so the loop goes round once more to flush
        // and then ends.
        if (done != static_cast<std::size_t>(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        // iconv leaves `in` at the start of the sequence it stopped on, which makes this the
        // offset to report.
        const std::size_t offset = static_cast<std::size_t>(in - input.data());
        // What was converted so far is kept, as `in` and `inLeft` have already moved on. Resizing
        // may relocate the string, so the output pointer is rebuilt from its offset.
        if (errno == E2BIG) {
            const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        if (replaced != nullptr && direction == Direction::Decode && !flushing &&
            (errno == EILSEQ || errno == EINVAL)) {
            // Doubling once is enough, since the buffer has at least 16 bytes and the replacement
            // needs three.
            if (outLeft < kReplacement.size()) {
                const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = out.size() - used;
            }
            outPtr = std::copy(kReplacement.begin(), kReplacement.end(), outPtr);
            outLeft -= kReplacement.size();
            ++*replaced;
            // A truncated character at the end is one replacement for all its bytes.
            const std::size_t skip = errno == EINVAL ? inLeft : 1;
            in += skip;
            // After a truncated end nothing is left, so the next call succeeds and the flush
            // follows.
            inLeft -= skip;
            continue;
        }
        // Encode has already checked the text, so a stop here is taken as a character the target
        // lacks, and SequenceLength reads it back for the message.
        if (direction == Direction::Encode) {
            char32_t cp = 0;
            SequenceLength(input, offset, &cp);
            return Fail("U+{:04X} at offset {} cannot be represented in {}",
                        static_cast<std::uint32_t>(cp), offset, encoding);
        }
        if (errno == EINVAL) {
            return Fail(
                "truncated {} byte sequence at offset {}: the input ends inside a character",
                encoding, offset);
        }
        return Fail("invalid {} byte sequence at offset {}", encoding, offset);
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

}  // namespace

std::optional<std::size_t> FindInvalidUtf8(std::string_view text) {
    // Each pass stands at the start of a character, so the first refused position is the offset
    // wanted. Empty text has none and counts as valid.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) return i;
        i += length;
    }
    return std::nullopt;
}

std::string ReplaceInvalidUtf8(std::string_view text, std::size_t* replaced) {
    std::string out;
    out.reserve(text.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.append(kReplacement);
            ++count;
            i += InvalidSubpartLength(text, i);
        }
    }
    if (replaced != nullptr) *replaced = count;
    return out;
}

bool IsValidUtf8(std::string_view text) {
    return !FindInvalidUtf8(text).has_value();
}

Encoding Encoding::UTF8() {
    return Encoding("UTF-8", true);
}

Result<Encoding> Encoding::Get(std::string_view name) {
    if (IsUtf8Name(name)) return UTF8();
    // Suffixes such as "//IGNORE" would silently change what an invalid sequence means.
    const bool plain = !name.empty() && name.find_first_of("/ \t\r\n") == std::string_view::npos;
    const std::string text(name);
    // Both directions are tried because Encode and Decode each need a converter of their own.
    if (!plain || !CanOpen(text, "UTF-8") || !CanOpen("UTF-8", text)) {
        return Fail("unknown text encoding '{}'", text);
    }
    return Encoding(text, false);
}

Result<Bytes> Encoding::Encode(std::string_view utf8Text) const {
    // Checked ahead of the UTF-8 shortcut, so bad text is refused whatever the encoding, and the
    // offset refers to the caller's own text.
    if (auto bad = FindInvalidUtf8(utf8Text)) {
        return Fail(
            "cannot encode as {}: the text is not valid UTF-8 (bad byte sequence at offset {})",
            name_, *bad);
    }
    if (utf8_) return ToBytes(utf8Text);
    auto converted = Convert(name_, Direction::Encode, utf8Text);
    if (!converted) return converted.failure();
    return ToBytes(*converted);
}

Result<std::string> Encoding::Decode(ByteSpan bytes) const {
    const std::string_view text = AsText(bytes);
    if (utf8_) {
        if (auto bad = FindInvalidUtf8(text)) {
            return Fail("invalid UTF-8 byte sequence at offset {}", *bad);
        }
        return std::string(text);
    }
    return Convert(name_, Direction::Decode, text);
}

std::string Encoding::DecodeLossy(ByteSpan bytes, std::size_t* replaced) const {
    // Convert adds to the count it is given, so it has to start at zero.
    std::size_t count = 0;
    std::string text;
    if (utf8_) {
        text = ReplaceInvalidUtf8(AsText(bytes), &count);
    } else {
        // The converter was opened when the encoding was looked up, so it opens again; should
        // it not, no byte could be read as text.
        auto converted = Convert(name_, Direction::Decode, AsText(bytes), &count);
        if (converted) {
            text = std::move(*converted);
        } else {
            // Overwrites whatever Convert counted before it failed, so the count matches the
            // replacements written here.
            count = bytes.size();
            for (std::size_t i = 0; i < bytes.size(); ++i) text.append(kReplacement);
        }
    }
    if (replaced != nullptr) *replaced = count;
    return text;
}

// Each call looks the name up again, which for anything but UTF-8 opens two trial converters
// before the real one. Keep an Encoding when converting often.
Result<Bytes> EncodeText(std::string_view utf8Text, std::string_view encodingName) {
    auto encoding = Encoding::Get(encodingName);
    if (!encoding) return encoding.failure();
    return encoding->Encode(utf8Text);
}

Result<std::string> DecodeText(ByteSpan bytes, std::string_view encodingName) {
    auto encoding = Encoding::Get(encodingName);
    if (!encoding) return encoding.failure();
    return encoding->Decode(bytes);
}

}  // namespace engine
