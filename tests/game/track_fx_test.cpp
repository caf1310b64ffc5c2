// Track visuals on a real engine: the material animators' overrides and generator set-up, the animated colour
// on the game clock, the spring, the turbines, the water's scroll at different frame rates, the foam capture's
// users and the distance emitter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/track_fx/scenery.h"
#include "game/track_fx/track_materials.h"
#include "splines/mesh_generator.h"
#include "splines/track_shapes.h"
#include "support/test_engine.h"

using namespace engine;
using namespace game;

namespace {

// Helpers for building the objects by hand. Components are wired through their public fields, so
// the tests often have to control when start-up runs: either the object is inactive while it is
// filled in, or Validate, Awake or OnEnable is called again afterwards.
class TrackFxTest : public testing_support::EngineTest {
protected:
    MeshRenderer* RendererOn(const char* name, Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(name);
        if (parent) go->transform()->SetParent(parent, false);
        return go->AddComponent<MeshRenderer>();
    }
    // Makes a child with a straight two-point spline, 20 long on z, and a generator with a single
    // channel. The channel list is replaced as a whole, so GetChannel(0) is the road slice set
    // here and a rebuild yields one segment count.
    MeshGenerator* GeneratorChild(Transform* parent, const char* name) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent, false);
        go->AddComponent<SplineComponent>()->spline.SetPoints({{{0, 0, 0}}, {{0, 0, 20}}});
        auto* g = go->AddComponent<MeshGenerator>();
        MeshChannel ch;
        ch.mesh = MakeRoadSlice();
        g->channels = {ch};
        return g;
    }
    // Reads a colour back from the renderer itself into a fresh block, so a result can't come from
    // anything the animator still holds. A negative slot reads the renderer-wide block; 0 and up
    // read the block of that material slot.
    static Color Block(Renderer* r, const char* prop, int slot = -1) {
        MaterialPropertyBlock b;
        if (slot < 0) r->GetPropertyBlock(b);
        else r->GetPropertyBlock(b, slot);
        return b.GetColor(prop);
    }
};

TEST_F(TrackFxTest, AnimatedColourCyclesOnTheGameClock) {
    MeshRenderer* r = RendererOn("Arrow");
    GameObject* go = r->gameObject();
    // Inactive while the fields are set, so that the component is first enabled with its three
    // colours in place. Activating it further down is what fills colorCount and starts the tween.
    go->SetActive(false);
    auto* anim = go->AddComponent<MPCAnimateColor>();
    anim->property = "_ColorA";
    anim->meshRenderer = r;
    const Color c0(1, 0, 0, 1), c1(0, 1, 0, 1), c2(0, 0, 1, 1);
    anim->colors = {c0, c1, c2};
    // The whole part of the argument picks the pair and the fraction blends it: 1.5 is halfway
    // from colour 1 to colour 2. At 2.5 the second index would be 3, which wraps to 0.
    EXPECT_EQ(anim->ColorAt(1.5f), Color::Lerp(c1, c2, 0.5f));
    EXPECT_EQ(anim->ColorAt(2.5f), Color::Lerp(c2, c0, 0.5f));  // the last colour runs back into the first
    go->SetActive(true);
    EXPECT_EQ(anim->colorCount, 3);
    Step(1.0);
    EXPECT_NEAR(anim->time, 1.0f, 0.02f);
    Step(2.25);  // a whole cycle lasts 3 s, then it starts again from 0
    // The clock is at 3.25 s, so 0.25 s into the new cycle. The field holds the eased position,
    // not seconds: 1 - 0.75 * 0.75 = 0.4375, where a linear run would give 0.25.
    EXPECT_NEAR(anim->time, 1 - 0.75f * 0.75f, 0.02f);  // a quarter into a step, with the default out-quad ease
    EXPECT_NE(Block(r, "_ColorA"), Color());

    go->SetActive(false);  // disabled: the sequence is gone, nothing moves
    // Taken after the object is switched off, so the later comparison can be exact instead of
    // within a tolerance.
    const float stopped = anim->time;
    Step(1.0);
    EXPECT_EQ(anim->time, stopped);
    EXPECT_FALSE(anim->tween.IsActive());

    MeshRenderer* r2 = RendererOn("Plain");
    auto* one = r2->gameObject()->AddComponent<MPCAnimateColor>();
    one->property = "_Color";
    one->meshRenderer = r2;
    one->colors = {c1};
    // This component was added to an active object before it had a colour. Running the disable and
    // enable pair by hand starts it again with the list now filled.
    one->OnDisable();
    one->OnEnable();
    Step(0.5);
    EXPECT_EQ(Block(r2, "_Color"), c1);  // one colour: i and i + 1 both wrap to it
    MeshRenderer* r3 = RendererOn("None");
    auto* none = r3->gameObject()->AddComponent<MPCAnimateColor>();
    none->meshRenderer = r3;
    // With an empty list there is no index to wrap, so the component must neither start a tween
    // nor write a block, even though its renderer is set.
    Step(0.5);
    EXPECT_FALSE(r3->HasPropertyBlock());
    EXPECT_FALSE(none->tween.IsActive());
}

