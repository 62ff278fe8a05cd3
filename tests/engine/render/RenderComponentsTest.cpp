/*
 * Checks material sharing, gradients, procedural meshes, particle systems and trails. Particles
 * and trails advance only in a world that something draws, so those tests request FakeDrawing from
 * the world to switch the simulation on, and leave it out to check the headless case. The cosmetic
 * random generator is shared by the particle systems and serves as a probe: its state shows
 * whether anything drew from it, and the sizes it produced show in which order systems were
 * stepped. SteadySystems, OrderProbes and ExpectOneStepInOrder build on each other for that
 * purpose.
 */
#include <gtest/gtest.h>

#include "engine/render/Gradient.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/testing/TestWorld.h"

namespace engine {
namespace {

TEST(MaterialTest, RendererCopiesTheMaterialOnFirstAccessAndSharesItOtherwise) {
    testing::TestWorld tw;
    auto shared = std::make_shared<Material>("Bullet");
    shared->SetColor("_Color1", Color::red);
    auto* a = GameObject::Create("a")->AddComponent<MeshRenderer>();
    auto* b = GameObject::Create("b")->AddComponent<MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);

    // material() gives this renderer a copy of its own and puts it in place of the shared one,
    // while sharedMaterial() hands out the current material without copying. That is why a's
    // shared pointer differs from the original afterwards, and b's does not.
    a->material().SetColor("_Color1", Color(2, 1, 0, 2));
    EXPECT_EQ(a->material().GetColor("_Color1"), Color(2, 1, 0, 2));
    EXPECT_EQ(shared->GetColor("_Color1"), Color::red) << "the shared material is untouched";
    EXPECT_EQ(b->sharedMaterial(), shared);
    EXPECT_NE(a->sharedMaterial(), shared);

    b->sharedMaterial()->SetFloat("_TimeIn", 3);
    EXPECT_EQ(shared->GetFloat("_TimeIn"), 3) << "writing through the shared one reaches it";
    // The copy was taken before _TimeIn was written, so later changes to the original do not reach
    // it.
    EXPECT_FALSE(a->material().HasProperty("_TimeIn"));

