/*
 * Turns a component's fields into mixer calls and keeps the returned voice as its handle on the
 * sound. Play starts a voice and registers the source with AudioSystem, which moves that voice
 * along until it ends. One-shots do not store their voice here, so Stop and OnDisable leave them
 * ringing.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Transform.h"

namespace engine {

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::Play() {
    Audio& audio = Audio::Get();
    // The handle is about to be overwritten; without this stop a looping clip would play on with
    // nothing here able to end it.
    audio.Stop(voice_);
    PlayParams params;
    params.position = transform()->position();
    params.volume = volume;
    params.pitch = pitch;
    params.priority = priority;
    params.loop = loop;
    params.spatial = spatial;
    voice_ = audio.Play(clip, params);
    // An empty voice means nothing started, so there is nothing to follow.
    if (voice_) World::Get().GetSystem<AudioSystem>().Follow(this);
}

void AudioSource::Stop() {
    Audio::Get().Stop(voice_);
    voice_ = {};
}

bool AudioSource::isPlaying() const {
    return Audio::Get().IsPlaying(voice_);
}

void AudioSource::PlayOneShot(const ClipRef& oneShot, float volumeScale) const {
    PlayClipAtPoint(oneShot, transform()->position(), volume * volumeScale, priority);
}

Voice AudioSource::PlayClipAtPoint(const ClipRef& clip, const Vector3& position, float volume,
                                   int32_t priority) {
    // The system puts the listener on the camera each frame; make sure it runs.
    if (World* world = World::Current()) world->GetSystem<AudioSystem>();
    PlayParams params;
    params.position = position;
    params.volume = volume;
    params.priority = priority;
    return Audio::Get().Play(clip, params);
}

void AudioSource::OnDisable() {
    Stop();
}

}  // namespace engine
