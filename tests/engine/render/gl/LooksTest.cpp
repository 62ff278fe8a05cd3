// Materials drawn by their shader name, textures and sprites: small scenes rendered off screen and
// read back. Machines with no way to make a GL context skip these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/core/Debug.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/render/TrailRenderer.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/render/gl/Text.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "tests/engine/platform/TempDir.h"
#include "tests/engine/render/gl/OffscreenScene.h"

namespace engine::gl {
namespace {

using test::Rgba;

// Draws scenes whose materials name a shader, a texture or a sprite, and compares the pixels with
// colours worked out from the inputs. A test makes a camera and a material, hangs the material on
// a mesh or line, calls Frame() and then reads At() or pixels_; after any change it must call
// Frame() again. The black background adds nothing to the sums, so what is lit comes from the
// thing under test. UILooksTest swaps the mesh for an image stretched over the screen. Faulty
// names and files are also looked up in the world's log, which keeps growing through a test.
class LooksTest : public test::OffscreenScene {
protected:
    Camera* MakeCamera(Vector3 position = {0, 0, -5}) {
        GameObject* go = GameObject::Create("Main Camera");
        go->SetTag("MainCamera");
        go->transform()->SetPosition(position);
        auto* camera = go->AddComponent<Camera>();
        camera->backgroundColor = Color::black;
        return camera;
    }
    GameObject* MakeMesh(MeshPtr mesh, MaterialPtr material, Vector3 position = {0, 0, 0}) {
        GameObject* go = GameObject::Create("mesh");
        go->transform()->SetPosition(position);
        go->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
        go->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(material));
        return go;
    }
    static MaterialPtr MakeMaterial(const char* shader, Color color = Color::white) {
        auto m = std::make_shared<Material>(shader);
        m->name = "test";
        m->SetColor(color);
        return m;
    }
    // The brightest pixel of the row through the middle whose strongest channel is `channel`.
    int CountDominant(int channel) const {
        // Counts over the whole frame. A pixel counts when its channel is above 60 and more than
        // twice each of the other two, which the remainder by 3 finds: for channel 2 they are 0
        // and 1. So (150, 60, 20) counts as red, since 150 > 120 and 150 > 40, while white counts
        // for no channel.
        int n = 0;
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                Rgba c = At(x, y);
                int v[3] = {c.r, c.g, c.b};
                if (v[channel] > 60 && v[channel] > 2 * v[(channel + 1) % 3] &&
                    v[channel] > 2 * v[(channel + 2) % 3])
                    ++n;
            }
        }
        return n;
    }
};

TEST_F(LooksTest, ABulletShowsItsCoreColourInTheMiddleAndItsRimColourAtTheEdge) {
    MakeCamera();
    auto m = MakeMaterial("Voltwing/EnergyBullet");
    m->SetColor("_Color1", Color::red);
    m->SetColor("_Color2", Color::blue);
    MakeMesh(Mesh::Sphere(1.5f, 32, 24), m);
    Frame();
    Rgba centre = At(kW / 2, kH / 2);
    EXPECT_GT(centre.r, 150) << RGBA_ARGS(centre);
    EXPECT_LT(centre.b, 60) << RGBA_ARGS(centre);
    EXPECT_GT(CountDominant(0), 50) << "a red core";
    EXPECT_GT(CountDominant(2), 50) << "a blue rim";
    // An unknown shader name is drawn with a fallback look, so this makes sure the colours above
    // came from the shader that was asked for.
    EXPECT_FALSE(tw_->Logged("Unknown shader", LogLevel::Error));
}

TEST_F(LooksTest, GlowingLooksAddToWhatIsBehindThem) {
    MakeCamera();
    MakeMesh(Mesh::Quad(4, 4), MakeMaterial("Unlit/Color", {0.5f, 0, 0, 1}), {0, 0, 1});
    // The green quad is the nearer one, so drawn opaque it would hide the red entirely. Added,
    // each keeps its own channel: 0.5 * 255 is about 128 in both red and green.
    MakeMesh(Mesh::Quad(4, 4), MakeMaterial("Particles/Additive", {0, 0.5f, 0, 1}), {0, 0, 0});
    Frame();
    Rgba c = At(kW / 2, kH / 2);
    EXPECT_NEAR(c.r, 128, 3) << "the red behind shows through " << RGBA_ARGS(c);
    EXPECT_NEAR(c.g, 128, 3) << "with the green added " << RGBA_ARGS(c);
}