TEST_F(TrackFxTest, AsphaltWallValidationShapesItsFourGenerators) {
    GameObject* piece = GameObject::Create("Road");
    auto* wallFx = piece->AddComponent<MPCTrackAsphaltWall>();
    MeshGenerator* surf = GeneratorChild(piece->transform(), "surf");
    MeshGenerator* left = GeneratorChild(piece->transform(), "edge_left");
    MeshGenerator* right = GeneratorChild(piece->transform(), "edge_right");
    MeshGenerator* wall = GeneratorChild(piece->transform(), "wall");
    // Only the surface and wall renderers are handed over. The two edge generators are never
    // passed in, yet Validate has to shape them as well.
    wallFx->surfaceRenderer = surf->gameObject()->AddComponent<MeshRenderer>();
    wallFx->wallRenderer = wall->gameObject()->AddComponent<MeshRenderer>();
    wallFx->wallColorA = Color(1, 0.5f, 0, 1);
    wallFx->scale = 2;
    wallFx->count = 4;
    wallFx->edgeTiling = 3;
    wallFx->Validate();
    // A scale of 2 becomes 20 across the road, while height and length stay at 1. Surface and wall
    // must get the same width, or they would no longer line up.
    EXPECT_EQ(surf->GetChannel(0)->minScale, Vector3(20, 1, 1));
    EXPECT_EQ(wall->GetChannel(0)->minScale, Vector3(20, 1, 1));
    // The edges mirror each other about the centre line: the same distance, with the sign chosen
    // by side.
    EXPECT_NEAR(left->offset.x, -18.98f, 1e-4);
    EXPECT_NEAR(right->offset.x, 18.98f, 1e-4);
    for (MeshGenerator* g : {surf, left, right, wall}) {
        EXPECT_EQ(g->GetChannel(0)->count, 4);
        // The channel's count alone would only show that the setting was stored. The segment
        // counts come from the build, so one entry of 4 shows that Validate also regenerated each
        // mesh.
        EXPECT_EQ(g->segmentCounts(), std::vector<int>{4});  // rebuilt
    }
    EXPECT_FLOAT_EQ(left->GetChannel(0)->textureScale.y, 3);
    EXPECT_EQ(Block(wallFx->wallRenderer.get(), "_ColorA"), wallFx->wallColorA);
    EXPECT_EQ(Block(wallFx->surfaceRenderer.get(), "_ColorB"), wallFx->surfaceColorB);
    wallFx->Clear();
    EXPECT_FALSE(wallFx->wallRenderer->HasPropertyBlock());
    EXPECT_TRUE(wallFx->surfaceRenderer->HasPropertyBlock());  // only the wall's block is cleared
}

