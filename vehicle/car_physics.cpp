// CarController's handling: one physics sub-step of the wheels (the pre-step hook), phase by phase. What the
// phases share is the step context of car_step.h; car_controller.h describes the handling as a whole.
#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/math/mathf.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_step.h"
#include "vehicle/car_wheel.h"
#include "vehicle/vehicle_rules.h"

namespace engine {

using car_step::CarStep;
using car_step::WheelStep;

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
// Parking: a car nobody drives that stands on all its wheels on fixed ground, slower than these (m/s, rad/s) for
// kParkSeconds, is put to sleep until a driver input or a contact wakes it.
constexpr float kParkSpeed = 0.05f;
constexpr float kParkSpin = 0.05f;
constexpr float kParkSeconds = 2.25f;

float SafeInv(float v) { return v > 1e-6f ? 1.0f / v : 0.0f; }

// Velocity of what the wheel stands on at its contact point.
Vector3 GroundVelocity(const WheelStep& st) {
    return st.ground ? st.ground->GetPointVelocity(st.point) : Vector3::zero();
}

}  // namespace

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
    // A parked car sleeps: it keeps its pose and its wheels' state exactly until something asks it to move.
    // (Left awake, the suspension and tyre forces keep it trembling by fractions of a millimetre, so the pose it
    // is handed to the driver in would depend on how many steps it stood: the intro's length, which follows the
    // frames.)
    const bool idle = !isActiveAndEnabled() || (inputs_.throttle <= 0 && inputs_.brake <= 0 && inputs_.steer == 0);
    if (rb->IsSleeping()) {
        if (idle) return;
        rb->WakeUp();
    }
    if (!idle) parkedTime_ = 0;
    CarStep s;
    s.dt = dt;
    s.rb = rb;
    s.preset = &GetHandlingPreset(presetIndex_);
    s.driving = isActiveAndEnabled();
    s.bf.rot = rb->rotation();
    s.bf.invRot = Quaternion::Inverse(s.bf.rot);
    const Vector3 inertia = rb->inertiaTensor();
    s.bf.invInertia = Vector3(SafeInv(inertia.x), SafeInv(inertia.y), SafeInv(inertia.z));
    s.mass = std::max(1.0f, rb->mass);
    s.bf.invMass = 1.0f / s.mass;
    s.pos = rb->position();
    s.up = s.bf.rot * Vector3::up();
    s.fwd = s.bf.rot * Vector3::forward();
    s.right = s.bf.rot * Vector3::right();
    s.com = rb->worldCenterOfMass();
    s.g = rb->useGravity ? Physics::gravity() : Vector3::zero();
    s.gMag = std::max(1.0f, s.g.magnitude());
    s.v = rb->velocity();
    s.w = rb->angularVelocity();
    s.speed = s.v.magnitude();
    s.fwdSpeed = Vector3::Dot(s.v, s.fwd);
    s.kmh = s.speed * 3.6f;

    StepDrivetrain(s);
    StepSteering(s);
    SenseGround(s);
    air_.Step(groundedWheelCount() > 0, s.v.y, dt);
    // From here on the forces and impulses are collected into a predicted velocity as they are handed out.
    s.vPred = s.v + s.g * dt;
    s.wPred = s.w;
    ApplySuspension(s);
    ApplyAeroAndAssists(s);
    PrepareTyres(s);
    SolveTyres(s);
    HandOverImpulses(s);
    Park(s, idle);
}

void CarController::Park(const CarStep& s, bool idle) {
    bool still = idle && s.hold && s.speed < kParkSpeed && s.w.magnitude() < kParkSpin;
    for (const WheelStep& st : s.ws)
        if (st.w && !st.w->detached() && (!st.grounded || st.ground)) still = false;  // in the air, or on a body
    parkedTime_ = still ? parkedTime_ + s.dt : 0.0f;
    if (parkedTime_ < kParkSeconds) return;
    parkedTime_ = 0;
    s.rb->Sleep();
}

