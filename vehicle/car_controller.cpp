#include "vehicle/car_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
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

namespace {

constexpr int kSolverIterations = 8;
// Below this speed (m/s) with no drive request the car holds itself on its brakes.
constexpr float kHoldSpeed = 0.6f;
// Airborne for this long before the air assist starts (small hops stay untouched).
constexpr float kAirAssistDelay = 0.2f;
// Air levelling per unit of the template's airLeveling: spring (rad/s² per radian of tilt) and damping (1/s).
constexpr float kAirLevelSpring = 4.0f;
constexpr float kAirLevelDamping = 3.2f;
// Share of the pitch damping left while the player pitches the car.
constexpr float kAirPitchDampingHeld = 0.45f;
// Slip ratios are measured against at least this ground speed, so they stay calm near a standstill.
constexpr float kSlipSpeedFloor = 3.0f;
// The bump stop pushes this fraction of its overshoot out per second (position correction).
constexpr float kBumpStopCorrection = 0.2f;
// Slip angle (degrees) the steering may ask of the front tyres beyond the geometric angle of the tightest turn
// the grip allows: about where the lateral slip curves of the templates peak.
constexpr float kSteerSlipAllowance = 5.0f;
// Share of the tyres' lateral grip a steady turn may use (the rest stays for the throttle and bumps).
constexpr float kCorneringGripShare = 0.9f;
// Slide catcher (see the yaw stabiliser): active above this forward speed (m/s); extra slide angle (degrees) with
// the handbrake held; yaw acceleration (rad/s² per radian over the limit); yaw damping (1/s) while the slide
// widens; the largest yaw acceleration it may ask for (rad/s²).
constexpr float kSlideCatchSpeed = 5.0f;
constexpr float kHandbrakeSlideBonus = 25.0f;
constexpr float kSlideCatchGain = 30.0f;
constexpr float kSlideCatchDamping = 3.0f;
constexpr float kSlideCatchMaxAccel = 8.0f;

float SafeInv(float v) { return v > 1e-6f ? 1.0f / v : 0.0f; }

// Inverse inertia of the body applied to a world-space vector.
struct BodyFrame {
    Quaternion rot;
    Quaternion invRot;
    Vector3 invInertia;  // body frame
    float invMass = 0;
    Vector3 InvI(const Vector3& worldTorque) const {
        return rot * Vector3::Scale(invInertia, invRot * worldTorque);
    }
    // 1 / (effective mass) of the body at lever r along unit direction d.
    float K(const Vector3& r, const Vector3& d) const {
        const Vector3 rd = Vector3::Cross(r, d);
        return invMass + Vector3::Dot(Vector3::Cross(InvI(rd), r), d);
    }
};

// Per-wheel scratch of one physics step.
struct WheelStep {
    CarWheel* w = nullptr;
    bool grounded = false;
    Rigidbody* ground = nullptr;
    Vector3 point;         // contact point
    Vector3 n;             // contact normal
    Vector3 f, s;          // tyre forward and side in the contact plane
    Vector3 rN, rT;        // levers of the normal and of the tyre forces
    float kN = 0, kF = 0, kS = 0;
    float load = 0;        // N from spring, damper, anti-roll and downforce share
    float bottomOut = 0;   // metres past the bump stop (> 0: the stop is active)
    float muLong = 0, muLat = 0;
    float brakeLimit = 0;  // N·m·s this step
    float pn = 0, pf = 0, ps = 0, pb = 0;  // accumulated impulses
};

}  // namespace

CarController::~CarController() = default;

Rigidbody* CarController::body() const { return rigidbody.get(); }

void CarController::SetCanControl(bool value) {
    canControl_ = value;
    if (!value) {
        inputs_.throttle = 0;
        inputs_.brake = 0;
        inputs_.steer = 0;
    }
}

void CarController::SetEngineRunning(bool value) { engineRunning_ = value; }

