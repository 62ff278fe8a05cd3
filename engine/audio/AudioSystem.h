#pragma once
// Per-world audio plumbing: at the end of each frame puts the listener on the main camera, moves
// the voices of playing sources with their objects and lets the mixer advance.
#include <vector>

#include "engine/core/World.h"

namespace engine {

class AudioSource;

class AudioSystem final : public WorldSystem {
public:
    explicit AudioSystem(World& world) : world_(world) {}
    // The world's sounds end with it.
    ~AudioSystem() override;

    void Follow(AudioSource* source);  // while it plays
    void Unfollow(AudioSource* source);

    void OnFrameEnd() override;

private:
    World& world_;
    std::vector<Ref<AudioSource>> following_;
};

}  // namespace engine
