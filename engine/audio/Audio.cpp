/*
 * Plays clips through OpenAL on a fixed pool of sources held in voices_. Open creates the device,
 * context and sources; Play claims a slot, sets its source up from PlayParams and returns a handle
 * of slot index and generation, which Find checks before a later call touches the slot. Source
 * positions are worked out here relative to the listener, so moving it means placing the busy
 * spatial voices again. Update, meant to run once a frame, detects a lost device, eases the music
 * gain, then mixes for the loopback device. Volume, mute, width and voice limit outlive Close.
 */
#include "engine/audio/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <utility>

#include "engine/audio/detail/Loopback.h"
#include "engine/core/Debug.h"

#ifndef ALC_CONNECTED
// These fallbacks cover OpenAL headers without the extension constants; whether the running device
// supports them is still asked in Open.
#define ALC_CONNECTED 0x313  // ALC_EXT_disconnect
#endif
#ifndef AL_DIRECT_CHANNELS_SOFT
#define AL_DIRECT_CHANNELS_SOFT 0x1033  // AL_SOFT_direct_channels
#endif

namespace engine {

// Defined here so that the OpenAL types stay out of the header, which knows this struct by name
// alone.
struct Audio::Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool canTellDisconnect = false;
    bool hasDirectChannels = false;
    // Device buffers by clip id; the clip is kept alive while its buffer may still be playing.
    std::unordered_map<uint64_t, std::pair<ClipRef, ALuint>> buffers;
};

// PlayParams is declared before Audio and so repeats the number; this stops the build if the two
// drift apart.
static_assert(PlayParams{}.reach == Audio::kReferenceDistance);

