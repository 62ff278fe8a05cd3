// The XML demo scene's file: objects built or a MapDataError naming the place.
#include "network/MapObjList.h"
#include "network/XML.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::LoaderWorld world;
    const std::string path = fuzz::WriteScratch("scene.xml", fuzz::Text(data, size));
    try {
        XML::BuildFromFile(path);
    } catch (const MapDataError&) {
    }
    return 0;
}
