// The driver at the wheel: a low-poly figure seated in every car, made in code from coloured boxes (hips, back
// and chest, neck, head with hair or a helmet, upper arms, forearms, hands, thighs, shins and shoes) on a
// jointed skeleton, with a steering wheel in front of it. Visual only: no collider, no mass.
//
//   Driver                      DriverFigure, IKDriverAnimateProxy (both arms driven), DriverIKRig
//     Seat                      where the hips belong (the hips' ObjectConstraint target)
//     Hips                      pelvis (and a seat back in a closed cabin); leans back by the cockpit's recline
//       Chest                   waist and chest boxes
//         Neck                  turns sideways as the head leans
//           Head                head box, hair (closed cars) or a helmet in the car's accent colour (open cars)
//         ShoulderL/R           upper arm   (TwoBoneIKConstraint root)
//           ElbowL/R            forearm     (mid)
//             HandL/R           hand        (tip)
//         ElbowHintL/R          where the elbows bend to: out and down (as far as the cockpit's width allows)
//     legs, seat cushion        thighs, shins and shoes resting forward over the car's underside; the cushion
//                               of a closed cabin (open cockpits have the body's own seats)
//     SteeringColumn            at the cockpit's wheel centre, tilted
//       SteeringWheel           the wheel mesh; turns about the column with the steering
//         GripL/R               the hands' targets on the rim at a quarter to three
//     HipsIK, LeftArmIK, RightArmIK   the constraints
//
// Each frame (LateUpdate, before the rig solves): the steering wheel turns by the car's steering angle as a share
// of the lock it has now (full lock turns the wheel kWheelTurn degrees; right turns the top of the wheel to the
// right), the arms are put back in their rest pose, and the head leans with the car's lateral acceleration; then
// the rig's constraints hold the hips on the seat and the hands on the grips. The lateral acceleration is what a
// passenger feels (the body's acceleration less gravity, across the car), measured and smoothed on the fixed
// physics steps (exponential, leanResponse seconds), so the lean is the same at any frame rate: accelerating
// (turning) to the right leans the head to the left, leanPerG degrees per g, at most maxLean.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "vehicle/car_cockpit.h"

namespace engine {
class CarController;
}

namespace game {

class DriverFigure : public engine::Component {
    STL_COMPONENT(DriverFigure)
public:
    static constexpr int kExecutionOrder = 990;  // before DriverIKRig
    static constexpr float kWheelTurn = 120;     // steering wheel turn at full lock (degrees)

    engine::Ref<engine::CarController> car;
    engine::Ref<engine::Transform> steeringWheel;
    engine::Ref<engine::Transform> neck;
    engine::Ref<engine::Transform> shoulderL, shoulderR, elbowL, elbowR, handL, handR;
    engine::Quaternion shoulderRest, elbowRest;  // the arms' rest pose (local rotations)
    float wheelRadius = 0.18f;  // the rim's centre line
    float leanPerG = 14;        // head lean (degrees) per g across the car
    float maxLean = 16;
    float leanResponse = 0.25f;  // seconds: how fast the lean follows the acceleration

    int ExecutionOrder() const override { return kExecutionOrder; }
    void FixedUpdate() override;
    void LateUpdate() override;

    // The steering wheel's turn now (degrees; positive: the top to the right).
    float wheelTurn() const { return wheelTurn_; }
    // The head's lean now (degrees; positive: the top of the head to the left).
    float headLean() const { return lean_; }
    // Feeds one fixed step's lateral acceleration (m/s², positive to the car's right) into the smoothed lean.
    void SenseLateralAcceleration(float lateral, float dt);

private:
    // Run-time state a copy of the figure starts without.
    struct Sense {
        engine::Vector3 lastVelocity;
        bool primed = false;
        Sense() = default;
        Sense(const Sense&) {}
        Sense& operator=(const Sense&) { return *this; }
    };
    Sense sense_;
    float lean_ = 0;
    float wheelTurn_ = 0;
};

// Seats a driver in the car (the objects above, children of the car's root). Call it while the car is being
// built (VehicleSystem::onCarBuilt), before its components wake.
DriverFigure* SeatDriver(engine::CarController& car);

}  // namespace game