namespace {

// The engine is left-handed (z away from the viewer), OpenAL right-handed: mirror z.
void ToAl(const Vector3& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

// Spreads a listener-space direction away from straight ahead (and straight behind) by `width`,
// keeping its distance and height: a source at 20 degrees is heard at 40 with a width of 2.
Vector3 Widen(const Vector3& local, float width) {
    // 90 degrees in radians, the limit at which a widened source sits fully to one side.
    constexpr float kQuarter = std::numbers::pi_v<float> / 2;
    const float across = std::hypot(local.x, local.z);
    // A source straight above or below has no horizontal angle to widen.
    if (across < 1e-6f) return local;
    const float angle = std::fabs(std::atan2(local.x, local.z));  // 0 ahead, pi behind
    // Sources ahead are pushed out from 0 and sources behind from 180 degrees, both stopping at
    // 90, so none crosses between front and back. With a width of 2, 60 degrees becomes 90 (not
    // 120), and 150 becomes 180 - 60 = 120.
    const float wide = angle <= kQuarter
                           ? std::min(angle * width, kQuarter)
                           : 2 * kQuarter - std::min((2 * kQuarter - angle) * width, kQuarter);
    // The angle was taken without its sign, so copysign puts the source back on its own side. The
    // horizontal distance is unchanged, and with it the attenuation.
    return {std::copysign(across * std::sin(wide), local.x), local.y, across * std::cos(wide)};
}

}  // namespace

const char* AudioDeviceKindName(AudioDeviceKind kind) {
    switch (kind) {
        case AudioDeviceKind::None:
            return "None";
        case AudioDeviceKind::Speaker:
            return "Speaker";
        case AudioDeviceKind::Loopback:
            return "Loopback";
    }
    // Reached by values outside the enum, such as a cast integer.
    return "Unknown";
}

Audio& Audio::Get() {
    static Audio audio;
    return audio;
}

// Must be defined where Device is complete, because the unique_ptr deletes it.
Audio::~Audio() {
    Close();
}

bool Audio::Open(AudioDeviceKind kind, int32_t sampleRate) {
    // Runs even for None, so Open(None) silences the mixer and answers false.
    Close();
    if (kind == AudioDeviceKind::None) return false;
    rate_ = sampleRate > 0 ? sampleRate : kDefaultRate;
    auto device = std::make_unique<Device>();
    if (kind == AudioDeviceKind::Loopback) {
        device->device = detail::OpenLoopback(rate_, &device->context);
    } else {
        device->device = alcOpenDevice(nullptr);
        if (device->device) {
            device->context = alcCreateContext(device->device, nullptr);
            if (!device->context) {
                alcCloseDevice(device->device);
                // Cleared so that the check below treats this like a device that never opened, and
                // does not close it twice.
                device->device = nullptr;
            }
        }
    }
    if (!device->device || !alcMakeContextCurrent(device->context)) {
        if (device->context) alcDestroyContext(device->context);
        if (device->device) alcCloseDevice(device->device);
        // This flag is not reset by Close, so repeated failed opens log a single line.
        if (!loggedNoDevice_) {
            loggedNoDevice_ = true;
            Debug::LogWarning(
                fmt::format("audio: no {} sound device; playing silently",
                            kind == AudioDeviceKind::Loopback ? "loopback" : "output"));
        }
        return false;
    }
    device->canTellDisconnect = alcIsExtensionPresent(device->device, "ALC_EXT_disconnect");
    // From here device_ is set, which ApplyListenerGain below needs in order to reach OpenAL.
    device_ = std::move(device);
    kind_ = kind;
    // Unlike the query on the device above, this one needs the current context, made current
    // earlier in this method.
    device_->hasDirectChannels = alIsExtensionPresent("AL_SOFT_direct_channels");
    // Gain is reach / distance once past the reach: with a reach of 6, a source 12 units away
    // plays at half volume and one at 24 at a quarter.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    MakeSources(limit_);
    ApplyListenerGain();
    // Voices are placed relative to the listener here (so their angle can be widened), and the
    // device's own listener stays at the origin facing ahead.
    const ALfloat origin[3] = {0, 0, 0};
    const ALfloat ahead[6] = {0, 0, -1, 0, 1, 0};
    alListenerfv(AL_POSITION, origin);
    alListenerfv(AL_ORIENTATION, ahead);
    listenerPosition_ = {};
    listenerRotation_ = Quaternion::identity;
    duckGain_ = 1;
    pendingFrames_ = 0;
    return true;
}

void Audio::Close() {
    if (!device_) {
        kind_ = AudioDeviceKind::None;
        return;
    }
    // Sources go before buffers, since OpenAL refuses to delete a buffer still attached to a
    // source. The context is then released before it is destroyed, and the device closes last.
    FreeSources();
    for (auto& [id, entry] : device_->buffers) alDeleteBuffers(1, &entry.second);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(device_->context);
    alcCloseDevice(device_->device);
    device_.reset();
    kind_ = AudioDeviceKind::None;
}

// May stop short of `count`, even at zero, so voices_.size() is the real capacity while limit_
// stays what was asked for.
void Audio::MakeSources(size_t count) {
    while (voices_.size() < count) {
        VoiceSlot slot;
        alGenSources(1, &slot.source);
        if (alGetError() != AL_NO_ERROR) break;  // the device holds fewer voices than asked
        voices_.push_back(slot);
    }
}

void Audio::FreeSources() {
    for (VoiceSlot& slot : voices_) {
        alSourceStop(slot.source);
        alDeleteSources(1, &slot.source);
    }
    voices_.clear();
}

void Audio::SetMasterVolume(float volume) {
    masterVolume_ = std::clamp(volume, 0.0f, 1.0f);
    ApplyListenerGain();
}

void Audio::SetMuted(bool muted) {
    muted_ = muted;
    ApplyListenerGain();
}

void Audio::ApplyListenerGain() {
    if (device_) alListenerf(AL_GAIN, muted_ ? 0.0f : masterVolume_);
}

void Audio::SetVoiceLimit(int32_t limit) {
    // Raised to 1 before the cast, as a negative limit would become a huge size_t.
    limit_ = static_cast<size_t>(std::max(limit, 1));
    if (!device_) return;
    // Slots are dropped from the back, whatever their priority, so the indices in handles to the
    // remaining voices stay right.
    while (voices_.size() > limit_) {
        alSourceStop(voices_.back().source);
        alDeleteSources(1, &voices_.back().source);
        voices_.pop_back();
    }
    MakeSources(limit_);
}

void Audio::SetStereoWidth(float width) {
    stereoWidth_ = std::clamp(width, 1.0f, 4.0f);
    for (const VoiceSlot& slot : voices_) {
        if (slot.busy) PlaceVoice(slot);
    }
}

void Audio::SetListener(const Vector3& position, const Quaternion& rotation) {
    if (!device_) return;
    listenerPosition_ = position;
    listenerRotation_ = rotation;
    for (const VoiceSlot& slot : voices_) {
        if (slot.busy && slot.spatial) PlaceVoice(slot);
    }
}

void Audio::PlaceVoice(const VoiceSlot& slot) const {
    // A voice that is not spatial stays at the origin, which is where the device's listener sits.
    ALfloat pos[3] = {0, 0, 0};
    if (slot.spatial) {
        Vector3 local =
            Quaternion::Inverse(listenerRotation_) * (slot.position - listenerPosition_);
        if (stereoWidth_ != 1) local = Widen(local, stereoWidth_);
        ToAl(local, pos);
    }
    alSourcefv(slot.source, AL_POSITION, pos);
}

void Audio::ApplyVoiceGain(const VoiceSlot& slot) const {
    float gain = std::max(slot.volume, 0.0f);
    if (slot.bus == AudioBus::Music) gain *= duckGain_;
    alSourcef(slot.source, AL_GAIN, gain);
}

void Audio::UpdateDuck(float deltaSeconds) {
    // The strongest duck wins and they do not add up: sounds of 0.5 and 0.75 together give a
    // target of 0.25.
    float target = 1;
    for (VoiceSlot& slot : voices_) {
        if (slot.duck > 0 && SlotSounding(slot)) target = std::min(target, 1 - slot.duck);
    }
    if (target == duckGain_ || deltaSeconds <= 0) return;
    // Quick to give way, slow to come back, so the music swells in after the sound instead of
    // pumping with it.
    const float seconds = target < duckGain_ ? kDuckAttack : kDuckRelease;
    // The exponential step makes the fade independent of frame rate. Ducking from 1 towards 0.25
    // over 0.04 s covers about 63% of the way, to roughly 0.53.
    duckGain_ += (target - duckGain_) * (1 - std::exp(-deltaSeconds / seconds));
    // The curve never quite arrives by itself; snapping lets the early return above take over.
    if (std::fabs(target - duckGain_) < 1e-3f) duckGain_ = target;
    for (const VoiceSlot& slot : voices_) {
        if (slot.busy && slot.bus == AudioBus::Music) ApplyVoiceGain(slot);
    }
}

// Uploads a clip once and shares the buffer between voices by clip id. Buffers stay until Close; 0
// means the upload failed.
unsigned Audio::BufferFor(const ClipRef& clip) {
    auto found = device_->buffers.find(clip->id());
    if (found != device_->buffers.end()) return found->second.second;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                 clip->samples().data(),
                 static_cast<ALsizei>(clip->samples().size() * sizeof(int16_t)),
                 clip->sampleRate());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    device_->buffers.emplace(clip->id(), std::make_pair(clip, buffer));
    return buffer;
}

