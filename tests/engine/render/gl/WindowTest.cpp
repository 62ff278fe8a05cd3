// The desktop window needs a display; without one (most CI machines) the tests that open one
// skip. Run them under `xvfb-run` to exercise them.
#include "engine/platform/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GLApi.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

TEST(WindowTest, RefusesAnEmptySizeWithTheReason) {
    std::string error;
    WindowOptions options;
    options.width = 0;
    EXPECT_EQ(Window::Open(options, error), nullptr);
    EXPECT_NE(error.find("0x720"), std::string::npos) << error;
}

// Both kinds of context: the shaders' version line is picked for the one made.
struct ApiCase : voltwing::testing::NamedCase {
    WindowOptions::Api api;
};

class WindowApiTest : public ::testing::TestWithParam<ApiCase> {};

TEST_P(WindowApiTest, OpensAContextThatTheRendererDrawsInto) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
    std::string error;
    WindowOptions options;
    options.width = 64;
    options.height = 48;
    options.visible = false;
    options.api = GetParam().api;
    auto window = Window::Open(options, error);
    if (!window) GTEST_SKIP() << "no such window here: " << error;
    EXPECT_FALSE(window->contextDescription().empty());
    ASSERT_TRUE(gl::LoadFunctions(Window::GetProcAddress, error)) << error;
    EXPECT_EQ(gl::ContextIsES(), window->isES());
    EXPECT_EQ(window->isES(), GetParam().api == WindowOptions::Api::ES);
    ASSERT_GT(window->framebufferWidth(), 0);
    ASSERT_GT(window->framebufferHeight(), 0);
    Screen::SetResolution(window->framebufferWidth(), window->framebufferHeight());
    {
        engine::testing::TestWorld tw;
        tw->input().AddSource(window->inputSource());
        auto& renderer = tw->GetSystem<gl::GLRenderer>();
        ASSERT_TRUE(renderer.ready()) << renderer.error();
        GameObject* cam = GameObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>()->backgroundColor = Color(1, 0, 0, 1);
        window->PollEvents();
        tw.Step();
        auto pixels = gl::ReadPixels(1, 1);
        ASSERT_EQ(pixels.size(), 4u);
        EXPECT_EQ(pixels[0], 255);
        EXPECT_EQ(pixels[1], 0);
        window->SwapBuffers();
    }
    EXPECT_FALSE(window->shouldClose());
    window->RequestClose();
    EXPECT_TRUE(window->shouldClose());
    Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
}

INSTANTIATE_TEST_SUITE_P(Apis, WindowApiTest,
                         ::testing::Values(ApiCase{"ES", WindowOptions::Api::ES},
                                           ApiCase{"DesktopGL", WindowOptions::Api::DesktopGL}),
                         voltwing::testing::CaseName());

}  // namespace
}  // namespace engine
