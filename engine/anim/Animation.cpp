/*
 * Plays one clip at a time from a named list, moving a clock forward and firing the events it
 * passes. Play picks the clip and rewinds; while the component is enabled, AnimationSystem calls
 * Advance each frame, which ends a non-looping clip by setting playing_ to -1. Handlers run in the
 * middle of Advance, so it checks its own state again around them.
 */
#include "engine/anim/Animation.h"

#include <algorithm>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"

namespace engine {

void Animation::AddClip(AnimationClip c) {
    for (auto& existing : clips) {
        if (existing.name == c.name) {
            // Replacing in place keeps the index, so playing_ still refers to the same name.
            existing = std::move(c);
            return;
        }
    }
    clips.push_back(std::move(c));
}

// The pointer leads into the clips vector, so adding a clip can invalidate it.
const AnimationClip* Animation::GetClip(std::string_view name) const {
    for (const auto& c : clips) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

bool Animation::Play() {
    if (clip.empty() && !clips.empty()) return Play(clips.front().name);
    return Play(clip);
}

bool Animation::Play(std::string_view name) {
    for (size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].name == name) {
            playing_ = static_cast<int32_t>(i);
            time_ = 0;
            // Lets the next Advance fire events at exactly 0, which its window would otherwise
            // leave out.
            fresh_ = true;
            return true;
        }
    }
    Debug::LogWarning(fmt::format("Animation on '{}': no clip named '{}'",
                                  gameObject() ? gameObject()->name() : "?", name));
    return false;
}

void Animation::Stop() {
    playing_ = -1;
    time_ = 0;
}

bool Animation::IsPlaying(std::string_view name) const {
    return playing_ >= 0 && clips[static_cast<size_t>(playing_)].name == name;
}

void Animation::Advance(float dt) {
    if (playing_ < 0 || static_cast<size_t>(playing_) >= clips.size()) return;
    int32_t playing = playing_;
    const AnimationClip& clip0 = clips[static_cast<size_t>(playing_)];
    const bool loop = clip0.loop;
    const float length = clip0.length;
    float from = time_;
    float to = from + std::max(dt, 0.0f);
    // A looping clock isn't wrapped; the event window works out the laps from the total time.
    if (!loop) to = std::min(to, length);
    bool includeStart = fresh_;
    fresh_ = false;
    // Stored before the events fire, so a handler that calls Play keeps its rewind.
    time_ = to;
    // Event handlers may destroy this component or its object, or edit the clip list; only
    // clips with events need a copy of their list to walk.
    Ref<Animation> self(this);
    Ref<GameObject> owner(gameObject());
    if (!clip0.events.empty()) {
        const std::vector<AnimationEvent> events = clip0.events;
        anim_detail::ForEachEventInWindow(events, length, loop, from, to, includeStart,
                                          [&](const AnimationEvent& e) {
                                              GameObject* go = owner.Get();
                                              if (go && self && playing_ == playing)
                                                  anim_detail::DispatchAnimationEvent(*go, e);
                                          });
    }
    // If a handler restarted this clip, time_ is back at 0 and a clip of positive length plays on.
    if (owner && self && playing_ == playing && !loop && time_ >= length) playing_ = -1;
}

void Animation::OnEnable() {
    World::Get().GetSystem<AnimationSystem>().Add(this);
    if (playAutomatically && !clips.empty()) Play();
}

void Animation::OnDisable() {
    if (World* w = World::Current()) {
        if (auto* s = w->FindSystem<AnimationSystem>()) s->Remove(this);
    }
}

}  // namespace engine