// ---- driver requests: inputs, gearbox, engine, drive torque ----
void CarController::StepDrivetrain(CarStep& s) {
    s.in = inputs_;
    if (!s.driving) s.in = CarInputs{0, 0, 0, 1};
    if (!engineRunning_) s.in.throttle = 0;
    drivenInputs_ = s.in;

    float drivenOmega = 0;
    int drivenCount = 0;
    for (auto& wr : wheels)
        if (CarWheel* cw = wr.get(); cw && !cw->detached() && cw->drives) {
            drivenOmega += cw->angularVelocity;
            ++drivenCount;
        }
    if (drivenCount > 0) drivenOmega /= static_cast<float>(drivenCount);
    s.drivenCount = drivenCount;
    // Shift on road speed, not on a wheel that spins in the air or on ice: the gears stay put.
    float drivenRadius = 0;
    for (auto& wr : wheels)
        if (CarWheel* cw = wr.get(); cw && !cw->detached() && cw->drives) drivenRadius += cw->params.radius;
    const float roadOmega = drivenCount > 0 ? s.fwdSpeed / (drivenRadius / static_cast<float>(drivenCount)) : 0.0f;
    drivetrain::UpdateGearbox(gearbox_, params.engine, params.transmission, roadOmega, s.fwdSpeed, s.in.throttle,
                              s.in.brake, s.dt);
    s.pedals = drivetrain::MapPedals(gearbox_, s.in.throttle, s.in.brake);
    if (!engineRunning_ || !s.driving) s.pedals.drive = 0;
    if (brakingToStop_) s.pedals = {0.0f, 1.0f};
    rpm_ = engineRunning_
               ? drivetrain::EngineRpm(params.engine, params.transmission, gearbox_.gear, drivenOmega, s.pedals.drive)
               : 0.0f;
    s.totalDrive = 0;
    if (engineRunning_ && !gearbox_.shifting() && drivenCount > 0) {
        const float limit = gearbox_.gear < 0 ? std::min(40.0f, params.topSpeedKmh) : params.topSpeedKmh;
        s.totalDrive =
            drivetrain::WheelDriveTorque(params.engine, params.transmission, gearbox_.gear, rpm_, s.pedals.drive) *
            drivetrain::TopSpeedFactor(s.kmh, limit);
    }
    s.hold = s.pedals.drive < 0.02f && s.speed < kHoldSpeed;
}

// ---- steering ----
// The tightest turn the tyres can hold at this speed: lateral grip (as an acceleration) and the yaw rate that goes
// with it. Both the steering and the yaw stabiliser stay within it, so full lock at speed turns the car as hard as
// it can go instead of dragging the front tyres sideways or spinning the car.
void CarController::StepSteering(CarStep& s) {
    const HandlingPreset& preset = s.handling();
    s.wheelbase = std::max(0.5f, params.wheels[0].position.z - params.wheels[2].position.z);
    s.lateralGrip =
        params.tyres.lateralFriction * 0.5f * (preset.frontGrip + preset.rearGrip) * s.gMag * kCorneringGripShare;
    SteeringParams steering = params.steering;
    steering.maxAngle *= preset.steering;
    steering.highSpeedAngle *= preset.steering;
    float steerLimit = drivetrain::SteerLimit(steering, s.kmh);
    if (std::abs(s.fwdSpeed) > 1.0f) {
        const float gripAngle = std::atan(s.wheelbase * s.lateralGrip / (s.fwdSpeed * s.fwdSpeed)) * Mathf::Rad2Deg +
                                kSteerSlipAllowance * preset.steering;
        steerLimit = std::min(steerLimit, gripAngle);
    }
    steering.maxAngle = steering.highSpeedAngle = steerLimit;
    steerLimit_ = steerLimit;
    steerAngle_ = drivetrain::UpdateSteerAngle(steering, steerAngle_, s.in.steer, s.kmh, s.dt);
}

