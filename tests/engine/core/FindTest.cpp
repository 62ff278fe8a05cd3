// GameObject::Find answers from an index by name; these cases hold it to what a walk of the scene
// in creation order would answer.
#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"

namespace engine {
namespace {

TEST(Find, PicksTheEarliestActiveObjectWithTheName) {
    testing::TestWorld tw;
    GameObject* first = GameObject::Create("twin");
    GameObject* second = GameObject::Create("twin");
    GameObject* third = GameObject::Create("twin");
    EXPECT_EQ(GameObject::Find("twin"), first);
    first->SetActive(false);
    EXPECT_EQ(GameObject::Find("twin"), second);
    DestroyImmediate(second);
    EXPECT_EQ(GameObject::Find("twin"), third);
    // Coming back must restore first's place by creation order, not queue it behind third, which
    // answered in the meantime.
    first->SetActive(true);
    EXPECT_EQ(GameObject::Find("twin"), first);
    EXPECT_EQ(GameObject::Find("nobody"), nullptr);
}

TEST(Find, FollowsRenames) {
    testing::TestWorld tw;
    GameObject* o = GameObject::Create("before");
    o->SetName("after");
    EXPECT_EQ(GameObject::Find("before"), nullptr);
    EXPECT_EQ(GameObject::Find("after"), o);
    // Until its rename the copy shares the name "after", so renaming it must take out its own
    // entry and leave o's in place.
    GameObject* copy = Instantiate(Ref<GameObject>(o));
    copy->SetName("copy");
    EXPECT_EQ(GameObject::Find("after"), o);
    EXPECT_EQ(GameObject::Find("copy"), copy);
}

TEST(Find, LooksAPathUpFromTheEarliestRootThatHasIt) {
    testing::TestWorld tw;
    GameObject* bare = GameObject::Create("ui");  // a root without the path
    GameObject* ui = GameObject::Create("ui");
    GameObject* panel = GameObject::Create("panel", ui->transform());
    GameObject* button = GameObject::Create("button", panel->transform());
    GameObject* nested = GameObject::Create("ui", ui->transform());  // not a root
    GameObject::Create("panel", nested->transform());
    // The earliest "ui" root has no panel, so the lookup has to go on to the next root instead of
    // giving up.
    EXPECT_EQ(GameObject::Find("ui/panel/button"), button);
    EXPECT_EQ(GameObject::Find("ui/panel"), panel);
    // Without a slash there is no path to satisfy, and the earliest object wins.
    EXPECT_EQ(GameObject::Find("ui"), bare);
    panel->SetActive(false);
    // The button's own flag is still on; its inactive parent is enough to hide it.
    EXPECT_EQ(GameObject::Find("ui/panel/button"), nullptr);
}

TEST(Find, IgnoresTemplates) {
    testing::TestWorld tw;
    GameObject::CreateTemplate("prefab");
    EXPECT_EQ(GameObject::Find("prefab"), nullptr);
}

}  // namespace
}  // namespace engine
