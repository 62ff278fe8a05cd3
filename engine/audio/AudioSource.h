#pragma once
// A sound placed in the scene: plays a clip from its object's position (followed while it plays)
// toward the listener on the main camera. One-shots at a point need no object: PlayClipAtPoint.
#include <cstdint>

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSource : public Component {
public:
    ClipRef clip;
    float volume = 1;
    float pitch = 1;
    int32_t priority = 0;  // higher keeps its voice when voices run out
    bool loop = false;
    bool playOnAwake = false;
    bool spatial = true;  // false: heard flat at the listener (music)

    // Starts `clip` (restarting it when already playing); stops when the object is disabled.
    void Play();
    void Stop();
    bool isPlaying() const;
    // Fires a clip once from here without interrupting this source's own clip; not followed.
    void PlayOneShot(const ClipRef& oneShot, float volumeScale = 1) const;

    // A one-shot at a world position, for sounds whose object is about to go (hits, explosions).
    static Voice PlayClipAtPoint(const ClipRef& clip, const Vector3& position, float volume = 1,
                                 int32_t priority = 0);

    void Awake() override;
    void OnDisable() override;

    Voice voice() const noexcept { return voice_; }

private:
    Voice voice_;
};

}  // namespace engine
