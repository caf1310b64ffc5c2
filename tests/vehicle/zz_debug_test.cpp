/*
 * Prints drivetrain readings every half second while catalogue car 1 runs at full throttle on flat
 * ground for ten seconds.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "car_world.h"
using namespace engine;
using ZZ = vehicle_testing::CarWorld;
TEST_F(ZZ, Debug) {
    AddGround();
    CarController* car = vehicles().Spawn(1, {0, 0.5f, 0}, Quaternion::identity());
    Settle(car);
    for (int s = 0; s < 20; ++s) {
        Drive(car, {1, 0, 0, 0}, 0.5f);
        auto* w = car->wheels[2].get();
        // surf is the tyre's surface speed, rad/s times radius times 3.6, so it compares directly
        // with v in km/h.
        std::printf("t=%.1f v=%.1f gear=%d rpm=%.0f w=%.1f (surf %.1f) slip=%.2f load=%.0f drive=%.0f\n", s*0.5+0.5, car->speedKmh(), car->gear(), car->engineRpm(), w->angularVelocity, w->angularVelocity*w->spec.radius*3.6, w->slipRatio, w->load, w->driveTorque);
    }
}
