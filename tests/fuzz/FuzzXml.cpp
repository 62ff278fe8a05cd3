// The engine's XML reader, with and without comments and processing instructions kept.
#include <cstdlib>

#include "engine/platform/Xml.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The same bytes are read twice; the second pass also keeps comments and processing
    // instructions as nodes.
    for (unsigned options :
         {pugi::parse_default, pugi::parse_default | pugi::parse_comments | pugi::parse_pi}) {
        auto document = engine::XmlDocument::Parse(fuzz::Text(data, size), options);
        if (!document) {
            if (document.error().empty()) std::abort();
            // Goes on to the other options rather than returning, since a refusal under one set
            // says nothing about the other.
            continue;
        }
        for (pugi::xml_node node : document->document().children()) (void)node.name();
    }
    return 0;
}
