/*
 * Drives the effect manager through its static requests and checks the live effects, the
 * registrations and the order of callbacks that result. Most tests build an EffectScene, add
 * templates by name, make a target and send a request; Step then runs frames, in which limits and
 * despawn countdowns advance. A request starts an instance from the pool and, for a maintained
 * effect, registers it under its target and name; later requests look that pair up. Shorter tests
 * near the end work on the library and pool directly, or run in a bare TestWorld where no manager
 * exists yet.
 */
#include <gtest/gtest.h>

#include <functional>

#include "EffectTestScene.h"
#include "engine/core/World.h"

namespace effects_test {
namespace {

using engine::Quaternion;
using engine::Vector3;
using Lines = std::vector<std::string>;

// The log keeps growing until Clear, so each expected list holds everything since the last Clear
// and not just the lines of the latest call.
TEST(EffectManagerTest, CallsEffectsInTheDocumentedOrder) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = 100});
    Transform* t = s.MakeTarget();
    s.tw.Step();
    EXPECT_EQ(s.log->lines, Lines{"ManagerInitialize"}) << "once per template at start-up";
    s.log->Clear();

    // The request itself initializes and plays the effect, with no frame in between. Initialize
    // sees an inactive object already parented under Active; activation comes between it and Play,
    // so placement is done before anything shows.
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    EXPECT_EQ(s.log->lines, (Lines{"Initialize active=false parent=Active", "Play active=true"}));
    s.tw.Step();
    EXPECT_EQ(s.log->lines, (Lines{"Initialize active=false parent=Active", "Play active=true",
                                   "Update", "Late"}));
    s.log->Clear();

    // A limit of 0 is seen by the check that precedes the frame's update.
    EffectManager::ModifyEffect(EffectArgs("Fx", t, 0.0f, {}));
    // Modify was logged by the call, but the zero limit takes effect in this frame. Finish comes
    // before Update, and the finished effect still gets Update and Late because its countdown of
    // 100 keeps it live.
    s.tw.Step();
    EXPECT_EQ(s.log->lines, (Lines{"Modify", "Finish", "Update", "Late"}));
}

// Indexes are used on purpose: both the set of containers and their sibling order are fixed. The
// step comes first so that start-up has run before the children are counted.
TEST(EffectManagerTest, ContainersAreMadeUnderTheManagerInOrder) {
    EffectScene s;
    s.tw.Step();
    Transform* m = s.managerObject->transform();
    ASSERT_EQ(m->childCount(), 3);
    EXPECT_EQ(m->GetChild(0)->gameObject()->name(), "Pool");
    EXPECT_EQ(m->GetChild(1)->gameObject()->name(), "Active");
    EXPECT_EQ(m->GetChild(2)->gameObject()->name(), "TempTarget");
    EXPECT_EQ(EffectManager::Instance(), s.manager);
}

// Picks the request under test. New starts an effect unless the pair is registered, Auto modifies
// a registered pair and otherwise starts one, and Modify acts on a registered pair or does
// nothing.
enum class Op { New, Auto, Modify };

