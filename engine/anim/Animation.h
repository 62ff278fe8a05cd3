#pragma once
// The legacy animation component: named clips with lengths, one playing at a time.
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationEvent.h"
#include "engine/core/Component.h"

namespace engine {

struct AnimationClip {
    std::string name;
    float length = 1;  // seconds
    bool loop = false;
    std::vector<AnimationEvent> events;
};

class Animation : public Component {
public:
    Animation() = default;
    // Clips copy; playback starts afresh.
    Animation(const Animation& other)
        : Component(other),
          clips(other.clips),
          clip(other.clip),
          playAutomatically(other.playAutomatically) {}

    std::vector<AnimationClip> clips;
    std::string clip;               // the default clip; empty: the first one
    bool playAutomatically = true;  // plays the default clip when enabled

    void AddClip(AnimationClip c);
    const AnimationClip* GetClip(std::string_view name) const;
    // False (with a warning) when there is no such clip.
    bool Play();
    bool Play(std::string_view name);
    void Stop();
    bool isPlaying() const { return playing_ >= 0; }
    bool IsPlaying(std::string_view name) const;
    // Seconds into the playing clip.
    float time() const { return time_; }

    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;

private:
    int32_t playing_ = -1;
    float time_ = 0;
    bool fresh_ = false;
};

}  // namespace engine
