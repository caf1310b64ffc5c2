// The sync before every step (and before every query): bodies and colliders that were added, removed, edited or
// moved (Transform worldVersion) are brought into Bullet: a collider's role (which body it belongs to, trigger or
// not), shape, pose, material and layer; a body's settings, shape rebuild (physics_body.cpp), teleport and
// kinematic target. The world watches its colliders' transforms: only those that changed since the last sync
// (changedTransforms) have their pose and layer looked at; the designer fields of every collider are compared.
#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_internal.h"

namespace engine::physics_detail {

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
    if (cs.inWorld && cs.object) {
        world->removeCollisionObject(cs.object.get());
        ghosts.erase(std::remove(ghosts.begin(), ghosts.end(), &cs), ghosts.end());
        contactsCarry = false;
    }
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
    if (cs.isTrigger) ghosts.push_back(&cs);
    contactsCarry = false;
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
    if (!cs.isTrigger) contactsCarry = false;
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

void WorldImpl::TransformChanged(Transform* t) { changedTransforms.push_back(t); }

void WorldImpl::TransformGone(Transform* t) {
    changedTransforms.erase(std::remove(changedTransforms.begin(), changedTransforms.end(), t),
                            changedTransforms.end());
    if (t->watchCount() == 0) return;
    // The transform went with colliders still registered on it (not the usual order): forget it.
    if (auto it = collidersOn.find(t); it != collidersOn.end()) {
        for (ColliderState* cs : it->second) cs->watched = nullptr;
        collidersOn.erase(it);
    }
}

void WorldImpl::TakeChangedTransforms() {
    for (Transform* t : changedTransforms) {
        t->ClearWatchQueued();
        if (auto it = collidersOn.find(t); it != collidersOn.end())
            for (ColliderState* cs : it->second) cs->checkMove = true;
    }
    changedTransforms.clear();
}

bool WorldImpl::BodyPending(const BodyState& bs) const {
    // Anything added, removed or re-parented anywhere may change which colliders the body has.
    if (structureDirty || shapesPending || !deadBodies.empty() || !deadColliders.empty() ||
        Transform::parentChanges() != parentChangesSeen)
        return true;
    const Rigidbody& rb = *bs.rb;
    if (bs.dirty || !bs.body || bs.hasMovePos || bs.hasMoveRot || rb.isKinematic != bs.kinematic ||
        rb.mass != bs.mass || rb.transform()->worldVersion() != bs.version)
        return true;
    auto changed = [](const ColliderState* cs) {
        const Collider* c = cs->collider;
        return !c || cs->needsResolve || c->isTrigger != cs->isTrigger ||
               c->transform()->worldVersion() != cs->version || !(c->shapeDesc() == cs->desc);
    };
    for (const ColliderState* cs : bs.colliders)
        if (changed(cs)) return true;
    for (const ColliderState* cs : bs.triggers)
        if (changed(cs)) return true;
    return false;
}

void WorldImpl::Sync(bool forStep) {
    if (inStep) return;
    TakeChangedTransforms();
    // Without a re-parent since the last sync, a collider that moved still belongs to the body it had.
    reparented = Transform::parentChanges() != parentChangesSeen;
    parentChangesSeen = Transform::parentChanges();
    shapesPending = false;
    for (auto& b : deadBodies) RemoveBodyFromWorld(*b);
    for (auto& c : deadColliders) RemoveOwnObject(*c);
    if (!deadBodies.empty()) {
        awake.erase(std::remove_if(awake.begin(), awake.end(), [](const BodyState* b) { return !b->rb; }), awake.end());
        std::sort(awake.begin(), awake.end(), [](const BodyState* a, const BodyState* b) { return a->seq < b->seq; });
        awakeSorted = awake.size();
    }

    const bool resolveAll = structureDirty;
    structureDirty = false;
    for (auto& up : colliders) SyncCollider(*up, resolveAll);
    int iterations = owner->solverIterations;
    for (auto& up : bodies) {
        BodyState& bs = *up;
        // A body out of the awake set is asleep and unchanged unless its settings or its object say otherwise. A
        // sync for a query leaves an awake body alone too unless something changed (the step's sync takes its
        // velocities before the step).
        if (bs.listed ? forStep || BodyChanged(bs, false) : BodyChanged(bs, true)) {
            SyncBody(bs);
            List(bs);
        }
        iterations = std::max(iterations, bs.rb->solverIterations);
    }
    world->getSolverInfo().m_numIterations = std::max(1, iterations);

    deadBodies.clear();
    deadColliders.clear();
}

// A collider's role (which body, trigger or not), shape, pose, material, layer.
void WorldImpl::SyncCollider(ColliderState& cs, bool resolveAll) {
    Collider* c = cs.collider;
    // A transform that did not change since the last sync keeps the version recorded then: it is not read.
    const bool check = cs.checkMove || resolveAll || cs.needsResolve;
    cs.checkMove = false;
    Transform* t = check ? c->transform() : nullptr;
    const uint64_t ver = check ? t->worldVersion() : cs.version;
    if (verify && !check && (c->transform()->worldVersion() != cs.version ||
                             ((!cs.owner || cs.isTrigger) && cs.inWorld && c->gameObject()->layer() != cs.layer))) {
        ++verifyFaults;
        Log::Error("physics: collider on \"{}\" changed without its transform telling the world",
                   c->gameObject()->name());
    }
    const bool moved = ver != cs.version;
    if (resolveAll || cs.needsResolve || (moved && reparented) || c->isTrigger != cs.isTrigger) ResolveOwner(cs);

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
            if (!t) t = c->transform();
            cs.inBody = PoseOf(cs.owner->rb->transform()).inverse() * PoseOf(t) * cs.centerOffset;
        }
        if (!cs.inWorld)
            AddOwnObject(cs);
        else if (check && c->gameObject()->layer() != cs.layer) {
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

// Anything SyncBody would act on (for a body out of the awake set).
bool WorldImpl::BodyChanged(const BodyState& bs, bool interpolating) const {
    const Rigidbody& rb = *bs.rb;
    const GameObject* go = rb.gameObject();
    return bs.dirty || !bs.body || bs.hasMovePos || bs.hasMoveRot || rb.isKinematic != bs.kinematic ||
           rb.mass != bs.mass || rb.useGravity != bs.useGravity || rb.constraints != bs.constraints ||
           rb.drag != bs.drag || rb.angularDrag != bs.angularDrag || rb.maxAngularVelocity != bs.maxAngular ||
           (interpolating && rb.interpolation == RigidbodyInterpolation::Interpolate && !rb.isKinematic) ||
           go->layer() != bs.layer ||
           go->transform()->worldVersion() != bs.version;
}

// A body's settings, shape rebuild, teleport, kinematic target.
void WorldImpl::SyncBody(BodyState& bs) {
    Rigidbody* rb = bs.rb;
    ApplyBodySettings(bs, false);
    if (bs.dirty) {
        RebuildBody(bs);
    } else if (rb->transform()->worldVersion() != bs.version) {
        // The game moved the object: teleport the body there.
        const btTransform t = PoseOf(rb->transform()) * btTransform(btQuaternion::getIdentity(), ToBt(bs.com));
        bs.body->setWorldTransform(t);
        bs.body->setInterpolationWorldTransform(t);
        if (bs.inWorld) world->updateSingleAabb(bs.body.get());  // queries before the step find it there
        Wake(bs);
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
        Wake(bs);
        UpdateAttachedTriggers(bs);
    }
    bs.preLin = bs.body->getLinearVelocity();
    bs.preAng = bs.body->getAngularVelocity();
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
        const float m = UsableMass(*rb);
        const float old = bs.mass > 0 ? bs.mass : m;
        bs.inertia = bs.inertia * (m / old);
        bs.mass = m;
        if (!bs.kinematic) {
            b->setMassProps(m, ToBt(bs.inertia));
            b->updateInertiaTensor();
            Wake(bs);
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
        Wake(bs);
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
    contactsCarry = false;
}

void WorldImpl::RemoveBodyFromWorld(BodyState& bs) {
    if (bs.inWorld && bs.body) {
        world->removeRigidBody(bs.body.get());
        contactsCarry = false;
    }
    bs.inWorld = false;
}

}  // namespace engine::physics_detail