TEST_F(LooksTest, UnlitEmissionAndFog) {
    Camera* camera = MakeCamera();
    GameObject* near = MakeMesh(Mesh::Quad(2, 2), MakeMaterial("Unlit/Color", {0.2f, 0, 0, 1}));
    Frame();
    EXPECT_NEAR(At(kW / 2, kH / 2).r, 51, 2) << "unlit: its colour exactly";

    near->GetComponent<MeshRenderer>()->material().SetColor("_EmissionColor", {0, 0, 0.5f, 1});
    Frame();
    EXPECT_NEAR(At(kW / 2, kH / 2).b, 128, 2) << "emission adds";

    camera->fogColor = Color::green;
    camera->fogStart = 1;
    // The fog share is (5 - 1) / (9 - 1) = 0.5. Green rises from 0 to half of 255, about 128, and
    // the emission set in the step before, still 128 in blue, is halved to 64.
    camera->fogEnd = 9;  // the quad is 5 away: half fogged
    Frame();
    Rgba c = At(kW / 2, kH / 2);
    EXPECT_NEAR(c.g, 128, 3) << RGBA_ARGS(c);
    EXPECT_NEAR(c.b, 64, 3) << RGBA_ARGS(c);
}

TEST_F(LooksTest, SpeedLinesStreakOnlyWhileTheyAreShown) {
    MakeCamera({0, 0, -20});
    auto m = MakeMaterial("Voltwing/SpeedLine", Color::white);
    m->SetFloat("_TimeIn", 0.3f);
    m->SetFloat("_TransparentGlobal", 0);
    m->SetFloat("_DistortionGlobal", 1);
    // Seen from inside, as in the game: the camera sits within the tube.
    MeshPtr tube = Mesh::Cylinder(3, 60, 24);
    // The cylinder is built along y, and a quarter turn about x lays it along z. Centred on z =
    // -10 with a length of 60, it runs from z = -40 to 20, which puts the camera at z = -20 inside
    // it.
    for (Vector3& v : tube->vertices) v = Quaternion::Euler(90, 0, 0) * v;
    GameObject* lines = MakeMesh(tube, m, {0, 0, -10});
    Frame();
    auto lit = [&] {
        return std::count_if(pixels_.begin(), pixels_.end(), [](uint8_t v) { return v > 40; });
    };
    // lit() counts bytes, not pixels. A black pixel still has one byte above 40, its alpha, so an
    // empty frame gives exactly kW * kH and anything more is visible colour.
    EXPECT_EQ(lit(), kW * kH) << "hidden: only the alpha channel is set";
    lines->GetComponent<MeshRenderer>()->material().SetFloat("_TransparentGlobal", 1);
    Frame();
    const auto shown = lit();
    EXPECT_GT(shown, kW * kH + 20) << "streaks appear";
    // A copy, because the next Frame() replaces pixels_.
    std::vector<uint8_t> before = pixels_;
    lines->GetComponent<MeshRenderer>()->material().SetFloat("_TimeIn", 0.45f);
    Frame();
    EXPECT_NE(before, pixels_) << "and run as time goes on";
}

TEST_F(LooksTest, ASkyFillsTheBackgroundBrighterAboveThanBelow) {
    Camera* camera = MakeCamera();
    auto sky = MakeMaterial("Skybox/Procedural");
    sky->SetColor("_SkyColor", Color::blue);
    sky->SetColor("_HorizonColor", Color::white);
    sky->SetColor("_GroundColor", Color::black);
    camera->skybox = sky;
    Frame();
    Rgba top = At(kW / 2, 1), bottom = At(kW / 2, kH - 2);
    // The horizon's white has equal red and blue, so a clear lead for blue shows that the sky
    // colour has taken over by the top row.
    EXPECT_GT(top.b, top.r + 20) << RGBA_ARGS(top);
    EXPECT_GT(top.b, bottom.b) << RGBA_ARGS(bottom);
}

