/*
 * Repairs what a clip is built from, so a rate of zero cannot make length() divide by zero and
 * channel counts other than 2 are treated as mono.
 */
#include "engine/audio/AudioClip.h"

#include <atomic>

namespace engine {
namespace {
// Ids start at 1, since the counter is raised before use.
std::atomic<uint64_t> nextClipId{0};
}

AudioClip::AudioClip(std::string name, int32_t sampleRate, std::vector<int16_t> samples,
                     int32_t channels)
    : name_(std::move(name)),
      sampleRate_(sampleRate > 0 ? sampleRate : 1),
      samples_(std::move(samples)),
      channels_(channels == 2 ? 2 : 1),
      id_(++nextClipId) {
    if (channels_ == 2 && samples_.size() % 2 != 0) samples_.pop_back();  // whole frames only
}

float AudioClip::length() const noexcept {
    return static_cast<float>(samples_.size()) / static_cast<float>(sampleRate_ * channels_);
}

}  // namespace engine
