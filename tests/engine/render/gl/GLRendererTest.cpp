// Draws small scenes into an off-screen framebuffer and reads pixels back. Machines with no way
// to make a GL context skip these tests.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/TrailRenderer.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/render/gl/Text.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Graphic.h"
#include "tests/engine/platform/TempDir.h"
#include "tests/engine/render/gl/OffscreenScene.h"

namespace engine::gl {
namespace {

using test::Rgba;

// Builds small scenes of meshes, UI, GUI buttons, particles and trails, draws them with the GL
// renderer and compares the resulting pixels with what the scene should look like. A test creates
// its objects, calls Frame() to draw, then reads colours through At() or pixels_ and draw counts
// through renderer_->lastFrame(). These describe the latest frame, so a changed scene needs
// another Frame() before it is examined. At() counts rows from the top, unlike the camera's screen
// points. The sky colour below satisfies neither IsRed nor IsGreen, so background cannot pass for
// a shape.
const Color kSky{0.2f, 0.4f, 0.6f, 1};

class GLSceneTest : public test::OffscreenScene {
protected:
    Camera* MakeCamera(Vector3 position = {0, 0, -5}) {
        GameObject* go = GameObject::Create("Main Camera");
        go->SetTag("MainCamera");
        go->transform()->SetPosition(position);
        auto* camera = go->AddComponent<Camera>();
        camera->backgroundColor = kSky;
        return camera;
    }
    GameObject* MakeMesh(const char* name, MeshPtr mesh, Color color, Vector3 position) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(position);
        go->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
        go->AddComponent<MeshRenderer>()->material().SetColor(color);
        return go;
    }
    static bool IsSky(const Rgba& c) {
        // kSky in bytes: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, with 2 to spare for
        // rounding.
        return std::abs(c.r - 51) <= 2 && std::abs(c.g - 102) <= 2 && std::abs(c.b - 153) <= 2;
    }
    // Mostly one channel: the shape's own colour under any lighting.
    static bool IsRed(const Rgba& c) { return c.r > 80 && c.g < 20 && c.b < 20; }
    static bool IsGreen(const Rgba& c) { return c.g > 80 && c.r < 20 && c.b < 20; }
};

TEST_F(GLSceneTest, CubeShowsItsColourInTheMiddleAndTheSkyAtTheCorners) {
    MakeCamera();
    MakeMesh("cube", Mesh::Cube(), Color::red, {0, 0, 0});
    Frame();
    EXPECT_TRUE(IsRed(At(kW / 2, kH / 2))) << RGBA_ARGS(At(kW / 2, kH / 2));
    for (auto [x, y] : {std::pair{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}})
        EXPECT_TRUE(IsSky(At(x, y))) << x << "," << y << " " << RGBA_ARGS(At(x, y));
    EXPECT_EQ(renderer_->lastFrame().meshes, 1);
    EXPECT_EQ(renderer_->lastFrame().cameras, 1);
}

TEST_F(GLSceneTest, OnlyMeshesThatMayShowAreDrawn) {
    Camera* camera = MakeCamera({0, 0, -10});
    struct Case {
        const char* where;
        Vector3 position;
        Vector3 scale;
        bool drawn;
        int32_t redX;  // a column in the middle row that shows it, or -1
    };
    // The camera stands at z = -10, so a cube at this z is farClipPlane + 30 units away, clear of
    // the plane on its near side too.
    const float beyond = camera->farClipPlane + 20;
    // The bar separates a test of the object's extent from one of its centre. A unit cube scaled
    // to 56 and centred on x = 30 spans x = 2 to 58, so its left end is in view. Culling by the
    // centre, or by bounds that ignore the scale, would drop it.
    for (const Case& c : {Case{"ahead", {0, 0, 0}, {1, 1, 1}, true, kW / 2},
                          Case{"behind the camera", {0, 0, -20}, {1, 1, 1}, false, -1},
                          Case{"far off to the side", {60, 0, 0}, {1, 1, 1}, false, -1},
                          Case{"past the far plane", {0, 0, beyond}, {1, 1, 1}, false, -1},
                          // Its middle is off screen, but it reaches in from the right.
                          Case{"a long bar reaching in", {30, 0, 0}, {56, 1, 1}, true, kW - 2}}) {
        SCOPED_TRACE(c.where);
        GameObject* cube = MakeMesh("cube", Mesh::Cube(), Color::red, c.position);
        cube->transform()->SetLocalScale(c.scale);
        Frame();
        EXPECT_EQ(renderer_->lastFrame().meshes, c.drawn ? 1 : 0);
        if (c.redX >= 0) {
            EXPECT_TRUE(IsRed(At(c.redX, kH / 2))) << RGBA_ARGS(At(c.redX, kH / 2));
        }
        DestroyImmediate(cube);
    }
}

TEST_F(GLSceneTest, ObjectsLandWhereTheCameraProjectsThem) {
    Camera* camera = MakeCamera({0, 0, -10});
    GameObject* cube = MakeMesh("cube", Mesh::Cube(0.6f), Color::green, {2.5f, 1.2f, 0});
    Frame();
    // Screen points count y up from the bottom edge while At() counts rows down from the top,
    // hence kH - 1 - y: in 64 rows, y = 40 is row 23.
    Vector3 screen = camera->WorldToScreenPoint(cube->transform()->position());
    auto x = static_cast<int32_t>(screen.x), yFromTop = kH - 1 - static_cast<int32_t>(screen.y);
    // Asserted first because a cube near the centre would overlap its own mirror images, and the
    // sky checks below would then prove nothing about flipped axes.
    ASSERT_GT(screen.x, kW / 2 + 5);  // right of centre and above it: no mirrored axis
    ASSERT_GT(screen.y, kH / 2 + 3);
    EXPECT_TRUE(IsGreen(At(x, yFromTop))) << RGBA_ARGS(At(x, yFromTop));
    EXPECT_TRUE(IsSky(At(kW - 1 - x, yFromTop))) << "its mirror image is empty";
    EXPECT_TRUE(IsSky(At(x, kH - 1 - yFromTop)));
}

TEST_F(GLSceneTest, BackFacesAreCulled) {
    MakeCamera();
    GameObject* quad = MakeMesh("quad", Mesh::Quad(2, 2), Color::red, {0, 0, 0});
    Frame();
    EXPECT_TRUE(IsRed(At(kW / 2, kH / 2))) << "a quad faces -z, towards the camera";
    quad->transform()->SetRotation(Quaternion::Euler(0, 180, 0));
    Frame();
    EXPECT_TRUE(IsSky(At(kW / 2, kH / 2))) << "turned away, only its back is towards us";
}

// The picture must be the same for both creation orders, so it has to follow depth and not
// whichever cube is drawn last. The front faces are 3.5 and 5.5 units from the camera.
TEST_F(GLSceneTest, NearerSurfacesHideFartherOnesWhateverTheOrder) {
    MakeCamera();
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near made first" : "far made first");
        GameObject *near = nullptr, *far = nullptr;
        if (!nearFirst) far = MakeMesh("far", Mesh::Cube(3), Color::red, {0, 0, 2});
        near = MakeMesh("near", Mesh::Cube(1), Color::green, {0, 0, -1});
        if (nearFirst) far = MakeMesh("far", Mesh::Cube(3), Color::red, {0, 0, 2});
        Frame();
        EXPECT_TRUE(IsGreen(At(kW / 2, kH / 2))) << RGBA_ARGS(At(kW / 2, kH / 2));
        // This column lies between the two outlines. With 64 rows and a 60 degree view, the near
        // cube reaches 0.5 / 3.5 * 55.4 = 8 pixels from the middle and the far one 1.5 / 5.5 *
        // 55.4 = 15, so 14 shows only the far cube.
        EXPECT_TRUE(IsRed(At(kW / 2 + 14, kH / 2))) << RGBA_ARGS(At(kW / 2 + 14, kH / 2));
        DestroyImmediate(near);
        DestroyImmediate(far);
    }
}