TEST_F(LooksTest, AnUnknownShaderIsReportedOnceAndDrawnAsStandard) {
    MakeCamera();
    MakeMesh(Mesh::Cube(), MakeMaterial("Nope/Missing", Color::red));
    Frame();
    // The second frame is what would bring a repeated report to light.
    Frame();
    Rgba c = At(kW / 2, kH / 2);
    EXPECT_GT(c.r, 80) << RGBA_ARGS(c);
    EXPECT_LT(c.g, 20) << RGBA_ARGS(c);
    int reports = 0;
    for (const auto& line : tw_->log().Lines())
        reports += line.text.find("Unknown shader 'Nope/Missing'") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

// A 2x2 picture: red, green on the top row; blue, white below.
TextureData Checker() {
    TextureData t;
    t.width = t.height = 2;
    // Without smoothing a texel keeps its pure colour right up to its edge, so samples near the
    // middle of the picture are not blends.
    t.smooth = false;
    t.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    return t;
}

TEST_F(LooksTest, AMaterialShowsItsTextureTheRightWayUp) {
    ASSERT_TRUE(Textures::Register("checker", Checker()));
    MakeCamera();
    auto m = MakeMaterial("Unlit/Texture");
    m->SetMainTexture("checker");
    MakeMesh(Mesh::Quad(6, 6), m);
    Frame();
    // The samples sit 8 pixels either side of the centre, inside opposite texels. A picture
    // flipped vertically would show blue at the top left and one mirrored sideways would show
    // green, and both fail the test for red.
    Rgba topLeft = At(kW / 2 - 8, kH / 2 - 8), bottomRight = At(kW / 2 + 8, kH / 2 + 8);
    EXPECT_TRUE(topLeft.r > 200 && topLeft.g < 30) << RGBA_ARGS(topLeft);
    EXPECT_TRUE(bottomRight.r > 200 && bottomRight.g > 200) << RGBA_ARGS(bottomRight);
}

// Three bands across u: red, green, blue.
TextureData Bands() {
    TextureData t;
    t.width = 3;
    t.height = 1;
    t.smooth = false;
    t.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    return t;
}

TEST_F(LooksTest, ALineShowsItsTextureAcrossItsWidthBesideAnIdleTrail) {
    ASSERT_TRUE(Textures::Register("bands", Bands()));
    MakeCamera();
    GameObject* go = GameObject::Create("ray");
    // A trail that has recorded nothing draws nothing and hides nothing.
    go->AddComponent<TrailRenderer>()->emitting = false;
    auto* line = go->AddComponent<LineRenderer>();
    line->SetPositions({{-10, 0, 0}, {10, 0, 0}});
    // At 5 units from the camera a width of 3 spans about 33 rows, 11 for each band. The outer
    // bands lie between 5.5 and 16.6 rows from the middle, so samples 9 rows off fall well inside
    // them.
    line->startWidth = line->endWidth = 3;
    line->colorGradient = Gradient::Between(Color::white, Color::white);
    auto m = MakeMaterial("Unlit/Transparent");
    m->SetMainTexture("bands");
    line->SetSharedMaterial(m);
    Frame();
    // Seen from -z, the ribbon's first edge (u = 0) is its lower one.
    const Rgba below = At(kW / 2, kH / 2 + 9), middle = At(kW / 2, kH / 2),
               above = At(kW / 2, kH / 2 - 9);
    EXPECT_TRUE(below.r > 200 && below.g < 40 && below.b < 40) << RGBA_ARGS(below);
    EXPECT_TRUE(middle.g > 200 && middle.r < 40 && middle.b < 40) << RGBA_ARGS(middle);
    EXPECT_TRUE(above.b > 200 && above.r < 40 && above.g < 40) << RGBA_ARGS(above);
    EXPECT_EQ(At(kW / 2, 2).r, 0) << "the sky beyond the ribbon";
}

TEST_F(LooksTest, AWideningLineKeepsTheMiddleOfItsPictureOnItsSpine) {
    ASSERT_TRUE(Textures::Register("bands", Bands()));
    MakeCamera();
    auto* line = GameObject::Create("ray")->AddComponent<LineRenderer>();
    // Ten times as wide at its end: a single quad per step would carry its first edge's colour
    // (red) along the middle.
    line->SetPositions({{-4, 0, 0}, {4, 0, 0}});
    // The narrow end is only about 3 rows tall, which leaves the green band about one row there.
    // Any drift of the picture off the spine shows up at this end first.
    line->startWidth = 0.3f;
    line->endWidth = 3;
    line->colorGradient = Gradient::Between(Color::white, Color::white);
    auto m = MakeMaterial("Unlit/Transparent");
    m->SetMainTexture("bands");
    line->SetSharedMaterial(m);
    Frame();
    const Camera* camera = Camera::main();
    const Vector3 a = camera->WorldToScreenPoint({-4, 0, 0});
    const Vector3 b = camera->WorldToScreenPoint({4, 0, 0});
    // The two ends are sorted by screen x, clamped to the view and drawn in by 2 pixels, so the
    // line's end edges are not sampled.
    const int32_t from = static_cast<int32_t>(std::max(0.0f, std::min(a.x, b.x))) + 2;
    const int32_t to =
        static_cast<int32_t>(std::min(static_cast<float>(kW - 1), std::max(a.x, b.x))) - 2;
    const int32_t y = kH - 1 - static_cast<int32_t>(a.y);
    // Guards against an empty or tiny range, over which the loop would pass without checking much.
    ASSERT_LT(from + 20, to);
    for (int32_t x = from; x <= to; ++x) {
        const Rgba c = At(x, y);
        EXPECT_TRUE(c.g > 200 && c.r < 60 && c.b < 60) << "column " << x << ": " << RGBA_ARGS(c);
    }
}

// The rows a line across the middle column lights, at the widths it is given.
TEST_F(LooksTest, ALineIsDrawnAtItsWidthTimesItsMultiplierAndNeverUnderItsLeastScreenWidth) {
    // The expected rows are the larger of two sizes: width * multiplier * 11.1 * 5 / depth, and
    // least * 64. For the third case the first is about 0.006 rows, so the floor of 0.25 * 64 = 16
    // wins. For the fourth the floor is 0.05 * 64 = 3.2, below 11.1, and changes nothing.
    struct Case {
        const char* what;
        float width, multiplier, least, depth;
        float rows;  // expected lit rows in the 64 of the view
    };
    // At 5 units from the camera (60 degrees of view) a unit spans 64 / (10 tan 30) = 11.1 rows.
    const Case cases[] = {
        {"a unit wide, near", 1, 1, 0, 5, 11.1f},
        {"doubled by its multiplier", 1, 2, 0, 5, 22.2f},
        {"far and thin, held at a quarter of the view", 0.01f, 1, 0.25f, 100, 16},
        {"wider than its least, kept", 1, 1, 0.05f, 5, 11.1f},
    };
    MakeCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* go = GameObject::Create("rays");
        // Every line of an object is drawn: a first, hidden one hides nothing.
        go->AddComponent<LineRenderer>()->SetEnabled(false);
        auto* line = go->AddComponent<LineRenderer>();
        // The camera is at z = -5, so a depth of 100 means z = 95.
        const float z = c.depth - 5;
        line->SetPositions({{-500, 0, z}, {500, 0, z}});
        line->startWidth = line->endWidth = c.width;
        line->widthMultiplier = c.multiplier;
        line->minScreenWidth = c.least;
        line->colorGradient = Gradient::Between(Color::white, Color::white);
        line->SetSharedMaterial(MakeMaterial("Unlit/Transparent"));
        Frame();
        int32_t lit = 0;
        for (int32_t y = 0; y < kH; ++y) lit += At(kW / 2, y).r > 128;
        EXPECT_NEAR(lit, c.rows, 2);
        // A line left over from one case would add its rows to the count of the next.
        DestroyImmediate(go);
    }
}

