/*
 * Checks how effects place themselves on a target and how they start and stop their emitters, by
 * calling the effect methods directly with no manager or pool involved. Each test opens a
 * TestWorld, which has to exist before any object is made. Initialize resolves the target's
 * anchors and places the effect or its parts, and EffectUpdate then repeats the placement if
 * following is on. Play and Finish act on the particle systems and trails found on the effect or
 * its parts.
 */
#include <gtest/gtest.h>

#include "EffectTestScene.h"
#include "effects/EffectAnchor.h"
#include "effects/EffectMultiParts.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/TrailRenderer.h"

namespace effects_test {
namespace {

using EffectControl::EffectGeneric;
using EffectControl::EffectMultiParts;
using engine::Quaternion;
using engine::Vector3;

// The offset is local, so the world position depends on the parent: under a body at (10, 0, 0) an
// offset of (0, 2, 0) ends at (10, 2, 0).
Transform* Child(Transform* parent, const char* name, Vector3 local) {
    Transform* t = GameObject::Create(name, parent)->transform();
    t->SetLocalPosition(local);
    return t;
}

// A body with an anchor set: head above, centre in front, left hand left empty.
struct Body {
    Transform* root;
    Transform* head;
    Transform* center;
    EffectAnchor* anchors;

    // The root stands away from the origin and the head is tilted, so root, head, centre and an
    // unplaced effect all differ in position, and head and root in rotation as well. The struct
    // just points at scene objects and does not destroy them when it goes out of scope.
    Body() {
        root = GameObject::Create("Body")->transform();
        root->SetPosition(Vector3(10, 0, 0));
        head = Child(root, "Head", Vector3(0, 2, 0));
        head->SetLocalRotation(Quaternion::Euler(30, 0, 0));
        center = Child(root, "Center", Vector3(0, 1, 1));
        anchors = root->gameObject()->AddComponent<EffectAnchor>();
        anchors->Head = head;
        anchors->Center = center;
    }
};

// Root is the component's own transform, not a slot to be filled. An empty slot and a value
// outside the named ones, such as 12 or -1, both give null; falling back to the target is left to
// the effects.
TEST(EffectAnchorTest, GetAnchorGivesRootNamedSlotsAndNothingElse) {
    engine::testing::TestWorld tw;
    Body body;
    struct Case {
        EffectAnchorEnum anchor;
        Transform* expected;
    } cases[] = {
        {EffectAnchorEnum::Root, body.root},          {EffectAnchorEnum::Head, body.head},
        {EffectAnchorEnum::Center, body.center},      {EffectAnchorEnum::LeftHand, nullptr},
        {EffectAnchorEnum::OverHead, nullptr},        {static_cast<EffectAnchorEnum>(12), nullptr},
        {static_cast<EffectAnchorEnum>(-1), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        EXPECT_EQ(body.anchors->GetAnchor(c.anchor).Get(), c.expected);
    }
    // Filling this member must not make it reachable through the number 12, so the lookup is
    // repeated with it set.
    body.anchors->WeaponStart = body.head;
    EXPECT_EQ(body.anchors->GetAnchor(static_cast<EffectAnchorEnum>(12)).Get(), nullptr);
}

// The effect is maintained so that Initialize takes over the time limit it is given. One flag
// drives both position and rotation following.
EffectGeneric* MakeGeneric(EffectAnchorEnum position, EffectAnchorEnum rotation, bool follow) {
    auto* e = GameObject::Create("Fx")->AddComponent<EffectGeneric>();
    e->maintain = true;
    e->positionAnchor = position;
    e->rotationAnchor = rotation;
    e->followPosition = follow;
    e->followRotation = follow;
    return e;
}

// Position and rotation are resolved separately, so one effect can sit at the head and turn with
// the root. Where the target has no anchor set, or the slot is empty, the target itself is used.
TEST(EffectGenericTest, PlacesAtTheResolvedAnchors) {
    engine::testing::TestWorld tw;
    Body body;
    Transform* plain = GameObject::Create("Plain")->transform();
    plain->SetPosition(Vector3(-3, 0, 0));
    plain->SetRotation(Quaternion::Euler(0, 45, 0));
    struct Case {
        const char* what;
        Transform* target;
        EffectAnchorEnum position;
        EffectAnchorEnum rotation;
        Transform* positionFrom;
        Transform* rotationFrom;
    } cases[] = {
        {"no anchor set", plain, EffectAnchorEnum::Head, EffectAnchorEnum::Head, plain, plain},
        {"root", body.root, EffectAnchorEnum::Root, EffectAnchorEnum::Root, body.root, body.root},
        {"head and root", body.root, EffectAnchorEnum::Head, EffectAnchorEnum::Root, body.head,
         body.root},
        {"centre and head", body.root, EffectAnchorEnum::Center, EffectAnchorEnum::Head,
         body.center, body.head},
        {"empty slot", body.root, EffectAnchorEnum::LeftHand, EffectAnchorEnum::LeftHand, body.root,
         body.root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Following is off, so the placement checked below comes from Initialize alone.
        EffectGeneric* e = MakeGeneric(c.position, c.rotation, false);
        e->Initialize(EffectArgs("Fx", c.target, 1.5f, {}));
        // Target stays the object that was asked for, even where the placement comes from one of
        // its anchors.
        EXPECT_EQ(e->Target.Get(), c.target);
        EXPECT_EQ(e->TimeRemnant(), std::optional<float>(1.5f));
        EXPECT_EQ(e->positionAnchorTransform(), c.positionFrom);
        EXPECT_EQ(e->rotationAnchorTransform(), c.rotationFrom);
        EXPECT_EQ(e->transform()->position(), c.positionFrom->position());
        EXPECT_EQ(e->transform()->rotation(), c.rotationFrom->rotation());
    }
}

TEST(EffectGenericTest, FollowsOnlyWhenAskedAndOnlyWhileTheTargetLives) {
    engine::testing::TestWorld tw;
    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        Body body;
        EffectGeneric* e = MakeGeneric(EffectAnchorEnum::Head, EffectAnchorEnum::Head, follow);
        e->Initialize(EffectArgs("Fx", body.root, {}));
        const Vector3 start = e->transform()->position();
        // The head is straight above the root, so the turn does not shift it: its world position
        // goes from (10, 2, 0) to (0, 2, 5). Its rotation does change, which the second check
        // relies on.
        body.root->SetPosition(Vector3(0, 0, 5));
        body.root->SetRotation(Quaternion::Euler(0, 90, 0));
        e->EffectUpdate();
        EXPECT_EQ(e->transform()->position(), follow ? body.head->position() : start);
        // With following off the rotations must differ, so the comparison is matched against the
        // flag and not just expected to be true.
        EXPECT_EQ(e->transform()->rotation() == body.head->rotation(), follow);
        const Vector3 last = e->transform()->position();
        engine::DestroyImmediate(body.root->gameObject());
        // With the target gone this update must neither fail nor move the effect.
        e->EffectUpdate();
        EXPECT_EQ(e->transform()->position(), last) << "stays where it last was";
    }
}

// Initialize ignores the limit of a one-shot effect, while Modify writes it for either kind. The 7
// s set beforehand shows that the old value is kept and not cleared.
TEST(EffectGenericTest, TimeLimitRulesOfInitializeAndModify) {
    engine::testing::TestWorld tw;
    Transform* t = GameObject::Create("T")->transform();
    EffectGeneric* oneShot = MakeGeneric(EffectAnchorEnum::Root, EffectAnchorEnum::Root, false);
    oneShot->maintain = false;
    oneShot->SetTimeRemnant(7.0f);
    oneShot->Initialize(EffectArgs("Fx", t, 1.0f, {}));
    EXPECT_EQ(oneShot->TimeRemnant(), std::optional<float>(7.0f)) << "one-shot keeps its own";
    oneShot->Modify(EffectArgs("Fx", t, 2.0f, {}));
    EXPECT_EQ(oneShot->TimeRemnant(), std::optional<float>(2.0f)) << "Modify sets it regardless";

    EffectGeneric* kept = MakeGeneric(EffectAnchorEnum::Root, EffectAnchorEnum::Root, false);
    kept->Initialize(EffectArgs("Fx", t, 3.0f, {}));
    kept->Modify(EffectArgs("Fx", t, {}));
    EXPECT_FALSE(kept->TimeRemnant().has_value()) << "an empty limit removes the limit";
    EXPECT_NO_THROW(kept->Finish());
    // Finish is called a second time because repeating it, here on an effect with nothing to stop,
    // has to be harmless.
    EXPECT_NO_THROW(kept->Finish());
}

// Parts and anchors are matched by index. With no parts asked for, the list stays empty and the
// effect has to use itself.
EffectMultiParts* MakeMulti(std::vector<EffectAnchorEnum> anchors, int parts, bool follow) {
    auto* e = GameObject::Create("Multi")->AddComponent<EffectMultiParts>();
    e->maintain = true;
    e->anchors = std::move(anchors);
    e->followPosition = follow;
    e->followRotation = follow;
    for (int i = 0; i < parts; ++i) {
        // Parts start at z = -1, -2, -3 and so on, each at its own place, which makes a part that
        // was not moved easy to tell from one that was.
        e->parts.emplace_back(Child(e->transform(), "Part", Vector3(0, 0, -1.0f - i)));
    }
    return e;
}

// A part whose slot is empty is hidden and not moved. This differs from the single-object effect,
// which falls back to the target.
TEST(EffectMultiPartsTest, PlacesEachPartAtItsAnchorAndHidesPartsWithoutOne) {
    engine::testing::TestWorld tw;
    Body body;
    EffectMultiParts* e = MakeMulti(
        {EffectAnchorEnum::Head, EffectAnchorEnum::LeftHand, EffectAnchorEnum::Center}, 3, true);
    const Vector3 unplaced = e->parts[1]->position();
    e->Initialize(EffectArgs("Multi", body.root, {}));
    // The empty slot keeps its place in the list. Dropping it would shift the later entries, and
    // the third part would lose the centre anchor.
    ASSERT_EQ(e->anchorsTransforms().size(), 3u);
    EXPECT_EQ(e->parts[0]->position(), body.head->position());
    EXPECT_EQ(e->parts[0]->rotation(), body.head->rotation());
    EXPECT_FALSE(e->parts[1]->gameObject()->activeSelf());
    EXPECT_EQ(e->parts[1]->position(), unplaced);
    EXPECT_EQ(e->parts[2]->position(), body.center->position());

    // Head and centre move with the root to (0, 2, 20) and (0, 1, 21), and the visible parts must
    // follow there.
    body.root->SetPosition(Vector3(0, 0, 20));
    e->EffectUpdate();
    EXPECT_EQ(e->parts[0]->position(), body.head->position());
    EXPECT_EQ(e->parts[2]->position(), body.center->position());

    // Reused on a body that has the slot filled, the hidden part shows again.
    body.anchors->LeftHand = body.center;
    e->Initialize(EffectArgs("Multi", body.root, {}));
    EXPECT_TRUE(e->parts[1]->gameObject()->activeSelf());
    EXPECT_EQ(e->parts[1]->position(), body.center->position());
}

// Two fallbacks: an effect without parts takes its own transform as the one part, and a target
// without an anchor set gives one anchor, the target, however many were asked for.
TEST(EffectMultiPartsTest, WithoutPartsOrAnchorSetTheTargetIsTheOnlyAnchor) {
    engine::testing::TestWorld tw;
    Transform* plain = GameObject::Create("Plain")->transform();
    plain->SetPosition(Vector3(1, 2, 3));
    EffectMultiParts* bare = MakeMulti({EffectAnchorEnum::Head}, 0, false);
    bare->Initialize(EffectArgs("Multi", plain, {}));
    ASSERT_EQ(bare->parts.size(), 1u);
    EXPECT_EQ(bare->parts[0].Get(), bare->transform());
    EXPECT_EQ(bare->transform()->position(), Vector3(1, 2, 3));

    EffectMultiParts* two = MakeMulti({EffectAnchorEnum::Head, EffectAnchorEnum::Center}, 2, false);
    // The parts are children of the effect, so an unchanged world position also shows that the
    // effect's own object was not moved.
    const Vector3 second = two->parts[1]->position();
    two->Initialize(EffectArgs("Multi", plain, {}));
    ASSERT_EQ(two->anchorsTransforms().size(), 1u);
    EXPECT_EQ(two->anchorsTransforms()[0].Get(), plain);
    EXPECT_EQ(two->parts[0]->position(), Vector3(1, 2, 3));
    EXPECT_EQ(two->parts[1]->position(), second) << "a part without an anchor stays put";

    plain->SetPosition(Vector3(9, 9, 9));
    two->EffectUpdate();
    EXPECT_EQ(two->parts[0]->position(), Vector3(1, 2, 3)) << "following is off";
}

// Only the effect's own hiding is undone at the next start; the effect's own object is left to
// the manager, which activates it after Initialize.
TEST(EffectMultiPartsTest, ReuseShowsOnlyThePartsItHidAndNeverActivatesItself) {
    engine::testing::TestWorld tw;
    Body body;
    Transform* plain = GameObject::Create("Plain")->transform();
    EffectMultiParts* e = MakeMulti(
        {EffectAnchorEnum::LeftHand, EffectAnchorEnum::Head, EffectAnchorEnum::LeftHand}, 3, false);
    // The part is switched off before the effect first runs. Its slot is empty too, so the effect
    // must not count it among the parts it hid itself, or the next start would show it.
    e->parts[2]->gameObject()->SetActive(false);  // authored hidden
    e->Initialize(EffectArgs("Multi", body.root, {}));
    EXPECT_FALSE(e->parts[0]->gameObject()->activeSelf());
    e->Initialize(EffectArgs("Multi", plain, {}));
    EXPECT_TRUE(e->parts[0]->gameObject()->activeSelf()) << "no anchor set: placed at the target";
    EXPECT_EQ(e->parts[0]->position(), plain->position());
    EXPECT_FALSE(e->parts[2]->gameObject()->activeSelf()) << "not hidden by the effect";

    // With no parts, the effect's own object is the part. It is inactive here, as it would be when
    // the manager calls Initialize, and placing it must not switch it on.
    EffectMultiParts* self = MakeMulti({EffectAnchorEnum::Head}, 0, false);
    self->gameObject()->SetActive(false);
    self->Initialize(EffectArgs("Multi", body.root, {}));
    EXPECT_FALSE(self->gameObject()->activeSelf()) << "still inactive inside Initialize";
    EXPECT_EQ(self->transform()->position(), body.head->position());
    // The slot is empty and the part is the effect itself. Hiding it would switch off the whole
    // effect, so it is left active.
    EffectMultiParts* lost = MakeMulti({EffectAnchorEnum::LeftHand}, 0, false);
    lost->Initialize(EffectArgs("Multi", body.root, {}));
    EXPECT_TRUE(lost->gameObject()->activeSelf()) << "its own object is not hidden";
}

// Only the head is destroyed and the target lives on. The part that was on it must stay at (10, 2,
// 0), while the other follows the centre to (0, 6, 1).
TEST(EffectMultiPartsTest, AnchorsDestroyedAfterInitializeAreSkipped) {
    engine::testing::TestWorld tw;
    Body body;
    EffectMultiParts* e = MakeMulti({EffectAnchorEnum::Head, EffectAnchorEnum::Center}, 2, true);
    e->Initialize(EffectArgs("Multi", body.root, {}));
    const Vector3 headPart = e->parts[0]->position();
    engine::DestroyImmediate(body.head->gameObject());
    body.root->SetPosition(Vector3(0, 5, 0));
    EXPECT_NO_THROW(e->EffectUpdate());
    EXPECT_EQ(e->parts[0]->position(), headPart);
    EXPECT_EQ(e->parts[1]->position(), body.center->position());
}

}  // namespace
}  // namespace effects_test

namespace effects_test {
namespace {

// Emission is switched off on all three components first, so that anything found emitting
// afterwards was started by Play.
TEST(EffectEmissionTest, PlayStartsAndFinishStopsParticlesAndTrail) {
    engine::testing::TestWorld tw;
    GameObject* go = GameObject::Create("Fx");
    auto* particles = go->AddComponent<engine::ParticleSystem>();
    particles->main.playOnAwake = false;
    auto* child =
        GameObject::Create("Child", go->transform())->AddComponent<engine::ParticleSystem>();
    child->main.playOnAwake = false;
    auto* trail = go->AddComponent<engine::TrailRenderer>();
    trail->emitting = false;
    auto* e = go->AddComponent<EffectGeneric>();

    e->Play();
    EXPECT_TRUE(particles->isEmitting());
    EXPECT_TRUE(child->isEmitting()) << "children play too";
    EXPECT_TRUE(trail->emitting);
    // The second round checks that stopping what is already stopped changes nothing. Finish also
    // has to leave the trail without points.
    for (int i = 0; i < 2; ++i) {
        e->Finish();
        EXPECT_FALSE(particles->isEmitting());
        EXPECT_FALSE(child->isEmitting());
        EXPECT_FALSE(trail->emitting);
        EXPECT_EQ(trail->positionCount(), 0);
    }
    // Nothing to emit: skipped without a message.
    auto* bare = GameObject::Create("Bare")->AddComponent<EffectGeneric>();
    EXPECT_NO_THROW(bare->Play());
    EXPECT_NO_THROW(bare->Finish());
}

// The effect remembers its emitters between calls; components added or destroyed since (the
// destroyed one last in the list and its slot refilled, so the list keeps its length) and a copy
// of the object must each be seen afresh.
TEST(EffectEmissionTest, ComponentsChangedAfterTheFirstLookupAreSeen) {
    engine::testing::TestWorld tw;
    GameObject* go = GameObject::Create("Fx");
    auto* e = go->AddComponent<EffectGeneric>();
    // Runs once while the object has no emitters, so that an empty result is what the effect
    // remembers before components are added.
    e->Play();
    e->Finish();

    auto* trail = go->AddComponent<engine::TrailRenderer>();
    trail->emitting = false;
    e->Play();
    EXPECT_TRUE(trail->emitting) << "a trail added after the first lookup";

    // The new particle system takes the place of the destroyed trail, so the number of components
    // is the same as before. A check that compared counts alone would keep using the old result.
    engine::DestroyImmediate(trail);
    auto* particles = go->AddComponent<engine::ParticleSystem>();
    particles->main.playOnAwake = false;
    e->Play();
    EXPECT_TRUE(particles->isEmitting()) << "particles in the destroyed trail's place";
    e->Finish();
    EXPECT_FALSE(particles->isEmitting());

    trail = go->AddComponent<engine::TrailRenderer>();
    e->Play();
    // Copied after Play, when the effect already remembers its emitters. If the copy took those
    // references over, its Finish would stop the emitters of the original.
    GameObject* copy = engine::Instantiate(Ref<GameObject>(go));
    auto* copyTrail = copy->GetComponent<engine::TrailRenderer>();
    auto* copyParticles = copy->GetComponent<engine::ParticleSystem>();
    copy->GetComponent<EffectGeneric>()->Finish();
    EXPECT_FALSE(copyTrail->emitting);
    EXPECT_FALSE(copyParticles->isEmitting());
    EXPECT_TRUE(trail->emitting) << "the copy stops its own trail, not the original's";
    EXPECT_TRUE(particles->isEmitting());
}

// The emitters sit on the parts and not on the effect's own object, so they have to be found
// through the parts list. Initialize is not called; Play and Finish need no anchors.
TEST(EffectEmissionTest, MultiPartsPlayAndFinishEveryPart) {
    engine::testing::TestWorld tw;
    auto* e = GameObject::Create("Multi")->AddComponent<EffectMultiParts>();
    std::vector<engine::ParticleSystem*> systems;
    for (int i = 0; i < 2; ++i) {
        GameObject* part = GameObject::Create("Part", e->transform());
        systems.push_back(part->AddComponent<engine::ParticleSystem>());
        systems.back()->main.playOnAwake = false;
        e->parts.emplace_back(part->transform());
    }
    // A part with nothing to emit stands among the others and has to be skipped without trouble.
    e->parts.emplace_back(GameObject::Create("Plain", e->transform())->transform());
    e->Play();
    for (auto* ps : systems) EXPECT_TRUE(ps->isEmitting());
    e->Finish();
    for (auto* ps : systems) EXPECT_FALSE(ps->isEmitting());
}

}  // namespace
}  // namespace effects_test
