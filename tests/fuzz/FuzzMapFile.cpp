// One map file through the map manager: objects or a MapDataError naming the file.
#include <cstdlib>

#include "network/MapManager.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::LoaderWorld world;
    const std::string path = fuzz::WriteScratch("json/map_001.json", fuzz::Text(data, size));
    try {
        (void)MapManager::Instance()->loadSceneObject(path);
    } catch (const MapDataError& e) {
        if (std::string_view(e.what()).find("map_001.json") == std::string_view::npos) {
            std::abort();
        }
    }
    return 0;
}
