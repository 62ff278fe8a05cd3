#pragma once
// The fight's sounds: every clip synthesised once on first use, and how loud, how important and
// how often each may play. Sound behaviours beside the fight's classes call PlayFightSound.
#include <array>
#include <cstdint>

#include "engine/audio/Audio.h"
#include "engine/core/Math.h"

namespace voltwing::audio {

enum class FightSound : int32_t {
    FighterShot = 0,
    EnemyShot = 1,
    Hit = 2,
    Explosion = 3,
    BossRing = 4,
    BeamCharge = 5,
    BeamRelease = 6,
    MissileLaunch = 7,
    PropPickup = 8,
    LevelStart = 9,
    Ending = 10,
    Music = 11,
    BossArrival = 12,
    BossDeath = 13,
};
inline constexpr int32_t kFightSoundCount = 14;
const char* FightSoundName(FightSound sound);

class FightSoundBank {
public:
    // Renders every clip on the first call (a few milliseconds), then answers the same bank.
    static const FightSoundBank& Get();

    const engine::ClipRef& clip(FightSound sound) const {
        return clips_[static_cast<size_t>(sound)];
    }

    // Renders all clips now (the benchmark times this).
    FightSoundBank();

private:
    std::array<engine::ClipRef, kFightSoundCount> clips_;
};

// Plays a fight sound at a world position with its own volume, reach and priority. A sound
// repeated within its minimum gap (a ring of twenty shots in one frame) is heard once. Music and
// jingles are heard flat, wherever they are played from; explosions, the beam and the jingles
// duck the music while they sound.
engine::Voice PlayFightSound(FightSound sound, const engine::Vector3& at = {});
// How PlayFightSound plays the sound at `at` (volume, reach, priority, bus, ducking), without its
// repeat gap.
engine::PlayParams FightSoundParams(FightSound sound, const engine::Vector3& at = {});
// How many times the sound got a voice in this process (tests and diagnostics).
int64_t FightSoundsHeard(FightSound sound);

}  // namespace voltwing::audio