TEST_F(TrackFxTest, SlotOverridesTouchOnlyTheirSlots) {
    MeshRenderer* a = RendererOn("A");
    MeshRenderer* b = RendererOn("B");
    auto* ctl = a->gameObject()->AddComponent<MaterialColorControl>();
    // The null in the middle must be skipped without ending the loop: the renderer after it is
    // checked too.
    ctl->renderers = {a, nullptr, b};
    ctl->materialIndex = 1;
    ctl->color = Color(0.2f, 0.3f, 0.4f, 1);
    ctl->Validate();
    for (MeshRenderer* r : {a, b}) {
        EXPECT_EQ(Block(r, "_Color", 1), ctl->color);
        // The colour belongs to slot 1 alone. A block on slot 0 or on the whole renderer would
        // tint materials that were not chosen.
        EXPECT_EQ(r->slotBlock(0), nullptr);
        EXPECT_EQ(r->rendererBlock(), nullptr);
    }

    auto* target = a->gameObject()->AddComponent<MPCTargetPlatform>();
    target->renderer = a;
    target->colorA = Color(1, 0, 0, 1);
    target->colorB = Color(0, 0, 1, 1);
    target->UpdateMaterialProperty();
    // Slot 1 still holds the colour control's value under the same property name, so this also
    // checks what happens when two components write to one slot.
    EXPECT_EQ(Block(a, "_Color", 0), target->colorA);
    EXPECT_EQ(Block(a, "_Color", 1), target->colorB);  // emptied first: the earlier colour is replaced
    EXPECT_EQ(Block(a, "_ColorB", 3), target->colorB);
    // Without useTiling the property is left out altogether, not written as 1, so the material's
    // own tiling still applies.
    for (int slot : {2, 3}) EXPECT_FALSE(a->slotBlock(slot)->HasProperty("_MainTex_ST"));
    target->useTiling = true;
    target->tiling = 3;
    target->UpdateMaterialProperty();
    // The vector holds tiling in x and y and offset in z and w, so a tiling of 3 gives 3, 3 and no
    // offset.
    EXPECT_EQ(a->slotBlock(2)->GetVector("_MainTex_ST"), Vector4(3, 3, 0, 0));
}

TEST_F(TrackFxTest, OverridesKeepEarlierPropertiesAndSetGenerators) {
    MeshGenerator* g = GeneratorChild(GameObject::Create("P")->transform(), "surface");
    auto* r = g->gameObject()->AddComponent<MeshRenderer>();
    MaterialPropertyBlock earlier;
    // Setting a block replaces the one the renderer had. Validate therefore has to read the
    // current block, add to it and put it back, or this value would be lost.
    earlier.SetFloat("_Keep", 7);
    r->SetPropertyBlock(earlier);
    auto* gutter = g->gameObject()->AddComponent<MPCGutterTrack>();
    gutter->surfaceRenderer = r;
    gutter->bumpTiling = {2, 4};
    gutter->maskTiling = 8;
    gutter->Validate();
    MaterialPropertyBlock b;
    r->GetPropertyBlock(b);
    EXPECT_FLOAT_EQ(b.GetFloat("_Keep"), 7);
    EXPECT_EQ(b.GetVector("_MainTex_ST"), Vector4(2, 1, 0, 0));
    // The two tilings are split between shader and mesh. Across the road the bump's 2 goes into
    // the texture vector; along it the 4 goes into the channel's texture scale. The mask's 2 here
    // times the mesh's 4 gives the 8 asked for.
    EXPECT_EQ(b.GetVector("_MaskTex_ST"), Vector4(1, 2, 0, 0));
    EXPECT_FLOAT_EQ(b.GetFloat("_NormalStrenth"), -1);
    EXPECT_EQ(g->GetChannel(0)->textureScale, Vector2(1, 4));

    // A second animator on the same object and renderer: its count must reach the same generator
    // channel that the first one has already changed.
    auto* dots = g->gameObject()->AddComponent<MPCDotTrack>();
    dots->surfaceRenderer = r;
    dots->count = 9;
    dots->Validate();
    EXPECT_EQ(g->GetChannel(0)->count, 9);
}

