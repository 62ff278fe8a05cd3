// The charged laser as the player sees it, in the fight scene drawn off screen: a held press
// grows a charge at the fighter's nose that changes once a release would fire, and each fired
// ray is drawn bright from its emitter to the target for as long as it is fired, fed by a bright
// line from the fighter's nose to the emitter, so that the light runs unbroken from the fighter to
// what it strikes. Machines with no way to make a GL context skip these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "content/scenes/MainScene.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Beam.h"
#include "game/weapons/BulletManager.h"
#include "game/weapons/PropManager.h"

namespace {

using namespace engine;

struct ViewSize {
    int32_t width;
    int32_t height;
};
// A small landscape window, and a small portrait phone, where the lines are thinnest.
constexpr ViewSize kLandscape{640, 360};
constexpr ViewSize kPortrait{390, 844};

// Perceived brightness of a pixel, 0 to 255.
float Brightness(const uint8_t* p) {
    return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
}

// The fight scene drawn off screen (landscape unless reopened at another size), seeded alike
// every time, a few seconds into level 1 with a fighter that cannot die.
class BeamLooks : public ::testing::Test {
protected:
    void SetUp() override { Reopen(kLandscape); }
    void TearDown() override { Close(); }

    void Reopen(ViewSize size) {
        Close();
        context_.reset();
        w_ = size.width;
        h_ = size.height;
        std::string error;
        context_ = gl::OffscreenContext::Create(w_, h_, error);
        if (!context_) GTEST_SKIP() << "no off-screen GL context here: " << error;
        Open();
    }
    void Open() {
        Random::InitState(1);
        Random::InitCosmetic(1);
        Screen::SetResolution(w_, h_);
        world_ = std::make_unique<engine::testing::TestWorld>();
        ASSERT_TRUE((*world_)->GetSystem<gl::GLRenderer>().ready());
        ASSERT_TRUE(SceneManager::LoadScene(voltwing::content::kMainScene));
        world_->Step(200);
        Player* p = fighter();
        ASSERT_NE(p, nullptr);
        p->HP = p->curHp = 1 << 30;
    }
    void Close() {
        world_.reset();
        Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
    }

    Player* fighter() const {
        GamesManager* gm = GamesManager::Instance();
        return gm ? gm->player.Get() : nullptr;
    }
    Beam* beam() const { return fighter() ? fighter()->beam.Get() : nullptr; }
    // Where the beam's light leaves the fighter.
    Vector3 nose() const { return beam()->transform()->TransformPoint(beam()->feedFrom); }

    // Nothing else in the air: the enemies hold their fire and the shots in flight are gone (a
    // hit shakes the camera with cosmetic noise, which would tell two runs apart), and no props
    // float between the camera and the fighter's weapons.
    void ClearTheAir() {
        if (PropManager* props = PropManager::Instance()) {
            props->ClearAllProps();
            props->propNumLimit = {0, 0};
        }
        if (EnermyManager* em = EnermyManager::Instance()) {
            for (const auto& e : em->enermies) {
                if (auto* c = e ? e->GetComponent<Enermy>() : nullptr) c->BulletCreateCD = 1e9f;
            }
        }
        if (BulletManager* bm = BulletManager::Instance()) {
            Transform* shots = bm->transform();
            while (shots->childCount() > 0) DestroyImmediate(shots->GetChild(0)->gameObject());
        }
    }

    void Step(int frames = 1) {
        world_->Step(frames);
        pixels_ = gl::ReadPixels(w_, h_);
    }
    void StepSeconds(float seconds) {
        world_->StepSeconds(seconds);
        pixels_ = gl::ReadPixels(w_, h_);
    }
    const uint8_t* At(int32_t x, int32_t y) const {
        return pixels_.data() + (static_cast<size_t>(y) * w_ + x) * 4;
    }
    // Where the pointer holds: the open track below the middle, clear of the HUD's controls.
    Vector2 HoldAt() const {
        return {static_cast<float>(w_) * 0.5f, static_cast<float>(h_) * 0.6f};
    }
    // Screen pixel (from the top-left) of a world point, or false when it is off screen.
    bool Project(const Vector3& world, int32_t& x, int32_t& y) const {
        const Vector3 s = Camera::main()->WorldToScreenPoint(world);
        x = static_cast<int32_t>(s.x);
        y = h_ - 1 - static_cast<int32_t>(s.y);
        return s.z > 0 && x >= 0 && x < w_ && y >= 0 && y < h_;
    }

    // The share of points along the projected segment from `a` to `b` (their ends left out,
    // where the emitter's pod and the struck body are) whose pixel is nearly white.
    float BrightShare(const Vector3& a, const Vector3& b) const {
        int32_t n = 0, bright = 0;
        for (int i = 1; i <= 24; ++i) {
            const float t = 0.1f + 0.75f * static_cast<float>(i) / 24;
            int32_t x = 0, y = 0;
            if (!Project(Vector3::Lerp(a, b, t), x, y)) continue;
            ++n;
            const uint8_t* p = At(x, y);
            bright += std::min({p[0], p[1], p[2]}) >= 200;
        }
        return n > 0 ? static_cast<float>(bright) / static_cast<float>(n) : 0;
    }