TEST_F(GLSceneTest, WithoutACameraTheScreenIsClearedAndTheUIStillDrawn) {
    GameObject* canvasObj = CreateUIObject("Canvas");
    auto* canvas = canvasObj->AddComponent<Canvas>();
    canvas->uiScaleMode = Canvas::ScaleMode::ConstantPixelSize;
    GameObject* bar = CreateUIObject("bar", canvasObj->transform());
    auto* rt = bar->GetComponent<RectTransform>();
    // Anchors in opposite corners with no extra size stretch the bar over the whole canvas. Half a
    // fill therefore ends at the middle column, well away from the samples at one and three
    // quarters.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    auto* image = bar->AddComponent<Image>();
    image->color = Color::green;
    image->type = Image::Type::Filled;
    image->fillMethod = Image::FillMethod::Horizontal;
    image->SetFillAmount(0.5f);
    Frame();
    EXPECT_TRUE(IsGreen(At(kW / 4, kH / 2))) << RGBA_ARGS(At(kW / 4, kH / 2));
    Rgba right = At(kW * 3 / 4, kH / 2);
    EXPECT_TRUE(right.r == 0 && right.g == 0 && right.b == 0) << RGBA_ARGS(right);
    EXPECT_EQ(renderer_->lastFrame().graphics, 1);

    image->fillOrigin = 1;  // from the right edge
    Frame();
    EXPECT_TRUE(IsGreen(At(kW * 3 / 4, kH / 2)));
    EXPECT_FALSE(IsGreen(At(kW / 4, kH / 2)));
}