TEST_F(TrackFxTest, SpringStartsFromItsDisplacementAndRestsOnItsAnchor) {
    GameObject* anchor = GameObject::Create("Anchor");
    GameObject* wheel = GameObject::Create("Wheel");
    wheel->transform()->set_position({0, 0.1f, 0});
    auto* spring = anchor->AddComponent<Oscilation>();
    spring->SetTarget(wheel);
    EXPECT_NEAR(spring->E, 1.51f, 1e-5);
    EXPECT_EQ(spring->direction, -1);  // above the anchor: moves down first
    // The spring is stepped by hand with its own time step and no engine frames run in this test,
    // so the results depend only on these calls.
    spring->Step(1.0f / 60);
    EXPECT_LT(wheel->transform()->position().y, 0.1f);
    // 1200 steps of 1/60 s are 20 s of motion, ample time for the damping to end it.
    for (int i = 0; i < 1200; ++i) spring->Step(1.0f / 60);  // damped: comes to rest on the anchor
    EXPECT_EQ(wheel->transform()->position(), anchor->transform()->position());
    for (int i = 0; i < 30; ++i) spring->Step(1.0f / 60);
    EXPECT_EQ(wheel->transform()->position(), anchor->transform()->position());  // nothing moves at rest
    anchor->transform()->set_position({0, 0.2f, 0});  // the anchor moves: the target bounces after it
    // The wheel rests at height 0, so starting from 0 records only a rise. The 120 steps are 2 s
    // after the anchor jumped to 0.2, and the resting spring has to wake up by itself.
    float highest = 0;
    for (int i = 0; i < 120; ++i) {
        spring->Step(1.0f / 60);
        highest = std::max(highest, wheel->transform()->position().y);
    }
    EXPECT_GT(highest, 0.05f);
}

TEST_F(TrackFxTest, TurbinesSpinAtTheirSpeedFromTheirOwnAngles) {
    // The physics world has to exist before the bodies below are added.
    PhysicsWorld::Ensure();
    auto makeTurbine = [](const Vector3& at) {
        GameObject* go = GameObject::Create("Turbine");
        go->transform()->set_position(at);
        // Kept inactive until speed and body are set, so the turbine's start-up finds its blades.
        // The start angle is read only after activation.
        go->SetActive(false);
        GameObject* blades = GameObject::Create("Blades");
        blades->transform()->SetParent(go->transform(), false);
        blades->AddComponent<BoxCollider>();
        auto* rb = blades->AddComponent<Rigidbody>();
        rb->isKinematic = true;
        auto* t = go->AddComponent<WindTurbine>();
        t->speed = 90;
        t->bladeRigidbody = rb;
        go->SetActive(true);
        return t;
    };
    WindTurbine* a = makeTurbine({0, 0, 0});
    WindTurbine* b = makeTurbine({50, 0, 0});
    EXPECT_NE(a->startAngle, b->startAngle);
    EXPECT_GE(a->startAngle, 0);
    EXPECT_LT(a->startAngle, 360);
    GameObject* plain = GameObject::Create("Turbine");  // scenery without a body turns its blades' transform
    GameObject* blades = GameObject::Create("Blades");
    blades->transform()->SetParent(plain->transform(), false);
    plain->SetActive(false);
    auto* c = plain->AddComponent<WindTurbine>();
    // Quaternion::Angle gives an unsigned angle, so -45 degrees a second for one second is checked
    // as 45.
    c->speed = -45;
    c->blades = blades->transform();
    plain->SetActive(true);
    const Quaternion before = a->bladeRigidbody->rotation();
    const Quaternion beforePlain = blades->transform()->rotation();
    Step(1.0);
    EXPECT_NEAR(Quaternion::Angle(before, a->bladeRigidbody->rotation()), 90, 2);
    EXPECT_NEAR(Quaternion::Angle(beforePlain, blades->transform()->rotation()), 45, 1);
}

TEST_F(TrackFxTest, WaterScrollsAtTheSameSpeedAtAnyFrameRate) {
    auto scrolled = [this](double fps) {
        // Each rate gets its own object and material, so no scroll carries over from the run
        // before. Two seconds are 40 frames at 20 fps, 120 at 60 and 288 at 144.
        GameObject* go = GameObject::Create("Water");
        auto* r = go->AddComponent<MeshRenderer>();
        r->set_sharedMaterial(std::make_shared<Material>());
        auto* w = go->AddComponent<WaterController>();
        engine().Step(2.0, 1.0 / fps);
        // -1 stands for a missing material. It lies far outside the tolerances below, so that case
        // fails instead of passing as no scroll.
        const float v = w->mat ? w->mat->mainTextureOffset().y : -1;
        EXPECT_EQ(r->sharedMaterial().get(), w->mat.get());  // its own copy, the shared one left alone
        // Removed at once, so the next run does not step this water as well.
        DestroyImmediate(go);
        return v;
    };
    const float at20 = scrolled(20), at60 = scrolled(60), at144 = scrolled(144);
    // Two seconds at 0.1 a second make 0.2. A scroll added per frame would instead grow with the
    // frame rate, 7.2 times as far at 144 as at 20.
    EXPECT_NEAR(at60, 0.2f, 0.01f);  // 0.1 per second
    EXPECT_NEAR(at20, at60, 0.01f);
    EXPECT_NEAR(at144, at60, 0.01f);
}