// ---- ground sensing: one suspension ray per wheel ----
void CarController::SenseGround(CarStep& s) {
    s.grounded = 0;
    for (int i = 0; i < kWheelCount; ++i) {
        CarWheel* cw = wheels[static_cast<size_t>(i)].get();
        WheelStep& st = s.ws[static_cast<size_t>(i)];
        st.w = cw;
        if (!cw || cw->detached()) continue;
        cw->steerAngle = cw->steers ? steerAngle_ : 0.0f;
        const Vector3 mount = s.pos + s.bf.rot * cw->mountLocal();
        const float len = cw->restLength + cw->params.radius;
        // The nearest ground under the wheel; the ray passes through our own body and cabin.
        RaycastHit hit;
        const RaycastHit* best = Physics::RaycastIgnoring(s.rb, mount, -s.up, hit, len) ? &hit : nullptr;
        if (!best) {
            cw->grounded = false;
            cw->groundCollider = nullptr;
            // Droop back to the rest length at the spring's own pace.
            cw->compression = std::max(0.0f, cw->compression - s.dt * 2.0f);
            cw->suspensionForce = 0;
            cw->load = 0;
            continue;
        }
        st.grounded = true;
        ++s.grounded;
        st.ground = best->rigidbody;
        st.point = best->point;
        st.n = best->normal.sqrMagnitude() > 0.5f ? best->normal : s.up;
        const float compression = std::max(0.0f, len - best->distance);
        cw->grounded = true;
        cw->groundCollider = best->collider;
        cw->contactPoint = st.point;
        cw->contactNormal = st.n;
        cw->compression = std::min(compression, params.suspension.travel);
        st.bottomOut = compression - params.suspension.travel;
    }
}

// ---- suspension: spring, damper, anti-roll as explicit forces ----
void CarController::ApplySuspension(CarStep& s) {
    const SuspensionParams& sus = params.suspension;
    float antiRoll[kWheelCount] = {0, 0, 0, 0};
    for (int axle = 0; axle < 2; ++axle) {
        CarWheel* l = s.ws[static_cast<size_t>(axle * 2)].w;
        CarWheel* r = s.ws[static_cast<size_t>(axle * 2 + 1)].w;
        if (!l || !r || l->detached() || r->detached()) continue;
        const float diff = (l->grounded ? l->compression : 0) - (r->grounded ? r->compression : 0);
        const float f = diff * sus.antiRoll * s.handling().antiRoll;
        antiRoll[axle * 2] = f;
        antiRoll[axle * 2 + 1] = -f;
    }
    const float damperCap = s.mass * s.gMag * 2.0f;
    for (int i = 0; i < kWheelCount; ++i) {
        WheelStep& st = s.ws[static_cast<size_t>(i)];
        if (!st.grounded) continue;
        CarWheel* cw = st.w;
        const Vector3 vPoint = s.v + Vector3::Cross(s.w, st.point - s.com);
        const Vector3 vGround = GroundVelocity(st);
        const float closing = -Vector3::Dot(vPoint - vGround, s.up);
        const float spring = sus.spring * cw->compression;
        const float damper = Mathf::Clamp(sus.damper * closing, -damperCap, damperCap);
        const float force = std::max(0.0f, spring + damper + antiRoll[i]);
        cw->suspensionForce = force;
        st.load = force;
        if (force > 0) {
            const Vector3 fv = s.up * force;
            s.AddForce(fv, st.point);
            if (st.ground && !st.ground->isKinematic) st.ground->AddForceAtPosition(-fv, st.point, ForceMode::Force);
        }
    }
}

// ---- aerodynamics and assists: drag; on the ground downforce, stick force and the yaw stabiliser; in the air
// the air assist ----
void CarController::ApplyAeroAndAssists(CarStep& s) {
    if (s.speed > 0.01f) s.AddForce(-s.v * (params.aero.drag * s.speed), s.com);
    if (s.grounded > 0) {
        airTime_ = 0;
        ApplyDownforce(s);
        if (s.grounded >= 3 && s.driving && std::abs(s.fwdSpeed) > 3.0f) StabiliseYaw(s);
    } else {
        airTime_ += s.dt;
        if (airTime_ > kAirAssistDelay && s.driving) AirAssist(s);
    }
}

