#pragma once
// The mixer: one sound device for the process, a fixed set of voices with stealing by priority,
// the listener, master volume and mute, a music bus that ducks under loud effects, and a stereo
// width that spreads sources across the ears. Gameplay code usually plays through AudioSource;
// tests and headless runs open the loopback device, which renders into memory instead of a
// speaker.
//
// Main thread only. Without a device every call still works and nothing is heard.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Math.h"

namespace engine {

enum class AudioDeviceKind : int32_t {
    None = 0,      // silent: nothing is opened
    Speaker = 1,   // the system's default output
    Loopback = 2,  // renders into memory on Render(); falls back to None where unsupported
};
const char* AudioDeviceKindName(AudioDeviceKind kind);

// A playing voice; tests false once the voice ended, was stolen or stopped.
struct Voice {
    uint32_t slot = 0;
    uint32_t generation = 0;  // 0: no voice
    explicit operator bool() const noexcept { return generation != 0; }
};

// Voices mix into one of two buses: effects, or the music that ducks under them.
enum class AudioBus : int32_t { Effects = 0, Music = 1 };

struct PlayParams {
    Vector3 position{};  // world position; ignored when not spatial
    float volume = 1;    // 0..1 before the master volume
    float pitch = 1;     // playback rate
    int32_t priority =
        0;  // higher keeps its voice; a new sound steals only from a lower or equal one
    bool loop = false;
    bool spatial = true;  // false: heard at the listener, unattenuated (music, interface)
    float reach = 6;      // world units of full volume; quieter with distance beyond
    AudioBus bus = AudioBus::Effects;
    // 0..1: how far this sound pulls the music bus down while it plays (0.75 leaves a quarter).
    float duck = 0;
};

class Audio {
public:
    static constexpr int32_t kDefaultVoiceLimit = 24;
    static constexpr int32_t kDefaultRate = 44100;
    // Distances in world units: full volume within the reference, quieter with distance beyond.
    static constexpr float kReferenceDistance = 6;
    static constexpr float kMaxDistance = 250;
    // Seconds for the music to duck under a loud sound and to come back after it.
    static constexpr float kDuckAttack = 0.04f;
    static constexpr float kDuckRelease = 0.35f;

    static Audio& Get();

    // --- Device ---
    // Closes any open device, then opens `kind`. A device that cannot be opened leaves the mixer
    // silent and logs that once. Answers true when a device is open.
    bool Open(AudioDeviceKind kind, int32_t sampleRate = kDefaultRate);
    void Close();  // every voice and buffer goes; the mixer is silent until the next Open
    AudioDeviceKind kind() const noexcept { return kind_; }
    bool silent() const noexcept { return kind_ == AudioDeviceKind::None; }
    int32_t sampleRate() const noexcept { return rate_; }

    // --- Settings (kept across Open and Close) ---
    void SetMasterVolume(float volume);  // clamped to 0..1
    float masterVolume() const noexcept { return masterVolume_; }
    void SetMuted(bool muted);
    bool muted() const noexcept { return muted_; }
    // Closes voices above the new limit; at least 1.
    void SetVoiceLimit(int32_t limit);
    int32_t voiceLimit() const noexcept { return static_cast<int32_t>(limit_); }
    // How much wider than life a source's angle from the listener is heard, 1 to 4: a camera
    // sees about 45 degrees to each side, so a width of 2 puts the screen's edges in one ear.
    void SetStereoWidth(float width);
    float stereoWidth() const noexcept { return stereoWidth_; }
    // The music's ducking gain now: 1 when nothing loud plays.
    float musicDuckGain() const noexcept { return duckGain_; }

    // --- Listener: usually set each frame from the main camera ---
    void SetListener(const Vector3& position, const Quaternion& rotation);

    // --- Voices ---
    // Starts the clip on a free voice, or steals the lowest-priority (then oldest) one. Answers
    // an empty voice when silent, the clip is empty, or every voice holds a higher priority.
    // A stereo clip is heard as it was made, wherever it plays from.
    Voice Play(const ClipRef& clip, const PlayParams& params);
    void Stop(Voice voice);
    void StopAll();
    bool IsPlaying(Voice voice) const;
    void SetPosition(Voice voice, const Vector3& position);
    void SetVolume(Voice voice, float volume);
    // Voices sounding now (finished ones are reclaimed on the next Play or Update).
    int32_t activeVoices() const;

    // --- Frame ---
    // Once a frame: reclaims ended voices, moves the music's ducking on by `deltaSeconds` and
    // notices a lost device (then goes silent with one log line). The loopback device also mixes
    // `deltaSeconds` of sound, as a speaker would.
    void Update(float deltaSeconds);

    // Loopback only: mixes `frames` stereo frames now; the span stays valid until the next call.
    // Empty for other devices.
    std::span<const float> Render(int32_t frames);

    // Tests: behave as if the device had just been unplugged.
    void SimulateDeviceLoss();

    ~Audio();

private:
    Audio() = default;
    struct Device;
    struct VoiceSlot {
        uint32_t source = 0;
        uint32_t generation = 0;
        bool busy = false;
        int32_t priority = 0;
        uint64_t startSeq = 0;
        float volume = 1;
        Vector3 position{};  // world position of a spatial voice
        bool spatial = false;
        AudioBus bus = AudioBus::Effects;
        float duck = 0;
    };

    void ApplyListenerGain();
    void PlaceVoice(const VoiceSlot& slot) const;
    void ApplyVoiceGain(const VoiceSlot& slot) const;
    void UpdateDuck(float deltaSeconds);
    unsigned BufferFor(const ClipRef& clip);
    bool SlotSounding(VoiceSlot& slot) const;
    VoiceSlot* Find(Voice voice);
    const VoiceSlot* Find(Voice voice) const;
    void MakeSources(size_t count);
    void FreeSources();
    void LoseDevice(const char* why);

    std::unique_ptr<Device> device_;
    AudioDeviceKind kind_ = AudioDeviceKind::None;
    int32_t rate_ = kDefaultRate;
    float masterVolume_ = 1;
    bool muted_ = false;
    bool loggedNoDevice_ = false;
    size_t limit_ = kDefaultVoiceLimit;
    std::vector<VoiceSlot> voices_;
    Vector3 listenerPosition_{};
    Quaternion listenerRotation_ = Quaternion::identity;
    float stereoWidth_ = 1;
    float duckGain_ = 1;
    uint64_t playSeq_ = 0;
    uint32_t nextGeneration_ = 0;
    std::vector<float> renderBuffer_;
    double pendingFrames_ = 0;
};

}  // namespace engine

namespace engine {

// Opens a device for the length of a run and closes it after (the runners hold one).
class AudioSession {
public:
    explicit AudioSession(AudioDeviceKind kind) { Audio::Get().Open(kind); }
    ~AudioSession() { Audio::Get().Close(); }
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;
};

}  // namespace engine
