// HTTP dates and calendar arithmetic: any instant gives a well-formed date or out_of_range.
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/platform/DateTime.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::int64_t seconds = 0;
    std::int64_t ticks = 0;
    double shift = 0;
    // Bytes 0 to 7 fill seconds, 8 to 15 ticks and 16 to 23 shift. A shorter input leaves the rest
    // zero.
    std::memcpy(&seconds, data, std::min(size, sizeof seconds));
    if (size > 8) std::memcpy(&ticks, data + 8, std::min(size - 8, sizeof ticks));
    // Any bit pattern can arrive here, NaN and the infinities included.
    if (size > 16) std::memcpy(&shift, data + 16, std::min(size - 16, sizeof shift));
    try {
        const std::string date = engine::FormatHttpDate(seconds);
        if (date.size() != 29 || date.substr(25) != " GMT") std::abort();
    } catch (const std::out_of_range&) {
    }
    // A block of its own, so seconds out of range do not keep the ticks from being tried.
    try {
        const engine::DateTime at = engine::DateTime::FromTicks(ticks);
        (void)at.ToString();
        (void)at.dayOfWeek();
        (void)at.AddMilliseconds(shift).ToString();
    } catch (const std::out_of_range&) {
    }
    return 0;
}