// Each row gives the live effects and Modify calls expected after the request. One-shot effects
// are not registered, so a second New or Auto leaves 2 live with no Modify, while a Modify request
// finds no pair and leaves the 1 that was there.
TEST(EffectManagerTest, TheThreeRequestFamiliesDifferOnlyOnARegisteredPair) {
    struct Case {
        const char* what;
        Op op;
        bool maintain;
        bool requestedBefore;  // the frame before, by NewEffect
        size_t live;
        size_t modifies;
    } cases[] = {
        {"new, fresh", Op::New, true, false, 1, 0},
        {"new, registered", Op::New, true, true, 1, 0},
        {"new, one-shot again", Op::New, false, true, 2, 0},
        {"auto, fresh", Op::Auto, true, false, 1, 0},
        {"auto, registered", Op::Auto, true, true, 1, 1},
        {"auto, one-shot again", Op::Auto, false, true, 2, 0},
        {"modify, fresh", Op::Modify, true, false, 0, 0},
        {"modify, registered", Op::Modify, true, true, 1, 1},
        {"modify, one-shot", Op::Modify, false, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EffectScene s;
        // The long countdown keeps an earlier one-shot effect live through the step below. With a
        // short one it could be pooled first, and the rows expecting 2 live effects would see 1.
        s.AddTemplate("Fx", {.maintain = c.maintain, .despawnCountdown = 100});
        Transform* t = s.MakeTarget();
        if (c.requestedBefore) EffectManager::NewEffect(Ref<Transform>(t), "Fx");
        s.tw.Step();
        EffectArgs args("Fx", t, std::any());
        if (c.op == Op::New) EffectManager::NewEffect(args);
        if (c.op == Op::Auto) EffectManager::AutoEffect(args);
        if (c.op == Op::Modify) EffectManager::ModifyEffect(args);
        EXPECT_EQ(s.LiveCount(), c.live);
        EXPECT_EQ(s.Count("Modify"), c.modifies);
        // A pair is registered when the effect is maintained and one was started. In the row
        // "modify, fresh" the template is maintained but nothing is live, so the answer must be
        // false.
        EXPECT_EQ(EffectManager::HasEffect(t, "Fx"), c.maintain && c.live > 0);
    }
}

// Limit 0.5 s at 0.125 s frames: the countdown reaches 0 after four frames, the fifth frame's
// check finishes it, and a 0.25 s despawn countdown ends it at the end of the sixth.
TEST(EffectManagerTest, TimeLimitAndDespawnCountdownEndOnExactFrames) {
    // 0.125, 0.25 and 0.5 are exact in binary floating point, so the countdowns reach zero without
    // rounding error. A step such as 0.1 could move the end by a frame.
    EffectScene s(0.125f);
    s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = 0.25f});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Fx", 0.5f);
    ProbeEffect* e = s.Live("Fx").at(0);
    for (int frame = 1; frame <= 4; ++frame) {
        s.tw.Step();
        SCOPED_TRACE(frame);
        // After the fourth frame the remaining time is 0.5 - 4 * 0.125 = 0, yet the effect still
        // runs, because the check comes before the subtraction within a frame.
        EXPECT_FALSE(e->finished);
    }
    s.tw.Step();
    EXPECT_TRUE(e->finished);
    EXPECT_EQ(s.Count("Finish"), 1u);
    // The registration ends with Finish and not with the despawn, so a new request for the pair
    // could start a second effect while this one lingers.
    EXPECT_FALSE(EffectManager::HasEffect(t, "Fx"));
    EXPECT_EQ(s.LiveCount(), 1u) << "lingers through its despawn countdown";
    s.tw.Step();
    EXPECT_EQ(s.LiveCount(), 0u);
    // The pointer taken before the first frame is still good here: an ended effect goes back to
    // the pool and is not destroyed.
    EXPECT_TRUE(s.IsPooled(e));
}

// Covers a zero limit on both paths of AutoEffect: given to a running effect through Modify, and
// given to a new one at its start.
TEST(EffectManagerTest, ALimitOfZeroEndsAtTheNextCheck) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = 100});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    s.tw.Step();
    ProbeEffect* running = s.Live("Fx").at(0);
    EffectManager::AutoEffect(EffectArgs("Fx", t, 0.0f, {}));
    // Setting the limit does not finish the effect inside the call; the next frame's check does
    // that.
    EXPECT_FALSE(running->finished);
    s.tw.Step();
    EXPECT_TRUE(running->finished);

    Transform* other = s.MakeTarget("Other");
    EffectManager::AutoEffect(EffectArgs("Fx", other, 0.0f, {}));
    // The first effect is finished but lingers on its countdown of 100, so the new one makes 2.
    ASSERT_EQ(s.LiveCount(), 2u) << "an unregistered pair starts a new effect";
    s.tw.Step();
    for (ProbeEffect* e : s.Live("Fx")) EXPECT_TRUE(e->finished);
}

// Tells "no limit given" apart from "leave the limit as it is": the request without a limit clears
// the 0.25 s one. Had it been kept, the effect would have finished well within the ten frames.
TEST(EffectManagerTest, ModifyWithoutALimitRemovesTheLimit) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Fx", 0.25f);
    // The third argument here is the payload, not a time. Passing a float in this place, as the
    // call above does, would set a limit instead.
    EffectManager::ModifyEffect(Ref<Transform>(t), "Fx", std::any(42));
    s.tw.Step(10);
    ProbeEffect* e = s.Live("Fx").at(0);
    EXPECT_FALSE(e->finished);
    EXPECT_FALSE(e->TimeRemnant().has_value());
}

