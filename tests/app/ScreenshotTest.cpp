// Captures of an autoplay fight through the command line: in a window where a display is (the
// test command runs under Xvfb), off screen where none is.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/app/CliRunner.h"

namespace {

using voltwing::testing::RunVoltwing;

constexpr int kW = 640;
constexpr int kH = 360;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const {
        return rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
};

// The frame after `frames` of the seed-1 autoplay fight; empty (with the reason logged) when
// this machine can draw in no way at all.
Picture Capture(int frames) {
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("voltwing-shot-" + std::to_string(getpid()) + "-" + std::to_string(frames) + ".png"))
            .string();
    auto run =
        RunVoltwing({"--screenshot", path, "--frames", std::to_string(frames), "--seed", "1",
                     "--autoplay", "--width", std::to_string(kW), "--height", std::to_string(kH)});
    Picture p;
    if (run.status != 0) {
        ADD_FAILURE() << run.err;
        return p;
    }
    int channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 4);
    if (!data) {
        ADD_FAILURE() << "no picture at " << path;
        return p;
    }
    p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
    stbi_image_free(data);
    std::filesystem::remove(path);
    return p;
}

TEST(FightScreenshot, AnAutoplayFightIsDrawnWithItsHudAndMoves) {
    Picture first = Capture(120);
    ASSERT_EQ(first.width, kW);
    ASSERT_EQ(first.height, kH);

    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < first.rgba.size(); i += 4 * 7) {
        colours.insert(static_cast<uint32_t>(first.rgba[i] >> 4) << 8 |
                       static_cast<uint32_t>(first.rgba[i + 1] >> 4) << 4 |
                       static_cast<uint32_t>(first.rgba[i + 2] >> 4));
    }
    EXPECT_GT(colours.size(), 50u) << "a scene, not one colour";

    // The level label sits at the top-left: its glyphs are near-white on the sky.
    int glyph = 0;
    for (int y = kH / 60; y < kH / 10; ++y) {
        for (int x = kW / 60; x < kW / 8; ++x) {
            const uint8_t* c = first.At(x, y);
            glyph += c[0] > 200 && c[1] > 200 && c[2] > 200;
        }
    }
    EXPECT_GT(glyph, 20) << "the level label holds text";

    Picture later = Capture(180);  // a second on at 60 frames a second
    ASSERT_EQ(later.rgba.size(), first.rgba.size());
    size_t changed = 0;
    for (size_t i = 0; i < first.rgba.size(); i += 4)
        changed += first.rgba[i] != later.rgba[i] || first.rgba[i + 1] != later.rgba[i + 1];
    EXPECT_GT(changed, first.rgba.size() / 4 / 20) << "the fight moves";
}

}  // namespace
