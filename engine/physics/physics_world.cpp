// The physics world: registration of bodies and colliders, the sync from Transforms into Bullet, the fixed step,
// the write-back of poses and the trigger / collision bookkeeping.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/collision.h"

namespace engine {

using namespace physics_detail;

namespace physics_detail {

namespace {

// Velocity below which a contact counts as not sliding (static friction applies).
constexpr float kStaticSlipSpeed = 0.05f;
// Bodies slower than this (m/s, rad/s) for two seconds fall asleep.
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;

bool NearlyIdentity(const btTransform& t) {
    return t.getOrigin().length2() < 1e-12f && std::abs(std::abs(t.getRotation().w()) - 1.0f) < 1e-7f;
}

// Pose of a Transform without scale.
btTransform PoseOf(const Transform* t) { return MakeBt(t->position(), t->rotation()); }

btVector3 PointVelocity(const btCollisionObject* o, const btVector3& p) {
    if (const btRigidBody* b = btRigidBody::upcast(o)) return b->getVelocityInLocalPoint(p - b->getCenterOfMassPosition());
    return {0, 0, 0};
}

void AppendReceivers(GameObject* go, std::vector<Ref<Component>>& out) {
    if (!go || !go->alive() || !go->activeInHierarchy() || go->destroyRequested) return;
    for (auto& c : go->components()) {
        const auto& st = c->engineState();
        // Disabled components hear contacts too, so a script can switch itself on in response to one.
        if (st.destroyed || !st.awoken) continue;
        out.emplace_back(c.get());
    }
}

// Components that hear about a collider's contacts: those of its object and of its body's object.
std::vector<Ref<Component>> Receivers(Collider* c) {
    std::vector<Ref<Component>> out;
    if (!c) return out;
    GameObject* go = c->gameObject();
    AppendReceivers(go, out);
    GameObject* bodyGo = nullptr;
    if (ColliderState* cs = c->physicsState()) {
        if (cs->owner && cs->owner->rb) bodyGo = cs->owner->rb->gameObject();
    } else if (go) {
        // The collider is leaving the world (disabled or destroyed): its exits still reach the body's object.
        if (Rigidbody* rb = go->GetComponentInParent<Rigidbody>()) bodyGo = rb->gameObject();
    }
    if (bodyGo && bodyGo != go) AppendReceivers(bodyGo, out);
    return out;
}

}  // namespace

MaterialValues MaterialValues::Of(const PhysicMaterial* m) {
    MaterialValues v;
    if (!m) return v;
    v.dynamicFriction = m->dynamicFriction;
    v.staticFriction = m->staticFriction;
    v.bounciness = m->bounciness;
    v.frictionCombine = m->frictionCombine;
    v.bounceCombine = m->bounceCombine;
    return v;
}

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

bool FilterCallback::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const int c0 = o0->getUserIndex(), c1 = o1->getUserIndex();
    const bool t0 = IsTriggerClass(c0), t1 = IsTriggerClass(c1);
    if (t0 && t1) return false;
    if (t0 || t1) return c0 == kBody || c1 == kBody || c0 == kBodyTrigger || c1 == kBodyTrigger;
    // Two solids: at least one must be a dynamic body.
    return !o0->isStaticOrKinematicObject() || !o1->isStaticOrKinematicObject();
}

MaterialValues CombineMaterials(const MaterialValues& a, const MaterialValues& b) {
    MaterialValues r;
    r.dynamicFriction = PhysicMaterial::Combine(a.dynamicFriction, a.frictionCombine, b.dynamicFriction, b.frictionCombine);
    r.staticFriction = PhysicMaterial::Combine(a.staticFriction, a.frictionCombine, b.staticFriction, b.frictionCombine);
    r.bounciness = PhysicMaterial::Combine(a.bounciness, a.bounceCombine, b.bounciness, b.bounceCombine);
    return r;
}

namespace {
void ApplyMaterial(btManifoldPoint& cp, const btCollisionObject* o0, const btCollisionObject* o1,
                   const ColliderState* c0, const ColliderState* c1) {
    const MaterialValues m = CombineMaterials(c0->material, c1->material);
    float friction = m.dynamicFriction;
    if (m.staticFriction != m.dynamicFriction) {
        btVector3 rel = PointVelocity(o0, cp.getPositionWorldOnA()) - PointVelocity(o1, cp.getPositionWorldOnB());
        rel -= cp.m_normalWorldOnB * rel.dot(cp.m_normalWorldOnB);
        if (rel.length() < kStaticSlipSpeed) friction = m.staticFriction;
    }
    cp.m_combinedFriction = std::max(0.0f, friction);
    cp.m_combinedRestitution = std::clamp(m.bounciness, 0.0f, 1.0f);
}
}  // namespace

namespace {
bool IsTriangleMesh(const btCollisionObjectWrapper* w) {
    if (w->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE) return false;
    const int root = w->getCollisionObject()->getCollisionShape()->getShapeType();
    return root == TRIANGLE_MESH_SHAPE_PROXYTYPE || root == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE;
}

// A contact whose normal is (now) the triangle's own normal measures its depth to the triangle's plane. The
// narrow phase measured it along its first normal, which near a seam can be far deeper than the surface is.
// Mesh on side B.
void ResetFaceDepth(btManifoldPoint& cp, const btCollisionObjectWrapper* mesh) {
    const auto* tri = static_cast<const btTriangleShape*>(mesh->getCollisionShape());
    const btTransform& t = mesh->getWorldTransform();
    btVector3 n = t.getBasis() * (tri->m_vertices1[1] - tri->m_vertices1[0]).cross(tri->m_vertices1[2] - tri->m_vertices1[0]);
    if (n.length2() < 1e-12f) return;
    n.normalize();
    if (n.dot(cp.m_normalWorldOnB) < 0.9999f) return;
    const btVector3 pA = cp.m_positionWorldOnA;
    cp.m_distance1 = n.dot(pA - t * tri->m_vertices1[0]);
    cp.m_positionWorldOnB = pA - cp.m_normalWorldOnB * cp.m_distance1;
    cp.m_localPointB = t.invXform(cp.m_positionWorldOnB);
}

// Bullet's edge smoothing expects the mesh to be the point's side B. Which side a mesh lands on depends on the
// broadphase's pair order (the older proxy is side A), so a mesh on side A is smoothed on a mirrored copy of
// the point and the result mirrored back.
void SmoothMeshEdge(btManifoldPoint& cp, const btCollisionObjectWrapper* mesh, const btCollisionObjectWrapper* other,
                    int part, int index, bool meshIsA) {
    if (!meshIsA) {
        btAdjustInternalEdgeContacts(cp, mesh, other, part, index);
        ResetFaceDepth(cp, mesh);
        return;
    }
    btManifoldPoint m = cp;
    m.m_localPointB = cp.m_localPointA;
    m.m_localPointA = cp.m_localPointB;
    m.m_positionWorldOnB = cp.m_positionWorldOnA;
    m.m_positionWorldOnA = cp.m_positionWorldOnB;
    m.m_normalWorldOnB = -cp.m_normalWorldOnB;
    btAdjustInternalEdgeContacts(m, mesh, other, part, index);
    ResetFaceDepth(m, mesh);
    cp.m_normalWorldOnB = -m.m_normalWorldOnB;
    cp.m_distance1 = m.m_distance1;
    cp.m_positionWorldOnA = m.m_positionWorldOnB;
    cp.m_localPointA = m.m_localPointB;
}
}  // namespace

bool ContactAddedCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                          const btCollisionObjectWrapper* w1, int part1, int index1) {
    // Smooth internal mesh edges: a contact on the seam between two triangles takes the surface's normal, so a
    // wheel or a box sliding over a track piece does not catch on the seams.
    if (IsTriangleMesh(w1))
        SmoothMeshEdge(cp, w1, w0, part1, index1, false);
    else if (IsTriangleMesh(w0))
        SmoothMeshEdge(cp, w0, w1, part0, index0, true);
    const btCollisionObject* o0 = w0->getCollisionObject();
    const btCollisionObject* o1 = w1->getCollisionObject();
    if (IsOurs(o0) && IsOurs(o1)) {
        const ColliderState* c0 = WorldImpl::ColliderFor(o0, index0);
        const ColliderState* c1 = WorldImpl::ColliderFor(o1, index1);
        if (c0 && c1) ApplyMaterial(cp, o0, o1, c0, c1);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

WorldImpl::WorldImpl(PhysicsWorld* o) : owner(o) {
    config = std::make_unique<btDefaultCollisionConfiguration>();
    // A box or hull lying flat on a triangle gets a full set of contact points in its first step (not one
    // per step), so it settles at once instead of rocking and creeping on the mesh.
    config->setConvexConvexMultipointIterations(3, 3);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    ghostPairs = std::make_unique<btGhostPairCallback>();
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairs.get());
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->setGravity(ToBt(gravity));
    world->getPairCache()->setOverlapFilterCallback(&filter);
    world->getSolverInfo().m_numIterations = 10;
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
    cs->collider = c;
    cs->world = this;
    cs->ref = c;
    c->set_physicsState(cs.get());
    colliders.push_back(std::move(cs));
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
    bodies.push_back(std::move(bs));
    structureDirty = true;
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
}

// ---- sync ---------------------------------------------------------------------------------------------------------

BodyState* WorldImpl::FindOwner(Collider* c) const {
    for (Transform* t = c->transform(); t; t = t->parent()) {
        for (auto& comp : t->gameObject()->components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            if (rb && rb->physicsState() && !comp->engineState().destroyed) return rb->physicsState();
        }
    }
    return nullptr;
}

void WorldImpl::LayerFilter(int layer, int& group, int& mask) const {
    const int l = std::clamp(layer, 0, 31);
    group = static_cast<int>(1u << l);
    mask = static_cast<int>(collideMask[static_cast<size_t>(l)]);
}

void WorldImpl::ResolveOwner(ColliderState& cs) {
    cs.needsResolve = false;
    BodyState* newOwner = FindOwner(cs.collider);
    const bool trig = cs.collider->isTrigger;
    if (newOwner == cs.owner && trig == cs.isTrigger && (cs.owner || cs.object)) return;
    if (BodyState* old = cs.owner) {
        auto& list = cs.isTrigger ? old->triggers : old->colliders;
        list.erase(std::remove(list.begin(), list.end(), &cs), list.end());
        if (!cs.isTrigger) old->dirty = true;
    }
    RemoveOwnObject(cs);
    cs.object.reset();
    cs.owner = newOwner;
    cs.isTrigger = trig;
    cs.childIndex = -1;
    if (newOwner) {
        if (trig)
            newOwner->triggers.push_back(&cs);
        else {
            newOwner->colliders.push_back(&cs);
            newOwner->dirty = true;
        }
    }
    cs.shape = nullptr;  // rebuilt for the new role (a mesh may need to become its hull)
}

void WorldImpl::RemoveOwnObject(ColliderState& cs) {
    if (cs.inWorld && cs.object) world->removeCollisionObject(cs.object.get());
    cs.inWorld = false;
}

void WorldImpl::AddOwnObject(ColliderState& cs) {
    if (!cs.object) {
        if (cs.isTrigger)
            cs.object = std::make_unique<btPairCachingGhostObject>();
        else
            cs.object = std::make_unique<btCollisionObject>();
    }
    btCollisionObject* o = cs.object.get();
    o->setCollisionShape(cs.shape);
    o->setUserPointer(&cs);
    int flags = 0;
    if (cs.isTrigger) {
        flags = btCollisionObject::CF_NO_CONTACT_RESPONSE |
                (cs.owner ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT);
        o->setUserIndex(cs.owner ? kBodyTrigger : kStaticTrigger);
    } else {
        flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        o->setUserIndex(kStaticCollider);
    }
    o->setCollisionFlags(flags);
    if (cs.owner)
        o->forceActivationState(DISABLE_DEACTIVATION);
    else
        o->forceActivationState(ISLAND_SLEEPING);  // static: never simulated, only collided with
    cs.layer = cs.collider->gameObject()->layer();
    LayerFilter(cs.layer, cs.group, cs.mask);
    PlaceOwnObject(cs);
    world->addCollisionObject(o, cs.group, cs.mask);
    cs.inWorld = true;
}

void WorldImpl::PlaceOwnObject(ColliderState& cs) {
    if (!cs.object) return;
    btTransform t;
    if (cs.owner && cs.owner->body)
        t = cs.owner->OriginTransform() * cs.inBody;
    else
        t = PoseOf(cs.collider->transform()) * cs.centerOffset;
    cs.object->setWorldTransform(t);
    cs.object->setInterpolationWorldTransform(t);
    if (cs.inWorld) world->updateSingleAabb(cs.object.get());
}

void WorldImpl::UpdateAttachedTriggers(BodyState& bs) {
    if (bs.triggers.empty() || !bs.body) return;
    const btTransform origin = bs.OriginTransform();
    for (ColliderState* cs : bs.triggers) {
        if (!cs->object) continue;
        const btTransform t = origin * cs->inBody;
        cs->object->setWorldTransform(t);
        if (cs->inWorld) world->updateSingleAabb(cs->object.get());
    }
}

void WorldImpl::RecordVersions(BodyState& bs) {
    bs.version = bs.rb->transform()->worldVersion();
    for (ColliderState* cs : bs.colliders)
        if (cs->collider) cs->version = cs->collider->transform()->worldVersion();
    for (ColliderState* cs : bs.triggers)
        if (cs->collider) cs->version = cs->collider->transform()->worldVersion();
}

void WorldImpl::RefilterAll() {
    for (auto& cs : colliders)
        if (cs->inWorld) {
            RemoveOwnObject(*cs);
            AddOwnObject(*cs);
        }
    for (auto& bs : bodies)
        if (bs->inWorld) {
            RemoveBodyFromWorld(*bs);
            AddBodyToWorld(*bs);
        }
}

void WorldImpl::Sync() {
    if (inStep) return;
    for (auto& b : deadBodies) RemoveBodyFromWorld(*b);
    for (auto& c : deadColliders) RemoveOwnObject(*c);

    const bool resolveAll = structureDirty;
    structureDirty = false;

    // Colliders: role (which body, trigger or not), shape, pose, material, layer.
    for (auto& up : colliders) {
        ColliderState& cs = *up;
        Collider* c = cs.collider;
        Transform* t = c->transform();
        const uint64_t ver = t->worldVersion();
        const bool moved = ver != cs.version;
        if (resolveAll || cs.needsResolve || moved || c->isTrigger != cs.isTrigger) ResolveOwner(cs);

        const ShapeDesc d = c->shapeDesc();
        const Vector3 scale = moved ? t->lossyScale() : cs.scale;
        const bool wantExact = d.kind == ShapeKind::TriangleMesh && !(cs.owner && !cs.isTrigger && cs.owner->rb &&
                                                                     !cs.owner->rb->isKinematic);
        const bool reshape = !cs.shape || !(d == cs.desc) || !(scale == cs.scale) ||
                             (d.kind == ShapeKind::TriangleMesh && wantExact != cs.builtTriangleMesh);
        cs.desc = d;
        cs.scale = scale;
        if (reshape) {
            RemoveOwnObject(cs);
            BuildShape(cs);
            if (cs.owner && !cs.isTrigger) cs.owner->dirty = true;
        }

        const MaterialValues mv = MaterialValues::Of(c->sharedMaterial.get());
        if (!(mv == cs.material)) {
            cs.material = mv;
            RefreshFriction();  // existing contacts take the new values too
            WakeTouching(cs);   // a body resting on the old material must feel the new one
        }

        const bool ownObject = !cs.owner || cs.isTrigger;
        if (ownObject) {
            if (cs.owner && (moved || reshape || !cs.object)) {
                cs.inBody = PoseOf(cs.owner->rb->transform()).inverse() * PoseOf(t) * cs.centerOffset;
            }
            if (!cs.inWorld)
                AddOwnObject(cs);
            else if (c->gameObject()->layer() != cs.layer) {
                RemoveOwnObject(cs);
                AddOwnObject(cs);
            } else if (moved)
                PlaceOwnObject(cs);
        } else if (moved && !reshape && !cs.owner->dirty) {
            // A collider of a body whose own pose inside the body may have been changed by the game.
            const btTransform inBody = PoseOf(cs.owner->rb->transform()).inverse() * PoseOf(t) * cs.centerOffset;
            const bool same = (inBody.getOrigin() - cs.inBody.getOrigin()).length2() < 1e-10f &&
                              std::abs(inBody.getRotation().dot(cs.inBody.getRotation())) > 1.0f - 1e-6f;
            if (!same && cs.owner->version == cs.owner->rb->transform()->worldVersion()) cs.owner->dirty = true;
        }
        cs.version = ver;
    }

    // Bodies: settings, shape rebuilds, teleports, kinematic targets.
    int iterations = owner->solverIterations;
    for (auto& up : bodies) {
        BodyState& bs = *up;
        Rigidbody* rb = bs.rb;
        ApplyBodySettings(bs, false);
        if (bs.dirty) {
            RebuildBody(bs);
        } else if (rb->transform()->worldVersion() != bs.version) {
            // The game moved the object: teleport the body there.
            const btTransform t = PoseOf(rb->transform()) * btTransform(btQuaternion::getIdentity(), ToBt(bs.com));
            bs.body->setWorldTransform(t);
            bs.body->setInterpolationWorldTransform(t);
            bs.body->activate(true);
            bs.hasPoses = false;
            RecordVersions(bs);
            UpdateAttachedTriggers(bs);
        }
        if (bs.hasMovePos || bs.hasMoveRot) {
            Vector3 p;
            Quaternion q;
            bs.OriginPose(p, q);
            if (bs.hasMovePos) p = bs.movePos;
            if (bs.hasMoveRot) q = bs.moveRot;
            const btTransform t = MakeBt(p, q) * btTransform(btQuaternion::getIdentity(), ToBt(bs.com));
            bs.body->setWorldTransform(t);
            // A dynamic body is teleported; a kinematic one sweeps there during the step (and pushes).
            if (!bs.kinematic) {
                bs.body->setInterpolationWorldTransform(t);
                bs.hasPoses = false;
            }
            bs.body->activate(true);
            UpdateAttachedTriggers(bs);
        }
        bs.preLin = bs.body->getLinearVelocity();
        bs.preAng = bs.body->getAngularVelocity();
        iterations = std::max(iterations, rb->solverIterations);
    }
    world->getSolverInfo().m_numIterations = std::max(1, iterations);

    deadBodies.clear();
    deadColliders.clear();
}

void WorldImpl::ApplyBodySettings(BodyState& bs, bool force) {
    Rigidbody* rb = bs.rb;
    if (rb->isKinematic != bs.kinematic || force) {
        bs.kinematic = rb->isKinematic;
        bs.dirty = true;
        // A non-convex mesh is exact on a kinematic body and its hull on a dynamic one.
        for (ColliderState* cs : bs.colliders)
            if (cs->desc.kind == ShapeKind::TriangleMesh) cs->shape = nullptr;
        for (ColliderState* cs : bs.colliders)
            if (!cs->shape && cs->collider) BuildShape(*cs);
    }
    if (bs.dirty) return;
    btRigidBody* b = bs.body.get();
    if (rb->mass != bs.mass) {
        float m = rb->mass;
        if (!(m > 0.0f)) {
            Log::Error("Rigidbody on '{}': mass must be above 0 (got {}); using 0.0001", rb->gameObject()->name(), m);
            m = 1e-4f;
            rb->mass = m;
        }
        const float old = bs.mass > 0 ? bs.mass : m;
        bs.inertia = bs.inertia * (m / old);
        bs.mass = m;
        if (!bs.kinematic) {
            b->setMassProps(m, ToBt(bs.inertia));
            b->updateInertiaTensor();
            b->activate(true);
        }
    }
    if (rb->useGravity != bs.useGravity) {
        bs.useGravity = rb->useGravity;
        if (bs.useGravity) {
            b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            b->setGravity(ToBt(gravity));
        } else {
            b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            b->setGravity(btVector3(0, 0, 0));
        }
        b->activate(true);
    }
    if (rb->constraints != bs.constraints) {
        bs.constraints = rb->constraints;
        auto c = bs.constraints;
        b->setLinearFactor(btVector3(HasConstraint(c, RigidbodyConstraints::FreezePositionX) ? 0.f : 1.f,
                                     HasConstraint(c, RigidbodyConstraints::FreezePositionY) ? 0.f : 1.f,
                                     HasConstraint(c, RigidbodyConstraints::FreezePositionZ) ? 0.f : 1.f));
        b->setAngularFactor(btVector3(HasConstraint(c, RigidbodyConstraints::FreezeRotationX) ? 0.f : 1.f,
                                      HasConstraint(c, RigidbodyConstraints::FreezeRotationY) ? 0.f : 1.f,
                                      HasConstraint(c, RigidbodyConstraints::FreezeRotationZ) ? 0.f : 1.f));
    }
    bs.drag = rb->drag;
    bs.angularDrag = rb->angularDrag;
    bs.maxAngular = rb->maxAngularVelocity;
    if (rb->gameObject()->layer() != bs.layer && bs.inWorld) {
        RemoveBodyFromWorld(bs);
        AddBodyToWorld(bs);
    }
}

void WorldImpl::AddBodyToWorld(BodyState& bs) {
    bs.layer = bs.rb->gameObject()->layer();
    LayerFilter(bs.layer, bs.group, bs.mask);
    world->addRigidBody(bs.body.get(), bs.group, bs.mask);
    if (!bs.useGravity || bs.kinematic) bs.body->setGravity(btVector3(0, 0, 0));
    bs.inWorld = true;
}

void WorldImpl::RemoveBodyFromWorld(BodyState& bs) {
    if (bs.inWorld && bs.body) world->removeRigidBody(bs.body.get());
    bs.inWorld = false;
}

void WorldImpl::RebuildBody(BodyState& bs) {
    Rigidbody* rb = bs.rb;
    Transform* t = rb->transform();

    // Keep the motion across the rebuild.
    btVector3 lin = ToBt(rb->detached().velocity), ang = ToBt(rb->detached().angularVelocity);
    btVector3 oldCom(0, 0, 0);
    const bool existed = bs.body != nullptr;
    btTransform origin = PoseOf(t);
    if (existed) {
        lin = bs.body->getLinearVelocity();
        ang = bs.body->getAngularVelocity();
        oldCom = bs.body->getCenterOfMassPosition();
        // While the Transform shows an interpolated pose, the body's own pose is the true one.
        if (t->worldVersion() == bs.version) origin = bs.OriginTransform();
        RemoveBodyFromWorld(bs);
    }
    const btTransform invOrigin = origin.inverse();

    // Colliders' poses inside the body.
    auto relPose = [&](ColliderState* cs) {
        Transform* ct = cs->collider->transform();
        return ct == t ? cs->centerOffset : invOrigin * PoseOf(ct) * cs->centerOffset;
    };
    std::vector<ColliderState*> live;
    for (ColliderState* cs : bs.colliders)
        if (cs->collider && cs->shape) {
            cs->inBody = relPose(cs);
            live.push_back(cs);
        }
    bs.colliders = live;
    for (ColliderState* cs : bs.triggers)
        if (cs->collider) cs->inBody = relPose(cs);

    // Centre of mass: the game's, or the volume-weighted centre of the colliders.
    Vector3 com;
    if (rb->detached().comSet) {
        com = rb->detached().com;
    } else {
        float vol = 0;
        btVector3 sum(0, 0, 0);
        for (ColliderState* cs : bs.colliders) {
            const float v = std::max(cs->volume, 1e-9f);
            sum += cs->inBody.getOrigin() * v;
            vol += v;
        }
        if (vol > 0) com = FromBt(sum / vol);
    }
    bs.com = com;
    const btTransform invCom(btQuaternion::getIdentity(), -ToBt(com));

    // Shape: the single collider's own shape when it sits at the centre of mass, else a compound.
    btCollisionShape* shape = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    bs.direct = false;
    if (bs.colliders.empty()) {
        if (!bs.empty) bs.empty = std::make_unique<btEmptyShape>();
        shape = bs.empty.get();
    } else if (bs.colliders.size() == 1 && NearlyIdentity(invCom * bs.colliders[0]->inBody)) {
        shape = bs.colliders[0]->shape;
        bs.direct = true;
        bs.colliders[0]->childIndex = 0;
    } else {
        compound = std::make_unique<btCompoundShape>(bs.colliders.size() > 8, static_cast<int>(bs.colliders.size()));
        for (size_t i = 0; i < bs.colliders.size(); ++i) {
            compound->addChildShape(invCom * bs.colliders[i]->inBody, bs.colliders[i]->shape);
            bs.colliders[i]->childIndex = static_cast<int>(i);
        }
        shape = compound.get();
    }

    // Mass and inertia (children's tensors moved to the centre of mass; the diagonal is used).
    float mass = rb->mass;
    if (!(mass > 0.0f)) {
        Log::Error("Rigidbody on '{}': mass must be above 0 (got {}); using 0.0001", rb->gameObject()->name(), mass);
        mass = 1e-4f;
        rb->mass = mass;
    }
    btMatrix3x3 tensor;
    tensor.setValue(0, 0, 0, 0, 0, 0, 0, 0, 0);
    float totalVol = 0;
    for (ColliderState* cs : bs.colliders) totalVol += std::max(cs->volume, 1e-9f);
    for (ColliderState* cs : bs.colliders) {
        const float m = mass * std::max(cs->volume, 1e-9f) / totalVol;
        btVector3 local(0, 0, 0);
        const int type = cs->shape->getShapeType();
        if (type == TRIANGLE_MESH_SHAPE_PROXYTYPE || type == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE ||
            type == EMPTY_SHAPE_PROXYTYPE) {
            btVector3 mn, mx;
            cs->shape->getAabb(btTransform::getIdentity(), mn, mx);
            const btVector3 e = mx - mn;
            local = btVector3(e.y() * e.y() + e.z() * e.z(), e.x() * e.x() + e.z() * e.z(), e.x() * e.x() + e.y() * e.y()) * (m / 12.0f);
        } else {
            cs->shape->calculateLocalInertia(m, local);
        }
        const btTransform child = invCom * cs->inBody;
        const btMatrix3x3 R = child.getBasis();
        btMatrix3x3 I;
        I.setValue(local.x(), 0, 0, 0, local.y(), 0, 0, 0, local.z());
        btMatrix3x3 Ic = R * I * R.transpose();
        const btVector3 d = child.getOrigin();
        const float d2 = d.length2();
        btMatrix3x3 pa;
        pa.setValue(d2 - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), d2 - d.y() * d.y(),
                    -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), d2 - d.z() * d.z());
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) tensor[r][col] += Ic[r][col] + pa[r][col] * m;
    }
    btVector3 inertia(tensor[0][0], tensor[1][1], tensor[2][2]);
    if (bs.colliders.empty()) inertia = btVector3(1, 1, 1) * (0.1f * mass);  // a 0.5 m ball
    for (int i = 0; i < 3; ++i) inertia[i] = std::max(inertia[i], 1e-6f * mass);
    bs.inertia = FromBt(inertia);
    bs.mass = mass;
    bs.kinematic = rb->isKinematic;

    if (!bs.body) {
        btRigidBody::btRigidBodyConstructionInfo ci(bs.kinematic ? 0.0f : mass, nullptr, shape,
                                                    bs.kinematic ? btVector3(0, 0, 0) : inertia);
        ci.m_friction = 0.6f;
        bs.body = std::make_unique<btRigidBody>(ci);
    } else {
        bs.body->setCollisionShape(shape);
        bs.body->setMassProps(bs.kinematic ? 0.0f : mass, bs.kinematic ? btVector3(0, 0, 0) : inertia);
    }
    bs.compound = std::move(compound);
    btRigidBody* b = bs.body.get();
    b->setUserPointer(&bs);
    b->setUserIndex(kBody);
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (bs.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b->setCollisionFlags(flags);
    b->setSleepingThresholds(kSleepLinear, kSleepAngular);
    b->setDamping(0, 0);  // drag is applied by the world (see Step)
    b->updateInertiaTensor();

    const btTransform comT = origin * btTransform(btQuaternion::getIdentity(), ToBt(com));
    b->setWorldTransform(comT);
    b->setInterpolationWorldTransform(comT);
    if (bs.kinematic) {
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        if (existed) lin += ang.cross(comT.getOrigin() - oldCom);
        b->setLinearVelocity(lin);
        b->setAngularVelocity(ang);
        b->forceActivationState(ACTIVE_TAG);
        b->activate(true);
    }

    bs.useGravity = rb->useGravity;
    b->setFlags(bs.useGravity ? (b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY) : (b->getFlags() | BT_DISABLE_WORLD_GRAVITY));
    bs.constraints = RigidbodyConstraints(~0u);  // force the factors below
    bs.dirty = false;
    AddBodyToWorld(bs);
    if (bs.useGravity && !bs.kinematic) b->setGravity(ToBt(gravity));
    ApplyBodySettings(bs, false);
    bs.hasPoses = false;
    RecordVersions(bs);
    UpdateAttachedTriggers(bs);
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
    Sync();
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
        for (auto& up : bodies) {
            BodyState& bs = *up;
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

    for (auto& up : bodies) {
        BodyState& bs = *up;
        if (!bs.rb || !bs.body) continue;
        const bool interp = bs.rb->interpolation == RigidbodyInterpolation::Interpolate && !bs.kinematic;
        if (bs.kinematic ? (bs.hasMovePos || bs.hasMoveRot) : (bs.body->isActive() || interp)) WriteBack(bs);
        bs.hasMovePos = bs.hasMoveRot = false;
    }

    // Scratch lists kept between steps (no allocation per step once they have grown).
    scratchSolid.clear();
    scratchTrig.clear();
    ScanContacts(scratchSolid, scratchTrig);
    DeliverStepEvents(scratchSolid, scratchTrig);
}

void WorldImpl::PreUpdate() {
    const float f = std::clamp(Engine::Current().time().fixedStepFraction, 0.0f, 1.0f);
    for (auto& up : bodies) {
        BodyState& bs = *up;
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

// ---- contacts -----------------------------------------------------------------------------------------------------

void WorldImpl::WakeTouching(ColliderState& cs) {
    const btCollisionObject* own = cs.object ? cs.object.get() : nullptr;
    const btCollisionObject* body = cs.owner && cs.owner->body ? cs.owner->body.get() : nullptr;
    if (cs.owner && cs.owner->body && !cs.isTrigger) cs.owner->body->activate(true);
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const btCollisionObject* other = (o0 == own || o0 == body) ? o1 : (o1 == own || o1 == body) ? o0 : nullptr;
        if (!other) continue;
        if (btRigidBody* rb = const_cast<btRigidBody*>(btRigidBody::upcast(other)); rb && !rb->isStaticOrKinematicObject())
            rb->activate(true);
    }
}

void WorldImpl::RefreshFriction() {
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!IsOurs(o0) || !IsOurs(o1)) continue;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            btManifoldPoint& pt = m->getContactPoint(j);
            const ColliderState* c0 = ColliderFor(o0, pt.m_index0);
            const ColliderState* c1 = ColliderFor(o1, pt.m_index1);
            if (c0 && c1) ApplyMaterial(pt, o0, o1, c0, c1);
        }
    }
}