// A one-shot effect counts as finished from the start, so its despawn countdown alone decides how
// long it lives.
TEST(EffectManagerTest, OneShotEffectsIgnoreTheLimitAndAreNeverRegistered) {
    EffectScene s;
    s.AddTemplate("Shot", {.maintain = false, .despawnCountdown = 0.25f});
    Transform* t = s.MakeTarget();
    // The 5 s limit is far longer than the two frames run below, so an effect that obeyed it would
    // still be live at the end.
    EffectManager::NewEffect(Ref<Transform>(t), "Shot", 5.0f);
    ProbeEffect* e = s.Live("Shot").at(0);
    // Already true when the request returns, before any frame and without a Finish callback.
    EXPECT_TRUE(e->finished);
    EXPECT_FALSE(e->TimeRemnant().has_value());
    EXPECT_FALSE(EffectManager::HasEffect(t, "Shot"));
    s.tw.Step();
    EXPECT_EQ(s.LiveCount(), 1u) << "countdown starts in the first frame";
    s.tw.Step();
    EXPECT_EQ(s.LiveCount(), 0u);
    EXPECT_EQ(s.Count("Finish"), 0u) << "a one-shot effect never gets Finish";
}

TEST(EffectManagerTest, FinishByNameUnregistersSoTheNextRequestStartsAFreshEffect) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = 100});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    ProbeEffect* old = s.Live("Fx").at(0);
    EffectManager::Finish(t, "Fx");
    EXPECT_TRUE(old->finished);
    EXPECT_FALSE(EffectManager::HasEffect(t, "Fx"));
    // The old effect is still live through its countdown but no longer holds the pair, so this
    // starts a second one: 1 lingering plus 1 new makes 2.
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    EXPECT_EQ(s.LiveCount(), 2u);
    EXPECT_TRUE(EffectManager::HasEffect(t, "Fx"));
    // Requests on a pair that is not registered do nothing.
    EffectManager::Finish(t, "Other");
    // The target does have a registration, under "Fx", so these calls check that a known target
    // with an unknown name is not enough to reach an effect.
    EffectManager::Detach(t, "Other");
    EffectManager::ModifyEffect(Ref<Transform>(t), "Other");
    EXPECT_EQ(s.LiveCount(), 2u);
}

// Ended registrations hand their sheet entries on to later ones: each pair must still answer
// for itself, and a target left without effects must leave the sheet.
TEST(EffectManagerTest, RegistrationsOnNewTargetsAfterFinishedOnesAnswerForThemselves) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = 100});
    s.AddTemplate("Held", {.maintain = true, .despawnCountdown = 100});
    Transform* a = s.MakeTarget();
    Transform* b = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(a), "Fx");
    EffectManager::NewEffect(Ref<Transform>(a), "Held");
    EffectManager::Finish(a, "Fx");
    // This registration directly follows one that ended, so it may take over the freed entry. The
    // four lookups below cover both targets with both names, and a leftover key or name would make
    // one of them wrong.
    EffectManager::NewEffect(Ref<Transform>(b), "Held");
    EXPECT_FALSE(EffectManager::HasEffect(a, "Fx"));
    EXPECT_TRUE(EffectManager::HasEffect(a, "Held"));
    EXPECT_TRUE(EffectManager::HasEffect(b, "Held"));
    EXPECT_FALSE(EffectManager::HasEffect(b, "Fx"));
    // "Held" is the last registration of this target. Ending it must remove the target's key as
    // well, not leave a key with an empty set behind.
    EffectManager::FinishEffectOn(a);
    EXPECT_EQ(s.manager->targetSheet().count(Ref<Transform>(a)), 0u);
    EffectManager::NewEffect(Ref<Transform>(b), "Fx");
    // One key remains, for b, and it holds two names: "Held" from before and the "Fx" just added.
    ASSERT_EQ(s.manager->targetSheet().size(), 1u);
    EXPECT_EQ(s.manager->targetSheet().at(Ref<Transform>(b)).size(), 2u);
    EXPECT_FALSE(EffectManager::HasEffect(a, "Held"));
    // A second request on a registered pair still starts nothing.
    const size_t live = s.LiveCount();
    EffectManager::NewEffect(Ref<Transform>(b), "Fx");
    EXPECT_EQ(s.LiveCount(), live);
}