class UILooksTest : public LooksTest {
protected:
    // The sprite may be a picture's path or a name given to Textures::DefineSprite. The anchors
    // stretch the image over the whole canvas, so positions in the picture scale directly to
    // positions on screen.
    Image* MakeImage(const std::string& sprite) {
        GameObject* canvasObj = CreateUIObject("Canvas");
        canvasObj->AddComponent<Canvas>()->uiScaleMode = Canvas::ScaleMode::ConstantPixelSize;
        GameObject* pic = CreateUIObject("picture", canvasObj->transform());
        auto* rt = pic->GetComponent<RectTransform>();
        rt->anchorMin = {0, 0};
        rt->anchorMax = {1, 1};
        rt->sizeDelta = {0, 0};
        auto* image = pic->AddComponent<Image>();
        image->sprite = sprite;
        return image;
    }
};

// An 8x8 picture in quadrants: red, green on the top; blue, white below.
TextureData Quadrants() {
    TextureData t;
    t.width = t.height = 8;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const bool top = y < 4, left = x < 4;
            uint8_t px[4] = {255, 255, 255, 255};
            // Each pixel starts white and loses the channels its quadrant lacks; the bottom right
            // loses none. Rows are appended from the top down, the order WritePng and At() use
            // too.
            if (top && left) px[1] = px[2] = 0;
            if (top && !left) px[0] = px[2] = 0;
            if (!top && left) px[0] = px[1] = 0;
            t.rgba.insert(t.rgba.end(), px, px + 4);
        }
    }
    return t;
}

