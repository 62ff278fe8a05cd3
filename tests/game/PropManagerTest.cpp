// Pickups: batch sizes and placement, batches adding up, pool reuse, taking props out of play
// (collected, passed, cleared, twice), and the contact rules with the analytics event.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "WeaponTestScene.h"
#include "engine/core/World.h"
#include "engine/platform/Analytics.h"
#include "game/weapons/Prop.h"
#include "game/weapons/PropManager.h"

namespace weapons_test {
namespace {

// Keeps the design events of a test as "name=value".
class DesignEvents : public engine::IAnalyticsSink {
public:
    // Events of kinds other than Design are dropped here. The cast cuts the value to a whole
    // number, so a pickup of kind 2 is kept as "GetProp=2" with no decimals.
    void Deliver(const engine::AnalyticsEvent& event) override {
        if (event.kind == engine::AnalyticsEventKind::Design) {
            lines.push_back(event.name + "=" + std::to_string(static_cast<int>(event.value)));
        }
    }
    std::vector<std::string> lines;
};

class PropManagerTest : public ::testing::Test {
protected:
    // The analytics client is shared by the whole process, so it is reset before this test's sink
    // is added and Initialize runs. The scene in `s` is already built by then, which gives the
    // manager a world to be created in.
    void SetUp() override {
        engine::AnalyticsClient& client = engine::AnalyticsClient::Shared();
        client.Reset();
        client.AddSink(events);
        client.Initialize();
        manager = GameObject::Create("PropManager")->AddComponent<PropManager>();
    }
    void TearDown() override { engine::AnalyticsClient::Shared().Reset(); }

    // Templates granting kinds 1 to `kinds`.
    void AddTemplates(int kinds) {
        // Kinds start at 1 and list positions at 0, so the template for kind k sits at propPre[k -
        // 1]. Kind 0 gets no template; an effectIndex of 0 is what a player who gained nothing
        // shows.
        for (int k = 1; k <= kinds; ++k) {
            GameObject* t = GameObject::CreateTemplate("Prop" + std::to_string(k));
            t->AddComponent<engine::BoxCollider>();
            t->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
            t->AddComponent<Prop>()->index = k;
            manager->propPre.emplace_back(t);
        }
    }
    // at() throws when the index is past the end. Batches hold at least ten props, so the fixed
    // indices 0 and 3 used below exist right after CreateProps.
    GameObject* InPlay(size_t i) const { return manager->propList.at(i).Get(); }

