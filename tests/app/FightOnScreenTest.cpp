// The fight scene drawn off screen at the shapes players hold their screens in: the ending
// banner's finish, the framing of a portrait screen and the size of the HUD's text on a phone.
// Machines with no way to make a GL context skip these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "content/scenes/MainScene.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/VirtualCamera.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/GamesManager.h"

namespace {

using namespace engine;

struct Size {
    int32_t width, height;
};
void PrintTo(const Size& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}

class FightOnScreen : public ::testing::TestWithParam<Size> {
protected:
    void Open(Size size) {
        size_ = size;
        std::string error;
        context_ = gl::OffscreenContext::Create(size.width, size.height, error);
        if (!context_) GTEST_SKIP() << "no off-screen GL context here: " << error;
        Screen::SetResolution(size.width, size.height);
        Screen::SetPixelsPerMillimetre(0);
        Random::InitState(1);
        Random::InitCosmetic(1);
        world_ = std::make_unique<engine::testing::TestWorld>();
        ASSERT_TRUE((*world_)->GetSystem<gl::GLRenderer>().ready());
        ASSERT_TRUE(SceneManager::LoadScene(voltwing::content::kMainScene));
        world_->Step();
        ASSERT_NE(fighter(), nullptr);
        fighter()->HP = fighter()->curHp = 1 << 30;
    }
    void TearDown() override {
        world_.reset();
        context_.reset();
        Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
        Screen::SetPixelsPerMillimetre(0);
    }

    Player* fighter() const { return GamesManager::Instance()->player.Get(); }
    MainUI* hud() const { return MainUI::Instance(); }
    void Steps(int frames) { world_->Step(frames); }
    // Steps one frame and reads it back, rows from the top.
    void Frame() {
        world_->Step();
        pixels_ = gl::ReadPixels(size_.width, size_.height);
    }
    // (x, y) in screen pixels from the bottom-left, as rectangles are laid out.
    const uint8_t* At(int32_t x, int32_t y) const {
        const int32_t row = size_.height - 1 - y;
        return pixels_.data() + (static_cast<size_t>(row) * size_.width + x) * 4;
    }
    // The scene behind the HUD as one flat colour.
    static void PaintBehind(const Color& c) {
        Camera* camera = Camera::main();
        camera->skybox = nullptr;
        camera->cullingMask = 0;
        camera->backgroundColor = c;
    }

    Size size_{};
    std::unique_ptr<gl::OffscreenContext> context_;
    std::unique_ptr<engine::testing::TestWorld> world_;
    std::vector<uint8_t> pixels_;
};

// ---------------------------------------------------------------- the ending banner

class EndingBanner : public FightOnScreen {};

TEST_P(EndingBanner, TheRetryButtonHidesWhatIsBehindIt) {
    Open(GetParam());
    Steps(5);
    hud()->ShowEnding(true);
    const Rect button =
        GameObject::Find("RetryButton")->GetComponent<RectTransform>()->screenRect();
    const Rect banner = hud()->endingBanel->GetComponent<RectTransform>()->screenRect();
    // Inside the button's edge, clear of its rounded corners, and a point of the banner beside it.
    const auto x0 = static_cast<int32_t>(button.xMin() + button.height * 0.4f);
    const auto x1 = static_cast<int32_t>(button.xMax() - button.height * 0.4f);
    const auto y0 = static_cast<int32_t>(button.yMin()) + 6;
    const auto y1 = static_cast<int32_t>(button.yMax()) - 6;
    const auto bx = static_cast<int32_t>(banner.xMin()) + 4;
    const auto by = static_cast<int32_t>(button.center().y);
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);

    PaintBehind({1, 0, 0, 1});
    Frame();
    std::vector<uint8_t> onRed;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) onRed.insert(onRed.end(), At(x, y), At(x, y) + 3);
    const int redBeside = At(bx, by)[0];

    PaintBehind({0, 0, 1, 1});
    Frame();
    // The banner itself lets the scene through, dimmed, so the change behind is there to see.
    EXPECT_GT(redBeside, At(bx, by)[0] + 30);
    size_t i = 0, differing = 0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x, i += 3) {
            if (!std::equal(At(x, y), At(x, y) + 3, onRed.begin() + static_cast<long>(i)))
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0u) << "pixels of the Retry button change with the scene behind it";
}

TEST_P(EndingBanner, NoTargetPanelIsLeftOverTheBanner) {
    Open(GetParam());
    GameObject* panel = hud()->enemyhpLabel->transform()->parent()->gameObject();
    for (int i = 0; i < 600 && !panel->activeSelf(); ++i) Steps(1);
    ASSERT_TRUE(panel->activeSelf()) << "no target was ever marked";

    fighter()->HP = fighter()->curHp = 1;
    fighter()->BeHit(10);
    Steps(2);
    ASSERT_TRUE(hud()->endingBanel->activeSelf());
    EXPECT_FALSE(panel->activeInHierarchy());
}

INSTANTIATE_TEST_SUITE_P(Shapes, EndingBanner,
                         ::testing::Values(Size{640, 360}, Size{390, 844}, Size{1080, 2340}));

// ---------------------------------------------------------------- framing

class PortraitFraming : public FightOnScreen {};

// The fighter's box is 12 by 6 about the origin; its wings reach 1.5 to each side.
constexpr float kBoxX = 12, kBoxY = 6, kWing = 1.5f;

