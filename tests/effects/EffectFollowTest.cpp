/*
 * Checks how effects follow a target's position and rotation, and how a type is sorted by whose
 * EffectUpdate it runs. The scene tests put a template in the library, start it by name through
 * EffectManager::NewEffect and take the running instance from the manager. They let it settle,
 * change one thing between two steps, step again and compare transforms, because following happens
 * while the world steps. Two tests use a bare TestWorld instead: one only reads updateFrom, the
 * other calls Initialize and EffectUpdate by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "EffectTestScene.h"
#include "effects/game/EnergyWeaponEffect.h"

namespace effects_test {
namespace {

using EffectControl::Effect;
using EffectControl::EffectGeneric;
using engine::Quaternion;
using engine::Vector3;
using UpdateFrom = Effect::UpdateFrom;

// Overrides nothing, so it runs the empty update of Effect and must be read as Nobody.
class PlainEffect : public Effect {};
// Overrides Play but not EffectUpdate. An override of some other method must not make the type
// count as having its own update.
class QuietGeneric : public EffectGeneric {
public:
    void Play() override {}
};

// The case carries a function because AddComponent needs the concrete type at compile time, while
// the test body sees only an Effect pointer.
struct ReadCase {
    const char* name;
    std::function<Effect*(GameObject*)> add;
    UpdateFrom expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class EffectUpdateReadTest : public ::testing::TestWithParam<ReadCase> {};

// The manager skips EffectUpdate only where the type runs the empty or the general one; a type
// with its own must never be read as one of those.
TEST_P(EffectUpdateReadTest, AddedTypeAndItsCopiesTellWhoseUpdateRuns) {
    engine::testing::TestWorld tw;
    Effect* e = GetParam().add(GameObject::Create("Fx"));
    EXPECT_EQ(e->updateFrom(), GetParam().expected);
    // The copy is made by Instantiate and not by AddComponent, so the answer must hold on that
    // path too.
    GameObject* copy = engine::Instantiate(Ref<GameObject>(e->gameObject()));
    EXPECT_EQ(copy->GetComponent<Effect>()->updateFrom(), GetParam().expected);
}

// Two subclasses of EffectGeneric still count as Generic, since what matters is whose EffectUpdate
// runs and not the exact type. ProbeEffect stands for the types with their own.
INSTANTIATE_TEST_SUITE_P(
    Types, EffectUpdateReadTest,
    ::testing::Values(
        ReadCase{"Plain", [](GameObject* o) -> Effect* { return o->AddComponent<PlainEffect>(); },
                 UpdateFrom::Nobody},
        ReadCase{"Generic",
                 [](GameObject* o) -> Effect* { return o->AddComponent<EffectGeneric>(); },
                 UpdateFrom::Generic},
        ReadCase{"GenericSubclass",
                 [](GameObject* o) -> Effect* { return o->AddComponent<QuietGeneric>(); },
                 UpdateFrom::Generic},
        ReadCase{"EnergyWeapon",
                 [](GameObject* o) -> Effect* { return o->AddComponent<EnergyWeaponEffect>(); },
                 UpdateFrom::Generic},
        ReadCase{"OwnUpdate",
                 [](GameObject* o) -> Effect* { return o->AddComponent<ProbeEffect>(); },
                 UpdateFrom::Own}),
    [](const auto& info) { return std::string(info.param.name); });

// A general effect that follows nothing is passed over, but the flags are read every frame.
TEST(EffectFollowTest, FollowingSwitchedOnWhileRunningStartsAtTheNextFrame) {
    EffectScene s;
    GameObject* t = GameObject::CreateTemplate("Still");
    auto* tmpl = t->AddComponent<EffectGeneric>();
    tmpl->maintain = true;
    s.library->library.Set("Still", Ref<Effect>(tmpl));
    Transform* target = s.MakeTarget("Target", Vector3(1, 2, 3));
    s.tw.Step();
    EffectManager::NewEffect(Ref<Transform>(target), "Still");
    ASSERT_EQ(s.LiveCount(), 1u);
    // Index 0 is the effect just started, as the check above found exactly one alive.
    auto* e = dynamic_cast<EffectGeneric*>(s.manager->effects()[0].Get());
    ASSERT_NE(e, nullptr);
    // The target moves while followPosition is still off, so the effect must stay at (1, 2, 3),
    // where it was placed at its start.
    target->SetPosition(Vector3(4, 5, 6));
    s.tw.Step();
    EXPECT_EQ(e->transform()->position(), Vector3(1, 2, 3)) << "placed at start only";
    // Set on the running instance, not on the template, and with no new Initialize. The target
    // does not move again, so reaching (4, 5, 6) shows that its position is read and not just its
    // latest movement.
    e->followPosition = true;
    s.tw.Step();
    EXPECT_EQ(e->transform()->position(), Vector3(4, 5, 6));
}

// The effect keeps a pointer to its own transform; a copy must move its own, not the original.
TEST(EffectFollowTest, ACopyOfAFollowingEffectMovesItsOwnTransform) {
    engine::testing::TestWorld tw;
    auto* original = GameObject::Create("Fx")->AddComponent<EffectGeneric>();
    original->followPosition = true;
    Transform* first = GameObject::Create("First")->transform();
    first->SetPosition(Vector3(1, 0, 0));
    original->Initialize(EffectArgs("Fx", first, {}));
    original->EffectUpdate();
    // Copied only after the original has been started and updated, so whatever pointer it keeps to
    // its transform is already filled in when the copy is taken.
    auto* copy =
        engine::Instantiate(Ref<GameObject>(original->gameObject()))->GetComponent<EffectGeneric>();
    Transform* second = GameObject::Create("Second")->transform();
    second->SetPosition(Vector3(0, 7, 0));
    copy->Initialize(EffectArgs("Fx", second, {}));
    // Moved after Initialize, so y = 8 can only come from EffectUpdate; the placement at the start
    // would have left 7.
    second->SetPosition(Vector3(0, 8, 0));
    copy->EffectUpdate();
    EXPECT_EQ(copy->transform()->position(), Vector3(0, 8, 0));
    // Had the copy moved the original's transform, this would read (0, 8, 0).
    EXPECT_EQ(original->transform()->position(), Vector3(1, 0, 0));
}

// One change to what a running effect follows, with the position expected after it. The function
// works out the answer itself, since some cases create new transforms.
struct AnchorCase {
    const char* name;
    // Changes what the running effect follows between two frames; answers where it must be
    // after the next one.
    std::function<Vector3(EffectScene&, EffectGeneric& effect, Transform& target)> change;
};

void PrintTo(const AnchorCase& c, std::ostream* os) {
    *os << c.name;
}

class EffectAnchorChangeTest : public ::testing::TestWithParam<AnchorCase> {};

// The manager's pass keeps what following reads of each effect's anchors beside its list: a new
// start, a destroyed anchor or an anchor point must reach it by the next frame.
TEST_P(EffectAnchorChangeTest, TheNextFrameFollowsWhatTheEffectNowFollows) {
    EffectScene s;
    GameObject* t = GameObject::CreateTemplate("Body");
    auto* tmpl = t->AddComponent<EffectGeneric>();
    tmpl->maintain = true;
    tmpl->followPosition = true;
    tmpl->followRotation = true;
    // The target has no EffectAnchor yet, so the effect falls back to the target itself; the check
    // for (1, 2, 3) below relies on that. Two of the cases add a Head later.
    tmpl->positionAnchor = EffectAnchorEnum::Head;
    s.library->library.Set("Body", Ref<Effect>(tmpl));
    Transform* target = s.MakeTarget("Target", Vector3(1, 2, 3));
    s.tw.Step();
    EffectManager::NewEffect(Ref<Transform>(target), "Body");
    ASSERT_EQ(s.LiveCount(), 1u);
    auto* e = dynamic_cast<EffectGeneric*>(s.manager->effects()[0].Get());
    ASSERT_NE(e, nullptr);
    // Makes sure the effect is of the general kind, whose anchors the manager's pass keeps; a type
    // with its own update would not test that pass.
    ASSERT_EQ(e->updateFrom(), UpdateFrom::Generic);
    s.tw.Step();
    ASSERT_EQ(e->transform()->position(), Vector3(1, 2, 3));
    const Vector3 expected = GetParam().change(s, *e, *target);
    s.tw.Step(2);  // the second after a destroyed anchor's memory has gone
    EXPECT_EQ(e->transform()->position(), expected);
    // Losing an anchor must not end the effect.
    EXPECT_EQ(s.LiveCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EffectAnchorChangeTest,
    ::testing::Values(AnchorCase{"TargetMoves",
                                 [](EffectScene&, EffectGeneric&, Transform& target) {
                                     target.SetPosition(Vector3(4, 5, 6));
                                     return Vector3(4, 5, 6);
                                 }},
                      AnchorCase{"StartedAgainOnAnotherTarget",
                                 [](EffectScene& s, EffectGeneric& e, Transform&) {
                                     Transform* other = s.MakeTarget("Other", Vector3(-3, 0, 9));
                                     e.Initialize(EffectArgs("Body", Ref<Transform>(other), {}));
                                     // Moved after the new start: standing at y = 0 would mean the
                                     // effect was placed but no longer follows, and (1, 2, 3) that
                                     // it still follows the old target.
                                     other->SetPosition(Vector3(-3, 1, 9));
                                     return Vector3(-3, 1, 9);
                                 }},
                      AnchorCase{"StartedAgainWhereTheTargetHasAHead",
                                 [](EffectScene& s, EffectGeneric& e, Transform& target) {
                                     Transform* head = s.MakeTarget("Head", Vector3(1, 4, 3));
                                     // The anchor is added before Initialize, so the new start can
                                     // find it.
                                     target.gameObject()->AddComponent<EffectAnchor>()->Head = head;
                                     e.Initialize(EffectArgs("Body", Ref<Transform>(&target), {}));
                                     // Only the head moves. The target stays at (1, 2, 3), so the
                                     // two possible sources give different results.
                                     head->SetPosition(Vector3(2, 4, 3));
                                     return Vector3(2, 4, 3);
                                 }},
                      AnchorCase{"TheAnchorIsDestroyed",
                                 [](EffectScene& s, EffectGeneric& e, Transform& target) {
                                     Transform* head = s.MakeTarget("Head", Vector3(0, 6, 0));
                                     target.gameObject()->AddComponent<EffectAnchor>()->Head = head;
                                     e.Initialize(EffectArgs("Body", Ref<Transform>(&target), {}));
                                     // Destroy takes effect at the end of the frame, so the two
                                     // steps that follow cover the head both before and after it
                                     // has gone.
                                     engine::Destroy(head->gameObject());
                                     // With its anchor gone the effect stays at (0, 6, 0), the
                                     // head's last place. It must not switch to the target, which
                                     // is moved far off to make that visible.
                                     target.SetPosition(Vector3(8, 8, 8));
                                     return Vector3(0, 6, 0);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

struct TurnCase {
    const char* name;
    // Turns something between two frames of an effect that follows the target's rotation.
    std::function<void(EffectScene&, Transform& target, Transform& effect)> turn;
};

void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.name;
}

class EffectRotationFollowTest : public ::testing::TestWithParam<TurnCase> {};

// The rotation is copied again only when it would come out different: whatever turns, the
// effect ends the next frame with its target's world rotation.
TEST_P(EffectRotationFollowTest, EffectTakesTheTargetsRotationAfterAnyTurn) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true, .followRotation = true});
    Transform* target = s.MakeTarget();
    // A start away from the identity, so an effect that never copied the rotation would be 30
    // degrees off and fail the first check.
    target->SetRotation(Quaternion::Euler(0, 30, 0));
    s.tw.Step();
    EffectManager::NewEffect(Ref<Transform>(target), "Fx");
    s.tw.Step(2);
    ProbeEffect* e = s.Live("Fx").at(0);
    Transform* self = e->transform();
    // Confirms that the effect already agrees with its target, so what is measured below comes
    // from the turn alone.
    ASSERT_LT(Quaternion::Angle(self->rotation(), target->rotation()), 0.1f);

    GetParam().turn(s, *target, *self);
    s.tw.Step();
    EXPECT_LT(Quaternion::Angle(self->rotation(), target->rotation()), 0.1f)
        << "effect " << self->rotation().eulerAngles().y << ", target "
        << target->rotation().eulerAngles().y;
}

// The cases turn the target, the effect or something above the effect. The last one turns nothing
// and checks that skipping the copy leaves the rotation right.
INSTANTIATE_TEST_SUITE_P(
    Turns, EffectRotationFollowTest,
    ::testing::Values(TurnCase{"Target",
                               [](EffectScene&, Transform& target, Transform&) {
                                   target.SetRotation(Quaternion::Euler(0, 80, 0));
                               }},
                      TurnCase{"EffectByOthers",
                               [](EffectScene&, Transform&, Transform& effect) {
                                   // The target stays at 30 degrees, so watching the target alone
                                   // would miss this; the effect is now 75 degrees away from it.
                                   effect.SetRotation(Quaternion::Euler(0, -45, 0));
                               }},
                      TurnCase{"ActiveContainer",
                               [](EffectScene& s, Transform&, Transform&) {
                                   // Neither the target nor the effect is touched directly; only
                                   // the container that holds the running effects turns.
                                   s.manager->active()->SetRotation(Quaternion::Euler(0, 0, 60));
                               }},
                      TurnCase{"NewParent",
                               [](EffectScene& s, Transform&, Transform& effect) {
                                   Transform* tilted = s.MakeTarget("Tilted");
                                   tilted->SetRotation(Quaternion::Euler(20, 0, 0));
                                   // The new parent is tilted by 20 degrees about x, so the
                                   // effect's world rotation now hangs on another parent than the
                                   // one it was last set under.
                                   effect.SetParent(tilted, false);
                               }},
                      TurnCase{"Nothing", [](EffectScene&, Transform&, Transform&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace effects_test