// Downforce (speed²) and the stick force into the road, shared out as load over the grounded wheels. The stick
// force grows as the road tilts away from level (walls, loops, upside down); on flat ground the car has only its
// weight and downforce, so it brakes and corners like a car.
void CarController::ApplyDownforce(CarStep& s) {
    const float tilt = Mathf::Clamp01(1.0f - Vector3::Dot(s.up, -s.g / s.gMag));
    const float stick = s.mass * s.gMag * params.aero.stickForce * Mathf::Clamp01(s.speed / 30.0f) * tilt;
    const float down = (params.aero.downforce * s.speed * s.speed + stick) * s.handling().downforce *
                       (static_cast<float>(s.grounded) / kWheelCount);
    if (down > 0) {
        s.AddForce(-s.up * down, s.com);
        for (auto& st : s.ws)
            if (st.grounded) st.load += down / static_cast<float>(s.grounded);
    }
}

// The yaw stabiliser aims at the yaw rate the grip allows for the steering angle.
void CarController::StabiliseYaw(CarStep& s) {
    const HandlingPreset& preset = s.handling();
    const float fwdSpeed = s.fwdSpeed;
    const float yawLimit = s.lateralGrip / std::abs(fwdSpeed);
    const float wantedYaw =
        Mathf::Clamp(fwdSpeed * std::tan(steerAngle_ * Mathf::Deg2Rad) / s.wheelbase, -yawLimit, yawLimit);
    const float yaw = Vector3::Dot(s.w, s.up);
    float accel = Mathf::Clamp((wantedYaw - yaw) * preset.stability * 6.0f, -4.0f, 4.0f);
    // Slide catcher: once the body slides further than the preset allows (more with the handbrake held), turn the
    // nose back towards the direction of travel and calm the yaw, so a slide stays a slide and does not become a
    // spin on a narrow track.
    const float side = Vector3::Dot(s.v, s.right);
    if (std::abs(fwdSpeed) > kSlideCatchSpeed) {
        const float slide = std::atan2(std::abs(side), std::abs(fwdSpeed)) * Mathf::Rad2Deg;
        const float allowed = preset.maxSlideAngle + s.in.handbrake * kHandbrakeSlideBonus;
        if (slide > allowed) {
            const float over = (slide - allowed) * Mathf::Deg2Rad;
            // Yawing towards the velocity: the nose swings to the side the car slides to (when reversing, the
            // other way).
            const float towards = (side >= 0 ? 1.0f : -1.0f) * (fwdSpeed >= 0 ? 1.0f : -1.0f);
            const bool widening = yaw * towards < 0;
            accel += towards * over * kSlideCatchGain - (widening ? yaw * kSlideCatchDamping : 0.0f);
            accel = Mathf::Clamp(accel, -kSlideCatchMaxAccel, kSlideCatchMaxAccel);
        }
    }
    const Vector3 torque = s.up * (accel / std::max(1e-6f, s.bf.invInertia.y));
    s.wPred += s.bf.InvI(torque) * s.dt;
    s.rb->AddTorque(torque, ForceMode::Force);
}

// Levelling: a spring towards upright with nearly critical damping, on roll and pitch. While the player pitches
// the car (throttle nose down, brake nose up) the pitch damping eases off so the nose answers quickly; the spring
// stays, so the car tips by a bounded angle (about 30 degrees) and never flips over. Yaw is the player's alone
// (steer).
void CarController::AirAssist(CarStep& s) {
    const HandlingPreset& preset = s.handling();
    const Vector3& up = s.up;
    const Vector3& right = s.right;
    const Vector3& fwd = s.fwd;
    const float level = params.aero.airLeveling * preset.airControl;
    const float pitchInput = Mathf::Clamp(s.in.throttle - s.in.brake, -1.0f, 1.0f);
    const float pitchFree = 1.0f - std::abs(pitchInput);
    const Vector3 tilt = Vector3::Cross(up, Vector3::up());
    const float tiltPitch = Vector3::Dot(tilt, right);
    const Vector3 tiltRoll = tilt - right * tiltPitch;
    const float spinPitch = Vector3::Dot(s.w, right);
    const Vector3 spinRoll = fwd * Vector3::Dot(s.w, fwd);
    Vector3 accel = (tiltRoll * kAirLevelSpring - spinRoll * kAirLevelDamping) * level;
    accel += right * ((tiltPitch * kAirLevelSpring -
                       spinPitch * kAirLevelDamping * (kAirPitchDampingHeld + (1 - kAirPitchDampingHeld) * pitchFree)) *
                      level);
    const float control = params.aero.airControl * preset.airControl;
    accel += right * (pitchInput * control) + up * (s.in.steer * control);
    s.wPred += accel * s.dt;
    s.rb->AddTorque(accel, ForceMode::Acceleration);
}

