// Drivetrain and handling maths of the car: pure functions of the template and the car's state, so they can be
// reasoned about (and tested) without a physics world.
//
//   engine torque   the template's torque curve at the engine speed, times the throttle; nothing above maxRpm
//   gearbox         automatic: shifts up above shiftUpRpm, down below shiftDownRpm, with no drive while a gear
//                   changes; reverse is engaged by holding the brake at a standstill for kReverseDelay
//                   seconds (so braking to a stop does not back the car away) and left by throttle
//   engine speed    from the driven wheels through the gear, held at least at a throttle-dependent clutch speed
//   steering        the wheel angle shrinks with speed from maxAngle to highSpeedAngle (with the square root of
//                   speed / highSpeedKmh, so it falls fastest at low speed)
//   top speed       drive torque fades out over the last 4 % below the template's top speed
#pragma once

#include "vehicle/car_template.h"

namespace engine {

// Driver requests, each clamped to its range by the car: throttle, brake, handbrake 0..1, steer -1..1.
struct CarInputs {
    float throttle = 0;
    float brake = 0;
    float steer = 0;
    float handbrake = 0;
};

// Gear: -1 reverse, 0 neutral, 1..n forward.
struct GearboxState {
    int gear = 1;
    float shiftTimer = 0;  // > 0 while a gear change is under way (no drive)
    float reverseTimer = 0;  // how long the brake has been held at a standstill
    bool shifting() const { return shiftTimer > 0; }
};

namespace drivetrain {

inline constexpr float kReverseDelay = 0.4f;

// Overall ratio between engine and wheels in a gear (gear ratio × final drive); 0 in neutral.
float TotalRatio(const TransmissionParams& t, int gear);

// Engine torque (N·m) at `rpm` with the throttle in 0..1. Zero at or above maxRpm (the rev limiter).
float EngineTorque(const EngineParams& e, float rpm, float throttle);

// Engine speed (rpm) from the driven wheels' mean angular speed (rad/s, signed forward) in `gear`. While the
// wheels turn too slowly the clutch slips and the engine runs at idle, rising with the throttle.
float EngineRpm(const EngineParams& e, const TransmissionParams& t, int gear, float wheelAngularSpeed, float throttle);

// Total drive torque at the driven wheels (N·m, signed: negative drives backwards) before the top-speed limit.
float WheelDriveTorque(const EngineParams& e, const TransmissionParams& t, int gear, float engineRpm, float throttle);

// 0..1 multiplier of the drive torque near the top speed (1 well below, 0 at and above it).
float TopSpeedFactor(float speedKmh, float topSpeedKmh);

// Picks the gear for the next step. `forwardSpeed` in m/s along the car's forward axis; `wheelAngularSpeed`
// as for EngineRpm. `throttle` and `brake` are the driver's requests. Returns true when the gear changed.
bool UpdateGearbox(GearboxState& state, const EngineParams& e, const TransmissionParams& t, float wheelAngularSpeed,
                   float forwardSpeed, float throttle, float brake, float dt);

// With reverse engaged, the pedals swap meaning: brake drives backwards and throttle brakes.
// Returns {drive request, brake request}.
struct PedalMap {
    float drive = 0;
    float brake = 0;
};
PedalMap MapPedals(const GearboxState& state, float throttle, float brake);

// Largest wheel angle (degrees) the driver may steer at this speed.
float SteerLimit(const SteeringParams& s, float speedKmh);

// Moves the current wheel angle towards steer × limit at steerSpeed degrees per second.
float UpdateSteerAngle(const SteeringParams& s, float currentAngle, float steerInput, float speedKmh, float dt);

}  // namespace drivetrain
}  // namespace engine
