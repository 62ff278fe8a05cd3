/*
 * Steps Animator and Animation through fixed frames and checks their states, events and
 * parameters. AttackController builds the state graph for most animator tests, while Shooter and
 * SelfDestruct sit on the animated object and register the handlers that events call by name. A
 * test attaches a controller, changes parameters or calls Play, and steps the world before it
 * reads the state. Expected values depend on the exact number of frames, so a change of frame time
 * means recounting the steps.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/testing/TestWorld.h"

namespace engine {
namespace {

struct Shooter : AnimationEventReceiver {
    int shots = 0;
    float lastAt = -1;
    void Awake() override {
        // The name has to equal the event's functionName, since that is how the two are connected.
        RegisterAnimationEvent("Shoot", [this] {
            ++shots;
            lastAt = Time::time();
        });
    }
};

// Idle goes to Attack on the trigger and to Run on speed, both lead back to Idle, and Dead can be
// entered from any state. loop affects Attack alone.
std::shared_ptr<AnimatorController> AttackController(bool loop) {
    auto c = std::make_shared<AnimatorController>();
    c->name = "boss";
    c->AddParameter("attack", AnimatorParameterType::Trigger)
        .AddParameter("speed", AnimatorParameterType::Float)
        .AddParameter("dead", AnimatorParameterType::Bool);
    // Added first; the tests expect a new animator to begin here.
    c->AddState({"Idle", 1, true, 1, {}});
    AnimatorState attack{"Attack", 1, loop, 1, {}};
    AnimationEvent shoot;
    shoot.functionName = "Shoot";
    shoot.time = 0.5f;
    // The time is a fraction of the state's length, so 0.5 means halfway, which in this one-second
    // state is 0.5 s.
    shoot.normalized = true;
    attack.events.push_back(shoot);
    c->AddState(attack);
    c->AddState({"Run", 1, true, 1, {}});
    c->AddState({"Dead", 1, false, 1, {}});
    // The order of these calls matters: the looping tests erase entry 1 of transitions, which must
    // stay the one from Attack to Idle.
    c->AddTransition("Idle", "Attack", {AnimatorCondition::Trigger("attack")});
    // No conditions, only an exit time of 1, so Attack ends after one full pass.
    c->AddTransition("Attack", "Idle", {}, 1.0f);
    // The gap between 0.5 and 0.1 keeps the state steady: a speed of 0.3 neither starts nor ends
    // Run.
    c->AddTransition("Idle", "Run", {AnimatorCondition::Greater("speed", 0.5f)});
    c->AddTransition("Run", "Idle", {AnimatorCondition::Less("speed", 0.1f)});
    c->AddAnyStateTransition("Dead", {AnimatorCondition::BoolEquals("dead", true)});
    return c;
}

// Frames of 1/8 s keep the state clocks exact.
TEST(AnimatorTest, EventFiresOnceAtItsTimeInTheState) {
    testing::TestWorld tw(0.125f);
    GameObject* go = GameObject::Create("boss");
    auto* shooter = go->AddComponent<Shooter>();
    auto* animator = go->AddComponent<Animator>();
    animator->SetController(AttackController(false));
    tw.Step();
    EXPECT_EQ(animator->currentStateName(), "Idle");

    animator->SetTrigger("attack");
    tw.Step();
    EXPECT_TRUE(animator->IsInState("Attack"));
    EXPECT_FALSE(animator->IsTriggerSet("attack")) << "the transition consumes its trigger";
    // The step that took the transition left the state at time 0, so three more reach 0.375 s, one
    // frame short of the event.
    tw.Step(3);
    EXPECT_EQ(shooter->shots, 0);
    tw.Step();  // 0.5 s into the state
    EXPECT_EQ(shooter->shots, 1);
    tw.Step(3);
    EXPECT_EQ(shooter->shots, 1);
    // The eighth frame after entry: 8 * 0.125 = 1 s, the exit time.
    tw.Step();  // exit time reached
    EXPECT_TRUE(animator->IsInState("Idle"));
    EXPECT_EQ(shooter->shots, 1);
}

// Destroys, from inside the event it is handling, the animator ("Shoot"), the legacy animation
// ("Fire") or the whole object (at its first "Shoot").
struct SelfDestruct : AnimationEventReceiver {
    // 0 destroys the animator, 1 the legacy animation and 2 the whole object.
    int mode = 0;
    int shots = 0;
    void Awake() override {
        RegisterAnimationEvent("Shoot", [this] {
            ++shots;
            if (mode == 0) DestroyImmediate(GetComponent<Animator>());
            // The receiver dies with its object here, so the shot is counted first and no member
            // is touched after this call.
            if (mode == 2) DestroyImmediate(gameObject());
        });
        RegisterAnimationEvent("Fire", [this] {
            ++shots;
            if (mode == 1) DestroyImmediate(GetComponent<Animation>());
        });
    }
};

TEST(AnimatorTest, EventHandlerMayDestroyTheAnimatorOrItsObject) {
    for (int mode = 0; mode < 3; ++mode) {
        testing::TestWorld tw(0.125f);
        GameObject* go = GameObject::Create("boss");
        auto* receiver = go->AddComponent<SelfDestruct>();
        receiver->mode = mode;
        // Turns false once the receiver is destroyed, when the raw pointers receiver and go may no
        // longer be used.
        Ref<SelfDestruct> alive(receiver);
        auto* animator = go->AddComponent<Animator>();
        auto c = AttackController(true);
        c->transitions.erase(c->transitions.begin() + 1);  // stay in Attack
        animator->SetController(c);
        animator->Play("Attack");
        auto* anim = go->AddComponent<Animation>();
        AnimationEvent fire;
        fire.functionName = "Fire";
        fire.time = 0.25f;
        anim->AddClip({"Fire", 1, true, {fire}});
        anim->Play("Fire");
        // 24 frames of 1/8 s are three one-second laps, enough for the surviving component's event
        // to come due three times.
        tw.Step(24);
        if (alive) {
            // Whichever of the two survived keeps firing once per lap.
            EXPECT_GE(alive->shots, 3) << mode;
            // Compared with the mode, so this fails both when the component survives its own mode
            // and when it vanishes in another.
            EXPECT_EQ(go->GetComponent<Animator>() == nullptr, mode == 0);
            EXPECT_EQ(go->GetComponent<Animation>() == nullptr, mode == 1);
        } else {
            // Modes 0 and 1 remove one component only, so losing the receiver there is a failure.
            EXPECT_EQ(mode, 2);
        }
    }
}

TEST(AnimatorTest, LoopingStateFiresItsEventOncePerLap) {
    testing::TestWorld tw(0.125f);
    GameObject* go = GameObject::Create("boss");
    auto* shooter = go->AddComponent<Shooter>();
    auto* animator = go->AddComponent<Animator>();
    auto c = AttackController(true);
    c->transitions.erase(c->transitions.begin() + 1);  // stay in Attack
    animator->SetController(c);
    // Enters Attack directly, without the trigger. The event is then due at 0.5, 1.5 and 2.5 s.
    animator->Play("Attack");
    tw.Step(24);  // three laps of one second
    EXPECT_EQ(shooter->shots, 3);
}

TEST(AnimatorTest, TransitionsFollowFloatAndBoolConditionsFromAnyState) {
    testing::TestWorld tw(0.1f);
    auto* animator = GameObject::Create("a")->AddComponent<Animator>();
    animator->SetController(AttackController(false));
    animator->SetFloat("speed", 1);
    tw.Step();
    EXPECT_TRUE(animator->IsInState("Run"));
    animator->SetFloat("speed", 0.3f);
    tw.Step();
    EXPECT_TRUE(animator->IsInState("Run")) << "0.3 is not below 0.1";
    animator->SetFloat("speed", 0);
    tw.Step();
    EXPECT_TRUE(animator->IsInState("Idle"));
    // The bool stays true after the transition, unlike a trigger, so the condition holds again in
    // each later frame.
    animator->SetBool("dead", true);
    tw.Step(3);
    EXPECT_TRUE(animator->IsInState("Dead")) << "any-state transitions do not re-enter";
    // The first of the three frames enters Dead at time 0 and the other two add 0.1 s each.
    // Entering again each frame would leave it at 0.
    EXPECT_NEAR(animator->stateTime(), 0.2f, 1e-5f);
}

TEST(AnimatorTest, DisabledAnimatorKeepsParametersButDoesNotAdvance) {
    testing::TestWorld tw(0.1f);
    auto* animator = GameObject::Create("a")->AddComponent<Animator>();
    animator->SetController(AttackController(false));
    animator->SetEnabled(false);
    // Enough to reach Run in one frame if the animator were enabled.
    animator->SetFloat("speed", 1);
    tw.Step(3);
    EXPECT_TRUE(animator->IsInState("Idle"));
    EXPECT_EQ(animator->GetFloat("speed"), 1);
}

TEST(AnimatorTest, ParametersWithoutControllerAndBadUses) {
    testing::TestWorld tw;
    auto* animator = GameObject::Create("a")->AddComponent<Animator>();
    // With no controller to declare it, the parameter comes into being through this call and takes
    // its type from it.
    animator->SetBool("isHit", true);
    animator->SetFloat("horizontal", 0.25f);
    EXPECT_TRUE(animator->GetBool("isHit"));
    EXPECT_EQ(animator->GetFloat("horizontal"), 0.25f);
    EXPECT_FALSE(animator->GetBool("unknown"));

    animator->SetFloat("isHit", 1);  // wrong type: refused
    EXPECT_TRUE(tw.Logged("'isHit' is a bool, not a float", LogLevel::Warning));
    EXPECT_TRUE(animator->GetBool("isHit"));

    auto bad = std::make_shared<AnimatorController>();
    bad->AddState({"A", 1, false, 1, {}});
    bad->AddTransition("A", "Nowhere", {});
    // One broken transition rejects the whole controller, even though state "A" is valid.
    animator->SetController(bad);
    EXPECT_TRUE(tw.Logged("transition to unknown state 'Nowhere'", LogLevel::Error));
    EXPECT_EQ(animator->controller(), nullptr);
}

TEST(AnimationTest, PlaysTheDefaultClipOrANamedOneUntilItEnds) {
    testing::TestWorld tw(0.1f);
    auto* anim = GameObject::Create("boss")->AddComponent<Animation>();
    // Switched off so that nothing plays before the explicit Play below.
    anim->playAutomatically = false;
    anim->AddClip({"Enter", 0.5f, false, {}});
    anim->AddClip({"Idle", 1, true, {}});
    // The clip that Play() without a name starts.
    anim->clip = "Enter";
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_TRUE(anim->Play());
    EXPECT_TRUE(anim->IsPlaying("Enter"));
    // Five frames of 0.1 s cover the 0.5 s clip, which does not loop and so stops.
    tw.Step(5);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_TRUE(anim->Play("Idle"));
    // Three times the length of "Idle"; it goes on because it loops.
    tw.Step(30);
    EXPECT_TRUE(anim->IsPlaying("Idle"));
    EXPECT_FALSE(anim->Play("Missing"));
    EXPECT_TRUE(tw.Logged("no clip named 'Missing'", LogLevel::Warning));
}

}  // namespace
}  // namespace engine
