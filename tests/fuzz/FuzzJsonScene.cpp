// The JSON demo scene's file: objects built or a MapDataError naming the place.
#include "network/JsonUtil.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return fuzz::BuildFromScratchFile("scene.json", data, size, &JsonUtil::BuildFromFile);
}