    // A copy of the object shares the copied material until it asks for its own.
    auto* c = Instantiate(Ref<GameObject>(a->gameObject()))->GetComponent<MeshRenderer>();
    EXPECT_EQ(c->sharedMaterial(), a->sharedMaterial());
    c->material().SetColor("_Color1", Color::blue);
    EXPECT_EQ(a->material().GetColor("_Color1"), Color(2, 1, 0, 2));
}

TEST(MaterialTest, MissingPropertiesAnswerDefaultsWithAWarning) {
    testing::TestWorld tw;
    Material m("Standard");
    EXPECT_EQ(m.color(), Color::white);
    EXPECT_TRUE(m.HasProperty("_MainTex"));
    // Reading an absent property does not fail: a float answers 0 and a colour answers clear, and
    // the float read logs a warning that names the property.
    EXPECT_EQ(m.GetFloat("_Nope"), 0);
    EXPECT_TRUE(tw.Logged("no float property '_Nope'", LogLevel::Warning));
    EXPECT_EQ(m.GetColor("_Nope"), Color::clear);
}

TEST(GradientTest, EvaluatesBlendedAndFixedKeys) {
    Gradient g;
    // Each key is a value followed by its time, and colour and alpha have separate keys. Halfway,
    // red to blue gives (0.5, 0, 0.5) and alpha 1 to 0 gives 0.5. Times outside the keys take the
    // nearest end.
    g.SetKeys({{Color::red, 0}, {Color::blue, 1}}, {{1, 0}, {0, 1}});
    EXPECT_EQ(g.Evaluate(0.5f), Color(0.5f, 0, 0.5f, 0.5f));
    EXPECT_EQ(g.Evaluate(-1), Color(1, 0, 0, 1));
    EXPECT_EQ(g.Evaluate(2), Color(0, 0, 1, 0));
    g.mode = GradientMode::Fixed;
    // Fixed mode does not blend but takes the next key ahead, so 0.5 already answers blue and
    // alpha 0, the keys at time 1.
    EXPECT_EQ(g.Evaluate(0.5f), Color(0, 0, 1, 0));
    EXPECT_EQ(Gradient().Evaluate(0.3f), Color::white);
}

TEST(MeshTest, ProceduralShapesAreWellFormedAndFaceOutwards) {
    const MeshPtr meshes[] = {Mesh::Cube(), Mesh::Sphere(),  Mesh::Cylinder(),
                              Mesh::Quad(), Mesh::Capsule(), Mesh::Cone()};
    for (const MeshPtr& m : meshes) {
        SCOPED_TRACE(m->name);
        EXPECT_EQ(m->Validate(), "");
        EXPECT_GT(m->triangles.size(), 0u);
        Vector3 centre = m->bounds().center;
        // Each non-degenerate triangle's winding normal points away from the centre (the quad
        // faces -z).
        for (size_t i = 0; i < m->triangles.size(); i += 3) {
            const Vector3& a = m->vertices[m->triangles[i]];
            const Vector3& b = m->vertices[m->triangles[i + 1]];
            const Vector3& c = m->vertices[m->triangles[i + 2]];
            Vector3 n = Vector3::Cross(b - a, c - a);
            // Triangles collapsed to almost no area have no usable normal, so their direction is
            // not tested.
            if (n.sqrMagnitude() < 1e-10f) continue;
            // For the solids, the direction from the bounds' centre to the triangle's middle
            // points outwards. The quad is flat, so that direction would lie in its own plane and
            // give a dot product of 0 whichever way it faced; a fixed direction is used instead.
            Vector3 out = m->name == "Quad" ? Vector3::back : (a + b + c) / 3.0f - centre;
            ASSERT_GE(Vector3::Dot(n, out), 0) << "triangle " << i / 3;
        }
    }
    // The argument is the full edge length, and extents are half of it.
    EXPECT_EQ(Mesh::Cube(2)->bounds().extents, Vector3(1, 1, 1));
}

// Makes the world look drawn, so the cosmetic simulation runs.
struct FakeDrawing final : WorldSystem {
    explicit FakeDrawing(World&) {}
    // The tests call tw->GetSystem<FakeDrawing>() for its effect alone: once the system is part of
    // the world, this answer makes the world count as drawn.
    bool Draws() const override { return true; }
};

TEST(ParticleSystemTest, HeadlessRunsNeitherAdvanceNorDrawCosmeticRandomness) {
    testing::TestWorld tw(0.1f);
    auto* ps = GameObject::Create("fx")->AddComponent<ParticleSystem>();
    ps->main.startSize = MinMaxCurve(0.5f, 1.0f);
    ps->emission.bursts.push_back({0, 10});
    // The burst at time 0 would draw a random size for each of its ten particles, so an unchanged
    // state shows that nothing was emitted behind the scenes.
    auto before = Random::Cosmetic().state();
    tw.Step(10);
    EXPECT_TRUE(ps->isPlaying()) << "play on awake";
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_EQ(ps->time(), 0);
    EXPECT_EQ(Random::Cosmetic().state(), before);
}

TEST(ParticleSystemTest, DrawnSystemEmitsAndStopsWithItsChildren) {
    testing::TestWorld tw(0.1f);
    tw->GetSystem<FakeDrawing>();
    GameObject* root = GameObject::Create("fx");
    auto* ps = root->AddComponent<ParticleSystem>();
    // Turned off before the first step, so that the Play call on the parent is what starts both
    // systems.
    ps->main.playOnAwake = false;
    ps->main.startLifetime = 1.0f;
    ps->main.startSize = MinMaxCurve(0.5f, 1.0f);
    ps->emission.rateOverTime = 0.0f;
    ps->emission.bursts.push_back({0, 10});
    auto* child = GameObject::Create("child", root->transform())->AddComponent<ParticleSystem>();
    child->main.playOnAwake = false;
    child->emission.rateOverTime = 20.0f;

    auto before = Random::Cosmetic().state();
    ps->Play();
    tw.Step();
    EXPECT_TRUE(child->isPlaying());
    EXPECT_EQ(ps->particleCount(), 10);
    // Playing the parent also starts the child, which emits 20 per second * 0.1 s = 2 particles in
    // one step. The parent's ten come from its burst.
    EXPECT_EQ(child->particleCount(), 2);
    EXPECT_NE(Random::Cosmetic().state(), before);
    for (const Particle& p : ps->particles()) {
        EXPECT_GE(p.size, 0.5f);
        EXPECT_LE(p.size, 1.0f);
    }

    ps->Stop();  // stop emitting: particles live out their lifetime
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_FALSE(child->isEmitting());
    // Five steps bring the burst to about 0.6 s at most, still within its 1 s lifetime. The six
    // after that take it past 1 s, and the particles are gone.
    tw.Step(5);
    EXPECT_EQ(ps->particleCount(), 10);
    EXPECT_EQ(child->particleCount(), 2);
    tw.Step(6);
    EXPECT_EQ(ps->particleCount(), 0);

    // Passing false leaves child systems out of the call. The stop that follows clears at once,
    // without waiting for a step.
    child->Play(false);
    tw.Step();
    child->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(child->particleCount(), 0);
    EXPECT_TRUE(child->isStopped());
}

// Each shape is moved by its offset, which turns and scales with the system's object; in local
// space the particles stay in the system's own coordinates.
TEST(ParticleSystemTest, AShapeIsBornWhereItsOffsetPutsItInTheSystemsSpace) {
    testing::TestWorld tw(0.1f);
    tw->GetSystem<FakeDrawing>();
    GameObject* go = GameObject::Create("fx");
    go->transform()->SetPosition({10, 0, 0});
    go->transform()->SetEulerAngles({0, 90, 0});  // local +z is world +x
    for (auto space :
         {ParticleSystemSimulationSpace::World, ParticleSystemSimulationSpace::Local}) {
        for (auto shape : {ParticleSystemShapeType::Sphere, ParticleSystemShapeType::Cone,
                           ParticleSystemShapeType::Circle}) {
            auto* ps = go->AddComponent<ParticleSystem>();
            ps->main.playOnAwake = false;
            // Without speed the particles stay where they were born, so their positions show the
            // shape's placement alone.
            ps->main.startSpeed = 0.0f;
            ps->main.simulationSpace = space;
            ps->emission.rateOverTime = 0.0f;
            ps->shape.shapeType = shape;
            ps->shape.radius = 0.5f;
            ps->shape.position = {0, 0, 3};
            ps->Emit(20);
            ASSERT_EQ(ps->particleCount(), 20);
            // The yaw turns the offset (0, 0, 3) into (3, 0, 0), and the object's position adds
            // 10, which gives x = 13 in world space. In local space neither the turn nor the
            // position is applied.
            const Vector3 centre = space == ParticleSystemSimulationSpace::World ? Vector3(13, 0, 0)
                                                                                 : Vector3(0, 0, 3);
            for (const Particle& p : ps->particles()) {
                EXPECT_LE(Vector3::Distance(p.position, centre), 0.5f + 1e-4f)
                    << static_cast<int>(shape) << " at " << p.position;
            }
            // The same object is used for each combination, so the old system is removed at once,
            // before the next one is added.
            DestroyImmediate(ps);
        }
    }
}

// Systems that emit one long-lived particle a step of 0.1 s.
std::vector<ParticleSystem*> SteadySystems(int count) {
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < count; ++i) {
        auto* ps = GameObject::Create("fx")->AddComponent<ParticleSystem>();
        // No particle dies during a test, so the particle count equals the number of steps the
        // system has taken since it was last cleared.
        ps->main.startLifetime = 100.0f;
        ps->emission.rateOverTime = 10.0f;
        systems.push_back(ps);
    }
    return systems;
}

