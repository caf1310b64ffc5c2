// What the phases of one physics sub-step of a car's wheels share (CarController::PhysicsStep, car_physics.cpp):
// the body's frame and motion at the start of the step, the driver's requests, each wheel's contact and
// impulses, and the body's velocity as predicted from the forces and impulses handed out so far.
//
// The phases, in order: driver requests (inputs, gearbox, engine, drive torque), steering, ground sensing (one
// suspension ray per wheel), suspension (spring, damper, anti-roll), aerodynamics and assists (drag, downforce,
// stick force, yaw stabiliser, air control), tyre set-up (drive and brake torques, contact frames, grip), the
// tyre solver (sequential impulses) and the hand-over of the impulses to the body.
#pragma once

#include <array>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/physics/rigidbody.h"
#include "vehicle/car_template.h"
#include "vehicle/car_wheel.h"
#include "vehicle/drivetrain.h"
#include "vehicle/handling_presets.h"

namespace engine::car_step {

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

// One wheel's part of the step.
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

struct CarStep {
    float dt = 0;
    Rigidbody* rb = nullptr;
    const HandlingPreset* preset = nullptr;
    bool driving = false;  // the controller is enabled (a showroom car only stands on its suspension)

    // The body at the start of the step.
    BodyFrame bf;
    float mass = 0;
    Vector3 pos, up, fwd, right, com;
    Vector3 g;  // gravity (zero without it)
    float gMag = 0;
    Vector3 v, w;  // linear and angular velocity
    float speed = 0, fwdSpeed = 0, kmh = 0;

    // Driver requests and drivetrain.
    CarInputs in;
    drivetrain::PedalMap pedals;
    int drivenCount = 0;
    float totalDrive = 0;  // N·m at the driven wheels together
    bool hold = false;     // no drive request at a crawl: the car holds itself on its brakes
    // The tightest turn the tyres can hold: wheelbase and lateral grip (as an acceleration).
    float wheelbase = 0, lateralGrip = 0;

    // Ground contact.
    std::array<WheelStep, kWheelCount> ws{};
    int grounded = 0;

    // The body's velocity after what the phases handed out so far.
    Vector3 vPred, wPred;

    const HandlingPreset& handling() const { return *preset; }
    // A force for the whole step at a world point: goes to the body and into the predicted velocity.
    void AddForce(const Vector3& force, const Vector3& at) {
        vPred += force * (bf.invMass * dt);
        wPred += bf.InvI(Vector3::Cross(at - com, force)) * dt;
        rb->AddForceAtPosition(force, at, ForceMode::Force);
    }
    // An impulse of the tyre solver at lever r: only into the predicted velocity (the body gets the sums).
    void Predict(const Vector3& impulse, const Vector3& r) {
        vPred += impulse * bf.invMass;
        wPred += bf.InvI(Vector3::Cross(r, impulse));
    }
};

}  // namespace engine::car_step
