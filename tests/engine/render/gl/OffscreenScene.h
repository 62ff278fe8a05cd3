#pragma once
// A test world drawn by the GL renderer into a small off-screen framebuffer, read back after each
// frame. Machines with no way to make a GL context skip the tests built on it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/testing/TestWorld.h"

namespace engine::gl::test {

struct Rgba {
    int r, g, b, a;
};
#define RGBA_ARGS(c) "(" << (c).r << "," << (c).g << "," << (c).b << ")"

class OffscreenScene : public ::testing::Test {
protected:
    static constexpr int32_t kW = 96;
    static constexpr int32_t kH = 64;

    void SetUp() override {
        std::string error;
        context_ = OffscreenContext::Create(kW, kH, error);
        if (!context_) GTEST_SKIP() << "no off-screen GL context here: " << error;
        Screen::SetResolution(kW, kH);
        tw_ = std::make_unique<engine::testing::TestWorld>();
        renderer_ = &(*tw_)->GetSystem<GLRenderer>();
        ASSERT_TRUE(renderer_->ready()) << renderer_->error();
    }
    void TearDown() override {
        tw_.reset();  // the renderer's GL objects go while the context is alive
        context_.reset();
        Textures::Clear();
        Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
    }

    // Renders one frame and reads it; (x, y) from the top-left.
    void Frame() {
        tw_->Step();
        pixels_ = ReadPixels(kW, kH);
    }
    Rgba At(int32_t x, int32_t y) const {
        const uint8_t* p = pixels_.data() + (static_cast<size_t>(y) * kW + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<OffscreenContext> context_;
    std::unique_ptr<engine::testing::TestWorld> tw_;
    GLRenderer* renderer_ = nullptr;
    std::vector<uint8_t> pixels_;
};

}  // namespace engine::gl::test