TEST(ParticleSystemTest, SystemsLeavingAndJoiningMidListAreEachSteppedOncePerFrame) {
    testing::TestWorld tw(0.1f);
    tw->GetSystem<FakeDrawing>();
    std::vector<ParticleSystem*> systems = SteadySystems(4);
    for (auto* ps : systems) ps->Play();
    tw.Step();
    auto counts = [&] {
        std::vector<int32_t> n;
        for (auto* ps : systems) n.push_back(ps->particleCount());
        return n;
    };
    const auto before = counts();
    // Leaves and rejoins within the frame, and a copy that starts out with its original's place.
    systems[1]->gameObject()->SetActive(false);
    systems[1]->gameObject()->SetActive(true);
    // Deactivating cleared this system, so it must hold exactly one particle after the next step.
    // Two would mean that it was stepped both in its old place and in its new one.
    systems[1]->Play();
    systems[2]->gameObject()->SetActive(false);
    auto* copy =
        Instantiate(Ref<GameObject>(systems[3]->gameObject()))->GetComponent<ParticleSystem>();
    copy->Play();
    // The count is read here so that the check holds however many particles the copy starts with.
    const int32_t copyBefore = copy->particleCount();
    tw.Step();
    const auto after = counts();
    EXPECT_EQ(after[0], before[0] + 1);
    EXPECT_EQ(after[1], 1);  // cleared on leaving
    EXPECT_EQ(after[2], 0);
    EXPECT_EQ(after[3], before[3] + 1);
    EXPECT_EQ(copy->particleCount(), copyBefore + 1);
}

// Systems that draw exactly one random number a step (their particle's size), so the sizes
// show the order in which the systems were stepped.
std::vector<ParticleSystem*> OrderProbes(int count) {
    std::vector<ParticleSystem*> systems = SteadySystems(count);
    for (auto* ps : systems) {
        // With the shape off, no random number goes into a birth position, and the size stays the
        // only draw.
        ps->shape.enabled = false;
        ps->main.startSize = MinMaxCurve(0.0f, 1.0f);
    }
    return systems;
}

