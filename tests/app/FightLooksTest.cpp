// How the fight's things look where a player sees them: the shipped templates drawn off screen at
// 1280 by 720 through a camera placed as the fight's follows the fighter, and measured. Machines
// with no way to make a GL context skip these tests. With VOLTWING_TEST_PICTURES set to a folder,
// each test also leaves the frames it measured there as PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/effects/EffectTemplates.h"
#include "content/fight/Combatants.h"
#include "content/fight/Weapons.h"
#include "content/scenes/MainScene.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/render/VirtualCamera.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/session/CameraManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/BulletManager.h"
#include "tests/support/NamedCase.h"

namespace voltwing::content {
namespace {

using namespace engine;

constexpr int32_t kW = 1280;
constexpr int32_t kH = 720;

// Where enemies hold when the fighter is not aiming at them (1.5 times their approach), straight
// ahead of a fighter at the origin.
const Vector3 kMidDistance{0, 0, kEnemyApproach * 1.5f};

// A drawn frame and what it holds against a black background.
struct Picture {
    std::vector<uint8_t> rgba;

    int Luma(int32_t x, int32_t y) const {
        const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * kW + x) * 4;
        return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
    }
    bool Lit(int32_t x, int32_t y) const { return Luma(x, y) > 24; }
};

// The lit part of a picture: its box, its pixel count and the light it gives.
struct Extent {
    int32_t left = kW, right = -1, top = kH, bottom = -1;
    int64_t pixels = 0;
    int64_t light = 0;  // the summed luma of the lit pixels
    std::vector<int> lumas;

    int32_t width() const { return right >= left ? right - left + 1 : 0; }
    int32_t height() const { return bottom >= top ? bottom - top + 1 : 0; }
    // The luma that a tenth of the lit pixels reach or pass.
    int Bright() const {
        if (lumas.empty()) return 0;
        std::vector<int> sorted = lumas;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() * 9 / 10];
    }
};

Extent Measure(const Picture& p) {
    Extent e;
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            if (!p.Lit(x, y)) continue;
            e.left = std::min(e.left, x);
            e.right = std::max(e.right, x);
            e.top = std::min(e.top, y);
            e.bottom = std::max(e.bottom, y);
            ++e.pixels;
            e.light += p.Luma(x, y);
            e.lumas.push_back(p.Luma(x, y));
        }
    }
    return e;
}

class FightLooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        context_ = gl::OffscreenContext::Create(kW, kH, error);
        if (!context_) GTEST_SKIP() << "no off-screen GL context here: " << error;
        Screen::SetResolution(kW, kH);
        tw_ = std::make_unique<engine::testing::TestWorld>();
        ASSERT_TRUE((*tw_)->GetSystem<gl::GLRenderer>().ready());
        // The fight's camera behind the fighter at the origin, looking down the track.
        GameObject* eye = GameObject::Create("Main Camera");
        eye->SetTag("MainCamera");
        eye->transform()->SetPosition(kCameraOffset);
        eye->transform()->LookAt(Vector3(0, 0, 40));
        camera_ = eye->AddComponent<Camera>();
        camera_->backgroundColor = Color::black;
        CreateEffectManager();
        CreateBulletManager();
        // Shots fly only while a fight runs.
        GameObject::Create("GamesManager")->AddComponent<GamesManager>()->SetIsGameStart(true);
    }
    void TearDown() override {
        tw_.reset();
        context_.reset();
        Textures::Clear();
        Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
    }

    // A copy of the template at `at`, turned to face the fighter as enemies do.
    GameObject* Place(const Ref<GameObject>& original, Vector3 at) {
        GameObject* go = Instantiate(original);
        go->transform()->SetPosition(at);
        go->transform()->LookAt(Vector3::zero);
        return go;
    }

    Picture Frame(const std::string& name) {
        tw_->Step();
        Picture p{gl::ReadPixels(kW, kH)};
        if (const char* dir = std::getenv("VOLTWING_TEST_PICTURES")) {
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string file = std::string(test->name()) + "-" + name + ".png";
            std::replace(file.begin(), file.end(), '/', '-');
            std::string error;
            gl::WritePng(std::string(dir) + "/" + file, kW, kH, p.rgba, error);
        }
        return p;
    }

    // The fighter's plain shot from its muzzle at `target`; the world runs until it lands (at
    // most two seconds). False when it never does.
    bool ShotLands(Enermy* target) {
        GameObject* shot =
            Instantiate(PlayerBulletTemplate(), BulletManager::Instance()->transform(), false);
        shot->transform()->SetPosition({0, 0, 1.4f});
        shot->GetComponent<Bullet>()->SetTarget(target, 40, -1, Character::kPlayerLayer + 2,
                                                "Bullet", 50, 0, false);
        const int32_t before = target->curHp;
        for (int i = 0; i < 120 && target->curHp == before; ++i) tw_->Step();
        return target->curHp < before;
    }

    std::unique_ptr<gl::OffscreenContext> context_;
    std::unique_ptr<engine::testing::TestWorld> tw_;
    Camera* camera_ = nullptr;
};