void CarController::SetInputs(const CarInputs& in) {
    if (!canControl_) return;
    inputs_.throttle = Mathf::Clamp01(in.throttle);
    inputs_.brake = Mathf::Clamp01(in.brake);
    inputs_.steer = Mathf::Clamp(in.steer, -1.0f, 1.0f);
    inputs_.handbrake = Mathf::Clamp01(in.handbrake);
}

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

float CarController::forwardSpeed() const {
    Rigidbody* rb = body();
    return rb ? Vector3::Dot(rb->velocity(), transform()->forward()) : 0.0f;
}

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
    VehicleSystem* vs = VehicleSystem::Find();
    return vs && vs->activePlayerCar() == this;
}

void CarController::SetCollisionParticles(bool on) {
    if (CollisionSparks* s = sparks.get()) s->emit = on;
}

bool CarController::collisionParticles() const { return sparks && sparks->emit; }

void CarController::SetDeformation(DeformationMode mode, int resolution) {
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

float CarController::RollAngle() const { return transform()->eulerAngles().z; }

void CarController::ResetUpright() {
    const float yaw = transform()->eulerAngles().y;
    const Vector3 p = transform()->position() + Vector3(0, 3, 0);
    transform()->SetPositionAndRotation(p, Quaternion::Euler(0, yaw, 0));
    if (Rigidbody* rb = body()) rb->set_angularVelocity(Vector3::zero());
}

void CarController::DefaultUprightCheck(float dt) {
    Rigidbody* rb = body();
    if (speedKmh() >= 10 || (rb && rb->isKinematic) || !autoReset) return;
    const float roll = RollAngle();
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
    damageEnabled = params.damage.enabled;
    meshDeformation = params.damage.meshDeformation;
    minCollisionImpulse = params.damage.minCollisionImpulse;
    damageLayerMask = LayerMask::GetMask(params.damage.layers);
    for (auto& dm : deformableMeshes)
        if (dm) dm->deformer().SetMode(params.damage.mode, params.damage.resolution);
    if (!hook_.value) {
        hook_.value = PhysicsWorld::Ensure().AddPreStep([this](float dt) { PhysicsStep(dt); });
    }
}

void CarController::Start() {
    if (rules) rules->OnCarStart(*this);
}

void CarController::UnregisterHook() {
    if (!hook_.value) return;
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->RemoveHook(hook_.value);
    hook_.value = 0;
}

void CarController::OnDestroy() {
    UnregisterHook();
    for (auto& go : looseWheels_.value)
        if (go) Destroy(go.get());
    looseWheels_.value.clear();
}

void CarController::Update() {
    const float dt = Time::deltaTime();
    for (auto& dm : deformableMeshes)
        if (dm && dm->deformer().repairing()) dm->deformer().StepRepair(dt);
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
    const Vector3 centre = transform()->TransformPoint(w->centreLocal());
    const Vector3 v = rb ? rb->GetPointVelocity(centre) : Vector3::zero();
    const Vector3 av = rb ? rb->angularVelocity() : Vector3::zero();

    GameObject* go = w->gameObject();
    w->MarkDetached(true);
    w->grounded = false;
    w->transform()->SetParent(nullptr, true);
    w->transform()->set_position(centre);
    auto* wheelBody = go->AddComponent<Rigidbody>();
    wheelBody->mass = w->mass;
    wheelBody->drag = 0.05f;
    wheelBody->angularDrag = 0.2f;
    auto* col = go->AddComponent<SphereCollider>();
    col->radius = w->params.radius;
    wheelBody->set_velocity(v + impulse * (1.0f / w->mass));
    wheelBody->set_angularVelocity(av + transform()->right() * w->angularVelocity);
    looseWheels_.value.push_back(go);
    if (rules) rules->OnWheelDetached(*this, *w);
    return true;
}

void CarController::ReattachWheel(CarWheel& w) {
    GameObject* go = w.gameObject();
    if (auto* col = go->GetComponent<SphereCollider>()) {
        col->set_enabled(false);
        Destroy(col);
    }
    if (auto* rb = go->GetComponent<Rigidbody>()) {
        rb->set_enabled(false);
        Destroy(rb);
    }
    auto& loose = looseWheels_.value;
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
    const int layer = c.collider ? c.collider->gameObject()->layer() : 0;
    if ((damageLayerMask & (1 << layer)) == 0) return false;
    if (!damageEnabled) return false;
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
    normal = normal.sqrMagnitude() > 1e-8f ? normal.normalized() : -c.relativeVelocity.normalized();

    if (CollisionSparks* s = sparks.get(); s && s->emit && c.relativeVelocity.magnitude() >= s->minSpeed)
        s->Burst(point, normal);

    float strength = 0;
    if (IsDamagingCollision(c, &strength)) {
        if (rules) rules->OnDamagingCollision(*this, c, strength);
        Deform(point, normal, strength);
    }

    // A hard enough hit next to a wheel tears it off (the nearest wheel within reach of a contact).
    const float impulse = c.impulse.magnitude();
    if (impulse >= params.detachImpulse) {
        int best = -1;
        float bestDist = 1e9f;
        for (int i = 0; i < kWheelCount; ++i) {
            CarWheel* w = wheels[static_cast<size_t>(i)].get();
            if (!w || w->detached() || !w->detachable) continue;
            const Vector3 centre = transform()->TransformPoint(w->centreLocal());
            for (const ContactPoint& cp : c.contacts) {
                const float d = (cp.point - centre).magnitude();
                if (d < w->params.radius * 2.5f && d < bestDist) {
                    bestDist = d;
                    best = i;
                }
            }
        }
        if (best >= 0) DetachWheel(best, c.impulse * 0.02f);
    }
}

// ---- handling ----

float CarController::Grip(const CarWheel& w) const {
    const HandlingPreset& p = GetHandlingPreset(presetIndex_);
    const bool front = w.index == static_cast<int>(WheelPosition::FrontLeft) ||
                       w.index == static_cast<int>(WheelPosition::FrontRight);
    return front ? p.frontGrip : p.rearGrip;
}

void CarController::PhysicsStep(float dt) {
    Rigidbody* rb = body();
    if (!rb || dt <= 0 || !gameObject()->activeInHierarchy() || !rb->isActiveAndEnabled()) return;
    if (rb->isKinematic) {
        for (auto& w : wheels)
            if (w) w->grounded = false;
        return;
    }
    const HandlingPreset& preset = GetHandlingPreset(presetIndex_);
    const bool driving = isActiveAndEnabled();

    BodyFrame bf;
    bf.rot = rb->rotation();
    bf.invRot = Quaternion::Inverse(bf.rot);
    const Vector3 inertia = rb->inertiaTensor();
    bf.invInertia = Vector3(SafeInv(inertia.x), SafeInv(inertia.y), SafeInv(inertia.z));
    const float mass = std::max(1.0f, rb->mass);
    bf.invMass = 1.0f / mass;
    const Vector3 pos = rb->position();
    const Vector3 up = bf.rot * Vector3::up();
    const Vector3 fwd = bf.rot * Vector3::forward();
    const Vector3 right = bf.rot * Vector3::right();
    const Vector3 com = rb->worldCenterOfMass();
    const Vector3 g = rb->useGravity ? Physics::gravity() : Vector3::zero();
    const float gMag = std::max(1.0f, g.magnitude());
    Vector3 v = rb->velocity();
    Vector3 w = rb->angularVelocity();
    const float speed = v.magnitude();
    const float fwdSpeed = Vector3::Dot(v, fwd);
    const float kmh = speed * 3.6f;

    // ---- driver requests ----
    CarInputs in = inputs_;
    if (!driving) in = CarInputs{0, 0, 0, 1};
    if (!engineRunning_) in.throttle = 0;

    float drivenOmega = 0;
    int drivenCount = 0;
    for (auto& wr : wheels)
        if (CarWheel* cw = wr.get(); cw && !cw->detached() && cw->drives) {
            drivenOmega += cw->angularVelocity;
            ++drivenCount;
        }
    if (drivenCount > 0) drivenOmega /= static_cast<float>(drivenCount);
    // Shift on road speed, not on a wheel that spins in the air or on ice: the gears stay put.
    float drivenRadius = 0;
    for (auto& wr : wheels)
        if (CarWheel* cw = wr.get(); cw && !cw->detached() && cw->drives) drivenRadius += cw->params.radius;
    const float roadOmega = drivenCount > 0 ? fwdSpeed / (drivenRadius / static_cast<float>(drivenCount)) : 0.0f;
    drivetrain::UpdateGearbox(gearbox_, params.engine, params.transmission, roadOmega, fwdSpeed, in.throttle, in.brake,
                              dt);
    drivetrain::PedalMap pedals = drivetrain::MapPedals(gearbox_, in.throttle, in.brake);
    if (!engineRunning_ || !driving) pedals.drive = 0;
    rpm_ = engineRunning_ ? drivetrain::EngineRpm(params.engine, params.transmission, gearbox_.gear, drivenOmega, pedals.drive)
                          : 0.0f;
    float totalDrive = 0;
    if (engineRunning_ && !gearbox_.shifting() && drivenCount > 0) {
        const float limit = gearbox_.gear < 0 ? std::min(40.0f, params.topSpeedKmh) : params.topSpeedKmh;
        totalDrive = drivetrain::WheelDriveTorque(params.engine, params.transmission, gearbox_.gear, rpm_, pedals.drive) *
                     drivetrain::TopSpeedFactor(kmh, limit);
    }
    // The tightest turn the tyres can hold at this speed: lateral grip (as an acceleration) and the yaw rate
    // that goes with it. Both the steering and the yaw stabiliser stay within it, so full lock at speed turns
    // the car as hard as it can go instead of dragging the front tyres sideways or spinning the car.
    const float wheelbase = std::max(0.5f, params.wheels[0].position.z - params.wheels[2].position.z);
    const float lateralGrip =
        params.tyres.lateralFriction * 0.5f * (preset.frontGrip + preset.rearGrip) * gMag * kCorneringGripShare;
    SteeringParams steering = params.steering;
    steering.maxAngle *= preset.steering;
    steering.highSpeedAngle *= preset.steering;
    float steerLimit = drivetrain::SteerLimit(steering, kmh);
    if (std::abs(fwdSpeed) > 1.0f) {
        const float gripAngle = std::atan(wheelbase * lateralGrip / (fwdSpeed * fwdSpeed)) * Mathf::Rad2Deg +
                                kSteerSlipAllowance * preset.steering;
        steerLimit = std::min(steerLimit, gripAngle);
    }
    steering.maxAngle = steering.highSpeedAngle = steerLimit;
    steerLimit_ = steerLimit;
    steerAngle_ = drivetrain::UpdateSteerAngle(steering, steerAngle_, in.steer, kmh, dt);
    const bool hold = pedals.drive < 0.02f && speed < kHoldSpeed;

    // ---- suspension rays ----
    std::array<WheelStep, kWheelCount> ws{};
    int grounded = 0;
    for (int i = 0; i < kWheelCount; ++i) {
        CarWheel* cw = wheels[static_cast<size_t>(i)].get();
        WheelStep& st = ws[static_cast<size_t>(i)];
        st.w = cw;
        if (!cw || cw->detached()) continue;
        cw->steerAngle = cw->steers ? steerAngle_ : 0.0f;
        const Vector3 mount = pos + bf.rot * cw->mountLocal();
        const float len = cw->restLength + cw->params.radius;
        const RaycastHit* best = nullptr;
        const auto hits = Physics::RaycastAll(mount, -up, len);
        for (const RaycastHit& h : hits) {
            if (h.rigidbody == rb) continue;  // our own body and cabin
            best = &h;
            break;
        }
        if (!best) {
            cw->grounded = false;
            cw->groundCollider = nullptr;
            // Droop back to the rest length at the spring's own pace.
            cw->compression = std::max(0.0f, cw->compression - dt * 2.0f);
            cw->suspensionForce = 0;
            cw->load = 0;
            continue;
        }
        st.grounded = true;
        ++grounded;
        st.ground = best->rigidbody;
        st.point = best->point;
        st.n = best->normal.sqrMagnitude() > 0.5f ? best->normal : up;
        const float compression = std::max(0.0f, len - best->distance);
        cw->grounded = true;
        cw->groundCollider = best->collider;
        cw->contactPoint = st.point;
        cw->contactNormal = st.n;
        cw->compression = std::min(compression, params.suspension.travel);
        st.bottomOut = compression - params.suspension.travel;
    }

    // ---- spring, damper, anti-roll: explicit forces, collected into a predicted velocity ----
    Vector3 vPred = v + g * dt;
    Vector3 wPred = w;
    auto addForce = [&](const Vector3& force, const Vector3& at) {
        vPred += force * (bf.invMass * dt);
        wPred += bf.InvI(Vector3::Cross(at - com, force)) * dt;
        rb->AddForceAtPosition(force, at, ForceMode::Force);
    };
    const SuspensionParams& sus = params.suspension;
    float antiRoll[kWheelCount] = {0, 0, 0, 0};
    for (int axle = 0; axle < 2; ++axle) {
        CarWheel* l = ws[static_cast<size_t>(axle * 2)].w;
        CarWheel* r = ws[static_cast<size_t>(axle * 2 + 1)].w;
        if (!l || !r || l->detached() || r->detached()) continue;
        const float diff = (l->grounded ? l->compression : 0) - (r->grounded ? r->compression : 0);
        const float f = diff * sus.antiRoll * preset.antiRoll;
        antiRoll[axle * 2] = f;
        antiRoll[axle * 2 + 1] = -f;
    }
    const float damperCap = mass * gMag * 2.0f;
    for (int i = 0; i < kWheelCount; ++i) {
        WheelStep& st = ws[static_cast<size_t>(i)];
        if (!st.grounded) continue;
        CarWheel* cw = st.w;
        const Vector3 vPoint = v + Vector3::Cross(w, st.point - com);
        const Vector3 vGround = st.ground ? st.ground->GetPointVelocity(st.point) : Vector3::zero();
        const float closing = -Vector3::Dot(vPoint - vGround, up);
        const float spring = sus.spring * cw->compression;
        const float damper = Mathf::Clamp(sus.damper * closing, -damperCap, damperCap);
        const float force = std::max(0.0f, spring + damper + antiRoll[i]);
        cw->suspensionForce = force;
        st.load = force;
        if (force > 0) {
            const Vector3 fv = up * force;
            addForce(fv, st.point);
            if (st.ground && !st.ground->isKinematic) st.ground->AddForceAtPosition(-fv, st.point, ForceMode::Force);
        }
    }

    // ---- aerodynamics, stick force, stabiliser, air assist ----
    if (speed > 0.01f) addForce(-v * (params.aero.drag * speed), com);
    if (grounded > 0) {
        airTime_ = 0;
        // The stick force grows as the road tilts away from level (walls, loops, upside down); on flat ground
        // the car has only its weight and downforce, so it brakes and corners like a car.
        const float tilt = Mathf::Clamp01(1.0f - Vector3::Dot(up, -g / gMag));
        const float stick = mass * gMag * params.aero.stickForce * Mathf::Clamp01(speed / 30.0f) * tilt;
        const float down = (params.aero.downforce * speed * speed + stick) * preset.downforce *
                           (static_cast<float>(grounded) / kWheelCount);
        if (down > 0) {
            addForce(-up * down, com);
            for (auto& st : ws)
                if (st.grounded) st.load += down / static_cast<float>(grounded);
        }
        if (grounded >= 3 && driving && std::abs(fwdSpeed) > 3.0f) {
            const float yawLimit = lateralGrip / std::abs(fwdSpeed);
            const float wantedYaw =
                Mathf::Clamp(fwdSpeed * std::tan(steerAngle_ * Mathf::Deg2Rad) / wheelbase, -yawLimit, yawLimit);
            const float yaw = Vector3::Dot(w, up);
            float accel = Mathf::Clamp((wantedYaw - yaw) * preset.stability * 6.0f, -4.0f, 4.0f);
            // Slide catcher: once the body slides further than the preset allows (more with the handbrake held),
            // turn the nose back towards the direction of travel and calm the yaw, so a slide stays a slide and
            // does not become a spin on a narrow track.
            const float side = Vector3::Dot(v, right);
            if (std::abs(fwdSpeed) > kSlideCatchSpeed) {
                const float slide = std::atan2(std::abs(side), std::abs(fwdSpeed)) * Mathf::Rad2Deg;
                const float allowed = preset.maxSlideAngle + in.handbrake * kHandbrakeSlideBonus;
                if (slide > allowed) {
                    const float over = (slide - allowed) * Mathf::Deg2Rad;
                    // Yawing towards the velocity: the nose swings to the side the car slides to (when reversing,
                    // the other way).
                    const float towards = (side >= 0 ? 1.0f : -1.0f) * (fwdSpeed >= 0 ? 1.0f : -1.0f);
                    const bool widening = yaw * towards < 0;
                    accel += towards * over * kSlideCatchGain - (widening ? yaw * kSlideCatchDamping : 0.0f);
                    accel = Mathf::Clamp(accel, -kSlideCatchMaxAccel, kSlideCatchMaxAccel);
                }
            }
            const Vector3 torque = up * (accel / std::max(1e-6f, bf.invInertia.y));
            wPred += bf.InvI(torque) * dt;
            rb->AddTorque(torque, ForceMode::Force);
        }
    } else {
        airTime_ += dt;
        if (airTime_ > kAirAssistDelay && driving) {
            // Levelling: a spring towards upright with nearly critical damping, on roll and pitch. While the
            // player pitches the car (throttle nose down, brake nose up) the pitch damping eases off so the
            // nose answers quickly; the spring stays, so the car tips by a bounded angle (about 30 degrees) and
            // never flips over. Yaw is the player's alone (steer).
            const float level = params.aero.airLeveling * preset.airControl;
            const float pitchInput = Mathf::Clamp(in.throttle - in.brake, -1.0f, 1.0f);
            const float pitchFree = 1.0f - std::abs(pitchInput);
            const Vector3 tilt = Vector3::Cross(up, Vector3::up());
            const float tiltPitch = Vector3::Dot(tilt, right);
            const Vector3 tiltRoll = tilt - right * tiltPitch;
            const float spinPitch = Vector3::Dot(w, right);
            const Vector3 spinRoll = fwd * Vector3::Dot(w, fwd);
            Vector3 accel = (tiltRoll * kAirLevelSpring - spinRoll * kAirLevelDamping) * level;
            accel += right * ((tiltPitch * kAirLevelSpring -
                               spinPitch * kAirLevelDamping * (kAirPitchDampingHeld + (1 - kAirPitchDampingHeld) * pitchFree)) *
                              level);
            const float control = params.aero.airControl * preset.airControl;
            accel += right * (pitchInput * control) + up * (in.steer * control);
            wPred += accel * dt;
            rb->AddTorque(accel, ForceMode::Acceleration);
        }
    }

    // ---- tyres, brakes and wheel spin: sequential impulses ----
    const TyreParams& ty = params.tyres;
    const float driveShare = drivenCount > 0 ? totalDrive / static_cast<float>(drivenCount) : 0.0f;
    for (int i = 0; i < kWheelCount; ++i) {
        WheelStep& st = ws[static_cast<size_t>(i)];
        CarWheel* cw = st.w;
        if (!cw || cw->detached()) continue;
        const float R = cw->params.radius;
        const float I = cw->inertia();
        cw->driveTorque = cw->drives ? driveShare : 0.0f;
        // Traction control: no more drive than the tyre can pass on to the road.
        // Anti-lock and traction control share one limit: the torque the tyre can pass on, backed off below what
        // it passes now once it slips, so a spinning (or locking) wheel comes back to grip.
        const float slipping = cw->slipRatio > 0.12f ? 0.9f * ty.longitudinalSlipCurve.Evaluate(cw->slipRatio) : 1.05f;
        const float tyreTorque = ty.longitudinalFriction * preset.longGrip * st.load * R * slipping;
        if (preset.tractionControl && st.grounded)
            cw->driveTorque = Mathf::Clamp(cw->driveTorque, -tyreTorque, tyreTorque);
        cw->angularVelocity += cw->driveTorque / I * dt;
        // Foot brake with anti-lock: never more torque than the tyre can pass on.
        float brake = pedals.brake * params.brakes.brakeTorque;
        if (st.grounded) brake = std::min(brake, tyreTorque);
        if (cw->handbrakes) brake += in.handbrake * params.brakes.handbrakeTorque * preset.handbrake;
        if (hold) brake = std::max(brake, params.brakes.brakeTorque);
        cw->brakeTorque = brake;
        st.brakeLimit = brake * dt;
        if (!st.grounded) {
            // In the air the brake stops the wheel and it slowly loses spin.
            const float stop = -cw->angularVelocity * I;
            cw->angularVelocity += Mathf::Clamp(stop, -st.brakeLimit, st.brakeLimit) / I;
            cw->angularVelocity *= 1.0f / (1.0f + 0.3f * dt);
            cw->slipRatio = 0;
            cw->slipAngle = 0;
            continue;
        }
        const float wheelAngle = cw->steerAngle * Mathf::Deg2Rad;
        const Vector3 heading = bf.rot * Vector3(std::sin(wheelAngle), 0, std::cos(wheelAngle));
        st.f = Vector3::ProjectOnPlane(heading, st.n).normalized();
        if (st.f.sqrMagnitude() < 0.5f) st.f = Vector3::ProjectOnPlane(fwd, st.n).normalized();
        st.s = Vector3::Cross(st.n, st.f).normalized();
        st.rN = st.point - com;
        const Vector3 lift = up * (Vector3::Dot(com - st.point, up) * (1.0f - rollInfluence));
        st.rT = st.point + lift - com;
        st.kN = bf.K(st.rN, st.n);
        st.kF = bf.K(st.rT, st.f) + R * R / I;
        st.kS = bf.K(st.rT, st.s);

        // Grip from the slip curves, at the slip the tyre ended the last step with.
        const float handbrakeSlide = cw->handbrakes ? (1.0f - 0.45f * in.handbrake) : 1.0f;
        st.muLong = ty.longitudinalFriction * preset.longGrip * ty.longitudinalSlipCurve.Evaluate(cw->slipRatio);
        st.muLat = ty.lateralFriction * Grip(*cw) * ty.lateralSlipCurve.Evaluate(cw->slipAngle) * handbrakeSlide;
    }

    for (int iter = 0; iter < kSolverIterations; ++iter) {
        for (WheelStep& st : ws) {
            if (!st.grounded) continue;
            CarWheel* cw = st.w;
            const float R = cw->params.radius;
            const float I = cw->inertia();
            const Vector3 vGround = st.ground ? st.ground->GetPointVelocity(st.point) : Vector3::zero();
            auto apply = [&](const Vector3& impulse, const Vector3& r) {
                vPred += impulse * bf.invMass;
                wPred += bf.InvI(Vector3::Cross(r, impulse));
            };
            // Bump stop: a hard contact once the spring is used up.
            if (st.bottomOut > 0) {
                const float vn = Vector3::Dot(vPred + Vector3::Cross(wPred, st.rN) - vGround, st.n);
                const float bias = kBumpStopCorrection * st.bottomOut / dt;
                const float dP = (bias - vn) / st.kN;
                const float pn = std::max(0.0f, st.pn + dP);
                apply(st.n * (pn - st.pn), st.rN);
                st.pn = pn;
            }
            const float normal = st.load + st.pn / dt;
            // Tyre to road, coupled with the wheel's spin.
            const Vector3 vp = vPred + Vector3::Cross(wPred, st.rT) - vGround;
            const float vf = Vector3::Dot(vp, st.f);
            const float limF = st.muLong * normal * dt;
            const float pf = Mathf::Clamp(st.pf + (cw->angularVelocity * R - vf) / st.kF, -limF, limF);
            apply(st.f * (pf - st.pf), st.rT);
            cw->angularVelocity -= (pf - st.pf) * R / I;
            st.pf = pf;
            // Brake to wheel.
            const float pb = Mathf::Clamp(st.pb - cw->angularVelocity * I, -st.brakeLimit, st.brakeLimit);
            cw->angularVelocity += (pb - st.pb) / I;
            st.pb = pb;
            // Sideways grip inside the friction ellipse (a spinning or locked tyre keeps some side grip).
            const float vs = Vector3::Dot(vPred + Vector3::Cross(wPred, st.rT) - vGround, st.s);
            const float used = limF > 0 ? std::abs(st.pf) / limF : 0.0f;
            const float limS = st.muLat * normal * dt * std::sqrt(std::max(0.09f, 1.0f - used * used));
            const float ps = Mathf::Clamp(st.ps - vs / st.kS, -limS, limS);
            apply(st.s * (ps - st.ps), st.rT);
            st.ps = ps;
        }
    }

    // ---- hand the impulses to the body (and push back on what we stand on) ----
    for (int i = 0; i < kWheelCount; ++i) {
        WheelStep& st = ws[static_cast<size_t>(i)];
        CarWheel* cw = st.w;
        if (!cw || cw->detached()) continue;
        if (st.grounded) {
            const Vector3 normalImpulse = st.n * st.pn;
            const Vector3 tyreImpulse = st.f * st.pf + st.s * st.ps;
            if (st.pn > 0) rb->AddForceAtPosition(normalImpulse, st.point, ForceMode::Impulse);
            rb->AddForceAtPosition(tyreImpulse, com + st.rT, ForceMode::Impulse);
            if (st.ground && !st.ground->isKinematic)
                st.ground->AddForceAtPosition(-(normalImpulse + tyreImpulse), st.point, ForceMode::Impulse);
            cw->load = st.load + st.pn / dt;
            // How the tyre slips after this step (the grip of the next step depends on it).
            const Vector3 vGround = st.ground ? st.ground->GetPointVelocity(st.point) : Vector3::zero();
            const Vector3 vp = vPred + Vector3::Cross(wPred, st.rT) - vGround;
            const float vf = Vector3::Dot(vp, st.f);
            const float vs = Vector3::Dot(vp, st.s);
            cw->slipRatio = std::abs(cw->angularVelocity * cw->params.radius - vf) / std::max(std::abs(vf), kSlipSpeedFloor);
            cw->slipAngle =
                std::abs(vf) + std::abs(vs) > 0.5f ? std::atan2(std::abs(vs), std::abs(vf)) * Mathf::Rad2Deg : 0.0f;
        }
        cw->rollAngle = std::fmod(cw->rollAngle + cw->angularVelocity * dt * Mathf::Rad2Deg, 360.0f);
        if (driving && rules) rules->OnWheelForceStep(*this, *cw, in.brake, st.grounded);
    }
}

}  // namespace engine