// Steps once and checks that exactly `order` was stepped, in that order.
void ExpectOneStepInOrder(testing::TestWorld& tw, const std::vector<ParticleSystem*>& order) {
    // A second generator starts from the same state and predicts the draws. The first system in
    // the order must hold the first value as the size of its newest particle, the next one the
    // second value, and so on. The closing comparison of states catches any further system that
    // was stepped as well, since it would have drawn once more.
    RandomGenerator expected;
    expected.SetState(Random::Cosmetic().state());
    tw.Step();
    for (ParticleSystem* ps : order) {
        ASSERT_FALSE(ps->particles().empty());
        EXPECT_EQ(ps->particles().back().size, expected.Range(0.0f, 1.0f));
    }
    EXPECT_EQ(Random::Cosmetic().state(), expected.state()) << "no one else drew";
}

TEST(ParticleSystemTest, SteppingKeepsJoiningOrderWhileMostSystemsLeaveAndRejoin) {
    testing::TestWorld tw(0.1f);
    tw->GetSystem<FakeDrawing>();
    std::vector<ParticleSystem*> systems = OrderProbes(9);
    // All nine take a step first, so the changes below act on a list that is already in use.
    tw.Step();
    // Six of nine leave (more empty slots than filled ones); one of them comes back last.
    for (int i : {0, 2, 3, 5, 6, 8}) systems[i]->gameObject()->SetActive(false);
    // Rejoining puts a system at the end and not back in its old place, so the expected order is
    // 1, 4, 7, 2.
    systems[2]->gameObject()->SetActive(true);
    std::vector<ParticleSystem*> order = {systems[1], systems[4], systems[7], systems[2]};
    ExpectOneStepInOrder(tw, order);
    // Leaving again between steps: the rest keep their order.
    systems[4]->gameObject()->SetActive(false);
    std::erase(order, systems[4]);
    ExpectOneStepInOrder(tw, order);
    // Stepping once more without any change shows that the order also holds after the step that
    // followed the departure.
    ExpectOneStepInOrder(tw, order);
}

// A join into a list with no room left and some empty slots closes the list up first.
TEST(ParticleSystemTest, AJoinIntoAFullListWithEmptySlotsKeepsTheOrder) {
    testing::TestWorld tw(0.1f);
    tw->GetSystem<FakeDrawing>();
    std::vector<ParticleSystem*> systems = OrderProbes(8);
    tw.Step();
    systems[1]->gameObject()->SetActive(false);
    systems[5]->gameObject()->SetActive(false);
    // Created while places 1 and 5 are empty, the new system must still come last and not fill one
    // of those gaps.
    ParticleSystem* joining = OrderProbes(1).front();
    ExpectOneStepInOrder(
        tw, {systems[0], systems[2], systems[3], systems[4], systems[6], systems[7], joining});
    // System 5 comes back behind the one that joined in the meantime, and the departure of system
    // 0 leaves a gap at the very front.
    systems[5]->gameObject()->SetActive(true);
    systems[0]->gameObject()->SetActive(false);
    ExpectOneStepInOrder(
        tw, {systems[2], systems[3], systems[4], systems[6], systems[7], joining, systems[5]});
}

TEST(TrailRendererTest, RecordsOnlyWhenDrawnAndClears) {
    testing::TestWorld tw(0.1f);
    GameObject* go = GameObject::Create("missile");
    auto* trail = go->AddComponent<TrailRenderer>();
    trail->time = 0.35f;
    for (int i = 0; i < 3; ++i) {
        go->transform()->Translate({0, 0, 1});
        tw.Step();
    }
    // Nothing draws the world yet, so three moves leave no points behind.
    EXPECT_EQ(trail->positionCount(), 0);

    tw->GetSystem<FakeDrawing>();
    for (int i = 0; i < 6; ++i) {
        go->transform()->Translate({0, 0, 1});
        tw.Step();
    }
    // At 0.1 s a step, the points aged 0, 0.1, 0.2 and 0.3 s are within the 0.35 s limit, and the
    // one aged 0.4 s is not. Points run from oldest to newest, so index 3 is the latest, at z = 3
    // + 6 = 9 counting the moves made before drawing began.
    EXPECT_EQ(trail->positionCount(), 4) << "older points fall away";
    EXPECT_EQ(trail->GetPosition(3), Vector3(0, 0, 9));
    trail->Clear();
    EXPECT_EQ(trail->positionCount(), 0);
    // With emitting off, a move in a drawn world adds no point either.
    trail->emitting = false;
    go->transform()->Translate({0, 0, 1});
    tw.Step();
    EXPECT_EQ(trail->positionCount(), 0);
}

}  // namespace
}  // namespace engine