// A voice that ran out is noticed here, when its source is asked, so `busy` may be stale until
// then. Callers that need the truth must come through this method, which also frees the slot.
bool Audio::SlotSounding(VoiceSlot& slot) const {
    if (!slot.busy) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_INITIAL) return true;
    slot.busy = false;
    return false;
}

Voice Audio::Play(const ClipRef& clip, const PlayParams& params) {
    if (!device_ || !clip || clip->samples().empty() || voices_.empty()) return {};
    // A free voice first; else the lowest priority, oldest first among equals.
    VoiceSlot* chosen = nullptr;
    for (VoiceSlot& slot : voices_) {
        if (!SlotSounding(slot)) {
            chosen = &slot;
            break;
        }
        // For priorities 2, 0, 0 started as 5, 9, 7, the third slot is chosen: lowest priority,
        // and older than the second.
        if (!chosen || slot.priority < chosen->priority ||
            (slot.priority == chosen->priority && slot.startSeq < chosen->startSeq)) {
            chosen = &slot;
        }
    }
    if (chosen->busy && chosen->priority > params.priority) return {};
    // Fetched before the chosen source is stopped, so a failed upload leaves the voice that would
    // have been stolen playing.
    const ALuint buffer = BufferFor(clip);
    if (buffer == 0) return {};

    const ALuint source = chosen->source;
    // OpenAL does not accept a new buffer on a playing source, so a stolen voice must stop first.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, params.loop ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_PITCH, std::max(params.pitch, 0.01f));
    chosen->volume = params.volume;
    chosen->position = params.position;
    chosen->spatial = params.spatial;
    chosen->bus = params.bus;
    chosen->duck = std::clamp(params.duck, 0.0f, 1.0f);
    ApplyVoiceGain(*chosen);
    // PlaceVoice supplies listener-space coordinates, so the source has to be relative.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    PlaceVoice(*chosen);
    alSourcef(source, AL_REFERENCE_DISTANCE, std::max(params.reach, 0.1f));
    // The maximum must not fall below the reference distance: a reach of 300 raises it from 250 to
    // 300.
    alSourcef(source, AL_MAX_DISTANCE, std::max(kMaxDistance, params.reach));
    alSourcef(source, AL_ROLLOFF_FACTOR, params.spatial ? 1.0f : 0.0f);
    // A stereo clip's channels go to their own ears instead of two virtual speakers near the
    // middle.
    if (device_->hasDirectChannels) {
        alSourcei(source, AL_DIRECT_CHANNELS_SOFT, clip->channels() == 2 ? AL_TRUE : AL_FALSE);
    }
    alSourcePlay(source);

    chosen->busy = true;
    chosen->priority = params.priority;
    chosen->startSeq = ++playSeq_;
    // Skips 0 on wrap-around, since that marks an empty handle. The new generation also makes
    // handles to a stolen voice stop matching.
    if (++nextGeneration_ == 0) ++nextGeneration_;
    chosen->generation = nextGeneration_;
    return Voice{static_cast<uint32_t>(chosen - voices_.data()), chosen->generation};
}

