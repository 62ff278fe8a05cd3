// The engine's JSON reader: a parsed value prints and reads back as the same value.
#include <cstdlib>

#include "engine/platform/Json.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto value = engine::Json::Parse(fuzz::Text(data, size));
    if (!value) {
        if (value.error().empty()) std::abort();
        return 0;
    }
    const std::string printed = engine::Json::Dump(*value);
    (void)engine::Json::DumpPretty(*value);
    if (!engine::Json::DumpStrict(*value)) std::abort();
    const auto again = engine::Json::Parse(printed);
    if (!again || engine::Json::Dump(*again) != printed) std::abort();
    return 0;
}