// More pairs than the sheet's first room, with a sweep of destroyed targets between: the nodes
// the sheet reuses must carry nothing of their last pair.
TEST(EffectManagerTest, ReusedRegistrationsAfterASweepAnswerOnlyForTheirOwnPair) {
    // The 40 targets give 60 pairs: "Fx" on all of them and "Held" on the 20 with an even index.
    // Destroying each fourth target removes 10 targets that held both names, which frees 20 pairs
    // for later use.
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = 100});
    s.AddTemplate("Held", {.maintain = true, .despawnCountdown = 100});
    constexpr int kTargets = 40;
    std::vector<Ref<Transform>> first;
    for (int i = 0; i < kTargets; ++i) {
        first.emplace_back(s.MakeTarget());
        EffectManager::NewEffect(first.back(), "Fx");
        if (i % 2 == 0) EffectManager::NewEffect(first.back(), "Held");
    }
    // The handles stay in the vector after their objects are gone, and the sheet still has them as
    // keys until ClearNullTarget runs the sweep.
    for (int i = 0; i < kTargets; i += 4) engine::DestroyImmediate(first[i]->gameObject());
    EffectManager::ClearNullTarget();
    // 40 - 40 / 4 = 30 targets must survive the sweep.
    ASSERT_EQ(s.manager->targetSheet().size(), size_t{kTargets - kTargets / 4});
    for (int i = 0; i < kTargets; ++i) {
        if (i % 4 == 0) continue;
        EXPECT_TRUE(EffectManager::HasEffect(first[i], "Fx")) << i;
        // Among the survivors, index 2 or 6 has both names, while odd indexes have "Fx" alone.
        EXPECT_EQ(EffectManager::HasEffect(first[i], "Held"), i % 2 == 0) << i;
    }
    std::vector<Ref<Transform>> second;
    for (int i = 0; i < kTargets; ++i) {
        // The new targets get "Held" and nothing else. An entry reused from a destroyed target
        // that had both names must not bring its "Fx" along, hence the size of 1 checked below.
        second.emplace_back(s.MakeTarget());
        EffectManager::NewEffect(second.back(), "Held");
    }
    for (const auto& t : second) {
        EXPECT_TRUE(EffectManager::HasEffect(t, "Held"));
        EXPECT_FALSE(EffectManager::HasEffect(t, "Fx"));
        EXPECT_EQ(s.manager->targetSheet().at(t).size(), 1u);
    }
    // Index 3 in the second group has a single registration, so its key goes with it. Index 3 in
    // the first group is another target and must be untouched.
    EffectManager::Finish(second[3], "Held");
    EXPECT_EQ(s.manager->targetSheet().count(second[3]), 0u);
    EXPECT_TRUE(EffectManager::HasEffect(first[3], "Fx"));
}

// Destroys one object in its first Update, i.e. during a frame, deferred to the frame's end.
class Destroyer : public engine::Behaviour {
public:
    // Has to be set before the next frame, since Update looks at it once.
    Ref<GameObject> victim;
    void Update() override {
        if (victim) engine::Destroy(victim);
        // Disabling itself after the first Update keeps the request to a single frame; an empty
        // victim is simply skipped.
        SetEnabled(false);
    }
};

// The two templates differ only in finishWhenLostTarget, so any difference between the two effects
// comes from that rule.
TEST(EffectManagerTest, ATargetDestroyedDuringAFrameFinishesItsEffectAtTheNextCheck) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = 100, .finishWhenLostTarget = true});
    s.AddTemplate("Keep", {.maintain = true, .despawnCountdown = 100});
    Transform* t = s.MakeTarget();
    Ref<Transform> target(t);
    EffectManager::NewEffect(target, "Fx");
    EffectManager::NewEffect(target, "Keep");
    ProbeEffect* fx = s.Live("Fx").at(0);
    ProbeEffect* keep = s.Live("Keep").at(0);
    s.tw.Step();
    // Made between frames, so its Update falls inside the next step. The target is then still
    // there when that frame's check runs and is gone once the step returns.
    GameObject::Create("Destroyer")->AddComponent<Destroyer>()->victim = t->gameObject();
    s.tw.Step();
    ASSERT_FALSE(target) << "destroyed at the end of this frame";
    EXPECT_FALSE(fx->finished) << "this frame's check still saw the target";
    s.tw.Step();
    EXPECT_TRUE(fx->finished);
    EXPECT_FALSE(keep->finished) << "without the rule it keeps playing";

    // The destroyed handle is an ordinary key until the periodic sweep drops it.
    EXPECT_TRUE(EffectManager::HasEffect(target, "Keep"));
    // Counts from the manager's own frame number, so the steps run above need not be added up.
    // This reaches frame 999, the last one before the sweep, and the single step after it reaches
    // 1000.
    s.tw.Step(999 - s.manager->frame());
    EXPECT_TRUE(EffectManager::HasEffect(target, "Keep"));
    s.tw.Step();
    EXPECT_FALSE(EffectManager::HasEffect(target, "Keep"));
    EXPECT_EQ(s.manager->targetSheet().count(target), 0u);
    EXPECT_FALSE(keep->finished) << "the sweep drops registrations, not effects";
}

