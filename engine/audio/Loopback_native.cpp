// The loopback device through OpenAL Soft's extension, looked up at run time.
#if !defined(__EMSCRIPTEN__)
#include <AL/alext.h>

#include "engine/audio/detail/Loopback.h"

namespace engine::detail {
namespace {

struct LoopbackApi {
    LPALCLOOPBACKOPENDEVICESOFT open = nullptr;
    LPALCISRENDERFORMATSUPPORTEDSOFT supported = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
};

const LoopbackApi& Api() {
    // Looked up once, on the first call. If the extension is absent the three pointers stay null,
    // which is what the callers test before using them.
    static const LoopbackApi api = [] {
        LoopbackApi a;
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return a;
        a.open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        a.supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        a.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        return a;
    }();
    return api;
}

}  // namespace

// Hands back a device and a context together, or neither: a failure after the device opened closes
// it again. The caller owns both and has to make the context current itself.
ALCdevice* OpenLoopback(int32_t rate, ALCcontext** context) {
    *context = nullptr;
    const LoopbackApi& api = Api();
    if (!api.open || !api.supported || !api.render) return nullptr;
    ALCdevice* device = api.open(nullptr);
    if (!device) return nullptr;
    if (!api.supported(device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        alcCloseDevice(device);
        return nullptr;
    }
    // Key and value pairs ended by 0. They must name the same format as the check above, because
    // RenderLoopback later writes stereo floats into its buffer.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 rate,
                                 0};
    *context = alcCreateContext(device, attributes);
    if (!*context) {
        alcCloseDevice(device);
        return nullptr;
    }
    return device;
}

void RenderLoopback(ALCdevice* device, float* out, int32_t frames) {
    // The buffer needs two floats per frame, so 512 frames fill 1024. A count of zero or less
    // leaves it untouched.
    if (Api().render && frames > 0) Api().render(device, out, frames);
}

}  // namespace engine::detail
#endif
