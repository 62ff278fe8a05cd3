#include "engine/platform/AdaptivePixelRatio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

constexpr double kQuick = 1.0 / 60;
// Just too slow for this ratio: one step down a window.
constexpr double kSlow = 1.0 / 50;

// Frames of `frameSeconds` for `seconds`, on a device of `device` pixels per CSS pixel; answers
// the ratio after the last one.
double Play(AdaptivePixelRatio& governor, double frameSeconds, double seconds, double device = 3) {
    double ratio = governor.ratio();
    const auto frames = static_cast<int>(std::lround(seconds / frameSeconds));
    for (int i = 0; i < frames; ++i) ratio = governor.Frame(frameSeconds, device);
    return ratio;
}

// Without anti-aliasing to give up, unless a test says otherwise: only the ratio moves.
AdaptivePixelRatio::Settings RatioOnly() {
    AdaptivePixelRatio::Settings settings;
    settings.multisample = false;
    return settings;
}

// A governor past its first second, on a device of `device` pixels per CSS pixel.
AdaptivePixelRatio Started(double device = 3,
                           const AdaptivePixelRatio::Settings& settings = RatioOnly()) {
    AdaptivePixelRatio governor(settings);
    governor.Frame(kQuick, device);
    Play(governor, kQuick, 1, device);
    return governor;
}

TEST(AdaptivePixelRatio, StartsAtTheDeviceRatioCappedAtTwo) {
    struct Case {
        double device;
        double start;
    };
    for (const Case c : {Case{3, 2}, Case{2, 2}, Case{1.5, 1.5}, Case{0.75, 0.75}, Case{0, 1}}) {
        AdaptivePixelRatio governor;
        EXPECT_EQ(governor.Frame(kQuick, c.device), c.start) << "device ratio " << c.device;
        EXPECT_TRUE(governor.multisample());
    }
}

TEST(AdaptivePixelRatio, LongFramesStepDownToOnePixelPerCssPixelAndNoFurther) {
    AdaptivePixelRatio governor = Started();
    // One window of slow frames is one step.
    EXPECT_EQ(Play(governor, kSlow, 30 * kSlow), 1.75);
    EXPECT_EQ(Play(governor, kSlow, 60), 1.0);
    // A device below one pixel per CSS pixel keeps its own ratio.
    AdaptivePixelRatio small = Started(0.75);
    EXPECT_EQ(Play(small, kSlow, 10, 0.75), 0.75);
}

TEST(AdaptivePixelRatio, FramesFarTooLongCutTheRatioInProportionInOneWindow) {
    struct Case {
        double framesPerSecond;
        double after;  // the ratio after one window at 2x
    };
    // A frame's budget is 1/54 s: at 40 a second the frames run 1.35 times over, 2 / 1.35 is
    // 1.48, and the ratio goes to the step just above that.
    for (const Case c : {Case{50, 1.75}, Case{40, 1.5}, Case{30, 1.25}, Case{12, 1.0}}) {
        AdaptivePixelRatio governor = Started();
        const double frame = 1.0 / c.framesPerSecond;
        EXPECT_EQ(Play(governor, frame, 30 * frame), c.after) << c.framesPerSecond << " a second";
    }
}

TEST(AdaptivePixelRatio, QuickFramesStepBackUpAfterAWhileButNotPastTheCap) {
    AdaptivePixelRatio governor = Started();
    ASSERT_EQ(Play(governor, kSlow, 60 * kSlow), 1.5);
    EXPECT_EQ(Play(governor, kQuick, 3), 1.5) << "raised before four seconds of quick frames";
    EXPECT_EQ(Play(governor, kQuick, 1.5), 1.75);
    EXPECT_EQ(Play(governor, kQuick, 60), 2.0);
}

TEST(AdaptivePixelRatio, AStepUpThatRunsSlowStepsBackAndTheNextTryWaitsLonger) {
    AdaptivePixelRatio governor = Started();
    ASSERT_EQ(Play(governor, kSlow, 30 * kSlow), 1.75);
    ASSERT_EQ(Play(governor, kQuick, 4.5), 2.0);
    // 2x is too much for this device: back at once, after a third of a window.
    EXPECT_EQ(Play(governor, kSlow, 10 * kSlow), 1.75);
    EXPECT_EQ(Play(governor, kQuick, 7.5), 1.75) << "the second try came as soon as the first";
    EXPECT_EQ(Play(governor, kQuick, 1), 2.0);
}

TEST(AdaptivePixelRatio, GapsAndFramesAtTheDisplaysOwnRateLeaveTheRatioAlone) {
    AdaptivePixelRatio governor = Started();
    // A hidden tab draws nothing for seconds at a time; a 60 Hz display never runs faster.
    for (int i = 0; i < 20; ++i) {
        governor.Frame(5, 3);
        Play(governor, kQuick, 0.4);
    }
    EXPECT_EQ(governor.ratio(), 2.0);
    // One stall inside a window of quick frames is not a slow window.
    Play(governor, kQuick, 0.2);
    governor.Frame(0.2, 3);
    EXPECT_EQ(Play(governor, kQuick, 0.3), 2.0);
}

TEST(AdaptivePixelRatio, AntiAliasingGoesFirstAndComesBackLast) {
    AdaptivePixelRatio governor = Started(3, AdaptivePixelRatio::Settings{});
    ASSERT_TRUE(governor.multisample());
    // However slow, the first judgement only gives up the anti-aliasing.
    EXPECT_EQ(Play(governor, 1.0 / 30, 1), 2.0);
    EXPECT_FALSE(governor.multisample());
    EXPECT_EQ(Play(governor, kSlow, 30 * kSlow), 1.75);
    // Quick again: the ratio returns before the anti-aliasing does.
    EXPECT_EQ(Play(governor, kQuick, 4.5), 2.0);
    EXPECT_FALSE(governor.multisample());
    Play(governor, kQuick, 4.5);
    EXPECT_TRUE(governor.multisample());
    // Too slow with it: it goes again at once, and the next try waits twice as long.
    Play(governor, kSlow, 10 * kSlow);
    EXPECT_FALSE(governor.multisample());
    EXPECT_EQ(governor.ratio(), 2.0);
    Play(governor, kQuick, 7.5);
    EXPECT_FALSE(governor.multisample()) << "the second try came as soon as the first";
    Play(governor, kQuick, 1);
    EXPECT_TRUE(governor.multisample());
}

TEST(AdaptivePixelRatio, TheFirstSecondIsNotJudged) {
    // The page is still busy starting the game: its long frames say little of the drawing.
    AdaptivePixelRatio governor(RatioOnly());
    governor.Frame(kQuick, 3);
    EXPECT_EQ(Play(governor, kSlow, 59 * kSlow), 2.0);
    EXPECT_EQ(Play(governor, kSlow, 31 * kSlow), 1.75);
}

TEST(AdaptivePixelRatio, ANewDeviceRatioStartsAgainFromItsCappedValue) {
    AdaptivePixelRatio governor = Started();
    ASSERT_EQ(Play(governor, kSlow, 60), 1.0);
    EXPECT_EQ(governor.Frame(kQuick, 1.5), 1.5);
    EXPECT_EQ(governor.ceiling(), 1.5);
}

}  // namespace
}  // namespace engine
