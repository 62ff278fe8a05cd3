// The XML demo scene's file: objects built or a MapDataError naming the place.
#include "network/XML.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return fuzz::BuildFromScratchFile("scene.xml", data, size, &XML::BuildFromFile);
}
