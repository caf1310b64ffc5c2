// The physics world: the Bullet world itself, registration of bodies and colliders, the fixed step (hooks, drag,
// Bullet's sub-steps) and the write-back of poses, and the PhysicsWorld front. The other parts of the world:
//   physics_sync.cpp      bringing added, edited and moved bodies and colliders into Bullet before a step
//   physics_body.cpp      (re)building a body's Bullet side; its mass and inertia in mass_properties.cpp
//   physics_contacts.cpp  the pair filter, contact materials, mesh edge smoothing, the scan of touching pairs
//   physics_events.cpp    trigger enter / exit and collision enter callbacks
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_internal.h"

namespace engine {

using namespace physics_detail;

namespace physics_detail {

btTransform PoseOf(const Transform* t) { return MakeBt(t->position(), t->rotation()); }

GameObject* ColliderState::gameObject() const { return collider ? collider->gameObject() : nullptr; }

btTransform ColliderState::ShapeWorldTransform() const {
    if (owner && !isTrigger && owner->body) return owner->OriginTransform() * inBody;
    if (object) return object->getWorldTransform();
    if (collider) return PoseOf(collider->transform()) * centerOffset;
    return btTransform::getIdentity();
}

GameObject* BodyState::gameObject() const { return rb ? rb->gameObject() : nullptr; }

btTransform BodyState::OriginTransform() const {
    const btTransform& t = body->getWorldTransform();
    btTransform o = t;
    o.setOrigin(t.getOrigin() - t.getBasis() * ToBt(com));
    return o;
}

void BodyState::OriginPose(Vector3& p, Quaternion& q) const {
    const btTransform o = OriginTransform();
    p = FromBt(o.getOrigin());
    q = FromBt(o.getRotation());
}

// ---- the world -------------------------------------------------------------------------------------------------

namespace {
btDefaultCollisionConstructionInfo CollisionConstructionInfo() {
    // Bullet fills its pools of contact manifolds and collision algorithms when the world is made (4096 of each
    // by default, about 4 MB touched up front). A level keeps a few hundred pairs at most; past the pool Bullet
    // takes each new one from the heap, so a smaller pool only changes where the memory comes from.
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
}
}  // namespace

WorldImpl::WorldImpl(PhysicsWorld* o) : owner(o) {
    config = std::make_unique<btDefaultCollisionConfiguration>(CollisionConstructionInfo());
    // A box or hull lying flat on a triangle gets a full set of contact points in its first step (not one
    // per step), so it settles at once instead of rocking and creeping on the mesh.
    config->setConvexConvexMultipointIterations(3, 3);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    ghostPairs = std::make_unique<btGhostPairCallback>();
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairs.get());
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<DynamicsWorld>(this, dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->setGravity(ToBt(gravity));
    world->getPairCache()->setOverlapFilterCallback(&filter);
    world->getSolverInfo().m_numIterations = 10;
    // The same step gives the same result whatever happened to the world's lists between steps. Bullet keeps its
    // overlapping pairs and contact manifolds in arrays whose order depends on their history (a removed entry
    // swaps with the last one, new pairs come in the broadphase tree's order), and the sequential solver's
    // result depends on the order of its contacts. With this flag Bullet visits the pairs sorted by the two
    // proxies' ids (so manifolds are made in that order) and sorts each island's manifolds by island and both
    // proxies' ids before solving (not only by island, with an unstable sort); manifolds without points are left
    // out of the islands.
    world->getDispatchInfo().m_deterministicOverlappingPairs = true;
    collideMask.fill(0xFFFFFFFFu);
}

WorldImpl::~WorldImpl() {
    for (auto& b : bodies) {
        if (b->rb) b->rb->set_physicsState(nullptr);
        if (b->inWorld) world->removeRigidBody(b->body.get());
    }
    for (auto& b : deadBodies)
        if (b->inWorld) world->removeRigidBody(b->body.get());
    for (auto& c : colliders) {
        if (c->watched) c->watched->RemoveWatch();
        if (c->collider) c->collider->set_physicsState(nullptr);
        if (c->inWorld) world->removeCollisionObject(c->object.get());
    }
    for (auto& c : deadColliders)
        if (c->inWorld) world->removeCollisionObject(c->object.get());
    world.reset();
    bodies.clear();
    deadBodies.clear();
    colliders.clear();
    deadColliders.clear();
}

ColliderState* WorldImpl::ColliderFor(const btCollisionObject* o, int index) {
    if (!IsOurs(o)) return nullptr;
    if (o->getUserIndex() != kBody) return static_cast<ColliderState*>(o->getUserPointer());
    auto* bs = static_cast<BodyState*>(o->getUserPointer());
    if (bs->direct) return bs->colliders.empty() ? nullptr : bs->colliders.front();
    if (index >= 0 && index < static_cast<int>(bs->colliders.size())) return bs->colliders[static_cast<size_t>(index)];
    return nullptr;
}

BodyState* WorldImpl::BodyOf(const btCollisionObject* o) {
    if (!IsOurs(o) || o->getUserIndex() != kBody) return nullptr;
    return static_cast<BodyState*>(o->getUserPointer());
}

// ---- registration -----------------------------------------------------------------------------------------------

void WorldImpl::AddCollider(Collider* c) {
    if (c->physicsState()) return;
    auto cs = std::make_unique<ColliderState>();
    cs->seq = nextColliderSeq++;
    cs->collider = c;
    cs->world = this;
    cs->ref = c;
    cs->watched = c->transform();
    cs->watched->AddWatch(this);
    collidersOn[cs->watched].push_back(cs.get());
    c->set_physicsState(cs.get());
    colliders.push_back(std::move(cs));
    shapesPending = true;
    contactsCarry = false;
}

void WorldImpl::RemoveCollider(Collider* c) {
    ColliderState* cs = c->physicsState();
    if (!cs) return;
    // Exit callbacks for its overlaps, delivered once the removal is complete.
    std::vector<std::pair<Ref<Collider>, Ref<Collider>>> exits;
    for (const auto& e : overlaps)
        if ((e.a == cs || e.b == cs) && e.a->collider && e.b->collider) exits.emplace_back(e.a->collider, e.b->collider);
    DropPairsOf(cs, false);

    c->set_physicsState(nullptr);
    cs->collider = nullptr;
    if (cs->watched) {
        if (auto it = collidersOn.find(cs->watched); it != collidersOn.end()) {
            std::erase(it->second, cs);
            if (it->second.empty()) collidersOn.erase(it);
        }
        cs->watched->RemoveWatch();
        cs->watched = nullptr;
    }
    if (BodyState* bs = cs->owner) {
        // The compound keeps the shape until the body is rebuilt; the state lives on until then.
        auto& list = cs->isTrigger ? bs->triggers : bs->colliders;
        if (!cs->isTrigger) bs->dirty = true;
        if (cs->isTrigger) list.erase(std::remove(list.begin(), list.end(), cs), list.end());
    }
    if (!inStep) RemoveOwnObject(*cs);
    for (auto it = colliders.begin(); it != colliders.end(); ++it)
        if (it->get() == cs) {
            deadColliders.push_back(std::move(*it));
            colliders.erase(it);
            break;
        }
    for (auto& [trigger, other] : exits)
        if (trigger && other) DeliverTrigger(false, trigger.get(), other.get());
}

void WorldImpl::AddBody(Rigidbody* rb) {
    if (rb->physicsState()) return;
    auto bs = std::make_unique<BodyState>();
    bs->rb = rb;
    bs->world = this;
    rb->set_physicsState(bs.get());
    bs->seq = nextSeq++;
    bodies.push_back(std::move(bs));
    structureDirty = true;
    contactsCarry = false;
}

void WorldImpl::RemoveBody(Rigidbody* rb) {
    BodyState* bs = rb->physicsState();
    if (!bs) return;
    if (bs->body) {
        rb->detached().velocity = FromBt(bs->body->getLinearVelocity());
        rb->detached().angularVelocity = FromBt(bs->body->getAngularVelocity());
    }
    for (ColliderState* cs : bs->colliders)
        if (cs->owner == bs) {
            cs->owner = nullptr;
            cs->needsResolve = true;
        }
    for (ColliderState* cs : bs->triggers) {
        cs->owner = nullptr;
        cs->needsResolve = true;
    }
    bs->triggers.clear();
    forcedBodies.erase(std::remove(forcedBodies.begin(), forcedBodies.end(), bs), forcedBodies.end());
    // It stays in the awake set (skipped, without its component) until the next sync frees it.
    if (!inStep) RemoveBodyFromWorld(*bs);
    rb->set_physicsState(nullptr);
    bs->rb = nullptr;
    for (auto it = bodies.begin(); it != bodies.end(); ++it)
        if (it->get() == bs) {
            deadBodies.push_back(std::move(*it));
            bodies.erase(it);
            break;
        }
    structureDirty = true;
}

void WorldImpl::DropPairsOf(ColliderState* cs, bool /*deliverExits*/) {
    auto involves = [cs](const PairEntry& e) { return e.a == cs || e.b == cs; };
    overlaps.erase(std::remove_if(overlaps.begin(), overlaps.end(), involves), overlaps.end());
    touching.erase(std::remove_if(touching.begin(), touching.end(), involves), touching.end());
    contactsCarry = false;
}

// ---- step -----------------------------------------------------------------------------------------------------

void WorldImpl::WriteBack(BodyState& bs) {
    Rigidbody* rb = bs.rb;
    btRigidBody* b = bs.body.get();
    if (!bs.kinematic) {
        // Angular speed limit.
        const btVector3 w = b->getAngularVelocity();
        const float max = std::max(0.0f, bs.maxAngular);
        if (w.length2() > max * max) b->setAngularVelocity(w * (max / w.length()));
    }
    Vector3 p;
    Quaternion q;
    bs.OriginPose(p, q);
    if (rb->interpolation == RigidbodyInterpolation::Interpolate && !bs.kinematic) {
        if (!bs.hasPoses) {
            bs.prevPos = p;
            bs.prevRot = q;
        } else {
            bs.prevPos = bs.curPos;
            bs.prevRot = bs.curRot;
        }
        bs.curPos = p;
        bs.curRot = q;
        bs.hasPoses = true;
    } else {
        rb->transform()->SetPositionAndRotation(p, q);
        RecordVersions(bs);
    }
    UpdateAttachedTriggers(bs);
}

void WorldImpl::Step(float dt) {
    Sync(true);
    gContactAddedCallback = ContactAddedCallback;
    const int n = std::max(1, owner->substeps);
    const float sub = dt / static_cast<float>(n);
    inStep = true;
    stepDt = sub;
    for (int s = 0; s < n; ++s) {
        if (s > 0)
            for (BodyState* bs : forcedBodies)
                if (bs->body) {
                    bs->body->applyCentralForce(bs->stepForce);
                    bs->body->applyTorque(bs->stepTorque);
                }
        for (size_t i = 0; i < hooks.size(); ++i)
            if (hooks[i].pre && hooks[i].fn) {
                auto fn = hooks[i].fn;  // a hook may add or remove hooks
                fn(sub);
            }
        // Drag: the velocity after the step's forces is multiplied by 1 / (1 + drag * dt). Bullet adds the
        // forces (and gravity) during the step, so the factor is applied here the way that comes out equal.
        // It runs after the pre-step hooks, so their forces are damped too and a drag they set (the brake
        // drag of a car's wheel-force step) acts in this very sub-step.
        // Every awake body is in the awake set (bodies Bullet woke in the last sub-step were added to it then).
        for (size_t i = 0; i < awake.size(); ++i) {
            BodyState& bs = *awake[i];
            btRigidBody* b = bs.body.get();
            if (!b || bs.kinematic || !b->isActive() || !bs.rb) continue;
            bs.drag = bs.rb->drag;
            bs.angularDrag = bs.rb->angularDrag;
            if (bs.drag > 0) {
                btVector3 a = b->getTotalForce() * b->getInvMass();
                if (bs.useGravity) a += b->getGravity() * b->getLinearFactor();
                const float f = 1.0f / (1.0f + bs.drag * sub);
                b->setLinearVelocity((b->getLinearVelocity() + a * sub) * f - a * sub);
            }
            if (bs.angularDrag > 0) {
                const btVector3 alpha = b->getInvInertiaTensorWorld() * b->getTotalTorque();
                const float f = 1.0f / (1.0f + bs.angularDrag * sub);
                b->setAngularVelocity((b->getAngularVelocity() + alpha * sub) * f - alpha * sub);
            }
        }
        world->stepSimulation(sub, 0);
        for (size_t i = 0; i < hooks.size(); ++i)
            if (!hooks[i].pre && hooks[i].fn) {
                auto fn = hooks[i].fn;
                fn(sub);
            }
    }
    inStep = false;
    for (BodyState* bs : forcedBodies) {
        bs->stepForce.setZero();
        bs->stepTorque.setZero();
        bs->hasStepForce = false;
    }
    forcedBodies.clear();
    ++steps;

    // Write-back in the order the bodies were added (it moves attached triggers in the broadphase).
    SortAwake();
    if (verify) VerifyStep();
    for (BodyState* bp : awake) {
        BodyState& bs = *bp;
        if (!bs.rb || !bs.body) continue;
        const bool interp = bs.rb->interpolation == RigidbodyInterpolation::Interpolate && !bs.kinematic;
        if (bs.kinematic ? (bs.hasMovePos || bs.hasMoveRot) : (bs.body->isActive() || interp)) WriteBack(bs);
        bs.hasMovePos = bs.hasMoveRot = false;
    }
    PruneAwake();

    // Scratch lists kept between steps (no allocation per step once they have grown).
    scratchSolid.clear();
    scratchTrig.clear();
    ScanContacts(scratchSolid, scratchTrig);
    DeliverStepEvents(scratchSolid, scratchTrig);
}

void WorldImpl::PreUpdate() {
    const float f = std::clamp(Engine::Current().time().fixedStepFraction, 0.0f, 1.0f);
    // Interpolated bodies never leave the awake set.
    for (BodyState* bp : awake) {
        BodyState& bs = *bp;
        if (!bs.rb || !bs.body || !bs.hasPoses || bs.kinematic) continue;
        if (bs.rb->interpolation != RigidbodyInterpolation::Interpolate) continue;
        Transform* t = bs.rb->transform();
        if (t->worldVersion() != bs.version) continue;  // the game moved it: the next step teleports the body
        const Vector3 p = Vector3::LerpUnclamped(bs.prevPos, bs.curPos, f);
        const Quaternion q = Quaternion::Slerp(bs.prevRot, bs.curRot, f);
        if (p == t->position() && q == t->rotation()) continue;
        t->SetPositionAndRotation(p, q);
        RecordVersions(bs);
    }
}

// ---- the awake set ---------------------------------------------------------------------------------------------

void DynamicsWorld::synchronizeMotionStates() {
    // Bullet's own pass visits the same bodies; it would copy poses into motion states, which are not used here.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* b = m_nonStaticRigidBodies[i];
        if (!b->isActive() || b->isKinematicObject()) continue;
        if (BodyState* bs = WorldImpl::BodyOf(b); bs && !bs->listed) impl_->List(*bs);
    }
}

void WorldImpl::List(BodyState& bs) {
    if (bs.listed || !bs.rb) return;
    bs.listed = true;
    awake.push_back(&bs);
}

void WorldImpl::Wake(BodyState& bs) {
    if (bs.body) bs.body->activate(true);
    List(bs);
}

void WorldImpl::SortAwake() {
    if (awakeSorted == awake.size()) return;
    auto bySeq = [](const BodyState* a, const BodyState* b) { return a->seq < b->seq; };
    if (awake.size() - awakeSorted > 16) {
        std::sort(awake.begin(), awake.end(), bySeq);
    } else {
        // A few woke: each goes to its place in the sorted part.
        for (size_t i = awakeSorted; i < awake.size(); ++i) {
            BodyState* bs = awake[i];
            auto at = std::upper_bound(awake.begin(), awake.begin() + static_cast<std::ptrdiff_t>(i), bs, bySeq);
            std::move_backward(at, awake.begin() + static_cast<std::ptrdiff_t>(i), awake.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            *at = bs;
        }
    }
    awakeSorted = awake.size();
}

// After the write-back: bodies with nothing more to do per step leave the set. What the next sync would read from
// a body that left (its velocities before the step) is kept now; it cannot change until the body is listed again.
void WorldImpl::PruneAwake() {
    size_t out = 0;
    for (BodyState* bs : awake) {
        bs->seenStep = steps;
        bool keep = false;
        if (bs->rb && bs->body) {
            btRigidBody* b = bs->body.get();
            if (bs->kinematic)
                // A kinematic body's velocity comes from its last move: it stays until that has settled.
                keep = b->getLinearVelocity() != bs->preLin || b->getAngularVelocity() != bs->preAng;
            else
                keep = b->isActive() || bs->rb->interpolation == RigidbodyInterpolation::Interpolate;
            if (!keep) {
                bs->preLin = b->getLinearVelocity();
                bs->preAng = b->getAngularVelocity();
            }
        }
        if (keep)
            awake[out++] = bs;
        else
            bs->listed = false;
    }
    awake.resize(out);
    awakeSorted = out;
}

// Cross-check (tests): every body the step has to visit is in the awake set.
void WorldImpl::VerifyStep() {
    for (auto& up : bodies) {
        BodyState& bs = *up;
        if (!bs.rb || !bs.body || bs.listed) continue;
        const bool interp = bs.rb->interpolation == RigidbodyInterpolation::Interpolate && !bs.kinematic;
        const bool visit = bs.kinematic ? (bs.hasMovePos || bs.hasMoveRot) : (bs.body->isActive() || interp);
        if (visit) {
            ++verifyFaults;
            Log::Error("physics: body \"{}\" needs the step but is not in the awake set", bs.rb->gameObject()->name());
        }
    }
}

}  // namespace physics_detail

// ---- PhysicsWorld ---------------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<WorldImpl>(this)) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Ensure() {
    Engine& e = Engine::Current();
    if (auto* w = e.FindSubsystem<PhysicsWorld>()) return *w;
    return *e.EmplaceSubsystem<PhysicsWorld>();
}
PhysicsWorld* PhysicsWorld::Current() { return &Ensure(); }
PhysicsWorld* PhysicsWorld::Find() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->FindSubsystem<PhysicsWorld>() : nullptr;
}