TEST_F(TrackFxTest, FoamStaysOnWhileAnyUserNeedsIt) {
    auto ocean = std::make_shared<Material>("Water");
    GameObject* go = GameObject::Create("FoamCamera");
    go->AddComponent<Camera>();
    auto* foam = go->AddComponent<WaterFoamCapture>();
    foam->oceanMaterial = ocean;
    // Called by hand because the ocean material is set only after the component was added, and
    // this set-up is what puts the foam texture on it.
    foam->Awake();
    ASSERT_TRUE(foam->renderTexture);
    EXPECT_EQ(foam->renderTexture->width(), Application::facts().screenWidth / 8);
    EXPECT_EQ(ocean->GetTexture("_FoamMap"), foam->renderTexture);
    // Users are counted, not flagged: two on and one off leaves one, so the foam stays. The second
    // off brings the count to zero and switches off both the keyword and the camera object.
    foam->MarkEnabled();
    foam->MarkEnabled();
    foam->MarkDisabled();
    EXPECT_TRUE(ocean->IsKeywordEnabled("FOAM"));
    EXPECT_TRUE(go->activeSelf());
    foam->MarkDisabled();
    EXPECT_FALSE(ocean->IsKeywordEnabled("FOAM"));
    EXPECT_FALSE(go->activeSelf());
}

TEST_F(TrackFxTest, EmitterEmitsByDistance) {
    GameObject* go = GameObject::Create("Dust");
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    auto* e = go->AddComponent<ParticleDistanceEmiiter>();
    e->ps = ps;
    e->rateOverDistance = 3;
    Frames(1);
    // 2.5 units at 3 per unit is 7.5, and only whole particles can be emitted, so 7 come out.
    EXPECT_EQ(e->SetPosition({2.5f, 0, 0}, true), 7);
    EXPECT_EQ(ps->particleCount(), 7);
    // A move without emission still updates the previous position. Otherwise the next emitting
    // call would fill the skipped 7.5 units with particles.
    EXPECT_EQ(e->SetPosition({10, 0, 0}, false), 0);
    EXPECT_EQ(e->previousPosition, Vector3(10, 0, 0));
    EXPECT_EQ(e->SetPosition({10, 0, 0}, true), 0);
    EXPECT_EQ(go->transform()->localPosition(), Vector3(10, 0, 0));
}

}  // namespace

