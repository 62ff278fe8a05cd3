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
        multisample_ = settings_.multisample;
        frames_ = 0;
        summed_ = 0;
        quickFor_ = 0;
        raiseWait_ = settings_.raiseAfter;
        sinceRaise_ = -1;
        settling_ = settings_.settleSeconds;
        return ratio_;
    }
    if (settling_ > 0) {
        if (seconds > 0 && std::isfinite(seconds)) settling_ -= std::min(seconds, settings_.gap);
        return ratio_;
    }
    if (!(seconds >= 0) || seconds > settings_.gap) {
        frames_ = 0;
        summed_ = 0;
        return ratio_;
    }
    summed_ += std::min(seconds, 2 * settings_.slowFrame);
    // A step up on trial is judged on a third of a window: one that proves too slow costs the
    // player a third as many slow frames.
    const bool trial = sinceRaise_ >= 0 && sinceRaise_ <= settings_.raiseAfter;
    const int32_t window = trial ? std::max(1, settings_.windowFrames / 3) : settings_.windowFrames;
    if (++frames_ >= window) {
        const double seconds = summed_;
        const double mean = summed_ / frames_;
        frames_ = 0;
        summed_ = 0;
        Judge(mean, seconds);
    }
    return ratio_;
}

void AdaptivePixelRatio::Judge(double meanFrame, double window) {
    if (sinceRaise_ >= 0) sinceRaise_ += window;
    if (meanFrame > settings_.slowFrame) {
        quickFor_ = 0;
        // Slow soon after a step up: that ratio is too much here for a while yet.
        if (sinceRaise_ >= 0 && sinceRaise_ <= settings_.raiseAfter)
            raiseWait_ = std::min(raiseWait_ * 2, settings_.longestWait);
        sinceRaise_ = -1;
        if (multisample_) {
            multisample_ = false;
            return;
        }
        // Cut in proportion to how far over the frames ran: the pixels fall with the square of
        // the ratio while part of a frame costs the same at any ratio, so this goes about as
        // deep as needed, and a page that starts far too slow gets there in one judgement
        // rather than a step a window (seconds, at 30 frames a second).
        const double reachable = ratio_ * settings_.slowFrame / meanFrame;
        const double steps =
            std::max(1.0, std::floor((ratio_ - reachable) / settings_.step + 1e-9));
        ratio_ = std::max(lowest_, ratio_ - steps * settings_.step);
        return;
    }
    if (sinceRaise_ > settings_.raiseAfter) {
        // The step up held.
        raiseWait_ = settings_.raiseAfter;
        sinceRaise_ = -1;
    }
    const bool top = ratio_ >= ceiling_ && (multisample_ || !settings_.multisample);
    if (meanFrame > settings_.quickFrame || top) {
        quickFor_ = 0;
        return;
    }
    quickFor_ += window;
    if (quickFor_ < raiseWait_) return;
    quickFor_ = 0;
    if (ratio_ < ceiling_)
        ratio_ = std::min(ceiling_, ratio_ + settings_.step);
    else
        multisample_ = true;
    sinceRaise_ = 0;
}

}  // namespace engine
