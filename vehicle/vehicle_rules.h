// The five points of the car simulation where the game runs its own rules (hit counting, smoke and explosion,
// the damage score, the flip reset and stuck rule, brake drag). The game implements this interface and puts it
// on the player car (CarController::rules, or VehicleSystem::playerRules for every car spawned as the player's).
// Every method has a default that does nothing, so a rule set overrides only what it needs.
//
// When each one runs, and with what:
//
//   OnCarStart(car)
//       Once, in the car's Start (the first frame after it was spawned or instantiated), before the car drives.
//
//   OnDamagingCollision(car, collision, damageStrength)
//       Once per collision that counts as damage, *before* the simulation dents the meshes. A collision counts
//       when all of these hold: it has at least one contact point; the relative speed of the two bodies is at
//       least 5 m/s; the other collider's layer is in the car's damage layer mask; damage is enabled on the car;
//       |collision.impulse| / 10000 is at least the car's minimum collision impulse; and mesh deformation is
//       enabled and the car has at least one deformable mesh. damageStrength = that quotient capped at 10; the
//       simulation dents the meshes with the same strength right after this call.
//
//   OnWheelDetached(car, wheel)
//       Right after a wheel came off (wheel.detached() is true and the wheel is a free body already).
//
//   OnUprightResetCheck(car, deltaTime)
//       Every physics step (FixedUpdate) while the car is enabled, with the fixed step's time (a reset moves the
//       body, so it is timed in steps and lands on the same one at any frame rate). Rules installed on the car
//       replace the simulation's own upright reset: the car offers what the check needs (speedKmh(),
//       body()->isKinematic, autoReset, RollAngle(), resetTime, ResetUpright()). Without rules the simulation runs
//       its default: below 10 km/h, not kinematic, autoReset on, a roll angle in (60, 300) degrees for more than
//       3 s puts the car upright and 3 m higher.
//
//   OnWheelForceStep(car, wheel, brakeInput, wheelOnGround)
//       Every physics (sub-)step while the car's controller is enabled (not for a showroom car), once per
//       attached wheel, after the wheel's forces for that step were worked out. brakeInput is the driver's brake request 0..1 as the car uses it in that step; wheelOnGround tells
//       whether that wheel touches the ground.
#pragma once

namespace engine {

class CarController;
class CarWheel;
struct Collision;

class VehicleRules {
public:
    virtual ~VehicleRules() = default;
    virtual void OnCarStart(CarController& /*car*/) {}
    virtual void OnDamagingCollision(CarController& /*car*/, const Collision& /*collision*/, float /*damageStrength*/) {}
    virtual void OnWheelDetached(CarController& /*car*/, CarWheel& /*wheel*/) {}
    virtual void OnUprightResetCheck(CarController& /*car*/, float /*deltaTime*/) {}
    virtual void OnWheelForceStep(CarController& /*car*/, CarWheel& /*wheel*/, float /*brakeInput*/,
                                  bool /*wheelOnGround*/) {}
};

}  // namespace engine