TEST_P(PortraitFraming, TheFightersWholeBoxLiesInsideTheView) {
    Open(GetParam());
    for (float x : {-kBoxX, kBoxX}) {
        for (float y : {-kBoxY, kBoxY}) {
            // Parked in a corner long enough for the follow camera to settle.
            for (int i = 0; i < 90; ++i) {
                fighter()->transform()->SetPosition({x, y, 0});
                Steps(1);
            }
            const Camera* camera = Camera::main();
            for (float cx : {-kBoxX - kWing, kBoxX + kWing}) {
                for (float cy : {-kBoxY, kBoxY}) {
                    const Vector3 v = camera->WorldToViewportPoint({cx, cy, 0});
                    EXPECT_TRUE(v.z > 0 && v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1)
                        << "box corner (" << cx << ", " << cy << ") is at " << v
                        << " with the fighter at (" << x << ", " << y << ")";
                }
            }
        }
    }
}

TEST_P(PortraitFraming, TheTrackFillsTheTopInsteadOfSky) {
    Open(GetParam());
    Steps(30);
    // The horizon, where the far track meets the sky, lies in the top tenth of the screen.
    const Vector3 horizon = Camera::main()->WorldToViewportPoint({0, -14, 1500});
    EXPECT_GT(horizon.y, 0.85f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PortraitFraming,
                         ::testing::Values(Size{390, 844}, Size{1080, 2340}, Size{360, 800},
                                           Size{720, 1280}));

class LandscapeFraming : public FightOnScreen {};

TEST_P(LandscapeFraming, KeepsTheScenesOwnCamera) {
    Open(GetParam());
    Steps(30);
    auto* follow = GameObject::Find("FollowCamera")->GetComponent<VirtualCamera>();
    EXPECT_EQ(follow->followOffset, voltwing::content::kCameraOffset);
    EXPECT_EQ(follow->lookAtOffset.sqrMagnitude(), 0.0f);
    EXPECT_EQ(Camera::main()->fieldOfView, 60.0f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LandscapeFraming,
                         ::testing::Values(Size{1920, 1080}, Size{1280, 720}, Size{2340, 1080}));

// ---------------------------------------------------------------- HUD text

class PhoneHud : public FightOnScreen {};

// No text under 2.5 mm, in capital height (0.73 of the font's size).
TEST_P(PhoneHud, NoTextIsSmallerThanTwoAndAHalfMillimetres) {
    Open(GetParam());
    Steps(5);
    hud()->ShowEnding(true);
    hud()->bulletsObj->SetActive(true);
    Steps(1);
    const float least = 2.5f * Screen::pixelsPerMillimetre();
    int checked = 0;
    for (Text* text : hud()->gameObject()->GetComponentsInChildren<Text>()) {
        const float capital = 0.73f * static_cast<float>(text->fontSize) *
                              std::fabs(text->rectTransform()->screenMap().scale.y);
        EXPECT_GE(capital, least - 0.01f)
            << "'" << text->text << "' of " << text->gameObject()->name();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_P(PhoneHud, TheLevelLabelIsDrawnAtLeastFourteenPixelsTallPerCssPixel) {
    Open(GetParam());
    Frame();
    // A phone screen's shorter side is taken as 390 CSS pixels.
    const float cssPixel = static_cast<float>(std::min(size_.width, size_.height)) / 390;
    const Rect r = hud()->levelLabel->rectTransform()->screenRect();
    int top = -1, bottom = -1;
    for (auto y = static_cast<int32_t>(r.yMin()); y < static_cast<int32_t>(r.yMax()); ++y) {
        for (auto x = static_cast<int32_t>(r.xMin()); x < static_cast<int32_t>(r.xMax()); ++x) {
            const uint8_t* p = At(x, y);
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                if (bottom < 0) bottom = y;
                top = y;
                break;
            }
        }
    }
    ASSERT_GE(bottom, 0) << "no text drawn in the level label";
    EXPECT_GE(static_cast<float>(top - bottom + 1), 14 * cssPixel);
}

// Wherever the fighter flies in its box, no HUD panel, bar, button or label lies over it.
TEST_P(PhoneHud, LeavesTheFighterClearWhereverItFlies) {
    Open(GetParam());
    hud()->bulletsObj->SetActive(true);
    GameObject* hover = hud()->enemyhpLabel->transform()->parent()->gameObject();
    for (const Vector3& at :
         {Vector3{0, 0, 0}, Vector3{-kBoxX, -kBoxY, 0}, Vector3{kBoxX, -kBoxY, 0},
          Vector3{-kBoxX, kBoxY, 0}, Vector3{kBoxX, kBoxY, 0}}) {
        for (int i = 0; i < 90; ++i) {
            fighter()->transform()->SetPosition(at);
            Steps(1);
        }
        const Vector3 s = Camera::main()->WorldToScreenPoint(at);
        for (Graphic* g : hud()->gameObject()->GetComponentsInChildren<Graphic>()) {
            if (g->transform()->IsChildOf(*hover->transform()) ||
                g->transform()->IsChildOf(*hud()->endingBanel->transform()))
                continue;
            EXPECT_FALSE(g->rectTransform()->screenRect().Contains({s.x, s.y}))
                << g->gameObject()->name() << " covers the fighter at " << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PhoneHud,
                         ::testing::Values(Size{390, 844}, Size{1080, 2340}, Size{2340, 1080}));

}  // namespace
