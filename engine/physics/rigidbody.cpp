// Rigidbody component: the game's handle on a Bullet rigid body.
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/bullet_internal.h"

namespace engine {

using namespace physics_detail;

namespace {
// The live Bullet body, brought up to date first when the world has changes pending.
btRigidBody* Live(const Rigidbody* rb) {
    // A null state sends the callers to their fallback, usually detached_ or the Transform.
    BodyState* bs = rb->physicsState();
    if (!bs) return nullptr;
    WorldImpl* w = bs->world;
    if (!w->inStep) {
        // Skipped during a step, so a hook works on the body as it stands. A dirty body is left to
        // the Sync below, which also builds a body that does not exist yet.
        if (bs->body && !bs->dirty) w->ApplyBodySettings(*bs, false);  // e.g. a new mass before an impulse
        if (bs->dirty || !bs->body || w->structureDirty) w->Sync();
    }
    // Read again because Sync may have changed the state or created the body; pointers taken
    // before the sync must not be used after it.
    bs = rb->physicsState();
    return bs ? bs->body.get() : nullptr;
}

// As Live, but with every pending change of the body and its colliders applied first (for values that depend on
// the shapes, and the pose a move of the object gives it).
btRigidBody* Synced(const Rigidbody* rb) {
    BodyState* bs = rb->physicsState();
    if (!bs) return nullptr;
    if (!bs->world->inStep && bs->world->BodyPending(*bs)) bs->world->Sync();
    bs = rb->physicsState();
    return bs ? bs->body.get() : nullptr;
}

// Outside a step with more than one sub-step, the force is also summed in the body state, because
// what Bullet holds does not last beyond one Bullet step. With substeps = 4, two calls of 10 along
// x leave stepForce at 20 and list the body once.
void ApplyStepForce(BodyState* bs, const btVector3& force, const btVector3& torque) {
    btRigidBody* b = bs->body.get();
    b->applyCentralForce(force);
    b->applyTorque(torque);
    WorldImpl* w = bs->world;
    if (w->inStep || w->owner->substeps <= 1) return;  // inside a sub-step: acts on that sub-step only
    bs->stepForce += force;
    bs->stepTorque += torque;
    // The flag keeps a body from entering forcedBodies twice, however many forces it collects.
    if (!bs->hasStepForce) {
        bs->hasStepForce = true;
        w->forcedBodies.push_back(bs);
    }
}

// World inertia tensor times a vector (for angular accelerations).
btVector3 InertiaTimes(const BodyState* bs, const btVector3& v) {
    // The inertia is stored as a diagonal in the body's frame, so the vector is turned into that
    // frame, scaled per axis and turned back. With inertia (1, 2, 3) and a quarter turn about y,
    // world (0, 0, 1) lies along local x and is scaled by 1, not 3.
    const btMatrix3x3& R = bs->body->getWorldTransform().getBasis();
    const btVector3 local = R.transpose() * v;
    const btVector3 I = ToBt(bs->inertia);
    return R * btVector3(local.x() * I.x(), local.y() * I.y(), local.z() * I.z());
}
}  // namespace

// Settings and a custom centre of mass are copied; velocities and the link to a Bullet body are
// not, so a copy enters the world through its own OnEnable.
Rigidbody::Rigidbody(const Rigidbody& o)
    : Component(o),
      mass(o.mass),
      drag(o.drag),
      angularDrag(o.angularDrag),
      useGravity(o.useGravity),
      isKinematic(o.isKinematic),
      interpolation(o.interpolation),
      constraints(o.constraints),
      maxAngularVelocity(o.maxAngularVelocity),
      solverIterations(o.solverIterations) {
    detached_.comSet = o.detached_.comSet;
    detached_.com = o.detached_.com;
}

Rigidbody::~Rigidbody() {
    // The world was handed this component's pointer in OnEnable, so a body still registered here
    // must leave before the memory goes.
    if (state_) state_->world->RemoveBody(this);
}

void Rigidbody::OnEnable() { PhysicsWorld::Ensure().impl().AddBody(this); }
void Rigidbody::OnDisable() {
    if (state_) state_->world->RemoveBody(this);
}
void Rigidbody::OnDestroy() {
    if (state_) state_->world->RemoveBody(this);
}

Vector3 Rigidbody::velocity() const {
    if (btRigidBody* b = Live(this)) return FromBt(b->getLinearVelocity());
    return detached_.velocity;
}
void Rigidbody::set_velocity(const Vector3& v) {
    if (btRigidBody* b = Live(this)) {
        b->setLinearVelocity(ToBt(v));
        // Bullet does not move a sleeping body, so a non-zero velocity has to wake it. Zero leaves
        // a sleeper asleep.
        if (v != Vector3::zero()) b->activate(true);
        state_->world->List(*state_);
    } else {
        detached_.velocity = v;
    }
}
Vector3 Rigidbody::angularVelocity() const {
    if (btRigidBody* b = Live(this)) return FromBt(b->getAngularVelocity());
    return detached_.angularVelocity;
}
void Rigidbody::set_angularVelocity(const Vector3& w) {
    if (btRigidBody* b = Live(this)) {
        b->setAngularVelocity(ToBt(w));
        if (w != Vector3::zero()) b->activate(true);
        state_->world->List(*state_);
    } else {
        detached_.angularVelocity = w;
    }
}

Vector3 Rigidbody::centerOfMass() const {
    // Uses Synced, not Live, since a pending collider edit can shift the centre of mass.
    if (Synced(this)) return state_->com;
    return detached_.comSet ? detached_.com : Vector3::zero();
}
void Rigidbody::set_centerOfMass(const Vector3& local) {
    // Kept in detached_ even while a body exists, so the choice outlives the body. The dirty flag
    // defers the rebuild to the next sync, and several edits in a row cost one.
    detached_.comSet = true;
    detached_.com = local;
    if (state_) state_->dirty = true;
}
void Rigidbody::ResetCenterOfMass() {
    detached_.comSet = false;
    if (state_) state_->dirty = true;
}
Vector3 Rigidbody::worldCenterOfMass() const {
    if (btRigidBody* b = Synced(this)) return FromBt(b->getCenterOfMassPosition());
    return transform()->position() + transform()->rotation() * centerOfMass();
}
Vector3 Rigidbody::inertiaTensor() const {
    if (Synced(this)) return state_->inertia;
    return Vector3::zero();
}

Vector3 Rigidbody::position() const {
    if (Live(this)) {
        // Bullet's transform sits at the centre of mass, so the object's origin has to be worked
        // out from it.
        Vector3 p;
        Quaternion q;
        state_->OriginPose(p, q);
        return p;
    }
    return transform()->position();
}
Quaternion Rigidbody::rotation() const {
    if (Live(this)) {
        Vector3 p;
        Quaternion q;
        state_->OriginPose(p, q);
        return q;
    }
    return transform()->rotation();
}

namespace {
// Moves the Transform and the Bullet body together, at once. Bullet's pose is the origin pose
// shifted by the local centre of mass: p = (0, 1, 0) with com = (0, 0.5, 0) and no rotation gives
// (0, 1.5, 0).
void Teleport(Rigidbody* rb, const Vector3& p, const Quaternion& q) {
    rb->transform()->SetPositionAndRotation(p, q);
    btRigidBody* b = Live(rb);
    if (!b) return;
    BodyState* bs = rb->physicsState();
    const btTransform t = MakeBt(p, q) * btTransform(btQuaternion::getIdentity(), ToBt(bs->com));
    b->setWorldTransform(t);
    b->setInterpolationWorldTransform(t);
    if (bs->inWorld) bs->world->world->updateSingleAabb(b);  // queries before the step find it there
    bs->world->Wake(*bs);
    // Poses from before the jump are dropped so that interpolation does not blend across it.
    // Recording the versions then keeps the Transform write above from being taken for a new move.
    bs->hasPoses = false;
    bs->world->RecordVersions(*bs);
    bs->world->UpdateAttachedTriggers(*bs);
}
}  // namespace

void Rigidbody::set_position(const Vector3& p) { Teleport(this, p, rotation()); }
void Rigidbody::set_rotation(const Quaternion& q) { Teleport(this, position(), q.normalized()); }

void Rigidbody::MovePosition(const Vector3& p) {
    if (!state_) {
        transform()->set_position(p);
        return;
    }
    // Only a target is stored, so a later call before the step replaces it. Position and rotation
    // have separate flags and can be given alone.
    state_->hasMovePos = true;
    state_->movePos = p;
    state_->world->List(*state_);
}
void Rigidbody::MoveRotation(const Quaternion& q) {
    if (!state_) {
        transform()->set_rotation(q);
        return;
    }
    state_->hasMoveRot = true;
    state_->moveRot = q.normalized();
    state_->world->List(*state_);
}

// The mass-independent modes are scaled by mass so that Bullet's division cancels it: at mass
// 1200, an acceleration of 2 becomes a force of 2400, and a velocity change of 3 an impulse of
// 3600. Kinematic bodies ignore all modes.
void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    btRigidBody* b = Live(this);
    if (!b) {
        // Not simulated yet: keep instant changes, drop continuous forces.
        if (mode == ForceMode::Impulse && mass > 0) detached_.velocity += force / mass;
        if (mode == ForceMode::VelocityChange) detached_.velocity += force;
        return;
    }
    if (state_->kinematic) return;
    state_->world->Wake(*state_);
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: ApplyStepForce(state_, f, btVector3(0, 0, 0)); break;
        case ForceMode::Acceleration: ApplyStepForce(state_, f * state_->mass, btVector3(0, 0, 0)); break;
        case ForceMode::Impulse: b->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: b->applyCentralImpulse(f * state_->mass); break;
    }
}

