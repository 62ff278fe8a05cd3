// The coordinate text parser: any text reads as a finite float or a clear error.
#include <cmath>
#include <cstdlib>

#include "network/MapObjList.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto number = mapformat::ParseNumber(fuzz::Text(data, size));
    if (number && !std::isfinite(*number)) std::abort();
    if (!number && number.error().empty()) std::abort();
    return 0;
}
