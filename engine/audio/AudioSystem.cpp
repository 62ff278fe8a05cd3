/*
 * Runs the audio step at frame end: listener first, then voice positions, then the mixer update,
 * so that update sees this frame's placement. Sources enter the list through Follow and drop out
 * once they are gone or no longer playing.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace engine {

void AudioSystem::Follow(AudioSource* source) {
    Ref<AudioSource> ref(source);
    // A source that restarts while still listed keeps its single entry.
    if (std::find(following_.begin(), following_.end(), ref) == following_.end()) {
        following_.push_back(ref);
    }
}

void AudioSystem::Unfollow(AudioSource* source) {
    std::erase(following_, Ref<AudioSource>(source));
}

AudioSystem::~AudioSystem() {
    Audio::Get().StopAll();
}

void AudioSystem::OnFrameEnd() {
    Audio& audio = Audio::Get();
    // With no main camera the listener stays where it was last put.
    if (Camera* camera = Camera::main()) {
        audio.SetListener(camera->transform()->position(), camera->transform()->rotation());
    }
    // Only sources that play are walked; ended ones drop out here.
    std::erase_if(following_, [&](const Ref<AudioSource>& source) {
        if (!source || !source->isPlaying()) return true;
        audio.SetPosition(source->voice(), source->transform()->position());
        return false;
    });
    audio.Update(world_.time().unscaledDeltaTime);
}

}  // namespace engine