void Rigidbody::AddRelativeForce(const Vector3& localForce, ForceMode mode) { AddForce(rotation() * localForce, mode); }

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    btRigidBody* b = Live(this);
    if (!b) {
        // An impulse would need the inertia tensor, which is known only with a body, so just the
        // velocity change is kept.
        if (mode == ForceMode::VelocityChange) detached_.angularVelocity += torque;
        return;
    }
    if (state_->kinematic) return;
    state_->world->Wake(*state_);
    const btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceMode::Force: ApplyStepForce(state_, btVector3(0, 0, 0), t); break;
        case ForceMode::Acceleration: ApplyStepForce(state_, btVector3(0, 0, 0), InertiaTimes(state_, t)); break;
        case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
        // setAngularVelocity does not apply the angular factor, so it is multiplied in here; an
        // axis with factor 0 keeps its velocity.
        case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + t * b->getAngularFactor()); break;
    }
}

void Rigidbody::AddRelativeTorque(const Vector3& localTorque, ForceMode mode) { AddTorque(rotation() * localTorque, mode); }

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& worldPosition, ForceMode mode) {
    btRigidBody* b = Live(this);
    if (!b) {
        // Without a body the point of attack is ignored and only the linear part counts.
        AddForce(force, mode);
        return;
    }
    if (state_->kinematic) return;
    state_->world->Wake(*state_);
    // Bullet measures the lever arm from the centre of mass, not from the object's origin.
    const btVector3 rel = ToBt(worldPosition) - b->getCenterOfMassPosition();
    btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Acceleration: f *= state_->mass; [[fallthrough]];
        // Split into force and torque so that both can be recorded for further sub-steps. The
        // linear factor keeps a locked axis from producing torque: rel = (2, 0, 0) and f = (0, 0,
        // 10) give (0, -20, 0), or nothing if z is locked.
        case ForceMode::Force: ApplyStepForce(state_, f, rel.cross(f * b->getLinearFactor())); break;
        case ForceMode::VelocityChange: f *= state_->mass; [[fallthrough]];
        case ForceMode::Impulse: b->applyImpulse(f, rel); break;
    }
}