// Answers null for an empty or stale handle, a slot since removed, or a closed device, which turns
// calls on ended voices into no-ops. The generation counter runs on across Close, so old handles
// do not match after reopening.
Audio::VoiceSlot* Audio::Find(Voice voice) {
    if (!voice || !device_ || voice.slot >= voices_.size()) return nullptr;
    VoiceSlot& slot = voices_[voice.slot];
    return slot.busy && slot.generation == voice.generation ? &slot : nullptr;
}

const Audio::VoiceSlot* Audio::Find(Voice voice) const {
    return const_cast<Audio*>(this)->Find(voice);
}

void Audio::Stop(Voice voice) {
    if (VoiceSlot* slot = Find(voice)) {
        alSourceStop(slot->source);
        slot->busy = false;
    }
}

void Audio::StopAll() {
    for (VoiceSlot& slot : voices_) {
        if (slot.busy) alSourceStop(slot.source);
        slot.busy = false;
    }
}

bool Audio::IsPlaying(Voice voice) const {
    VoiceSlot* slot = const_cast<Audio*>(this)->Find(voice);
    return slot && SlotSounding(*slot);
}

void Audio::SetPosition(Voice voice, const Vector3& position) {
    if (VoiceSlot* slot = Find(voice)) {
        slot->position = position;
        PlaceVoice(*slot);
    }
}

void Audio::SetVolume(Voice voice, float volume) {
    if (VoiceSlot* slot = Find(voice)) {
        slot->volume = volume;
        ApplyVoiceGain(*slot);
    }
}

int32_t Audio::activeVoices() const {
    int32_t count = 0;
    for (const VoiceSlot& slot : voices_) {
        if (SlotSounding(const_cast<VoiceSlot&>(slot))) ++count;
    }
    return count;
}

void Audio::Update(float deltaSeconds) {
    if (!device_) return;
    if (device_->canTellDisconnect) {
        // Starts as connected, so a query that writes nothing is not taken for a loss.
        ALCint connected = 1;
        alcGetIntegerv(device_->device, ALC_CONNECTED, 1, &connected);
        if (!connected) {
            LoseDevice("disconnected");
            return;
        }
    }
    // Runs before the loopback mix so that the frame is rendered with the updated music gain.
    UpdateDuck(deltaSeconds);
    if (kind_ == AudioDeviceKind::Loopback && deltaSeconds > 0) {
        // Whole frames only; the remainder carries so long runs keep the device's pace.
        pendingFrames_ += static_cast<double>(deltaSeconds) * rate_;
        const auto frames = static_cast<int32_t>(pendingFrames_);
        // At 44100 Hz, steps of 0.125 s are 5512.5 frames each: the first renders 5512, the second
        // 5513.
        pendingFrames_ -= frames;
        Render(frames);
    }
}

std::span<const float> Audio::Render(int32_t frames) {
    if (!device_ || kind_ != AudioDeviceKind::Loopback || frames <= 0) return {};
    // Two floats per stereo frame. Update renders into this buffer too, so a loopback Update also
    // ends the life of an earlier span.
    renderBuffer_.resize(static_cast<size_t>(frames) * 2);
    detail::RenderLoopback(device_->device, renderBuffer_.data(), frames);
    return {renderBuffer_.data(), renderBuffer_.size()};
}

void Audio::SimulateDeviceLoss() {
    if (device_) LoseDevice("simulated");
}

void Audio::LoseDevice(const char* why) {
    Debug::LogWarning(
        fmt::format("audio: the sound device was lost ({}); playing on silently", why));
    // Voices and buffers go with the device and nothing reopens it here; sound returns after
    // another Open.
    Close();
}

}  // namespace engine
