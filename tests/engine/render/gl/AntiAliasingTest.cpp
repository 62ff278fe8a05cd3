// Multisample anti-aliasing off screen and in a window: the sample count asked for falls back to
// what the GL gives, edges come out smooth, and odd framebuffer sizes keep drawing. Machines with
// no way to make a GL context skip these tests; the window's need a display (run under xvfb-run).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GLApi.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/render/gl/HiddenWindow.h"
#include "tests/support/NamedCase.h"

namespace engine::gl {
namespace {

// A white square turned 30 degrees on black, filling the middle of the view.
void TiltedSquare() {
    GameObject* eye = GameObject::Create("Main Camera");
    eye->SetTag("MainCamera");
    eye->transform()->SetPosition({0, 0, -5});
    eye->AddComponent<Camera>()->backgroundColor = Color::black;
    GameObject* square = GameObject::Create("square");
    square->transform()->SetRotation(Quaternion::Euler(0, 0, 30));
    square->AddComponent<MeshFilter>()->sharedMesh = Mesh::Quad(3, 3);
    auto material = std::make_shared<Material>("Unlit/Color");
    material->SetColor(Color::white);
    square->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
}

// Pixels neither black nor white: the blended ones along the square's edges.
int64_t BlendedPixels(const std::vector<uint8_t>& rgba) {
    int64_t n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) n += rgba[i] > 30 && rgba[i] < 225;
    return n;
}

struct SamplesCase : voltwing::testing::NamedCase {
    int32_t asked;
};

class OffscreenSamples : public ::testing::TestWithParam<SamplesCase> {
protected:
    void TearDown() override {
        Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
    }
};

TEST_P(OffscreenSamples, FallBackToTheNearestCountTheGlGivesWithOneLogLine) {
    const int32_t asked = GetParam().asked;
    engine::testing::TestWorld tw;  // takes the log
    std::string error;
    auto context = OffscreenContext::Create(96, 64, error, asked);
    if (!context) GTEST_SKIP() << "no off-screen GL context here: " << error;
    const int32_t most = MaxSamples();
    const int32_t expected = asked <= 1 || most < 2 ? 0 : std::min(asked, most);
    if (expected > 1) {
        // The driver may round a count it lacks up to one it has.
        EXPECT_GE(context->samples(), expected);
    } else {
        EXPECT_EQ(context->samples(), 0);
    }
    EXPECT_EQ(tw.Logged("Anti-aliasing"), asked > most && asked > 1) << "asked " << asked;

    Screen::SetResolution(96, 64);
    auto& renderer = tw->GetSystem<GLRenderer>();
    ASSERT_TRUE(renderer.ready()) << renderer.error();
    TiltedSquare();
    tw.Step();
    const int64_t blended = BlendedPixels(ReadPixels(96, 64));
    // Without samples an edge pixel is either in or out; with them the edges shade off.
    if (context->samples() > 1) {
        EXPECT_GT(blended, 40);
    } else {
        EXPECT_EQ(blended, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, OffscreenSamples,
                         ::testing::Values(SamplesCase{{"Off"}, 0}, SamplesCase{{"One"}, 1},
                                           SamplesCase{{"Four"}, 4},
                                           SamplesCase{{"MoreThanAnyGl"}, 1000}),
                         voltwing::testing::CaseName());

TEST(RendererMultisample, SmoothsTheSceneOnAPlainFramebufferAndTurnsOffAndOnWhileRunning) {
    engine::testing::TestWorld tw;
    std::string error;
    auto context = OffscreenContext::Create(96, 64, error, 0);
    if (!context) GTEST_SKIP() << "no off-screen GL context here: " << error;
    if (MaxSamples() < 2) GTEST_SKIP() << "this GL has no multisampling";
    Screen::SetResolution(96, 64);
    auto& renderer = tw->GetSystem<GLRenderer>();
    ASSERT_TRUE(renderer.ready()) << renderer.error();
    TiltedSquare();
    GLint shown = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &shown);
    auto blendedAfterAFrame = [&](int32_t samples) {
        renderer.SetMultisample(samples);
        tw.Step();
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, shown) << "the frame ends in the framebuffer it was to be shown in";
        return BlendedPixels(ReadPixels(96, 64));
    };
    EXPECT_EQ(blendedAfterAFrame(0), 0);
    EXPECT_GT(blendedAfterAFrame(4), 40);
    EXPECT_EQ(blendedAfterAFrame(0), 0) << "given up";
    EXPECT_GT(blendedAfterAFrame(4), 40) << "taken back";
    // A new screen size remakes its framebuffer: the square still fills the middle.
    Screen::SetResolution(48, 32);
    tw.Step();
    const auto pixels = ReadPixels(48, 32);
    EXPECT_GT(pixels[(16 * 48 + 24) * 4], 200);
    EXPECT_FALSE(tw.Logged("GLRenderer")) << "no warnings";
    // More than any GL has, given up and taken back: the fallback is said once, not each time.
    for (int32_t samples : {1000, 0, 1000, 0, 1000}) renderer.SetMultisample(samples);
    const auto lines = tw.log().Lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const auto& l) { return l.text.find("Anti-aliasing") != l.text.npos; }),
        1);
    Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
}

