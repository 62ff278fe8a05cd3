// Text encodings: the first byte picks one, the rest is decoded, re-encoded and checked.
#include <array>
#include <cstdlib>

#include "engine/platform/Encoding.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static constexpr std::array<const char*, 6> kNames = {"UTF-8",    "GBK",       "ISO-8859-1",
                                                          "UTF-16LE", "Shift_JIS", "no-such"};
    // With no byte to pick an encoding, data[0] would be out of bounds and size - 1 would wrap.
    if (size == 0) return 0;
    // Six names, so a first byte of 7 picks index 1, GBK.
    const char* name = kNames[data[0] % kNames.size()];
    const std::string_view bytes = fuzz::Text(data + 1, size - 1);

    // The UTF-8 checks agree with each other whatever the encoding picked.
    const bool valid = engine::IsValidUtf8(bytes);
    if (valid != !engine::FindInvalidUtf8(bytes).has_value()) std::abort();
    std::size_t replaced = 0;
    const std::string mended = engine::ReplaceInvalidUtf8(bytes, &replaced);
    // The mended text is valid, and the count is zero exactly when the input already was.
    if (!engine::IsValidUtf8(mended) || (replaced == 0) != valid) std::abort();
    if (valid && mended != bytes) std::abort();

    auto encoding = engine::Encoding::Get(name);
    // The UTF-8 checks above have run by now, so they cover the inputs that get no encoding too.
    if (!encoding) return 0;
    const std::string lossy = encoding->DecodeLossy(engine::AsBytes(bytes));
    if (!engine::IsValidUtf8(lossy)) std::abort();
    const auto decoded = encoding->Decode(bytes);
    if (decoded) {
        // Strict decoding may refuse the bytes, but when it succeeds it must agree with the lossy
        // result.
        if (!engine::IsValidUtf8(*decoded) || *decoded != lossy) std::abort();
        (void)encoding->Encode(*decoded);
    }
    // Here the raw input stands in as the text to encode, valid UTF-8 or not; a refusal must carry
    // a message.
    if (auto encoded = encoding->Encode(bytes); encoded) {
        (void)encoding->Decode(engine::ByteSpan(*encoded));
    } else if (encoded.error().empty()) {
        std::abort();
    }
    return 0;
}