// The two kinds of enemy where they fight: an ordinary one where it holds, turned to the
// fighter, and the boss riding ahead with its face (-z) to the fighter.
struct CombatantCase : voltwing::testing::NamedCase {
    const char* path;
    Vector3 at;
    bool boss;
};

const CombatantCase kCombatants[] = {
    {{"Enemy"}, kEnemyPath, kMidDistance, false},
    {{"Boss"}, kBossPath, {0, 3, 50}, true},
};

class CombatantLooksTest : public FightLooksTest,
                           public ::testing::WithParamInterface<CombatantCase> {
protected:
    Enermy* Spawn() {
        const CombatantCase& c = GetParam();
        GameObject* go = c.boss ? Instantiate(engine::Resources::Load(c.path))
                                : Place(engine::Resources::Load(c.path), c.at);
        go->transform()->SetPosition(c.at);
        auto* e = go->GetComponent<Enermy>();
        e->isUniq = c.boss;
        return e;
    }
};

// Around the struck body, against the frame before the shot: most of the body lights up and the
// flash spills past its outline.
TEST_P(CombatantLooksTest, AStruckEnemyFlashesAndSparksWhereTheShotLands) {
    Enermy* e = Spawn();
    const Picture before = Frame("unstruck");
    const Extent body = Measure(before);
    ASSERT_GT(body.pixels, 0);
    ASSERT_TRUE(ShotLands(e));
    const Picture struck = Frame("struck");
    const int32_t padX = body.width() / 2, padY = body.height() / 2;
    int64_t brighter = 0, beyond = 0;
    for (int32_t y = std::max(body.top - padY, 0); y <= std::min(body.bottom + padY, kH - 1); ++y) {
        for (int32_t x = std::max(body.left - padX, 0); x <= std::min(body.right + padX, kW - 1);
             ++x) {
            if (before.Lit(x, y)) {
                brighter += struck.Luma(x, y) - before.Luma(x, y) >= 50;
            } else {
                beyond += struck.Lit(x, y);
            }
        }
    }
    EXPECT_GE(brighter * 2, body.pixels) << "of the body's " << body.pixels << " pixels";
    EXPECT_GE(beyond * 5, body.pixels) << "lit around the body";
}

// A kill bursts half as wide again as the body it ends, brightly, and leaves nothing behind
// within a second. The body is taken away at once, so only the burst is measured.
TEST_P(CombatantLooksTest, AKillBurstsWiderThanTheBodyAndIsGoneWithinASecond) {
    Enermy* e = Spawn();
    const Extent body = Measure(Frame("alive"));
    ASSERT_GT(body.pixels, 0);
    e->BeHit(e->curHp);
    tw_->Step();
    e->gameObject()->SetActive(false);
    tw_->StepSeconds(0.08f);
    const Extent burst = Measure(Frame("burst"));
    EXPECT_GE(burst.width() * 2, body.width() * 3);
    EXPECT_GE(burst.height() * 2, body.height() * 3);
    EXPECT_GE(burst.Bright(), 200) << "a bright burst, not a puff of smoke";
    tw_->StepSeconds(0.9f);
    EXPECT_EQ(Measure(Frame("after")).pixels, 0);
}

INSTANTIATE_TEST_SUITE_P(Fight, CombatantLooksTest, ::testing::ValuesIn(kCombatants),
                         voltwing::testing::CaseName());

// A hit on the fighter, right before the camera, blinks its hull and wings white: most of what
// shows of it lights up, and its own look is back a moment later.
TEST_F(FightLooksTest, AStruckFighterBlinksWhite) {
    GameObject* fighter = Instantiate(FighterTemplate());
    auto* p = fighter->GetComponent<Player>();
    tw_->Step();
    const Picture before = Frame("unstruck");
    const Extent body = Measure(before);
    ASSERT_GT(body.pixels, 0);
    p->BeHit(20);
    const Picture struck = Frame("struck");
    int64_t brighter = 0;
    for (int32_t y = body.top; y <= body.bottom; ++y) {
        for (int32_t x = body.left; x <= body.right; ++x) {
            brighter += before.Lit(x, y) && struck.Luma(x, y) - before.Luma(x, y) >= 50;
        }
    }
    EXPECT_GE(brighter * 2, body.pixels) << "of the fighter's " << body.pixels << " pixels";
    tw_->StepSeconds(0.2f);
    const Picture later = Frame("later");
    EXPECT_EQ(Measure(later).light, body.light) << "its own look again";
}