void Rigidbody::AddExplosionForce(float explosionForce, const Vector3& explosionPosition, float explosionRadius,
                                  float upwardsModifier, ForceMode mode) {
    btRigidBody* b = Live(this);
    if (!b || state_->kinematic) return;
    // The point of the body nearest to the explosion.
    Vector3 point = FromBt(b->getCenterOfMassPosition());
    // Starting from the centre of mass gives a body without colliders a point to be pushed at.
    float best = Vector3::Distance(point, explosionPosition);
    for (ColliderState* cs : state_->colliders) {
        if (!cs->collider) continue;
        const Vector3 p = cs->collider->ClosestPoint(explosionPosition);
        const float d = Vector3::Distance(p, explosionPosition);
        if (d < best) {
            best = d;
            point = p;
        }
    }
    float scale = 1.0f;
    // Linear falloff by the nearest distance: radius 10 and distance 2.5 give 0.75, and the edge
    // gives 0. A radius of zero or less means full force at any distance.
    if (explosionRadius > 0) {
        if (best > explosionRadius) return;
        scale = 1.0f - best / explosionRadius;
    }
    // The lowered origin affects only the direction, not the falloff. With the explosion at the
    // origin, a point at (3, 0, 0) and a modifier of 4, the push is along (0.6, 0.8, 0).
    const Vector3 from = explosionPosition - Vector3::up() * upwardsModifier;
    Vector3 dir = point - from;
    // When the point and the lowered origin coincide there is no direction to normalize, so the
    // push goes straight up.
    dir = dir.sqrMagnitude() > 1e-12f ? dir.normalized() : Vector3::up();
    AddForceAtPosition(dir * (explosionForce * scale), point, mode);
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
    if (btRigidBody* b = Live(this)) return FromBt(b->getVelocityInLocalPoint(ToBt(worldPoint) - b->getCenterOfMassPosition()));
    // Same rule as Bullet's: linear velocity plus angular velocity crossed with the offset from
    // the centre of mass.
    return detached_.velocity + Vector3::Cross(detached_.angularVelocity, worldPoint - worldCenterOfMass());
}
Vector3 Rigidbody::GetRelativePointVelocity(const Vector3& localPoint) const {
    return GetPointVelocity(transform()->TransformPoint(localPoint));
}

void Rigidbody::Sleep() {
    btRigidBody* b = Live(this);
    if (!b || state_->kinematic) return;
    // Motion and pending forces are cleared first, so the body does not resume them when it wakes.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->clearForces();
    b->setActivationState(ISLAND_SLEEPING);
}
void Rigidbody::WakeUp() {
    if (Live(this)) state_->world->Wake(*state_);
}
bool Rigidbody::IsSleeping() const {
    btRigidBody* b = Live(this);
    // A component without a body reports false.
    return b && b->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace engine