    // Declared first, so the world exists before the other members and is destroyed after them.
    WeaponScene s;
    std::shared_ptr<DesignEvents> events = std::make_shared<DesignEvents>();
    PropManager* manager = nullptr;
};

TEST_F(PropManagerTest, BatchesHoldTenToNineteenPropsInsideThePlacementRegion) {
    AddTemplates(3);
    std::set<size_t> sizes;
    // The size varies from batch to batch, so thirty are sampled. Each round ends with an empty
    // list, which makes propList.size() the size of one batch and not a running total.
    for (int batch = 0; batch < 30; ++batch) {
        manager->CreateProps();
        const size_t n = manager->propList.size();
        sizes.insert(n);
        EXPECT_GE(n, 10u);
        EXPECT_LE(n, 19u);
        for (const auto& p : manager->propList) {
            ASSERT_TRUE(p);
            EXPECT_TRUE(p->activeSelf());
            const Vector3 at = p->transform()->position();
            EXPECT_LE(std::abs(at.x), 60.0f);
            EXPECT_LE(std::abs(at.y), 60.0f) << "y is drawn from the x range";
            EXPECT_GE(at.z, 0.0f);
            EXPECT_LE(at.z, 40.0f);
            EXPECT_EQ(p->transform()->parent(), manager->transform());
            // The templates are named Prop1 to Prop3, so the "Prefabs/" in front is added when a
            // prop is made. Searching backwards from position 0 can match only at the very start.
            EXPECT_EQ(p->name().rfind("Prefabs/Prop", 0), 0u);
        }
        manager->ClearAllProps();
        EXPECT_TRUE(manager->propList.empty());
    }
    // Ten sizes are possible, 10 to 19. Asking for four different ones in thirty batches leaves
    // room for repeats, while a constant size would give 1.
    EXPECT_GT(sizes.size(), 3u) << "batch sizes vary";
}

TEST_F(PropManagerTest, TwoBatchesInPlayAddUp) {
    AddTemplates(3);
    manager->CreateProps();
    const size_t first = manager->propList.size();
    manager->CreateProps();
    const size_t both = manager->propList.size();
    // The second call must leave the first batch alone: after batches of 12 and 15 the list holds
    // 27 and the difference is 15. Nothing has been cleared yet, so every prop is its own child of
    // the manager.
    EXPECT_GE(both - first, 10u);
    EXPECT_EQ(manager->transform()->childCount(), static_cast<int32_t>(both));
    for (const auto& p : manager->propList) EXPECT_TRUE(p->activeSelf());
}

TEST_F(PropManagerTest, PropsTakenOutOfPlayAreReusedByLaterBatches) {
    // With a single kind, any prop that went back can serve any later request, so the reuse count
    // depends on the batch sizes alone.
    AddTemplates(1);
    manager->CreateProps();
    const size_t first = manager->propList.size();
    std::set<GameObject*> made;
    for (const auto& p : manager->propList) made.insert(p.Get());
    manager->ClearAllProps();
    for (GameObject* p : made) EXPECT_FALSE(p->activeSelf());

    manager->CreateProps();
    const size_t second = manager->propList.size();
    // A batch of 12 followed by one of 17 reuses 12 and makes 5, giving 17 children. In the other
    // order 12 of the 17 are reused and the children stay at 17, the rest waiting inactive.
    EXPECT_EQ(manager->transform()->childCount(), static_cast<int32_t>(std::max(first, second)));
    size_t reused = 0;
    for (const auto& p : manager->propList) reused += made.count(p.Get());
    EXPECT_EQ(reused, std::min(first, second));
}

TEST_F(PropManagerTest, ClearItemTakesOnePropOutAndIgnoresOnesAlreadyOut) {
    AddTemplates(2);
    manager->CreateProps();
    const size_t n = manager->propList.size();
    GameObject* one = InPlay(3);
    manager->ClearItem(one);
    EXPECT_FALSE(one->activeSelf());
    EXPECT_EQ(manager->propList.size(), n - 1);
    manager->ClearItem(one);
    manager->ClearItem(GameObject::Create("Stranger"));
    EXPECT_EQ(manager->propList.size(), n - 1);
}

TEST_F(PropManagerTest, APropBehindTheFighterGoesBack) {
    AddTemplates(1);
    manager->CreateProps();
    GameObject* p = InPlay(0);
    // The limit lies between -9, where the prop stays, and -10.5, where one step removes it. No
    // player is set in this scene, so the prop's own position decides.
    p->transform()->SetPosition(Vector3(0, 0, -9));
    s.tw.Step();
    EXPECT_TRUE(p->activeSelf());
    p->transform()->SetPosition(Vector3(0, 0, -10.5f));
    s.tw.Step();
    EXPECT_FALSE(p->activeSelf());
    EXPECT_EQ(std::count(manager->propList.begin(), manager->propList.end(), Ref<GameObject>(p)),
              0);
}

// Builds the contact by hand so that a test can call OnCollisionEnter directly, without moving
// bodies until physics reports a hit.
engine::Collision ContactWith(GameObject* part) {
    return engine::Collision(part->GetComponent<engine::Collider>(),
                             part->GetComponent<engine::Rigidbody>());
}

TEST_F(PropManagerTest, ThePlayerCollectsTheKindWithItsFullRounds) {
    AddTemplates(3);
    // The rounds are looked up by kind: kind 2 reads position 2, which holds 8.
    s.gm->spBulletsNum = {0, 10, 8, 5};
    Player* player = s.SetPlayer(Vector3::zero);
    manager->CreateProps();
    GameObject* p = nullptr;
    // The test does not fix which kinds a batch holds, so it searches for one of kind 2. The
    // ASSERT below ends the test before a null prop could be used.
    for (const auto& candidate : manager->propList) {
        if (candidate->GetComponent<Prop>()->index == 2) p = candidate.Get();
    }
    ASSERT_NE(p, nullptr);
    const size_t n = manager->propList.size();

    p->GetComponent<Prop>()->OnCollisionEnter(
        ContactWith(player->transform()->Find("Part")->gameObject()));
    EXPECT_EQ(player->effectIndex, 2);
    EXPECT_EQ(player->effectBNums, 8);
    EXPECT_EQ(events->lines, std::vector<std::string>{"GetProp=2"});
    EXPECT_FALSE(p->activeSelf());
    EXPECT_EQ(manager->propList.size(), n - 1);
}

TEST_F(PropManagerTest, APlayerPartWithoutRagStillTakesThePropButGetsNothing) {
    AddTemplates(1);
    s.gm->spBulletsNum = {0, 10};
    Player* player = s.SetPlayer(Vector3::zero);
    // This part is on the player's layer but has no Rag leading back to the character. The layer
    // is enough to log the event and use up the prop; without the Rag the player's effect stays at
    // 0.
    GameObject* bare = GameObject::Create("Bare", player->transform());
    bare->SetLayer(Character::kPlayerLayer);
    bare->AddComponent<engine::BoxCollider>();
    manager->CreateProps();
    GameObject* p = InPlay(0);

    p->GetComponent<Prop>()->OnCollisionEnter(ContactWith(bare));
    EXPECT_EQ(player->effectIndex, 0);
    EXPECT_EQ(events->lines, std::vector<std::string>{"GetProp=1"});
    EXPECT_FALSE(p->activeSelf());
}

TEST_F(PropManagerTest, ContactsWithAnythingButThePlayerAreIgnored) {
    AddTemplates(1);
    // The enemy's part has a collider, a body and a Rag just like the player's, so the contact is
    // well formed and is turned down for whom it belongs to.
    Character* enemy = MakeCharacter("Enemy", Vector3::zero, Character::kEnemyLayer);
    manager->CreateProps();
    GameObject* p = InPlay(0);
    const size_t n = manager->propList.size();

    p->GetComponent<Prop>()->OnCollisionEnter(
        ContactWith(enemy->transform()->Find("Part")->gameObject()));
    EXPECT_TRUE(p->activeSelf());
    EXPECT_EQ(manager->propList.size(), n);
    EXPECT_TRUE(events->lines.empty());
}

}  // namespace
}  // namespace weapons_test
