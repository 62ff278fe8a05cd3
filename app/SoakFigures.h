#pragma once
// Memory and object figures of a headless run, for soaks: resident memory at the start and the
// end, and the most live scene objects seen, sampled at the start, every game minute and the end.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace voltwing::app {

class SoakFigures {
public:
    // Seconds of game time between object samples.
    static constexpr double kSampleSeconds = 60;

    // Before the first frame, once the scene is loaded.
    void Start(int64_t liveObjects);
    // After every frame; samples when a game minute boundary was crossed.
    void Frame(double gameSeconds, int64_t liveObjects);
    // After the last frame.
    void End(int64_t liveObjects);
    // Adds max_objects and, when `withMemory`, rss_mb_start and rss_mb_end (megabytes, null when
    // unreadable). Resident memory differs from one process to the next, so only the long retried
    // runs that soak the game carry it; a single fight's result stays the same bytes for a seed.
    void AddTo(nlohmann::ordered_json& result, bool withMemory) const;

    int64_t maxObjects() const noexcept { return maxObjects_; }

private:
    void Sample(int64_t liveObjects);
    std::optional<double> rssStart_;
    std::optional<double> rssEnd_;
    int64_t maxObjects_ = 0;
    double nextSample_ = kSampleSeconds;
};

}  // namespace voltwing::app
