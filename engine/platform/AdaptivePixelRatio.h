#pragma once
// How many pixels a page's canvas renders per CSS pixel, and whether the scene is anti-aliased.
// A phone's screen has two to four device pixels per CSS pixel, and drawing every one of them
// costs more than a phone's GPU (or a software one) can give at 60 frames a second. The ratio
// starts at the device's own, capped, with anti-aliasing. While frames run long the
// anti-aliasing goes first (it multiplies what every pixel costs, and at two pixels per CSS
// pixel its loss shows least), then the ratio steps down, as many steps at once as the frames
// are too long for. After a while of quick frames it tries a step back up (the ratio first, the
// anti-aliasing last), and a step up that proved too slow waits longer before the next try.
#include <cstdint>

namespace engine {

class AdaptivePixelRatio {
public:
    struct Settings {
        double cap = 2;             // never more pixels per CSS pixel than this
        double floor = 1;           // never fewer (or the device's own ratio, when that is lower)
        double step = 0.25;         // one step down or up
        bool multisample = true;    // whether there is anti-aliasing to give up and take back
        int32_t windowFrames = 30;  // frames averaged before each judgement
        // Seconds not judged at the start, while the page is still busy starting the game.
        double settleSeconds = 1;
        // A window whose mean frame time is above this steps down (a little under 60 a second,
        // so a display's own 60 does not count as slow).
        double slowFrame = 1.0 / 54;
        // Windows at or below this count towards a step up.
        double quickFrame = 1.0 / 58;
        double raiseAfter = 4;    // seconds of quick windows before a step up
        double longestWait = 64;  // the most a step up waits after failed ones
        // Gaps longer than this (a hidden tab, a page busy loading) say nothing of the drawing:
        // the window under way starts over. A shorter stall counts as two slow frames at most, so
        // that one alone does not step down.
        double gap = 0.25;
    };

    AdaptivePixelRatio() : AdaptivePixelRatio(Settings{}) {}
    explicit AdaptivePixelRatio(const Settings& settings) : settings_(settings) {}

    // Once a frame, with the seconds since the last one and the device's pixel ratio now. Answers
    // the ratio to render this frame at. A device ratio that changes (the page moved to another
    // screen, the user zoomed) starts again from its capped value.
    double Frame(double seconds, double deviceRatio);
    double ratio() const { return ratio_; }
    // Whether this frame's scene is anti-aliased.
    bool multisample() const { return multisample_; }
    // The most the ratio can be for the device ratio last seen.
    double ceiling() const { return ceiling_; }

private:
    // `window`: the seconds the judged frames took.
    void Judge(double meanFrame, double window);

    Settings settings_;
    double device_ = 0;  // none seen yet
    double ceiling_ = 1;
    double lowest_ = 1;
    double ratio_ = 1;
    bool multisample_ = false;
    int32_t frames_ = 0;
    double settling_ = 0;  // seconds still to let by unjudged
    double summed_ = 0;
    double quickFor_ = 0;     // seconds of quick windows in a row at this ratio
    double raiseWait_ = 0;    // how long the next step up waits
    double sinceRaise_ = -1;  // seconds since the last step up, while it is on trial
};

}  // namespace engine