// The boss's fall shakes the camera again and again, through the fight's camera shake; an
// ordinary kill leaves it to the hits on the fighter.
TEST_F(FightLooksTest, TheBossFallsWithShakesOfTheCamera) {
    GameObject* rig = GameObject::Create("FollowCamera");
    rig->AddComponent<ImpulseSource>();
    rig->AddComponent<CameraManager>();
    auto* enemy = Place(EnemyTemplate(), kMidDistance)->GetComponent<Enermy>();
    auto* boss = Instantiate(BossTemplate())->GetComponent<Enermy>();
    boss->isUniq = true;
    boss->transform()->SetPosition({0, 3, 50});
    tw_->Step();
    auto& cameras = (*tw_)->GetSystem<CameraSystem>();
    enemy->BeHit(enemy->curHp);
    tw_->Step();
    EXPECT_EQ(cameras.impulseCount(), 0u);
    boss->BeHit(boss->curHp);
    size_t most = 0;
    for (int i = 0; i < 40; ++i) {
        tw_->Step();
        most = std::max(most, cameras.impulseCount());
    }
    EXPECT_GE(most, 2u) << "shakes that overlap";
}

TEST_F(FightLooksTest, AnEnemyWhereItHoldsIsAtLeastFortyEightPixelsWide) {
    Place(EnemyTemplate(), kMidDistance);
    const Extent enemy = Measure(Frame("enemy"));
    EXPECT_GE(enemy.width(), 48) << "at " << kMidDistance.z << " ahead of the fighter";
}

// The dusk at the horizon and the track's floor: an enemy must not melt into either.
TEST_F(FightLooksTest, AnEnemyStandsOutFromTheSkyAndTheTrack) {
    Place(EnemyTemplate(), kMidDistance);
    const Picture alone = Frame("alone");
    for (const Color& behind : {Color(0.55f, 0.45f, 0.6f, 1), Color(0.18f, 0.21f, 0.28f, 1)}) {
        camera_->backgroundColor = behind;
        const Picture seen = Frame("against");
        const int back = (static_cast<int>(behind.r * 255) * 3 +
                          static_cast<int>(behind.g * 255) * 6 + static_cast<int>(behind.b * 255)) /
                         10;
        int64_t body = 0, apart = 0;
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                if (!alone.Lit(x, y)) continue;
                ++body;
                const uint8_t* c = seen.rgba.data() + (static_cast<size_t>(y) * kW + x) * 4;
                const int dr = std::abs(c[0] - static_cast<int>(behind.r * 255));
                const int dg = std::abs(c[1] - static_cast<int>(behind.g * 255));
                const int db = std::abs(c[2] - static_cast<int>(behind.b * 255));
                apart += std::max({dr, dg, db}) >= 80 || std::abs(seen.Luma(x, y) - back) >= 60;
            }
        }
        ASSERT_GT(body, 0);
        EXPECT_GE(apart * 10, body * 7) << "of its pixels, against (" << behind.r << ", "
                                        << behind.g << ", " << behind.b << ")";
    }
}

// The eye goes to the enemies first: at the same place, every pickup covers less of the screen
// and gives less light than an enemy, and its brightest tenth is no brighter.
TEST_F(FightLooksTest, APickupIsNeitherLargerNorBrighterThanAnEnemy) {
    GameObject* enemy = Place(EnemyTemplate(), kMidDistance);
    const Extent e = Measure(Frame("enemy"));
    enemy->SetActive(false);
    for (const Ref<GameObject>& prop : PropTemplates()) {
        GameObject* pickup = Place(prop, kMidDistance);
        const Extent p = Measure(Frame(prop->name()));
        EXPECT_LE(p.width(), e.width()) << prop->name();
        EXPECT_LE(p.height(), e.height()) << prop->name();
        EXPECT_LT(p.pixels, e.pixels) << prop->name();
        EXPECT_LT(p.light, e.light) << prop->name();
        EXPECT_LE(p.Bright(), e.Bright()) << prop->name();
        pickup->SetActive(false);
    }
}

}  // namespace
}  // namespace voltwing::content
