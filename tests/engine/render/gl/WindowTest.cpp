// The desktop window needs a display; without one (most CI machines) the tests that open one
// skip. Run them under `xvfb-run` to exercise them.
#include "engine/platform/Window.h"

#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GLApi.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "tests/engine/render/gl/HiddenWindow.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

// Only the width is changed, so the 720 in the expected text is the default height of
// WindowOptions. A new default there has to be matched here.
TEST(WindowTest, RefusesAnEmptySizeWithTheReason) {
    std::string error;
    WindowOptions options;
    options.width = 0;
    EXPECT_EQ(Window::Open(options, error), nullptr);
    EXPECT_NE(error.find("0x720"), std::string::npos) << error;
}

// Both kinds of context: the shaders' version line is picked for the one made.
struct ApiCase : voltwing::testing::NamedCase {
    // In the brace lists at the end of the file the first value goes to the NamedCase base and
    // this field takes the second.
    WindowOptions::Api api;
};

// Runs once per ApiCase, so a machine that can open only one kind of context still tests that one
// and skips the other.
class WindowApiTest : public ::testing::TestWithParam<ApiCase> {};

TEST_P(WindowApiTest, OpensAContextThatTheRendererDrawsInto) {
    std::string error;
    auto window = test::OpenHiddenWindow(error, GetParam().api);
    if (!window) GTEST_SKIP() << "no such window here: " << error;
    EXPECT_FALSE(window->contextDescription().empty());
    // Needs the context opened above, and has to succeed before the renderer or ReadPixels makes a
    // GL call, hence the assert.
    ASSERT_TRUE(gl::LoadFunctions(Window::GetProcAddress, error)) << error;
    // The loader's view of the context and the window's own must agree, and both must match the
    // kind asked for.
    EXPECT_EQ(gl::ContextIsES(), window->isES());
    EXPECT_EQ(window->isES(), GetParam().api == WindowOptions::Api::ES);
    ASSERT_GT(window->framebufferWidth(), 0);
    ASSERT_GT(window->framebufferHeight(), 0);
    Screen::SetResolution(window->framebufferWidth(), window->framebufferHeight());
    {
        // The inner scope ends the world, and the renderer with it, while the window's context is
        // still open.
        engine::testing::TestWorld tw;
        tw->GetSystem<engine::InputSystem>().AddSource(window->inputSource());
        auto& renderer = tw->GetSystem<gl::GLRenderer>();
        ASSERT_TRUE(renderer.ready()) << renderer.error();
        GameObject* cam = GameObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>()->backgroundColor = Color(1, 0, 0, 1);
        window->PollEvents();
        tw.Step();
        // Read before SwapBuffers, because a swap may leave the back buffer undefined. One pixel
        // is four bytes, and the red background gives 255 then 0.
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

// A resized window draws over its whole new size, and the canvas scales its reference layout to
// it: a corner badge stays in its corner.
TEST(WindowTest, AResizedWindowDrawsItsCanvasAtTheNewSize) {
    std::string error;
    auto window = test::OpenHiddenWindow(error);
    if (!window) GTEST_SKIP() << "no window here: " << error;
    ASSERT_TRUE(gl::LoadFunctions(Window::GetProcAddress, error)) << error;
    {
        engine::testing::TestWorld tw;
        auto& renderer = tw->GetSystem<gl::GLRenderer>();
        ASSERT_TRUE(renderer.ready()) << renderer.error();
        GameObject* canvasObj = CreateUIObject("Canvas");
        canvasObj->AddComponent<Canvas>();  // scales from 1920x1080
        GameObject* badge = CreateUIObject("badge", canvasObj->transform());
        auto* rt = badge->GetComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {1, 1};
        rt->sizeDelta = {480, 270};  // a quarter of the reference each way
        badge->AddComponent<Image>()->color = Color::green;
        // Both sizes keep the 16:9 shape of the reference, so one scale fits both axes: 64/1920 is
        // 1/30 and makes the badge 16x9, 192/1920 is 1/10 and makes it 48x27.
        for (auto [w, h] : {std::pair{64, 36}, {192, 108}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            window->SetSize(w, h);
            // A window system may apply a resize late, so this waits for the new width, but gives
            // up after 100 rounds and lets the asserts below report it.
            for (int i = 0; i < 100 && window->framebufferWidth() != w; ++i)
                window->WaitEvents(0.01);
            ASSERT_EQ(window->framebufferWidth(), w);
            ASSERT_EQ(window->framebufferHeight(), h);
            // The new size is handed to Screen before the step, so that this frame is laid out and
            // drawn for it.
            Screen::SetResolution(w, h);
            tw.Step();
            auto pixels = gl::ReadPixels(w, h);
            auto green = [&](int32_t x, int32_t y) {  // from the top-left
                return pixels[(static_cast<size_t>(y) * w + x) * 4 + 1] > 200;
            };
            EXPECT_TRUE(green(w - 2, 1)) << "the badge sits in the top-right corner";
            // At 64x36 the badge covers x 48 to 63 and y 0 to 8. The point (50, 7) lies just
            // inside its lower-left corner and (45, 12) just outside, so a wrong scale in either
            // direction fails.
            EXPECT_TRUE(green(w * 3 / 4 + 2, h / 4 - 2)) << "a quarter of the width and height";
            EXPECT_FALSE(green(w * 3 / 4 - 3, h / 4 + 3));
            EXPECT_FALSE(green(1, h - 2));
            window->SwapBuffers();
        }
    }
    Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
}

INSTANTIATE_TEST_SUITE_P(Apis, WindowApiTest,
                         ::testing::Values(ApiCase{"ES", WindowOptions::Api::ES},
                                           ApiCase{"DesktopGL", WindowOptions::Api::DesktopGL}),
                         voltwing::testing::CaseName());

}  // namespace
}  // namespace engine