void WorldImpl::ScanContacts(std::vector<PairEntry>& solid, std::vector<PairEntry>& trig) {
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int nc = m->getNumContacts();
        if (nc == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!IsOurs(o0) || !IsOurs(o1)) continue;
        if (IsTriggerClass(o0->getUserIndex()) || IsTriggerClass(o1->getUserIndex())) continue;  // ScanTriggers
        ColliderState* lastA = nullptr;
        ColliderState* lastB = nullptr;
        for (int j = 0; j < nc; ++j) {
            btManifoldPoint& pt = m->getContactPoint(j);
            ColliderState* c0 = ColliderFor(o0, pt.m_index0);
            ColliderState* c1 = ColliderFor(o1, pt.m_index1);
            if (!c0 || !c1 || !c0->collider || !c1->collider) continue;
            // Sliding or sticking: refresh the friction of contacts whose materials tell the two apart.
            if (c0->material.staticFriction != c0->material.dynamicFriction ||
                c1->material.staticFriction != c1->material.dynamicFriction) {
                ApplyMaterial(pt, o0, o1, c0, c1);
            }
            // A point counts as touching when the surfaces overlap, nearly meet, or it pushed this step.
            if (pt.getDistance() > 0.001f && pt.getAppliedImpulse() <= 0.0f) continue;
            PairEntry e;
            if (c0 < c1) {
                e.a = c0;
                e.b = c1;
                e.aIsBody0 = true;
            } else {
                e.a = c1;
                e.b = c0;
                e.aIsBody0 = false;
            }
            if (e.a == lastA && e.b == lastB) continue;
            lastA = e.a;
            lastB = e.b;
            e.manifold = m;
            solid.push_back(e);
        }
    }
    ScanTriggers(trig);
    std::sort(solid.begin(), solid.end());
    std::sort(trig.begin(), trig.end());
}

