// The screen's pixels per millimetre, reported or guessed from its shape, and the canvas scale it
// puts a floor under.
#include <gtest/gtest.h>

#include "engine/render/Screen.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

struct DensityCase : voltwing::testing::NamedCase {
    int32_t width, height;
    float pixelsPerMillimetre;
};

class ScreenDensity : public ::testing::TestWithParam<DensityCase> {
protected:
    void TearDown() override {
        Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
        Screen::SetPixelsPerMillimetre(0);
    }
};

TEST_P(ScreenDensity, IsGuessedFromTheShapeWhenNothingReportsIt) {
    const DensityCase& c = GetParam();
    Screen::SetPixelsPerMillimetre(0);
    Screen::SetResolution(c.width, c.height);
    EXPECT_FALSE(Screen::densityReported());
    EXPECT_NEAR(Screen::pixelsPerMillimetre(), c.pixelsPerMillimetre, 1e-3f);
    // A reported figure wins over the guess, and forgetting it brings the guess back.
    Screen::SetPixelsPerMillimetre(9.5f);
    EXPECT_TRUE(Screen::densityReported());
    EXPECT_FLOAT_EQ(Screen::pixelsPerMillimetre(), 9.5f);
    Screen::SetPixelsPerMillimetre(-1);
    EXPECT_NEAR(Screen::pixelsPerMillimetre(), c.pixelsPerMillimetre, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ScreenDensity,
    ::testing::Values(DensityCase{{"DesktopWindow"}, 1280, 720, 96 / 25.4f},
                      DensityCase{{"FullHdMonitor"}, 1920, 1080, 96 / 25.4f},
                      DensityCase{{"SquareWindow"}, 1000, 1000, 96 / 25.4f},
                      DensityCase{{"PortraitPhone"}, 390, 844, 390 / 62.0f},
                      DensityCase{{"DensePortraitPhone"}, 1080, 2340, 1080 / 62.0f},
                      DensityCase{{"LandscapePhone"}, 2340, 1080, 1080 / 62.0f}),
    voltwing::testing::CaseName());

TEST(CanvasUnitFloor, KeepsACanvasUnitAtLeastItsMillimetresOnADenseScreen) {
    engine::testing::TestWorld tw;
    auto* canvas = CreateUIObject("Canvas")->AddComponent<Canvas>();
    Screen::SetResolution(390, 844);
    const float fit = canvas->scaleFactor();
    canvas->minUnitMillimetres = 0.1f;
    EXPECT_NEAR(canvas->scaleFactor(), 0.1f * 390 / 62, 1e-4f);
    EXPECT_GT(canvas->scaleFactor(), fit);
    // A large screen's own scale is already above the floor, and keeps it.
    Screen::SetResolution(1920, 1080);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.0f);
    Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
}

}  // namespace
}  // namespace engine
