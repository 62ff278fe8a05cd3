#pragma once
// A sound held in memory: mono 16-bit samples at one rate. Clips are made once (the synthesiser
// renders them at start) and shared by every voice that plays them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
public:
    AudioClip(std::string name, int32_t sampleRate, std::vector<int16_t> samples);

    const std::string& name() const noexcept { return name_; }
    int32_t sampleRate() const noexcept { return sampleRate_; }
    const std::vector<int16_t>& samples() const noexcept { return samples_; }
    float length() const noexcept;  // seconds
    // Unique for the process: the mixer keys its device buffers by it.
    uint64_t id() const noexcept { return id_; }

private:
    std::string name_;
    int32_t sampleRate_;
    std::vector<int16_t> samples_;
    uint64_t id_;
};

using ClipRef = std::shared_ptr<const AudioClip>;

}  // namespace engine
