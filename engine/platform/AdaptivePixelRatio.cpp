#include "engine/platform/AdaptivePixelRatio.h"

#include <algorithm>
#include <cmath>

namespace engine {

double AdaptivePixelRatio::Frame(double seconds, double deviceRatio) {
    if (!(deviceRatio > 0) || !std::isfinite(deviceRatio)) deviceRatio = 1;
    if (deviceRatio != device_) {
        device_ = deviceRatio;
        ceiling_ = std::min(deviceRatio, settings_.cap);
        lowest_ = std::min(ceiling_, settings_.floor);
        ratio_ = ceiling_;
        frames_ = 0;
        summed_ = 0;
        quickFor_ = 0;
        raiseWait_ = settings_.raiseAfter;
        sinceRaise_ = -1;
        settling_ = settings_.settleFrames;
        return ratio_;
    }
    if (settling_ > 0) {
        --settling_;
        return ratio_;
    }
    if (!(seconds >= 0) || seconds > settings_.gap) {
        frames_ = 0;
        summed_ = 0;
        return ratio_;
    }
    summed_ += std::min(seconds, 2 * settings_.slowFrame);
    if (++frames_ >= settings_.windowFrames) {
        const double mean = summed_ / frames_;
        frames_ = 0;
        summed_ = 0;
        Judge(mean);
    }
    return ratio_;
}

void AdaptivePixelRatio::Judge(double meanFrame) {
    const double window = meanFrame * settings_.windowFrames;
    if (sinceRaise_ >= 0) sinceRaise_ += window;
    if (meanFrame > settings_.slowFrame) {
        quickFor_ = 0;
        // Slow soon after a step up: that ratio is too much here for a while yet.
        if (sinceRaise_ >= 0 && sinceRaise_ <= settings_.raiseAfter)
            raiseWait_ = std::min(raiseWait_ * 2, settings_.longestWait);
        sinceRaise_ = -1;
        ratio_ = std::max(lowest_, ratio_ - settings_.step);
        return;
    }
    if (sinceRaise_ > settings_.raiseAfter) {
        // The step up held.
        raiseWait_ = settings_.raiseAfter;
        sinceRaise_ = -1;
    }
    if (meanFrame > settings_.quickFrame || ratio_ >= ceiling_) {
        quickFor_ = 0;
        return;
    }
    quickFor_ += window;
    if (quickFor_ < raiseWait_) return;
    quickFor_ = 0;
    ratio_ = std::min(ceiling_, ratio_ + settings_.step);
    sinceRaise_ = 0;
}

}  // namespace engine
