// PhysicsWorld: the engine subsystem that owns the Bullet world.
//
// One fixed step (FixedStep(dt), called by the engine after FixedUpdate):
//   1. sync: bodies and colliders that were added, removed, edited or moved (Transform::worldVersion) are
//      brought into the world; kinematic bodies get their MovePosition targets;
//   2. `substeps` Bullet steps of dt / substeps each; around each one the pre-step and post-step hooks run
//      with the sub-step's dt (a vehicle's wheel-force step goes into a pre-step hook);
//   3. body poses are written back to their Transforms (bodies with interpolation on are blended in PreUpdate,
//      using the engine's fixedStepFraction);
//   4. trigger enter / exit and collision enter callbacks go to the components of both objects. Each trigger is
//      a pair-caching ghost object: the broadphase keeps the list of bodies its box overlaps and the step reads
//      the narrow phase's verdict for just those pairs; an overlap is compared with the last step's, so enter
//      and exit each run once per overlap.
// Colliders added during a frame (a level being loaded) get their collision data (mesh trees, internal-edge
// maps, hulls) at the end of that frame, so the first step of play does not build them.
// Bodies at rest fall asleep after a while (Rigidbody::IsSleeping) and wake on contact or force. The world keeps
// the set of bodies that need per-step work (awakeSetSize): a sleeping body is left out of drag, write-back,
// interpolation and contact bookkeeping until something wakes it or its settings change.
//
// Gravity and the layer collision matrix belong to the world (Physics::gravity, IgnoreLayerCollision act on
// the current engine's world).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/math/vector.h"
#include "engine/physics/collision.h"

namespace engine {

class Collider;
class Rigidbody;

namespace physics_detail {
struct WorldImpl;
}

class PhysicsWorld : public Subsystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The current engine's physics world, created on first use.
    static PhysicsWorld* Current();
    static PhysicsWorld& Ensure();
    // The current engine's physics world if it has one (never creates it; null without an engine).
    static PhysicsWorld* Find();

    // Subsystem.
    void FixedStep(float dt) override;
    void PreUpdate() override;
    void EndFrame() override;
    int priority() const override { return -100; }  // before other subsystems' fixed steps

    // Bullet steps per fixed step (>= 1).
    int substeps = 1;
    // Solver iterations of the world (bodies may ask for more with Rigidbody::solverIterations).
    int solverIterations = 10;

    using StepHook = std::function<void(float dt)>;
    using HookId = uint64_t;
    // Run around every Bullet (sub-)step with its dt. Forces added inside a hook act on that sub-step only.
    HookId AddPreStep(StepHook hook);
    HookId AddPostStep(StepHook hook);
    void RemoveHook(HookId id);

    Vector3 gravity() const;
    void set_gravity(const Vector3& g);

    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;

    // True while a Bullet step (with its hooks) runs; `stepDeltaTime` is that (sub-)step's dt.
    bool inStep() const;
    float stepDeltaTime() const;
    // Fixed steps done so far.
    uint64_t stepCount() const;

    // Applies pending additions, edits and Transform moves now.
    void SyncTransforms();

    // Bodies the step visits: the awake ones, kinematic ones being moved, interpolated ones, and those changed
    // since the last step. Sleeping bodies drop out and cost the step only a look at their settings.
    int awakeSetSize() const;
    // Debugging: each step also checks the awake set and the contacts kept for sleeping pairs against a full pass
    // over every body and manifold (slow), and each sync checks that every collider whose transform it skipped
    // kept its pose and layer; a mismatch is logged and counted.
    void set_verifyAwakeSet(bool on);
    uint64_t awakeSetFaults() const;

    // One line per body, static collider and trigger, then one per touching pair, e.g.
    //   body "Car" mass=1200 pos=(0.00, 0.52, 3.10) vel=(0.00, 0.00, 12.00) awake colliders=2
    //   static "Track" MeshCollider tris=20000
    //   trigger "Checkpoint" BoxCollider overlaps=1
    //   contact "Car"/BoxCollider - "Track"/MeshCollider points=4
    std::string DumpText() const;

    // Physics internals.
    physics_detail::WorldImpl& impl() { return *impl_; }
    const physics_detail::WorldImpl& impl() const { return *impl_; }

private:
    std::unique_ptr<physics_detail::WorldImpl> impl_;
};

}  // namespace engine