struct SizeCase : voltwing::testing::NamedCase {
    int32_t width, height;
};

class ExtremeSizes : public ::testing::TestWithParam<SizeCase> {
protected:
    void TearDown() override {
        Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
    }
};

TEST_P(ExtremeSizes, AMultisampledFramebufferKeepsDrawing) {
    const int32_t w = GetParam().width, h = GetParam().height;
    engine::testing::TestWorld tw;
    std::string error;
    auto context = OffscreenContext::Create(w, h, error, 4);
    if (!context) GTEST_SKIP() << "no off-screen GL context here: " << error;
    Screen::SetResolution(w, h);
    auto& renderer = tw->GetSystem<GLRenderer>();
    ASSERT_TRUE(renderer.ready()) << renderer.error();
    TiltedSquare();
    tw.Step(2);
    EXPECT_EQ(renderer.lastFrame().cameras, 1);
    EXPECT_FALSE(renderer.contextLost());
    const auto pixels = ReadPixels(w, h);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h * 4);
    // The square covers the middle of a view more than a pixel high.
    const size_t middle = (static_cast<size_t>(h / 2) * w + w / 2) * 4;
    if (h > 1) {
        EXPECT_GT(pixels[middle], 200);
    }
}

TEST_P(ExtremeSizes, AWindowResizedToThemKeepsDrawing) {
    const int32_t w = GetParam().width, h = GetParam().height;
    std::string error;
    auto window = engine::test::OpenHiddenWindow(error);
    if (!window) GTEST_SKIP() << "no window here: " << error;
    ASSERT_TRUE(LoadFunctions(Window::GetProcAddress, error)) << error;
    {
        engine::testing::TestWorld tw;
        auto& renderer = tw->GetSystem<GLRenderer>();
        ASSERT_TRUE(renderer.ready()) << renderer.error();
        TiltedSquare();
        window->SetSize(w, h);
        for (int i = 0; i < 100 && window->framebufferWidth() != w; ++i) window->WaitEvents(0.01);
        // The window system may grant less than asked; the frames go on at what it grants.
        const int32_t fw = window->framebufferWidth(), fh = window->framebufferHeight();
        ASSERT_GE(fw, 1);
        ASSERT_GE(fh, 1);
        Screen::SetResolution(fw, fh);
        for (int i = 0; i < 3; ++i) {
            tw.Step();
            window->SwapBuffers();
        }
        EXPECT_EQ(renderer.lastFrame().cameras, 1);
        EXPECT_FALSE(renderer.contextLost());
    }
    Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExtremeSizes,
                         ::testing::Values(SizeCase{{"OnePixel"}, 1, 1},
                                           SizeCase{{"SixteenThousandWide"}, 16384, 8}),
                         voltwing::testing::CaseName());

}  // namespace
}  // namespace engine::gl