void WorldImpl::ScanTriggers(std::vector<PairEntry>& trig) {
    // Each trigger's ghost knows which objects its box overlaps; the world's narrow phase has already measured
    // those pairs. A pair overlaps when one of its contact points has the shapes interpenetrating.
    btOverlappingPairCache* worldPairs = broadphase->getOverlappingPairCache();
    btManifoldArray manifolds;
    for (auto& up : colliders) {
        ColliderState* cs = up.get();
        if (!cs->isTrigger || !cs->inWorld || !cs->collider || !cs->object) continue;
        auto* ghost = static_cast<btPairCachingGhostObject*>(cs->object.get());
        btBroadphasePairArray& pairs = ghost->getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) {
            const btBroadphasePair* wp = worldPairs->findPair(pairs[i].m_pProxy0, pairs[i].m_pProxy1);
            if (!wp || !wp->m_algorithm) continue;
            manifolds.resize(0);
            wp->m_algorithm->getAllContactManifolds(manifolds);
            for (int k = 0; k < manifolds.size(); ++k) {
                const btPersistentManifold* m = manifolds[k];
                const bool ghostIs0 = m->getBody0() == ghost;
                const btCollisionObject* other = ghostIs0 ? m->getBody1() : m->getBody0();
                if (!IsOurs(other)) continue;
                ColliderState* last = nullptr;
                for (int j = 0; j < m->getNumContacts(); ++j) {
                    const btManifoldPoint& pt = m->getContactPoint(j);
                    if (pt.getDistance() >= 0.0f) continue;
                    ColliderState* oc = ColliderFor(other, ghostIs0 ? pt.m_index1 : pt.m_index0);
                    if (!oc || !oc->collider || oc == last) continue;
                    last = oc;
                    PairEntry e;
                    e.a = cs;
                    e.b = oc;
                    e.aIsBody0 = ghostIs0;
                    e.manifold = m;
                    trig.push_back(e);
                }
            }
        }
    }
}