// A destroyed target is not the same as a handle that was never set: the request is accepted and
// starts an effect, while an empty handle makes it throw.
TEST(EffectManagerTest, RequestsOnADestroyedTargetStartEffectsThatFollowNothing) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true, .followPosition = true});
    Transform* t = s.MakeTarget("T", Vector3(5, 0, 0));
    Ref<Transform> target(t);
    engine::DestroyImmediate(t->gameObject());
    EffectManager::NewEffect(target, "Fx");
    ASSERT_EQ(s.LiveCount(), 1u);
    ProbeEffect* e = s.Live("Fx").at(0);
    EXPECT_FALSE(e->Target);
    s.tw.Step();
    // The target stood at (5, 0, 0) when it was destroyed. Following is switched on, but with no
    // living target the effect stays at the origin.
    EXPECT_EQ(e->transform()->position(), Vector3(0, 0, 0));
    EXPECT_NO_THROW(EffectManager::Finish(target, "Fx"));
    EXPECT_NO_THROW(EffectManager::DespawnEffectOn(target));
    EXPECT_EQ(s.LiveCount(), 0u);

    // The other two families treat the dead key the same way: nothing registered is found.
    EffectManager::ModifyEffect(EffectArgs("Fx", target, 0.0f, {}));
    EXPECT_EQ(s.LiveCount(), 0u);
    EXPECT_EQ(s.Count("Modify"), 0u);
    // With no registration under the dead key, AutoEffect takes its starting path, so an effect
    // appears and no Modify is logged.
    EffectManager::AutoEffect(target, "Fx");
    ASSERT_EQ(s.LiveCount(), 1u);
    EXPECT_FALSE(s.Live("Fx").at(0)->Target);
    EXPECT_EQ(s.Count("Modify"), 0u);
}

// The target moves after Finish and before the frame. A detached effect stays at (0, 0, 0), while
// one that keeps its target follows to (3, 0, 0) even though it is finished.
TEST(EffectManagerTest, DetachWhenFinishStopsFollowingOnFinish) {
    for (bool detach : {true, false}) {
        SCOPED_TRACE(detach);
        EffectScene s;
        s.AddTemplate("Fx", {.maintain = true,
                             .despawnCountdown = 100,
                             .detachWhenFinish = detach,
                             .followPosition = true});
        Transform* t = s.MakeTarget();
        EffectManager::NewEffect(Ref<Transform>(t), "Fx");
        ProbeEffect* e = s.Live("Fx").at(0);
        EffectManager::Finish(t, "Fx");
        t->SetPosition(Vector3(3, 0, 0));
        s.tw.Step();
        EXPECT_EQ(static_cast<bool>(e->Target), !detach);
        EXPECT_EQ(e->transform()->position(), detach ? Vector3(0, 0, 0) : Vector3(3, 0, 0));
    }
}

// Detaching clears the target of both effects, but finishes and unregisters just the one whose
// template sets finishWhenLostTarget.
TEST(EffectManagerTest, DetachFinishesOnlyEffectsThatEndWithTheirTarget) {
    EffectScene s;
    s.AddTemplate("Lost",
                  {.maintain = true, .despawnCountdown = 100, .finishWhenLostTarget = true});
    s.AddTemplate("Stay", {.maintain = true, .despawnCountdown = 100});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Lost");
    EffectManager::NewEffect(Ref<Transform>(t), "Stay");
    EffectManager::DetachAll(t);
    ProbeEffect* lost = s.Live("Lost").at(0);
    ProbeEffect* stay = s.Live("Stay").at(0);
    EXPECT_TRUE(lost->finished);
    EXPECT_FALSE(stay->finished);
    EXPECT_FALSE(lost->Target);
    EXPECT_FALSE(stay->Target);
    EXPECT_FALSE(EffectManager::HasEffect(t, "Lost"));
    EXPECT_TRUE(EffectManager::HasEffect(t, "Stay"))
        << "a detached running effect stays registered";
}