namespace {

using namespace engine;
using namespace game;

class SceneryMotionTest : public testing_support::EngineTest {};

// A buoy: the anchor rides the swell and the float follows it on its spring, lagging and overshooting but never
// running off; out of step with a second buoy beside it.
TEST_F(SceneryMotionTest, AFloatRidesTheSwellOnItsSpring) {
    // Anchor and float are separate objects, not parent and child, so the float can follow only
    // through the spring.
    GameObject* anchor = GameObject::Create("Buoy");
    GameObject* fl = GameObject::Create("BuoyFloat");
    auto* swell = anchor->AddComponent<SwellBob>();
    swell->amplitude = 0.4f;
    swell->period = 3.5f;
    auto* spring = anchor->AddComponent<Oscilation>();
    spring->k = 30;
    spring->drag = 0.8f;
    spring->target = fl;
    float lo = 1e9f, hi = -1e9f, worstGap = 0, anchorLo = 1e9f, anchorHi = -1e9f;
    for (int i = 0; i < 60 * 20; ++i) {
        Frames(1);
        const float y = fl->transform()->position().y, a = anchor->transform()->position().y;
        // Leaves the first 120 of 1200 frames out of the extremes, since the start-up swing would
        // widen them.
        if (i < 60 * 2) continue;  // settled onto the swell
        lo = std::min(lo, y), hi = std::max(hi, y);
        anchorLo = std::min(anchorLo, a), anchorHi = std::max(anchorHi, a);
        worstGap = std::max(worstGap, std::abs(y - a));
    }
    // Twice the amplitude for crest to trough, times 1.2 for the combined waves: 0.96, give or
    // take 0.25.
    EXPECT_NEAR(anchorHi - anchorLo, 2 * 0.4f * 1.2f, 0.25f) << "the anchor rides the swell (roll and chop)";
    EXPECT_GT(hi - lo, 0.5f) << "the float moves with it";
    EXPECT_LT(hi - lo, 3.0f) << "and does not run away";
    EXPECT_GT(worstGap, 0.02f) << "on a spring: not glued to the anchor";
    EXPECT_LT(worstGap, 1.0f);
    // This one is not attached to an object and never runs a frame: OffsetAt works from the fields
    // and the time passed in, so both are compared at the same instant.
    SwellBob other;
    other.amplitude = 0.4f;
    other.period = 3.5f;
    other.phase = 137.5f;
    EXPECT_GT(std::abs(other.OffsetAt(1.0) - swell->OffsetAt(1.0)), 0.05f) << "neighbours out of step";
}

// A boat round its circle lays as many puffs of wake per metre at 20 frames a second as at 144, stays on its
// circle and heads along it.
TEST_F(SceneryMotionTest, ACraftLaysItsTrailByDistanceAtAnyFrameRate) {
    for (const float fps : {20.0f, 60.0f, 144.0f}) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        GameObject* boat = GameObject::Create("Boat");
        auto* ps = boat->AddComponent<ParticleSystem>();
        // Leaves distance as the only source of particles. With a lifetime of 100 s against a lap
        // of about 23 s, and room for 5000, none die or are refused, so the count is the number
        // laid.
        ps->rateOverTime = 0;
        ps->startLifetime = {100, 100};
        ps->maxParticles = 5000;
        ps->simulationSpace = ParticleSimulationSpace::World;
        auto* e = boat->AddComponent<ParticleDistanceEmiiter>();
        e->ps = ps;
        // At 11 m/s a frame covers 0.55 m at 20 fps and 0.076 m at 144, which is 0.44 and 0.06 of
        // a puff. The emitter must carry fractions from frame to frame, or it would lay none.
        e->rateOverDistance = 0.8f;
        auto* run = boat->AddComponent<CircleRunner>();
        run->centre = {100, 0, 50};
        run->radius = 40;
        run->speed = 11;
        run->emitter = e;
        // Puts the boat on its circle before the first frame. The count is taken after that frame,
        // so puffs laid on the way there are not part of the lap.
        run->Place();
        const double dt = 1.0 / fps;
        engine().StepFrames(1, dt);
        const int start = ps->particleCount();
        const float lap = 2 * Mathf::PI * 40 / 11;
        float worstRadius = 0, worstHeading = 1;
        for (int i = 0; i < static_cast<int>(lap * fps); ++i) {
            engine().StepFrames(1, dt);
            const Vector3 p = boat->transform()->position();
            worstRadius = std::max(worstRadius, std::abs((p - run->centre).magnitude() - 40));
            // Up crossed with the outward radius gives the direction of travel: with the boat at
            // +x of the centre it points to -z. The dot product is 1 when the bow lies exactly
            // along it.
            const Vector3 along = Vector3::Cross(Vector3::up(), p - run->centre).normalized();
            worstHeading = std::min(worstHeading, Vector3::Dot(boat->transform()->forward(), along));
        }
        // Uses the same truncated frame count as the loop. At 20 fps a lap of 22.85 s is 456 whole
        // frames, 250.8 m and about 200.6 puffs.
        const float metres = 11 * static_cast<float>(static_cast<int>(lap * fps)) / fps;
        EXPECT_NEAR(ps->particleCount() - start, metres * 0.8f, 2.0f);
        EXPECT_LT(worstRadius, 0.01f);
        EXPECT_GT(worstHeading, 0.99f);
        // Destroy takes effect with the frame, so one more is run before the next rate builds its
        // own boat.
        Destroy(boat);
        engine().StepFrames(1, dt);
    }
}

}  // namespace