namespace {
// Unique pairs of a sorted list.
std::vector<PairEntry> UniquePairs(const std::vector<PairEntry>& v) {
    std::vector<PairEntry> out;
    out.reserve(v.size());
    for (const auto& e : v)
        if (out.empty() || !out.back().samePair(e)) out.push_back(e);
    return out;
}

struct CollisionEvent {
    Ref<Collider> self;
    Collision collision;
    std::vector<Ref<Component>> receivers;
};

// Builds the collision as seen from side `aSide` (true: the pair's a) from every manifold entry of the pair.
Collision BuildCollision(const std::vector<PairEntry>& entries, size_t first, size_t last, bool aSide) {
    const PairEntry& head = entries[first];
    ColliderState* self = aSide ? head.a : head.b;
    ColliderState* other = aSide ? head.b : head.a;
    Collision c;
    c.collider = other->collider;
    c.rigidbody = other->owner && !other->isTrigger ? other->owner->rb : nullptr;
    c.gameObject = other->collider->gameObject();
    c.transform = c.rigidbody ? c.rigidbody->transform() : other->collider->transform();
    btVector3 impulse(0, 0, 0);
    btVector3 relVel(0, 0, 0);
    int count = 0;
    for (size_t k = first; k < last; ++k) {
        const PairEntry& e = entries[k];
        const btPersistentManifold* m = e.manifold;
        // Is `self` the manifold's body 0?
        const bool selfIsBody0 = aSide ? e.aIsBody0 : !e.aIsBody0;
        const btCollisionObject* selfObj = selfIsBody0 ? m->getBody0() : m->getBody1();
        const btCollisionObject* otherObj = selfIsBody0 ? m->getBody1() : m->getBody0();
        const BodyState* sb = WorldImpl::BodyOf(selfObj);
        const BodyState* ob = WorldImpl::BodyOf(otherObj);
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            const ColliderState* c0 = WorldImpl::ColliderFor(m->getBody0(), pt.m_index0);
            const ColliderState* c1 = WorldImpl::ColliderFor(m->getBody1(), pt.m_index1);
            const ColliderState* cs = selfIsBody0 ? c0 : c1;
            const ColliderState* co = selfIsBody0 ? c1 : c0;
            if (cs != self || co != other) continue;
            // Bullet's normal points from body 1 toward body 0.
            const btVector3 n = selfIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
            const btVector3 p = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
            ContactPoint cp;
            cp.point = FromBt(p);
            cp.normal = FromBt(n);
            cp.separation = pt.getDistance();
            cp.thisCollider = self->collider;
            cp.otherCollider = other->collider;
            c.contacts.push_back(cp);
            impulse += n * pt.getAppliedImpulse() + pt.m_lateralFrictionDir1 * pt.m_appliedImpulseLateral1 * (selfIsBody0 ? 1.f : -1.f) +
                       pt.m_lateralFrictionDir2 * pt.m_appliedImpulseLateral2 * (selfIsBody0 ? 1.f : -1.f);
            auto vel = [&](const BodyState* b) {
                if (!b || !b->body) return btVector3(0, 0, 0);
                return b->preLin + b->preAng.cross(p - b->body->getCenterOfMassPosition());
            };
            relVel += vel(ob) - vel(sb);
            ++count;
        }
    }
    c.impulse = FromBt(impulse);
    c.relativeVelocity = count ? FromBt(relVel / static_cast<float>(count)) : Vector3::zero();
    return c;
}
}  // namespace