TEST(EffectManagerTest, PositionFormsUseTheTemporaryTargetAndKeepItsLastRotation) {
    EffectScene s;
    // One-shot matters here. Both requests go through the same temporary target, so a maintained
    // effect would be registered on it by the first request and the second would start nothing.
    s.AddTemplate("Spark", {.maintain = false, .despawnCountdown = 100});
    const Quaternion turned = Quaternion::Euler(0, 90, 0);
    EffectManager::AutoEffect(Vector3(1, 2, 3), turned, "Spark");
    // No rotation is passed, so the effect takes what the shared target still has from the request
    // before: the 90 degree turn. The first effect must keep (1, 2, 3) although the shared target
    // has moved on.
    EffectManager::NewEffect(Vector3(4, 5, 6), "Spark");
    auto live = s.Live("Spark");
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0]->transform()->position(), Vector3(1, 2, 3));
    EXPECT_EQ(live[1]->transform()->position(), Vector3(4, 5, 6));
    EXPECT_EQ(live[1]->transform()->rotation(), turned);
    for (ProbeEffect* e : live) EXPECT_TRUE(e->Target.IsEmpty()) << "follows nothing";
}

// The pool works as a stack: returned in the order first, second, the instances come out again as
// second, then first.
TEST(EffectManagerTest, ThePoolReusesTheLastReturnedInstanceFirst) {
    EffectScene s;
    s.AddTemplate("Spark", {.maintain = false, .despawnCountdown = 0});
    Transform* a = s.MakeTarget("A", Vector3(1, 0, 0));
    Transform* b = s.MakeTarget("B", Vector3(2, 0, 0));
    EffectManager::NewEffect(Ref<Transform>(a), "Spark");
    EffectManager::NewEffect(Ref<Transform>(b), "Spark");
    ProbeEffect* first = s.Live("Spark").at(0);
    ProbeEffect* second = s.Live("Spark").at(1);
    EXPECT_EQ(first->Name(), "Spark");
    EXPECT_NE(first, second);
    s.tw.Step();  // both end in their first frame, in list order
    ASSERT_EQ(s.LiveCount(), 0u);
    // Returning an effect switches its object off and moves it under the pool's container.
    for (ProbeEffect* e : {first, second}) {
        EXPECT_FALSE(e->gameObject()->activeSelf());
        EXPECT_EQ(e->transform()->parent(), s.pool->poolGO());
    }
    EXPECT_EQ(first->transform()->position(), Vector3(1, 0, 0)) << "world placement kept";
    // Taken while both instances are in the pool, so an equal count after the two requests shows
    // that they were reused and not copied again.
    const size_t objects = s.tw->SceneObjectCount();
    EffectManager::NewEffect(Ref<Transform>(a), "Spark");
    EffectManager::NewEffect(Ref<Transform>(a), "Spark");
    EXPECT_EQ(s.Live("Spark").at(0), second);
    EXPECT_EQ(s.Live("Spark").at(1), first);
    EXPECT_EQ(s.tw->SceneObjectCount(), objects) << "a warm pool makes no scene object";
    EXPECT_EQ(s.Live("Spark").at(0)->transform()->parent(), s.manager->active());
}

// Contrasts two operations: DespawnEffectOn leaves a finished effect to its countdown, while
// DespawnAllEffect empties the live list whatever time is left.
TEST(EffectManagerTest, DespawnOperationsReturnEffectsAtOnce) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = 100});
    s.AddTemplate("Shot", {.maintain = false, .despawnCountdown = 100});
    Transform* a = s.MakeTarget("A");
    Transform* b = s.MakeTarget("B");
    EffectManager::NewEffect(Ref<Transform>(a), "Fx");
    EffectManager::NewEffect(Ref<Transform>(b), "Fx");
    EffectManager::NewEffect(Ref<Transform>(a), "Shot");
    EffectManager::DespawnEffectOn(a);
    EXPECT_EQ(s.LiveCount(), 3u) << "finished by the call, the effect lingers like any other";
    EffectManager::DespawnAllEffect();
    EXPECT_EQ(s.LiveCount(), 0u);
    EXPECT_EQ(s.PooledCount("Fx"), 2u);
    EXPECT_EQ(s.PooledCount("Shot"), 1u);
    // One Finish for each "Fx": the first from DespawnEffectOn, the second from DespawnAllEffect,
    // which does not finish the first again. The one-shot effect adds none.
    EXPECT_EQ(s.Count("Finish"), 2u);
    EXPECT_EQ(s.manager->active()->childCount(), 0);
}