TEST_F(GLSceneTest, UITextDrawsItsGlyphsWhereItIsAligned) {
    Font probe;
    std::string error;
    // The probe only finds out whether the default font loads here. Without a font there would be
    // no glyphs to count, so the test is skipped instead of failing.
    if (!probe.Load(Font::kDefaultPath, error)) GTEST_SKIP() << error;
    GameObject* canvasObj = CreateUIObject("Canvas");
    canvasObj->AddComponent<Canvas>()->uiScaleMode = Canvas::ScaleMode::ConstantPixelSize;
    GameObject* label = CreateUIObject("label", canvasObj->transform());
    auto* rt = label->GetComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    auto* text = label->AddComponent<Text>();
    text->text = "HH";
    text->fontSize = 24;
    text->color = Color::green;
    for (TextAnchor anchor : {TextAnchor::MiddleLeft, TextAnchor::MiddleRight}) {
        text->alignment = anchor;
        Frame();
        int left = 0, right = 0;
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                // With no camera the background is black, so a green value above 128 has to come
                // from a glyph. Each such pixel is credited to the half of the screen it lies in.
                if (At(x, y).g > 128) (x < kW / 2 ? left : right) += 1;
            }
        }
        bool toTheLeft = anchor == TextAnchor::MiddleLeft;
        EXPECT_GT(toTheLeft ? left : right, 40) << "the glyphs are drawn";
        EXPECT_EQ(toTheLeft ? right : left, 0) << "and only on their side";
    }
}

// Records a GUI button each frame, as the map demo scenes do.
class GuiButtonBehaviour : public Behaviour {
public:
    void OnGUI() override { GUI::Button(Rect(0, 0, 40, 20), "Go"); }
};

