/*
 * Reports the WebAssembly heap's current size in megabytes; this build always has a figure.
 */
#if defined(__EMSCRIPTEN__)
#include <emscripten/heap.h>

#include "app/ResidentMemory.h"

namespace voltwing::app {

std::optional<double> ResidentMegabytes() {
    return static_cast<double>(emscripten_get_heap_size()) / (1024.0 * 1024.0);
}

}  // namespace voltwing::app
#endif