void PhysicsWorld::FixedStep(float dt) {
    if (dt <= 0) return;
    impl_->Step(dt);
}
void PhysicsWorld::PreUpdate() { impl_->PreUpdate(); }

void PhysicsWorld::EndFrame() {
    // What a scene load (or anything this frame) added is built now: mesh trees, internal-edge maps, hulls and
    // bodies are ready before the first step, which then only steps.
    if (impl_->shapesPending) impl_->Sync();
}

PhysicsWorld::HookId PhysicsWorld::AddPreStep(StepHook hook) {
    const HookId id = impl_->nextHook++;
    impl_->hooks.push_back({id, std::move(hook), true});
    return id;
}
PhysicsWorld::HookId PhysicsWorld::AddPostStep(StepHook hook) {
    const HookId id = impl_->nextHook++;
    impl_->hooks.push_back({id, std::move(hook), false});
    return id;
}
void PhysicsWorld::RemoveHook(HookId id) {
    auto& h = impl_->hooks;
    if (impl_->inStep) {
        // Keep indices stable while the step walks the list; the empty slot is dropped afterwards.
        for (auto& x : h)
            if (x.id == id) x.fn = nullptr;
        return;
    }
    h.erase(std::remove_if(h.begin(), h.end(), [id](const auto& x) { return x.id == id || !x.fn; }), h.end());
}

