#pragma once
// A sound held in memory: 16-bit samples at one rate, mono or interleaved stereo. Clips are made
// once (the synthesiser renders them at start) and shared by every voice that plays them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
public:
    // `channels` is 1, or 2 for interleaved left, right samples.
    AudioClip(std::string name, int32_t sampleRate, std::vector<int16_t> samples,
              int32_t channels = 1);

    const std::string& name() const noexcept { return name_; }
    int32_t sampleRate() const noexcept { return sampleRate_; }
    const std::vector<int16_t>& samples() const noexcept { return samples_; }
    int32_t channels() const noexcept { return channels_; }
    float length() const noexcept;  // seconds
    // Unique for the process: the mixer keys its device buffers by it.
    uint64_t id() const noexcept { return id_; }

private:
    std::string name_;
    int32_t sampleRate_;
    std::vector<int16_t> samples_;
    int32_t channels_;
    uint64_t id_;
};

using ClipRef = std::shared_ptr<const AudioClip>;

}  // namespace engine