TEST_F(GLSceneTest, GuiButtonsAreDrawnFromTheTopLeft) {
    MakeCamera();
    GameObject::Create("gui")->AddComponent<GuiButtonBehaviour>();
    Frame();
    EXPECT_EQ(renderer_->lastFrame().guiCommands, 1);
    // The button covers 40 by 20 pixels from the top-left corner. If y were counted from the
    // bottom, it would cover the second sample instead of the first. The third, at x = 60, is
    // beyond its right edge.
    EXPECT_FALSE(IsSky(At(20, 3))) << "inside the button, near the top";
    EXPECT_TRUE(IsSky(At(20, kH - 3))) << "the bottom-left stays clear";
    EXPECT_TRUE(IsSky(At(60, 3)));
}

TEST_F(GLSceneTest, ParticlesSimulateAndShowOnlyWithTheRendererAttached) {
    MakeCamera();
    GameObject* fx = GameObject::Create("fx");
    auto* ps = fx->AddComponent<ParticleSystem>();
    // With no speed and no emission shape the particles stay piled up at the emitter, so the
    // centre pixel is covered however few have been born.
    ps->main.startSpeed = 0.0f;
    ps->main.startSize = 2.0f;
    ps->main.startColor = Color::green;
    ps->shape.enabled = false;
    ps->emission.rateOverTime = 200.0f;
    ps->Play();
    Frame();
    Frame();
    EXPECT_GT(ps->particleCount(), 0);
    EXPECT_EQ(renderer_->lastFrame().particles, ps->particleCount());
    EXPECT_TRUE(IsGreen(At(kW / 2, kH / 2))) << RGBA_ARGS(At(kW / 2, kH / 2));
}

TEST_F(GLSceneTest, TrailsDrawAStripBehindAMovingObject) {
    MakeCamera({0, 0, -6});
    GameObject* mover = GameObject::Create("mover");
    mover->transform()->SetPosition({-2, 0, 0});
    auto* trail = mover->AddComponent<TrailRenderer>();
    trail->startWidth = trail->endWidth = 0.6f;
    trail->minVertexDistance = 0.01f;
    trail->colorGradient = Gradient::Between(Color::red, Color::red);
    // Eleven frames carry the object from x = -2 to x = 2. Each step of 0.4 is far above the
    // minimum vertex distance of 0.01, and drawing inside the loop lets the trail see the
    // positions in between, not just the last one.
    for (int i = 0; i <= 10; ++i) {
        mover->transform()->SetPosition({-2 + 0.4f * static_cast<float>(i), 0, 0});
        Frame();
    }
    ASSERT_GE(trail->positionCount(), 2);
    EXPECT_GE(renderer_->lastFrame().trails, 1);
    // The mover has no mesh and has ended at x = 2, so red at the centre can only be the strip it
    // left behind.
    EXPECT_TRUE(IsRed(At(kW / 2, kH / 2))) << RGBA_ARGS(At(kW / 2, kH / 2));
    EXPECT_TRUE(IsSky(At(kW / 2, 2)));
}

TEST_F(GLSceneTest, ScreenshotsRoundTripAsPng) {
    MakeCamera();
    MakeMesh("cube", Mesh::Cube(), Color::red, {0, 0, 0});
    Frame();
    engine::test::TempDir dir;
    const std::string path = dir.File("shot.png");
    std::string error;
    ASSERT_TRUE(WritePng(path, kW, kH, pixels_, error)) << error;
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds, so the bytes line up with pixels_. The
    // returned buffer is ours to release with stbi_image_free.
    stbi_uc* read = stbi_load(path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_TRUE(std::equal(pixels_.begin(), pixels_.end(), read)) << "rows from the top, RGBA";
    stbi_image_free(read);

    EXPECT_FALSE(WritePng(dir.File("missing/shot.png"), kW, kH, pixels_, error));
    EXPECT_NE(error.find("missing/shot.png"), std::string::npos) << error;
    // One row more would need kW * 4 bytes that pixels_ does not hold, so the call must refuse.
    EXPECT_FALSE(WritePng(path, kW, kH + 1, pixels_, error)) << "size and pixels disagree";
}

}  // namespace
}  // namespace engine::gl