void WorldImpl::DeliverStepEvents(const std::vector<PairEntry>& solid, const std::vector<PairEntry>& trig) {
    // Triggers: compare this step's overlaps with the last step's.
    std::vector<PairEntry> nowTrig = UniquePairs(trig);
    std::vector<std::pair<Ref<Collider>, Ref<Collider>>> enters, exits;
    {
        size_t i = 0, j = 0;
        while (i < overlaps.size() || j < nowTrig.size()) {
            if (j == nowTrig.size() || (i < overlaps.size() && overlaps[i] < nowTrig[j])) {
                exits.emplace_back(overlaps[i].a->collider, overlaps[i].b->collider);
                ++i;
            } else if (i == overlaps.size() || nowTrig[j] < overlaps[i]) {
                enters.emplace_back(nowTrig[j].a->collider, nowTrig[j].b->collider);
                ++j;
            } else {
                ++i;
                ++j;
            }
        }
    }
    overlaps = std::move(nowTrig);

    // Collisions: pairs that started touching.
    std::vector<CollisionEvent> events;
    std::vector<PairEntry>& nowTouch = scratchTouch;
    nowTouch.clear();
    size_t old = 0;
    for (size_t i = 0; i < solid.size();) {
        size_t k = i + 1;
        while (k < solid.size() && solid[k].samePair(solid[i])) ++k;
        const PairEntry& e = solid[i];
        while (old < touching.size() && touching[old] < e) ++old;
        const bool wasTouching = old < touching.size() && touching[old].samePair(e);
        if (!wasTouching) {
            for (bool aSide : {true, false}) {
                ColliderState* self = aSide ? e.a : e.b;
                CollisionEvent ev;
                ev.self = self->collider;
                ev.collision = BuildCollision(solid, i, k, aSide);
                ev.receivers = Receivers(self->collider);
                events.push_back(std::move(ev));
            }
        }
        nowTouch.push_back(e);
        i = k;
    }
    std::swap(touching, nowTouch);

    for (auto& [t, o] : exits)
        if (t && o) DeliverTrigger(false, t.get(), o.get());
    for (auto& [t, o] : enters)
        if (t && o) DeliverTrigger(true, t.get(), o.get());
    for (auto& ev : events) {
        // Skip events whose colliders went away during earlier callbacks.
        if (!ev.self || !ev.collision.collider || !ev.collision.collider->alive()) continue;
        for (auto& r : ev.receivers)
            if (Component* c = r.get(); c && !c->engineState().destroyed) c->OnCollisionEnter(ev.collision);
    }
}

void DeliverTrigger(bool enter, Collider* trigger, Collider* other) {
    Ref<Collider> tr(trigger), ot(other);
    auto tRecv = Receivers(trigger);
    auto oRecv = Receivers(other);
    for (auto& r : tRecv) {
        Component* c = r.get();
        if (!c || !ot || c->engineState().destroyed) continue;
        enter ? c->OnTriggerEnter(ot.get()) : c->OnTriggerExit(ot.get());
    }
    for (auto& r : oRecv) {
        Component* c = r.get();
        if (!c || !tr || c->engineState().destroyed) continue;
        enter ? c->OnTriggerEnter(tr.get()) : c->OnTriggerExit(tr.get());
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
            bs->body->activate(true);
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
