#include "app/SoakFigures.h"

#include <algorithm>
#include <cmath>

#include "app/ResidentMemory.h"

namespace voltwing::app {
namespace {

// Megabytes to a tenth: finer digits are noise from one run to the next.
nlohmann::ordered_json Megabytes(const std::optional<double>& mb) {
    if (!mb) return nullptr;
    return std::round(*mb * 10) / 10;
}

}  // namespace

void SoakFigures::Start(int64_t liveObjects) {
    rssStart_ = ResidentMegabytes();
    Sample(liveObjects);
}

void SoakFigures::Frame(double gameSeconds, int64_t liveObjects) {
    if (gameSeconds < nextSample_) return;
    Sample(liveObjects);
    // One sample however many minutes a long frame spans.
    nextSample_ = (std::floor(gameSeconds / kSampleSeconds) + 1) * kSampleSeconds;
}

void SoakFigures::End(int64_t liveObjects) {
    Sample(liveObjects);
    rssEnd_ = ResidentMegabytes();
}

void SoakFigures::Sample(int64_t liveObjects) {
    maxObjects_ = std::max(maxObjects_, liveObjects);
}

void SoakFigures::AddTo(nlohmann::ordered_json& result, bool withMemory) const {
    if (withMemory) {
        result["rss_mb_start"] = Megabytes(rssStart_);
        result["rss_mb_end"] = Megabytes(rssEnd_);
    }
    result["max_objects"] = maxObjects_;
}

}  // namespace voltwing::app