Vector3 PhysicsWorld::gravity() const { return impl_->gravity; }
void PhysicsWorld::set_gravity(const Vector3& g) {
    impl_->gravity = g;
    impl_->world->setGravity(ToBt(g));
    for (auto& bs : impl_->bodies)
        if (bs->body && bs->useGravity && !bs->kinematic) {
            bs->body->setGravity(ToBt(g));
            impl_->Wake(*bs);
        }
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Error("IgnoreLayerCollision: layers must be 0..31 (got {} and {})", a, b);
        return;
    }
    auto& m = impl_->collideMask;
    const uint32_t before = m[static_cast<size_t>(a)];
    if (ignore) {
        m[static_cast<size_t>(a)] &= ~(1u << b);
        m[static_cast<size_t>(b)] &= ~(1u << a);
    } else {
        m[static_cast<size_t>(a)] |= (1u << b);
        m[static_cast<size_t>(b)] |= (1u << a);
    }
    if (m[static_cast<size_t>(a)] != before) impl_->RefilterAll();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (impl_->collideMask[static_cast<size_t>(a)] & (1u << b)) == 0;
}

bool PhysicsWorld::inStep() const { return impl_->inStep; }
float PhysicsWorld::stepDeltaTime() const { return impl_->stepDt; }
uint64_t PhysicsWorld::stepCount() const { return impl_->steps; }
void PhysicsWorld::SyncTransforms() { impl_->Sync(); }
int PhysicsWorld::awakeSetSize() const { return static_cast<int>(impl_->awake.size()); }
void PhysicsWorld::set_verifyAwakeSet(bool on) { impl_->verify = on; }
uint64_t PhysicsWorld::awakeSetFaults() const { return impl_->verifyFaults; }