// Open behaviour chosen: a registration goes with its effect when the effect is pooled, so no
// later request reaches a pooled or reused instance.
TEST(EffectManagerTest, ARegistrationIsDroppedWhenItsEffectGoesBackToThePool) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    // After this the effect has no target to lead back to its pair, yet the pair stays registered.
    // Pooling must still find and drop it.
    EffectManager::Detach(t, "Fx");
    ASSERT_TRUE(EffectManager::HasEffect(t, "Fx"));
    EffectManager::DespawnAllEffect();
    EXPECT_FALSE(EffectManager::HasEffect(t, "Fx"));
    // With a stale registration this request would find the pair taken and start nothing, leaving
    // 0 live effects.
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    EXPECT_EQ(s.LiveCount(), 1u);

    // A position request registers its maintained effect under the temporary target, so that pair
    // has to be dropped on pooling as well.
    EffectManager::NewEffect(Vector3(1, 0, 0), "Fx");
    Ref<Transform> temp(s.manager->tempTarget());
    ASSERT_TRUE(EffectManager::HasEffect(temp, "Fx"));
    EffectManager::DespawnAllEffect();
    EXPECT_FALSE(EffectManager::HasEffect(temp, "Fx"));
}

// Covers three kinds of bad input: an empty name logs a warning, an unknown name logs a message,
// and an empty target handle throws. The effect already running must come through all of them
// unchanged.
TEST(EffectManagerTest, BadRequestsChangeNothing) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    s.tw.Step();

    EffectManager::NewEffect(Ref<Transform>(t), "");
    EffectManager::AutoEffect(Ref<Transform>(t), "");
    EXPECT_TRUE(
        s.tw.Logged("name parameter can't be null when creat effect", engine::LogLevel::Warning));
    EffectManager::NewEffect(Ref<Transform>(t), "Nope");
    EXPECT_TRUE(s.tw.Logged("Effect name \"Nope\" not exist"));
    EXPECT_EQ(s.LiveCount(), 1u);

    // Never assigned, unlike the handle of a destroyed target, which the same calls accept.
    const Ref<Transform> none;
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"NewEffect", [&] { EffectManager::NewEffect(none, "Fx"); }},
        {"AutoEffect", [&] { EffectManager::AutoEffect(none, "Fx"); }},
        {"ModifyEffect", [&] { EffectManager::ModifyEffect(none, "Fx"); }},
        {"Finish", [&] { EffectManager::Finish(none, "Fx"); }},
        {"Detach", [&] { EffectManager::Detach(none, "Fx"); }},
        {"DetachAll", [&] { EffectManager::DetachAll(none); }},
        {"FinishEffectOn", [&] { EffectManager::FinishEffectOn(none); }},
        {"DespawnEffectOn", [&] { EffectManager::DespawnEffectOn(none); }},
        {"HasEffect", [&] { EffectManager::HasEffect(none, "Fx"); }},
    };
    // Counts are checked after each call and not once at the end, so the trace names the call that
    // changed something before it threw.
    for (const auto& [what, call] : refused) {
        SCOPED_TRACE(what);
        EXPECT_THROW(call(), EffectControl::EffectTargetError);
        EXPECT_EQ(s.LiveCount(), 1u);
        EXPECT_EQ(s.manager->targetSheet().size(), 1u);
        EXPECT_FALSE(s.Live("Fx").at(0)->finished);
    }
}

// A missing name gets its own message, while an entry that was set empty and one whose template
// was destroyed share the "is null" message. In all three cases the lookup returns null and does
// not throw.
TEST(EffectLibraryTest, LogsUnknownAndEmptyEntries) {
    EffectScene s;
    ProbeEffect* fx = s.AddTemplate("Fx");
    s.library->library.Set("Empty", Ref<EffectControl::Effect>());
    ProbeEffect* gone = s.AddTemplate("Gone");
    engine::DestroyImmediate(gone->gameObject());
    // The library hands out the template itself, not a copy; copying is the pool's work.
    EXPECT_EQ(s.library->GetEffectGameObject("Fx"), fx);
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {{"Missing", "Effect name \"Missing\" not exist"},
                 {"Empty", "The effect named \"Empty\" is null"},
                 {"Gone", "The effect named \"Gone\" is null"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.library->GetEffectGameObject(c.name), nullptr);
        EXPECT_TRUE(s.tw.Logged(c.message, engine::LogLevel::Info));
    }
}