// ---- tyres: drive and brake torques, contact frames and grip for the solver ----
void CarController::PrepareTyres(CarStep& s) {
    const HandlingPreset& preset = s.handling();
    const TyreParams& ty = params.tyres;
    const CarInputs& in = s.in;
    const float dt = s.dt;
    const float driveShare = s.drivenCount > 0 ? s.totalDrive / static_cast<float>(s.drivenCount) : 0.0f;
    for (int i = 0; i < kWheelCount; ++i) {
        WheelStep& st = s.ws[static_cast<size_t>(i)];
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
        float brake = s.pedals.brake * params.brakes.brakeTorque;
        if (st.grounded) brake = std::min(brake, tyreTorque);
        if (cw->handbrakes) brake += in.handbrake * params.brakes.handbrakeTorque * preset.handbrake;
        if (s.hold) brake = std::max(brake, params.brakes.brakeTorque);
        cw->brakeTorque = brake;
        st.brakeLimit = brake * dt;
        // A finished car's wheels are locked: whatever it weighs (the finish makes it very heavy so that nothing
        // pushes it), the tyres' grip on the deck stops it, not the brakes' torque.
        if (brakingToStop_) st.brakeLimit = 1e12f;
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
        const Vector3 heading = s.bf.rot * Vector3(std::sin(wheelAngle), 0, std::cos(wheelAngle));
        st.f = Vector3::ProjectOnPlane(heading, st.n).normalized();
        if (st.f.sqrMagnitude() < 0.5f) st.f = Vector3::ProjectOnPlane(s.fwd, st.n).normalized();
        st.s = Vector3::Cross(st.n, st.f).normalized();
        st.rN = st.point - s.com;
        const Vector3 lift = s.up * (Vector3::Dot(s.com - st.point, s.up) * (1.0f - rollInfluence));
        st.rT = st.point + lift - s.com;
        st.kN = s.bf.K(st.rN, st.n);
        // A locked wheel (a finished car) does not turn: the tyre holds the body alone.
        st.kF = s.bf.K(st.rT, st.f) + (brakingToStop_ ? 0.0f : R * R / I);
        st.kS = s.bf.K(st.rT, st.s);

        // Grip from the slip curves, at the slip the tyre ended the last step with.
        const float handbrakeSlide = cw->handbrakes ? (1.0f - 0.45f * in.handbrake) : 1.0f;
        st.muLong = ty.longitudinalFriction * preset.longGrip * ty.longitudinalSlipCurve.Evaluate(cw->slipRatio);
        st.muLat = ty.lateralFriction * Grip(*cw) * ty.lateralSlipCurve.Evaluate(cw->slipAngle) * handbrakeSlide;
    }
}

