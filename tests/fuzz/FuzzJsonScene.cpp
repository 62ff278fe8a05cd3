// The JSON demo scene's file: objects built or a MapDataError naming the place.
#include "network/JsonUtil.h"
#include "network/MapObjList.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::LoaderWorld world;
    const std::string path = fuzz::WriteScratch("scene.json", fuzz::Text(data, size));
    try {
        JsonUtil::BuildFromFile(path);
    } catch (const MapDataError&) {
    }
    return 0;
}
