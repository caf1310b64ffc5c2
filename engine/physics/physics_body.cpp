// (Re)building a body's Bullet side when its colliders, their shapes or its kind changed: the colliders' poses
// inside the body, the centre of mass, the body's shape (the single collider's own, or a compound), mass and
// inertia (mass_properties.cpp), the Bullet body and its flags, and the pose and motion it keeps across the
// rebuild.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/transform.h"
#include "engine/physics/bullet_internal.h"

namespace engine::physics_detail {

namespace {

// Bodies slower than this (m/s, rad/s) for two seconds fall asleep.
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;

bool NearlyIdentity(const btTransform& t) {
    return t.getOrigin().length2() < 1e-12f && std::abs(std::abs(t.getRotation().w()) - 1.0f) < 1e-7f;
}

// What a body keeps across a rebuild: its motion and the pose of its object's origin.
struct KeptMotion {
    btVector3 lin, ang;
    btVector3 oldCom{0, 0, 0};  // centre of mass before (world)
    bool existed = false;
    btTransform origin;
};

// Takes the motion from the Bullet body (or, for a new one, what the game left on the component) and the body
// out of the world.
KeptMotion TakeMotion(WorldImpl& world, BodyState& bs) {
    Rigidbody* rb = bs.rb;
    Transform* t = rb->transform();
    KeptMotion k;
    k.lin = ToBt(rb->detached().velocity);
    k.ang = ToBt(rb->detached().angularVelocity);
    k.existed = bs.body != nullptr;
    k.origin = PoseOf(t);
    if (k.existed) {
        k.lin = bs.body->getLinearVelocity();
        k.ang = bs.body->getAngularVelocity();
        k.oldCom = bs.body->getCenterOfMassPosition();
        // While the Transform shows an interpolated pose, the body's own pose is the true one.
        if (t->worldVersion() == bs.version) k.origin = bs.OriginTransform();
        world.RemoveBodyFromWorld(bs);
    }
    return k;
}

// The colliders' poses inside the body (solid ones without a collider or shape any more are dropped).
void PlaceColliders(BodyState& bs, const btTransform& origin) {
    Transform* t = bs.rb->transform();
    const btTransform invOrigin = origin.inverse();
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
}

// The body's shape: the single collider's own shape when it sits at the centre of mass, else a compound (returned
// in `compound`), or an empty shape without colliders.
btCollisionShape* BodyShape(BodyState& bs, const btTransform& invCom, std::unique_ptr<btCompoundShape>& compound) {
    bs.direct = false;
    if (bs.colliders.empty()) {
        if (!bs.empty) bs.empty = std::make_unique<btEmptyShape>();
        return bs.empty.get();
    }
    if (bs.colliders.size() == 1 && NearlyIdentity(invCom * bs.colliders[0]->inBody)) {
        bs.direct = true;
        bs.colliders[0]->childIndex = 0;
        return bs.colliders[0]->shape;
    }
    compound = std::make_unique<btCompoundShape>(bs.colliders.size() > 8, static_cast<int>(bs.colliders.size()));
    for (size_t i = 0; i < bs.colliders.size(); ++i) {
        compound->addChildShape(invCom * bs.colliders[i]->inBody, bs.colliders[i]->shape);
        bs.colliders[i]->childIndex = static_cast<int>(i);
    }
    return compound.get();
}

// Creates the Bullet body, or gives the existing one its new shape and mass, and sets its flags.
void SetUpBulletBody(BodyState& bs, btCollisionShape* shape, float mass, const btVector3& inertia) {
    if (!bs.body) {
        btRigidBody::btRigidBodyConstructionInfo ci(bs.kinematic ? 0.0f : mass, nullptr, shape,
                                                    bs.kinematic ? btVector3(0, 0, 0) : inertia);
        ci.m_friction = 0.6f;
        bs.body = std::make_unique<btRigidBody>(ci);
    } else {
        bs.body->setCollisionShape(shape);
        bs.body->setMassProps(bs.kinematic ? 0.0f : mass, bs.kinematic ? btVector3(0, 0, 0) : inertia);
    }
}

void SetBodyFlags(BodyState& bs) {
    btRigidBody* b = bs.body.get();
    b->setUserPointer(&bs);
    b->setUserIndex(kBody);
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (bs.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b->setCollisionFlags(flags);
    b->setSleepingThresholds(kSleepLinear, kSleepAngular);
    b->setDamping(0, 0);  // drag is applied by the world (see Step)
    b->updateInertiaTensor();
}

// Puts the rebuilt body where its object is, with the motion it kept (a kinematic body stands still).
void PlaceBody(BodyState& bs, KeptMotion k) {
    btRigidBody* b = bs.body.get();
    const btTransform comT = k.origin * btTransform(btQuaternion::getIdentity(), ToBt(bs.com));
    b->setWorldTransform(comT);
    b->setInterpolationWorldTransform(comT);
    if (bs.kinematic) {
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        if (k.existed) k.lin += k.ang.cross(comT.getOrigin() - k.oldCom);
        b->setLinearVelocity(k.lin);
        b->setAngularVelocity(k.ang);
        b->forceActivationState(ACTIVE_TAG);
        b->activate(true);
    }
    bs.world->List(bs);
}

}  // namespace

void WorldImpl::RebuildBody(BodyState& bs) {
    Rigidbody* rb = bs.rb;
    contactsCarry = false;
    const KeptMotion kept = TakeMotion(*this, bs);
    PlaceColliders(bs, kept.origin);
    bs.com = CentreOfMass(*rb, bs.colliders);
    const btTransform invCom(btQuaternion::getIdentity(), -ToBt(bs.com));
    std::unique_ptr<btCompoundShape> compound;
    btCollisionShape* shape = BodyShape(bs, invCom, compound);

    const float mass = UsableMass(*rb);
    const btVector3 inertia = BodyInertia(bs.colliders, invCom, mass);
    bs.inertia = FromBt(inertia);
    bs.mass = mass;
    bs.kinematic = rb->isKinematic;
    SetUpBulletBody(bs, shape, mass, inertia);
    bs.compound = std::move(compound);  // the old compound goes only now that the body no longer uses it
    SetBodyFlags(bs);
    PlaceBody(bs, kept);

    btRigidBody* b = bs.body.get();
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

}  // namespace engine::physics_detail
