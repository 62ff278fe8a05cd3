// The map manifest, listing a small valid map: every map it names or a MapDataError.
#include "network/MapManager.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Comes first because it points the streaming assets path at the scratch folder, where both
    // files are written.
    fuzz::LoaderWorld world;
    // The map stays the same for every input, so it is written once per process; only the manifest
    // below is replaced each time.
    static const bool mapWritten = [] {
        fuzz::WriteScratch("json/map_001.json", R"({"GameObjects":[{"scenes":[{"name":
            "Assets/EditorScene.scene","gameObject":[{"name":"Cube","potNum":1,
            "position":[{"x":"1","y":"2","z":"3"}],"rotation":[{"x":"0","y":"0","z":"0"}],
            "scale":[{"x":"1","y":"1","z":"1"}]}]}]}]})");
        return true;
    }();
    (void)mapWritten;
    fuzz::WriteScratch("mapList.json", fuzz::Text(data, size));
    try {
        (void)MapManager::Instance()->GetMaps("");
    } catch (const MapDataError&) {
    }
    return 0;
}