TEST(EffectPoolTest, ClearPoolKeepsTheNamesAndTheNextSpawnMakesACopy) {
    EffectScene s;
    s.AddTemplate("Fx");
    s.tw.Step();
    EffectControl::Effect* made = s.pool->Spawn("Fx");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name(), "Fx");
    // Spawn hands the instance over inactive, and switching it on is left to the caller.
    EXPECT_FALSE(made->gameObject()->activeSelf());
    s.pool->Despawn(made);
    EXPECT_EQ(s.pool->Spawn("Fx"), made);
    s.pool->Despawn(made);
    s.pool->ClearPool();
    EXPECT_EQ(s.PooledCount("Fx"), 0u);
    // The name keeps its entry with no instances in it, so the spawn below can still make a copy
    // for it.
    EXPECT_EQ(s.pool->pool().count("Fx"), 1u);
    EffectControl::Effect* fresh = s.pool->Spawn("Fx");
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, made);
}

// Adding the second manager makes it the one Existing returns. A pool that looked its manager up
// that way would attach to the wrong object, so both pools are checked against the object they sit
// on.
TEST(EffectPoolTest, EachPoolBelongsToTheManagerOnItsOwnObject) {
    EffectScene s;
    GameObject* second = GameObject::Create("Second");
    second->AddComponent<EffectControl::EffectLibrary>();
    auto* secondPool = second->AddComponent<EffectControl::EffectPool>();
    auto* secondManager = second->AddComponent<EffectManager>();
    ASSERT_EQ(EffectManager::Existing(), secondManager);
    s.tw.Step();
    EXPECT_EQ(s.pool->poolGO()->parent(), s.managerObject->transform());
    EXPECT_EQ(s.pool->manager.Get(), s.manager);
    EXPECT_EQ(secondPool->poolGO()->parent(), second->transform());
}

// Without a manager the position forms do nothing and create nothing, unlike requests with a
// target, which make a manager on demand.
TEST(EffectManagerTest, PositionFormsNeedAnExistingManager) {
    engine::testing::TestWorld tw;
    EffectManager::NewEffect(Vector3(1, 0, 0), "Fx");
    EffectManager::AutoEffect(Vector3(1, 0, 0), Quaternion::identity, "Fx");
    EXPECT_EQ(EffectManager::Existing(), nullptr);
    EXPECT_EQ(tw->SceneObjectCount(), 0u);
}

TEST(EffectManagerTest, AManagerMadeOnDemandIsKeptAndCannotStartEffects) {
    engine::testing::TestWorld tw;
    Transform* t = GameObject::Create("T")->transform();
    // Even this plain query creates the manager, on a persistent object of its own, and answers
    // false.
    EXPECT_FALSE(EffectManager::HasEffect(t, "Fx"));
    EffectManager* made = EffectManager::Existing();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject()->name(), "EffectManager");
    EXPECT_TRUE(made->gameObject()->isPersistent());
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    EXPECT_TRUE(made->effects().empty());
    EXPECT_TRUE(tw.Logged("cannot start", engine::LogLevel::Warning));
    EXPECT_EQ(EffectManager::Instance(), made);
}

// The source is given a target, a limit of 3 s and a finished state, so each piece of run-time
// state has something to lose. The copy must drop all three and keep the settings that came from
// the template.
TEST(EffectManagerTest, ACopyOfALiveEffectStartsWithoutItsRunTimeState) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = 2, .finishWhenLostTarget = true});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Fx", 3.0f);
    ProbeEffect* live = s.Live("Fx").at(0);
    EffectManager::Finish(t, "Fx");
    auto* copy = engine::Instantiate(Ref<ProbeEffect>(live));
    EXPECT_FALSE(copy->finished);
    EXPECT_FALSE(copy->Target);
    EXPECT_FALSE(copy->TimeRemnant().has_value());
    EXPECT_EQ(copy->Name(), "Fx");
    EXPECT_TRUE(copy->maintain);
    EXPECT_TRUE(copy->FinishWhenLostTarget);
    EXPECT_FLOAT_EQ(copy->despawnCountdown, 2);
    EXPECT_EQ(s.LiveCount(), 1u) << "a copy made outside the manager is not live";
}

// The effect's object is destroyed without telling the manager. The next frame must notice this
// and free the pair, or the second request would find it taken and start nothing.
TEST(EffectManagerTest, AnEffectDestroyedBehindTheManagersBackFreesItsPair) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    engine::DestroyImmediate(s.Live("Fx").at(0)->gameObject());
    s.tw.Step();
    EXPECT_EQ(s.LiveCount(), 0u);
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    ASSERT_EQ(s.LiveCount(), 1u);
    EXPECT_TRUE(EffectManager::HasEffect(t, "Fx"));
    EffectManager::Finish(t, "Fx");
    EXPECT_TRUE(s.Live("Fx").at(0)->finished);
}

}  // namespace
}  // namespace effects_test