    // How much brighter the pixels around the fighter's nose are than in `base`, summed.
    float GlowOver(const std::vector<uint8_t>& base) const {
        const Transform* f = fighter()->transform();
        int32_t cx = 0, cy = 0, rx = 0, ry = 0;
        if (!Project(f->position() + f->forward() * 2, cx, cy)) return 0;
        if (!Project(f->position() + f->forward() * 2 + f->right() * 2, rx, ry)) return 0;
        const int32_t r = std::max(4, std::abs(rx - cx));
        float sum = 0;
        for (int32_t y = std::max(0, cy - r); y < std::min(h_, cy + r); ++y) {
            for (int32_t x = std::max(0, cx - r); x < std::min(w_, cx + r); ++x) {
                const size_t at = (static_cast<size_t>(y) * w_ + x) * 4;
                sum += std::max(0.0f, Brightness(&pixels_[at]) - Brightness(&base[at]));
            }
        }
        return sum;
    }

    // Fires the beam at level 1's target and checks, early in the show and at its end, the
    // light from the nose to each emitter and from each emitter to the target, and that both
    // are gone once the show is over.
    void ExpectTheBeamDrawnThroughItsShow() {
        Beam* b = beam();
        ASSERT_NE(b, nullptr);
        Character* enemy = fighter()->TarEnermy.Get();
        ASSERT_NE(enemy, nullptr) << "level 1 has an enemy to fire at";
        // Tough enough to outlive every ray: one that dies of the first loses its colliders, and
        // the rays after it miss.
        enemy->HP = enemy->curHp = 1 << 20;
        ClearTheAir();
        world_->Press(HoldAt());
        world_->StepSeconds(2.2f);
        world_->Release();
        Step();
        ASSERT_TRUE(b->isInit) << "the hold fired the beam";
        const Ref<Transform> target = b->target;
        ASSERT_TRUE(target);

        // In flight: nothing bright yet between the emitters and the target.
        Step(3);
        ASSERT_FALSE(b->isStop);
        for (size_t i = 0; i < b->beamList.size(); ++i) {
            EXPECT_LT(BrightShare(b->beamList[i]->position(), target->position()), 0.5f)
                << "emitter " << i << " in flight";
        }

        for (int i = 0; i < 120 && !(b->isStop && !b->isReadyToShoot); ++i) Step();
        ASSERT_TRUE(b->isStop && !b->isReadyToShoot) << "the rays were fired";
        for (size_t i = 0; i < b->hit.size(); ++i)
            ASSERT_TRUE(b->hit[i]) << "ray " << i << " struck";
        // Early in the show and at its end (showLineTime 0.7 s).
        float shown = 0;
        for (float at : {0.05f, 0.6f}) {
            StepSeconds(at - shown);
            shown = at;
            ASSERT_TRUE(b->isInit) << at << " s into the show";
            for (size_t i = 0; i < b->beamList.size(); ++i) {
                // Seen from behind the fighter the emitters stand between it and the target, so the
                // fighter's part of the beam is the stretch from its nose out to each emitter.
                EXPECT_GE(BrightShare(nose(), b->beamList[i]->position()), 0.8f)
                    << "feed " << i << ", " << at << " s into the show";
                EXPECT_GE(BrightShare(b->beamList[i]->position(), target->position()), 0.8f)
                    << "ray " << i << ", " << at << " s into the show";
            }
        }
        // Once the show is over the rays are gone.
        StepSeconds(0.25f);
        ASSERT_FALSE(b->isInit);
        for (size_t i = 0; i < b->beamList.size(); ++i) {
            EXPECT_LT(BrightShare(b->firePosition[i], target->position()), 0.5f)
                << "ray " << i << " after the show";
            EXPECT_LT(BrightShare(nose(), b->firePosition[i]), 0.5f)
                << "feed " << i << " after the show";
        }
    }

    int32_t w_ = 0;
    int32_t h_ = 0;
    std::unique_ptr<gl::OffscreenContext> context_;
    std::unique_ptr<engine::testing::TestWorld> world_;
    std::vector<uint8_t> pixels_;
};

TEST_F(BeamLooks, EachFiredRayIsABrightLineFromItsEmitterToTheTargetWhileTheBeamShows) {
    for (ViewSize size : {kLandscape, kPortrait}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        if (size.width != w_ || size.height != h_) Reopen(size);
        if (IsSkipped() || HasFatalFailure()) return;
        ExpectTheBeamDrawnThroughItsShow();
    }
}

TEST_F(BeamLooks, AHeldPressGrowsAChargeAtTheNoseThatChangesOnceAReleaseWouldFire) {
    // Moments of the hold, in seconds: the charge shows from 0.2 s and a release fires from 2 s.
    const std::vector<float> moments = {0.6f, 1.2f, 1.8f, 2.3f};
    auto hold = [&](bool charge) {
        std::vector<std::vector<uint8_t>> frames;
        ClearTheAir();
        // The same press both times; the run without a charge only never reaches its delay.
        if (!charge) fighter()->inPressStatusTime = 1e9f;
        world_->Press(HoldAt());
        float held = 0;
        for (float at : moments) {
            StepSeconds(at - held);
            held = at;
            frames.push_back(pixels_);
        }
        return frames;
    };
    const std::vector<std::vector<uint8_t>> plain = hold(false);
    Close();
    Open();
    const std::vector<std::vector<uint8_t>> charged = hold(true);

    std::vector<float> glow;
    for (size_t i = 0; i < moments.size(); ++i) {
        pixels_ = charged[i];
        glow.push_back(GlowOver(plain[i]));
    }
    EXPECT_GT(glow[0], 1000) << "shows 0.4 s into its growth";
    EXPECT_GT(glow[1], glow[0] * 1.3f) << "grows";
    EXPECT_GT(glow[2], glow[1] * 1.3f) << "grows";
    EXPECT_GT(glow[3], glow[2] * 1.5f) << "ready to fire: clearly more than just before";
}

}  // namespace
