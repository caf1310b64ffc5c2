/*
 * Poses an attached wheel's object from its compression, steering and roll.
 */
#include "vehicle/car_wheel.h"

#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "vehicle/car_controller.h"

namespace engine {

CarWheel::CarWheel(const CarWheel& o) = default;

void CarWheel::UpdateVisual() {
    if (detached_) return;
    // Roll applies first, so steering then turns the axle too; swapped, a steered wheel would
    // wobble.
    transform()->SetLocalPositionAndRotation(centreLocal(), Quaternion::Euler(0, steerAngle, 0) *
                                                                Quaternion::Euler(rollAngle, 0, 0));
}

}  // namespace engine
