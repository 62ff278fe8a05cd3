/*
 * Takes over a sample buffer and stamps it with an id from an atomic process-wide counter, so the
 * first clip gets 1.
 */
#include "engine/audio/AudioClip.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<uint64_t> nextClipId{0};
}

// A rate of zero or below becomes 1, which keeps length() from dividing by zero.
AudioClip::AudioClip(std::string name, int32_t sampleRate, std::vector<int16_t> samples)
    : name_(std::move(name)),
      sampleRate_(sampleRate > 0 ? sampleRate : 1),
      samples_(std::move(samples)),
      id_(++nextClipId) {}

float AudioClip::length() const noexcept {
    return static_cast<float>(samples_.size()) / static_cast<float>(sampleRate_);
}

}  // namespace engine
