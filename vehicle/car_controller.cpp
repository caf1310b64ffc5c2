/*
 * Keeps a car's state between physics steps: gates driver input, answers speed and pose queries,
 * rights a rolled car, dents the body, and sheds and refits wheels. BuildCar fills in the fields
 * before Awake, which copies the damage settings and hooks PhysicsStep in ahead of the physics
 * step. A hit arrives at OnCollisionEnter, which may spark, dent and tear off a wheel, in that
 * order. Repair refits wheels at once but only starts the mesh repair, which Update then advances.
 * Where rules is set it takes over the upright check and is told of the start, damaging hits and
 * lost wheels.
 */
#include "vehicle/car_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "vehicle/car_builder.h"
#include "vehicle/car_damage.h"
#include "vehicle/car_wheel.h"
#include "vehicle/vehicle_rules.h"
#include "vehicle/vehicle_system.h"

namespace engine {

CarController::~CarController() = default;

Rigidbody* CarController::body() const { return rigidbody.get(); }

// Taking control away zeroes the pedals and steering but leaves the handbrake as it was, so a
// handbrake set by Stop stays on. Giving control back cancels brakingToStop_.
void CarController::SetCanControl(bool value) {
    canControl_ = value;
    if (value) brakingToStop_ = false;
    if (!value) {
        inputs_.throttle = 0;
        inputs_.brake = 0;
        inputs_.steer = 0;
    }
}

void CarController::SetEngineRunning(bool value) { engineRunning_ = value; }

void CarController::SetInputs(const CarInputs& in) {
    // Without control the whole input set is dropped, so the values left by SetCanControl or Stop
    // stay in force.
    if (!canControl_) return;
    inputs_.throttle = Mathf::Clamp01(in.throttle);
    inputs_.brake = Mathf::Clamp01(in.brake);
    inputs_.steer = Mathf::Clamp(in.steer, -1.0f, 1.0f);
    inputs_.handbrake = Mathf::Clamp01(in.handbrake);
}

// Writes the inputs directly, so it works without control too. While the car has control, the next
// SetInputs overwrites it.
void CarController::Stop() {
    inputs_.throttle = 0;
    inputs_.brake = 0;
    inputs_.steer = 0;
    inputs_.handbrake = 1;
}

float CarController::speedKmh() const {
    Rigidbody* rb = body();
    return rb ? rb->velocity().magnitude() * 3.6f : 0.0f;
}

// Signed, unlike speedKmh: the velocity is projected on the car's forward axis, so reversing gives
// a negative value and a pure sideways slide gives zero.
float CarController::forwardSpeed() const {
    Rigidbody* rb = body();
    return rb ? Vector3::Dot(rb->velocity(), rb->rotation() * Vector3::forward()) : 0.0f;
}

// The body's pose comes first because BuildCar turns interpolation on, so the transform may show a
// pose between two steps. The transform serves only when there is no body.
Vector3 CarController::position() const {
    Rigidbody* rb = body();
    return rb ? rb->position() : transform()->position();
}

Quaternion CarController::rotation() const {
    Rigidbody* rb = body();
    return rb ? rb->rotation() : transform()->rotation();
}

Vector3 CarController::BodyPoint(const Vector3& local) const { return position() + rotation() * local; }

int CarController::groundedWheelCount() const {
    int n = 0;
    for (const auto& w : wheels)
        if (w && !w->detached() && w->grounded) ++n;
    return n;
}

int CarController::attachedWheelCount() const {
    int n = 0;
    for (const auto& w : wheels)
        if (w && !w->detached()) ++n;
    return n;
}

bool CarController::isPlayer() const {
    // Find may give null, in which case no car counts as the player's.
    VehicleSystem* vs = VehicleSystem::Find();
    return vs && vs->activePlayerCar() == this;
}

void CarController::SetCollisionParticles(bool on) {
    if (CollisionSparks* s = sparks.get()) s->emit = on;
}

bool CarController::collisionParticles() const { return sparks && sparks->emit; }

void CarController::SetDeformation(DeformationMode mode, int resolution) {
    // Stored in params as well as in the deformers, because Awake sets the deformers' mode from
    // params and would otherwise undo a choice made before it.
    params.damage.mode = mode;
    params.damage.resolution = std::max(1, resolution);
    for (auto& dm : deformableMeshes)
        if (dm) dm->deformer().SetMode(mode, params.damage.resolution);
}

bool CarController::SetHandlingPreset(int index) {
    if (index < 0 || index >= kHandlingPresetCount) return false;
    presetIndex_ = index;
    return true;
}

void CarController::SetShowroomMode() {
    showroom_ = true;
    SetEngineRunning(false);
    for (auto& w : wheels) {
        if (!w) continue;
        // Refit before clearing detachable. With the flag off, DetachWheel refuses the wheel and
        // GetDetachableParts leaves it out.
        if (w->detached()) ReattachWheel(*w);
        w->detachable = false;
    }
    set_enabled(false);
}

std::vector<CarWheel*> CarController::GetDetachableParts() const {
    std::vector<CarWheel*> out;
    for (const auto& w : wheels)
        if (w && w->detachable && !w->detached()) out.push_back(w.get());
    return out;
}

float CarController::RollAngle() const { return rotation().eulerAngles().z; }

void CarController::ResetUpright() {
    // Only the heading survives: pitch and roll go to zero and the car is set 3 m higher to clear
    // what it lies on. Spin is cleared, linear velocity is not touched.
    const float yaw = rotation().eulerAngles().y;
    const Vector3 p = position() + Vector3(0, 3, 0);
    transform()->SetPositionAndRotation(p, Quaternion::Euler(0, yaw, 0));
    if (Rigidbody* rb = body()) rb->set_angularVelocity(Vector3::zero());
}

void CarController::DefaultUprightCheck(float dt) {
    Rigidbody* rb = body();
    if (speedKmh() >= 10 || (rb && rb->isKinematic) || !autoReset) return;
    const float roll = RollAngle();
    // The roll angle is taken as 0..360, so this means more than 60 degrees to either side: a lean
    // of -10 reads as 350 and is left alone, a car on its roof reads as 180.
    if (roll > 60 && roll < 300) {
        resetTime += dt;
        if (resetTime > 3) {
            ResetUpright();
            resetTime = 0;
        }
    }
}

// ---- lifecycle ----

void CarController::Awake() {
    if (Rigidbody* rb = body()) {
        rb->mass = params.mass;
        rb->set_centerOfMass(params.centerOfMass);
    }
    // IsDamagingCollision reads these copies, so a later change to the same settings in params has
    // no effect on it. The detach threshold is still read from params at the hit.
    damageEnabled = params.damage.enabled;
    meshDeformation = params.damage.meshDeformation;
    minCollisionImpulse = params.damage.minCollisionImpulse;
    damageLayerMask = LayerMask::GetMask(params.damage.layers);
    for (auto& dm : deformableMeshes)
        if (dm) dm->deformer().SetMode(params.damage.mode, params.damage.resolution);
    // The hook captures this, so it is registered once at most and has to be removed before the
    // car goes; OnDestroy does that.
    if (!hook_.value) {
        hook_.value = PhysicsWorld::Ensure().AddPreStep([this](float dt) { PhysicsStep(dt); });
    }
}

void CarController::Start() {
    if (rules) rules->OnCarStart(*this);
}

void CarController::UnregisterHook() {
    if (!hook_.value) return;
    // Find rather than Ensure: at shutdown the world may already be gone, and it should not be
    // created again just to remove a hook.
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->RemoveHook(hook_.value);
    hook_.value = 0;
}

void CarController::OnDestroy() {
    UnregisterHook();
    // Loose wheels were unparented by DetachWheel, so they are no longer part of the car's tree
    // and must be destroyed one by one.
    for (auto& go : looseWheels_.value)
        if (go) Destroy(go.get());
    looseWheels_.value.clear();
}

void CarController::Update() {
    const float dt = Time::deltaTime();
    for (auto& dm : deformableMeshes)
        if (dm && dm->deformer().repairing()) dm->deformer().StepRepair(dt);
}

void CarController::FixedUpdate() {
    // The upright reset moves the body: it is timed in physics steps, so it lands on the same step at any frame
    // rate.
    const float dt = Time::fixedDeltaTime();
    if (rules) rules->OnUprightResetCheck(*this, dt);
    else DefaultUprightCheck(dt);
}

// ---- repair and wheels ----

void CarController::Repair() {
    for (auto& dm : deformableMeshes)
        if (dm) dm->deformer().BeginRepair(repairDuration);
    for (auto& w : wheels)
        if (w && w->detached()) ReattachWheel(*w);
}

bool CarController::repairing() const {
    for (const auto& dm : deformableMeshes)
        if (dm && dm->deformer().repairing()) return true;
    return false;
}

bool CarController::IsWhole() const {
    for (const auto& w : wheels)
        if (w && w->detached()) return false;
    for (const auto& dm : deformableMeshes)
        if (dm && dm->deformer().damaged()) return false;
    return true;
}

bool CarController::DetachWheel(int index, const Vector3& impulse) {
    if (index < 0 || index >= kWheelCount) return false;
    CarWheel* w = wheels[static_cast<size_t>(index)].get();
    if (!w || w->detached() || !w->detachable) return false;
    Rigidbody* rb = body();
    // Centre and velocities are taken from the body first, so the wheel leaves with the motion
    // that point of the car had, including the part due to the car's turning.
    const Vector3 centre = BodyPoint(w->centreLocal());
    const Vector3 v = rb ? rb->GetPointVelocity(centre) : Vector3::zero();
    const Vector3 av = rb ? rb->angularVelocity() : Vector3::zero();

    GameObject* go = w->gameObject();
    w->MarkDetached(true);
    w->grounded = false;
    w->transform()->SetParent(nullptr, true);
    // Placed from the body's pose, not from where the wheel was last drawn (between two steps).
    w->transform()->SetPositionAndRotation(
        centre, rotation() * Quaternion::Euler(0, w->steerAngle, 0) * Quaternion::Euler(w->rollAngle, 0, 0));
    auto* wheelBody = go->AddComponent<Rigidbody>();
    wheelBody->mass = w->mass;
    wheelBody->drag = 0.05f;
    wheelBody->angularDrag = 0.2f;
    auto* col = go->AddComponent<SphereCollider>();
    col->radius = w->params.radius;
    // An impulse over a mass is a change of speed: 200 on a 20 kg wheel adds 10 m/s to the car's
    // own motion at that point.
    wheelBody->set_velocity(v + impulse * (1.0f / w->mass));
    // The rolling spin carries on about the car's right axis, on top of the body's own rotation.
    wheelBody->set_angularVelocity(av + rotation() * Vector3::right() * w->angularVelocity);
    looseWheels_.value.push_back(go);
    if (rules) rules->OnWheelDetached(*this, *w);
    return true;
}

void CarController::ReattachWheel(CarWheel& w) {
    GameObject* go = w.gameObject();
    // Undoes what DetachWheel added. Both components are disabled before Destroy, so they are
    // switched off whenever the removal itself takes place.
    if (auto* col = go->GetComponent<SphereCollider>()) {
        col->set_enabled(false);
        Destroy(col);
    }
    if (auto* rb = go->GetComponent<Rigidbody>()) {
        rb->set_enabled(false);
        Destroy(rb);
    }
    auto& loose = looseWheels_.value;
    // The wheel belongs to the car again, so it must leave the list that OnDestroy destroys.
    loose.erase(std::remove_if(loose.begin(), loose.end(), [&](const Ref<GameObject>& r) { return r.get() == go; }),
                loose.end());
    Transform* parent = wheelsRoot ? wheelsRoot->transform() : transform();
    w.transform()->SetParent(parent, false);
    w.MarkDetached(false);
    w.compression = 0;
    w.angularVelocity = 0;
    w.UpdateVisual();
}

// ---- damage ----

bool CarController::IsDamagingCollision(const Collision& c, float* strength) const {
    if (c.contacts.empty()) return false;
    if (c.relativeVelocity.magnitude() < 5.0f) return false;
    // A hit without a collider counts as layer 0 when tested against the damage mask.
    const int layer = c.collider ? c.collider->gameObject()->layer() : 0;
    if ((damageLayerMask & (1 << layer)) == 0) return false;
    if (!damageEnabled) return false;
    // Strength is the impulse in units of 10000: 25000 gives 2.5, which is compared with
    // minCollisionImpulse. The reported value is capped at 10, reached at 100000.
    const float q = c.impulse.magnitude() / 10000.0f;
    if (q < minCollisionImpulse) return false;
    if (!meshDeformation) return false;
    bool anyMesh = false;
    for (const auto& dm : deformableMeshes) anyMesh = anyMesh || (dm && dm->mesh());
    if (!anyMesh) return false;
    if (strength) *strength = std::min(q, 10.0f);
    return true;
}

void CarController::Deform(const Vector3& worldPoint, const Vector3& worldDirection, float strength) {
    for (auto& dm : deformableMeshes)
        if (dm) dm->DentAt(worldPoint, worldDirection, strength, params.damage);
}

void CarController::OnCollisionEnter(const Collision& c) {
    if (!isActiveAndEnabled() || c.contacts.empty()) return;
    Vector3 point, normal;
    for (const ContactPoint& cp : c.contacts) {
        point += cp.point;
        normal += cp.normal;
    }
    point = point / static_cast<float>(c.contacts.size());
    // Contact normals facing opposite ways can cancel out, and a near-zero sum has no usable
    // direction. The reversed relative velocity stands in for it then.
    normal = normal.sqrMagnitude() > 1e-8f ? normal.normalized() : -c.relativeVelocity.normalized();

    if (CollisionSparks* s = sparks.get(); s && s->emit && c.relativeVelocity.magnitude() >= s->minSpeed)
        s->Burst(point, normal);

    float strength = 0;
    if (IsDamagingCollision(c, &strength)) {
        // The rules hear of the hit before the dent is made, so they still see the meshes as they
        // were.
        if (rules) rules->OnDamagingCollision(*this, c, strength);
        Deform(point, normal, strength);
    }

    // A hard enough hit next to a wheel tears it off (the nearest wheel within reach of a contact).
    const float impulse = c.impulse.magnitude();
    // Tested apart from IsDamagingCollision, so a wheel can come off even when damage is disabled
    // or the layer is masked out.
    if (impulse >= params.detachImpulse) {
        int best = -1;
        float bestDist = 1e9f;
        for (int i = 0; i < kWheelCount; ++i) {
            CarWheel* w = wheels[static_cast<size_t>(i)].get();
            if (!w || w->detached() || !w->detachable) continue;
            const Vector3 centre = BodyPoint(w->centreLocal());
            for (const ContactPoint& cp : c.contacts) {
                const float d = (cp.point - centre).magnitude();
                // Reach is 2.5 tyre radii from the wheel's centre: 0.875 m for a 0.35 m wheel. On
                // equal distances the lower index wins.
                if (d < w->params.radius * 2.5f && d < bestDist) {
                    bestDist = d;
                    best = i;
                }
            }
        }
        // The wheel gets 2 % of the hit: an impulse of 10000 passes on 200.
        if (best >= 0) DetachWheel(best, c.impulse * 0.02f);
    }
}

}  // namespace engine
