// The browser's OpenAL renders only to its own output: no loopback there.
#if defined(__EMSCRIPTEN__)
#include "engine/audio/detail/Loopback.h"

namespace engine::detail {

ALCdevice* OpenLoopback(int32_t, ALCcontext** context) {
    *context = nullptr;
    return nullptr;
}

void RenderLoopback(ALCdevice*, float*, int32_t) {}

}  // namespace engine::detail
#endif