namespace {
std::string Vec(const Vector3& v) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z); }
std::string Name(const ColliderState* cs) {
    return cs && cs->collider ? fmt::format("\"{}\"/{}", cs->collider->gameObject()->name(), cs->collider->TypeName())
                              : std::string("(gone)");
}
}  // namespace

std::string PhysicsWorld::DumpText() const {
    auto& w = *impl_;
    w.Sync();
    std::string out;
    for (auto& bs : w.bodies) {
        if (!bs->rb || !bs->body) continue;
        Vector3 p;
        Quaternion q;
        bs->OriginPose(p, q);
        out += fmt::format("body \"{}\" mass={:g}{} pos={} vel={} {} colliders={}\n", bs->rb->gameObject()->name(),
                           bs->mass, bs->kinematic ? " kinematic" : "", Vec(p), Vec(FromBt(bs->body->getLinearVelocity())),
                           bs->body->getActivationState() == ISLAND_SLEEPING ? "asleep" : "awake", bs->colliders.size());
    }
    for (auto& cs : w.colliders) {
        if (cs->owner && !cs->isTrigger) continue;
        if (cs->isTrigger) {
            int n = 0;
            for (auto& e : w.overlaps) n += e.a == cs.get();
            out += fmt::format("trigger {} overlaps={}\n", Name(cs.get()), n);
        } else if (cs->builtTriangleMesh && cs->meshData) {
            out += fmt::format("static {} tris={}\n", Name(cs.get()), cs->meshData->triangleCount());
        } else {
            out += fmt::format("static {}\n", Name(cs.get()));
        }
    }
    for (auto& e : w.touching) {
        int points = 0;
        const int n = w.dispatcher->getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = w.dispatcher->getManifoldByIndexInternal(i);
            for (int j = 0; j < m->getNumContacts(); ++j) {
                const auto& pt = m->getContactPoint(j);
                const ColliderState* c0 = WorldImpl::ColliderFor(m->getBody0(), pt.m_index0);
                const ColliderState* c1 = WorldImpl::ColliderFor(m->getBody1(), pt.m_index1);
                if ((c0 == e.a && c1 == e.b) || (c0 == e.b && c1 == e.a)) ++points;
            }
        }
        out += fmt::format("contact {} - {} points={}\n", Name(e.a), Name(e.b), points);
    }
    return out;
}

}  // namespace engine
