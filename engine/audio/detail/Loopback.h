#pragma once
// OpenAL Soft's loopback device (rendering into memory), kept apart because the browser's OpenAL
// has no such extension: the web build answers "not available" and tests fall back to silence.
#include <AL/alc.h>

#include <cstdint>

namespace engine::detail {

// Opens a loopback device with a current-able context mixing stereo floats at `rate`; nullptr
// (and no context) where the extension is missing.
ALCdevice* OpenLoopback(int32_t rate, ALCcontext** context);
// Mixes `frames` interleaved stereo frames into `out`.
void RenderLoopback(ALCdevice* device, float* out, int32_t frames);

}  // namespace engine::detail