TEST_F(UILooksTest, AnImageShowsAPngFileAndASpriteShowsOnlyItsRectangle) {
    engine::test::TempDir dir;
    const std::string path = dir.File("quadrants.png");
    std::string error;
    TextureData t = Quadrants();
    ASSERT_TRUE(WritePng(path, t.width, t.height, t.rgba, error)) << error;
    Image* image = MakeImage(path);
    Frame();
    // One and three quarters along each axis are the centres of the quadrants, as far as possible
    // from the seams where colours may blend.
    const int32_t x0 = kW / 4, x1 = kW * 3 / 4, y0 = kH / 4, y1 = kH * 3 / 4;
    EXPECT_GT(At(x0, y0).r, 200) << "top-left red " << RGBA_ARGS(At(x0, y0));
    EXPECT_GT(At(x1, y0).g, 200) << RGBA_ARGS(At(x1, y0));
    EXPECT_GT(At(x0, y1).b, 200) << RGBA_ARGS(At(x0, y1));
    EXPECT_LT(At(x0, y1).r, 30) << RGBA_ARGS(At(x0, y1));

    // Sprite rectangles count y from the bottom, so y = 0 to 4 is the lower half; counted from the
    // top this would pick red. The 4x4 piece then fills the image, and blue has to appear where
    // red, green and white were.
    Textures::DefineSprite("blue", {path, Rect(0, 0, 4, 4)});  // the bottom-left quadrant
    image->sprite = "blue";
    Frame();
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {kW / 2, kH / 2}, {x1, y1}}) {
        Rgba c = At(x, y);
        EXPECT_TRUE(c.b > 200 && c.r < 30 && c.g < 30) << x << "," << y << " " << RGBA_ARGS(c);
    }
}

TEST_F(UILooksTest, MissingAndCorruptPicturesAreReportedByFileName) {
    engine::test::TempDir dir;
    const std::string corrupt = dir.File("broken.png");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // renderer opens the file.
    std::ofstream(corrupt) << "not a picture";
    for (const std::string& path : {dir.File("absent.png"), corrupt}) {
        SCOPED_TRACE(path);
        Image* image = MakeImage(path);
        image->color = Color::green;
        Frame();
        EXPECT_TRUE(tw_->Logged("Texture '" + path + "'", LogLevel::Error));
        EXPECT_GT(At(kW / 2, kH / 2).g, 200) << "drawn in its colour instead";
    }
}

TEST_F(UILooksTest, MissingAndDamagedFontsAreReportedByFileNameAndTheRestIsDrawn) {
    engine::test::TempDir dir;
    const std::string junk = dir.File("junk.ttf");
    std::ofstream(junk) << "not a font";
    const std::string cut = dir.File("cut.ttf");
    {
        std::ifstream in(Font::kDefaultPath, std::ios::binary);
        if (!in) GTEST_SKIP() << "no " << Font::kDefaultPath;
        // The first 4096 bytes of a real font make a file that starts correctly and then breaks
        // off, a different failure from plain junk. gcount() writes only what was read, should the
        // font be shorter.
        std::vector<char> head(4096);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(cut, std::ios::binary).write(head.data(), in.gcount());
    }
    Image* image = MakeImage("");
    image->color = Color::green;
    GameObject* label = CreateUIObject("label", image->transform());
    label->AddComponent<Text>()->text = "Level 1";
    for (const std::string& path : {dir.File("absent.ttf"), junk, cut}) {
        SCOPED_TRACE(path);
        // Each new path must bring its own report, and the two frames after it show that the
        // failure is not reported again while the path stays the same.
        renderer_->SetFontPath(path);
        Frame();
        Frame();
        int reports = 0;
        // The log still holds the reports of earlier cases, so only error lines that contain this
        // case's path are counted.
        for (const auto& line : tw_->log().Lines())
            reports += line.level == LogLevel::Error && line.text.find(path) != std::string::npos;
        EXPECT_EQ(reports, 1) << "once, naming the file";
        EXPECT_GT(At(kW / 2, kH / 2).g, 200) << "the picture under the text still shows";
    }
}

}  // namespace
}  // namespace engine::gl