// ---- tyre solver: sequential impulses of bump stop, tyre to road, brake to wheel and side grip ----
void CarController::SolveTyres(CarStep& s) {
    const float dt = s.dt;
    for (int iter = 0; iter < kSolverIterations; ++iter) {
        for (WheelStep& st : s.ws) {
            if (!st.grounded) continue;
            CarWheel* cw = st.w;
            const float R = cw->params.radius;
            const float I = cw->inertia();
            const Vector3 vGround = GroundVelocity(st);
            // Bump stop: a hard contact once the spring is used up.
            if (st.bottomOut > 0) {
                const float vn = Vector3::Dot(s.vPred + Vector3::Cross(s.wPred, st.rN) - vGround, st.n);
                const float bias = kBumpStopCorrection * st.bottomOut / dt;
                const float dP = (bias - vn) / st.kN;
                const float pn = std::max(0.0f, st.pn + dP);
                s.Predict(st.n * (pn - st.pn), st.rN);
                st.pn = pn;
            }
            const float normal = st.load + st.pn / dt;
            // Tyre to road, coupled with the wheel's spin.
            const Vector3 vp = s.vPred + Vector3::Cross(s.wPred, st.rT) - vGround;
            const float vf = Vector3::Dot(vp, st.f);
            const float limF = st.muLong * normal * dt;
            if (brakingToStop_) cw->angularVelocity = 0;
            const float pf = Mathf::Clamp(st.pf + (cw->angularVelocity * R - vf) / st.kF, -limF, limF);
            s.Predict(st.f * (pf - st.pf), st.rT);
            if (!brakingToStop_) cw->angularVelocity -= (pf - st.pf) * R / I;
            st.pf = pf;
            // Brake to wheel.
            const float pb = Mathf::Clamp(st.pb - cw->angularVelocity * I, -st.brakeLimit, st.brakeLimit);
            cw->angularVelocity += (pb - st.pb) / I;
            st.pb = pb;
            // Sideways grip inside the friction ellipse (a spinning or locked tyre keeps some side grip).
            const float vs = Vector3::Dot(s.vPred + Vector3::Cross(s.wPred, st.rT) - vGround, st.s);
            const float used = limF > 0 ? std::abs(st.pf) / limF : 0.0f;
            const float limS = st.muLat * normal * dt * std::sqrt(std::max(0.09f, 1.0f - used * used));
            const float ps = Mathf::Clamp(st.ps - vs / st.kS, -limS, limS);
            s.Predict(st.s * (ps - st.ps), st.rT);
            st.ps = ps;
        }
    }
}

// ---- impulses: hand them to the body (and push back on what we stand on); the slip the next step starts from ----
void CarController::HandOverImpulses(CarStep& s) {
    Rigidbody* rb = s.rb;
    const float dt = s.dt;
    for (int i = 0; i < kWheelCount; ++i) {
        WheelStep& st = s.ws[static_cast<size_t>(i)];
        CarWheel* cw = st.w;
        if (!cw || cw->detached()) continue;
        if (st.grounded) {
            const Vector3 normalImpulse = st.n * st.pn;
            const Vector3 tyreImpulse = st.f * st.pf + st.s * st.ps;
            if (st.pn > 0) rb->AddForceAtPosition(normalImpulse, st.point, ForceMode::Impulse);
            rb->AddForceAtPosition(tyreImpulse, s.com + st.rT, ForceMode::Impulse);
            if (st.ground && !st.ground->isKinematic)
                st.ground->AddForceAtPosition(-(normalImpulse + tyreImpulse), st.point, ForceMode::Impulse);
            cw->load = st.load + st.pn / dt;
            // How the tyre slips after this step (the grip of the next step depends on it).
            const Vector3 vGround = GroundVelocity(st);
            const Vector3 vp = s.vPred + Vector3::Cross(s.wPred, st.rT) - vGround;
            const float vf = Vector3::Dot(vp, st.f);
            const float vs = Vector3::Dot(vp, st.s);
            cw->slipRatio = std::abs(cw->angularVelocity * cw->params.radius - vf) / std::max(std::abs(vf), kSlipSpeedFloor);
            cw->slipAngle =
                std::abs(vf) + std::abs(vs) > 0.5f ? std::atan2(std::abs(vs), std::abs(vf)) * Mathf::Rad2Deg : 0.0f;
        }
        cw->rollAngle = std::fmod(cw->rollAngle + cw->angularVelocity * dt * Mathf::Rad2Deg, 360.0f);
        if (s.driving && rules) rules->OnWheelForceStep(*this, *cw, s.in.brake, st.grounded);
    }
}

}  // namespace engine
