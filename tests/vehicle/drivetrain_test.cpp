// Drivetrain maths without a physics world: gearbox, torque, steering, and the control mapping.
#include <gtest/gtest.h>

#include "support/test_engine.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_template.h"
#include "vehicle/drivetrain.h"

namespace {

using namespace engine;

CarTemplate Sedan() {
    auto t = LoadCarTemplate((testing_support::SourceDir() / "content" / "cars" / "sedan.json").string());
    EXPECT_TRUE(t.ok()) << t.error;
    return *t.value;
}

TEST(Drivetrain, GearboxClimbsAndFallsThroughTheGearsWithoutHunting) {
    const CarTemplate t = Sedan();
    GearboxState g;
    const float dt = 1.0f / 60.0f;
    const float radius = t.wheels[2].radius;
    std::vector<int> up;
    // Speed rises from 0 to 200 km/h over 20 s with full throttle.
    for (int i = 0; i <= 1200; ++i) {
        const float v = 200.0f / 3.6f * static_cast<float>(i) / 1200.0f;
        drivetrain::UpdateGearbox(g, t.engine, t.transmission, v / radius, v, 1, 0, dt);
        if (up.empty() || up.back() != g.gear) up.push_back(g.gear);
    }
    EXPECT_EQ(up, (std::vector<int>{1, 2, 3, 4, 5}));
    // The engine never runs past the shift-up speed by more than one step's worth while accelerating.
    std::vector<int> down;
    for (int i = 1200; i >= 0; --i) {
        const float v = 200.0f / 3.6f * static_cast<float>(i) / 1200.0f;
        drivetrain::UpdateGearbox(g, t.engine, t.transmission, v / radius, v, 0, 0.5f, dt);
        if (down.empty() || down.back() != g.gear) down.push_back(g.gear);
    }
    // Down through every gear to first; braking to a stop does not drop into reverse by itself.
    EXPECT_EQ(down, (std::vector<int>{5, 4, 3, 2, 1}));
}

TEST(Drivetrain, ReverseNeedsTheBrakeHeldAtAStandstillAndSwapsThePedals) {
    const CarTemplate t = Sedan();
    GearboxState g;
    const float dt = 1.0f / 60.0f;
    // Braking while moving never selects reverse.
    for (int i = 0; i < 120; ++i) drivetrain::UpdateGearbox(g, t.engine, t.transmission, 20, 5, 0, 1, dt);
    EXPECT_EQ(g.gear, 1);
    // At a standstill, a short press does not either; holding it does.
    for (int i = 0; i < 12; ++i) drivetrain::UpdateGearbox(g, t.engine, t.transmission, 0, 0, 0, 1, dt);
    EXPECT_EQ(g.gear, 1);
    for (int i = 0; i < 30; ++i) drivetrain::UpdateGearbox(g, t.engine, t.transmission, 0, 0, 0, 1, dt);
    EXPECT_EQ(g.gear, -1);
    const auto pedals = drivetrain::MapPedals(g, 0.0f, 0.8f);
    EXPECT_FLOAT_EQ(pedals.drive, 0.8f);
    EXPECT_FLOAT_EQ(pedals.brake, 0.0f);
    EXPECT_LT(drivetrain::TotalRatio(t.transmission, g.gear), 0.0f);
    // Throttle at a standstill goes back to first.
    drivetrain::UpdateGearbox(g, t.engine, t.transmission, 0, 0, 1, 0, dt);
    EXPECT_EQ(g.gear, 1);
}

TEST(Drivetrain, TorqueLimitsAndSteering) {
    const CarTemplate t = Sedan();
    EXPECT_GT(drivetrain::EngineTorque(t.engine, 4200, 1), 250.0f);
    EXPECT_FLOAT_EQ(drivetrain::EngineTorque(t.engine, 4200, 0.5f), 0.5f * drivetrain::EngineTorque(t.engine, 4200, 1));
    EXPECT_FLOAT_EQ(drivetrain::EngineTorque(t.engine, t.engine.maxRpm, 1), 0.0f);
    // Pulling away: the clutch keeps the engine in its band although the wheels stand still.
    EXPECT_GT(drivetrain::EngineRpm(t.engine, t.transmission, 1, 0, 1), 2000.0f);
    EXPECT_FLOAT_EQ(drivetrain::EngineRpm(t.engine, t.transmission, 1, 0, 0), t.engine.idleRpm);
    // Top speed: full drive well below, none at the top.
    EXPECT_FLOAT_EQ(drivetrain::TopSpeedFactor(100, 210), 1.0f);
    EXPECT_FLOAT_EQ(drivetrain::TopSpeedFactor(210, 210), 0.0f);
    EXPECT_GT(drivetrain::TopSpeedFactor(205, 210), 0.0f);

    struct Case {
        float kmh, limit;
    };
    for (Case c : {Case{0, 34}, Case{37.5f, 21}, Case{150, 8}, Case{250, 8}})
        EXPECT_NEAR(drivetrain::SteerLimit(t.steering, c.kmh), c.limit, 0.01f) << c.kmh;
    // The wheels turn at the rack's speed, not at once.
    float a = 0;
    a = drivetrain::UpdateSteerAngle(t.steering, a, 1, 0, 0.1f);
    EXPECT_NEAR(a, 17.0f, 1e-4f);
    for (int i = 0; i < 10; ++i) a = drivetrain::UpdateSteerAngle(t.steering, a, 1, 0, 0.1f);
    EXPECT_FLOAT_EQ(a, 34.0f);
}

TEST(Controls, EverySchemeAndTheKeyboardMapOntoTheSameInputs) {
    struct Case {
        const char* what;
        ControlScheme scheme;
        TouchControlState touch;
        KeyboardControlState keys;
        CarInputs want;
    };
    TouchControlState gasRight;
    gasRight.gas = true;
    gasRight.right = true;
    TouchControlState tilt;
    tilt.tiltX = -0.45f;
    tilt.brake = true;
    TouchControlState wheel;
    wheel.wheelAngle = 90;
    wheel.handbrake = true;
    TouchControlState stick;
    stick.joystick = {0.5f, -1.0f};
    stick.gas = true;  // pedals are not part of the joystick scheme's reading: the stick decides
    KeyboardControlState keys;
    keys.horizontal = -1;
    keys.vertical = 1;
    keys.handbrake = true;
    KeyboardControlState none;
    const std::vector<Case> cases = {
        {"buttons", ControlScheme::TouchButtons, gasRight, none, {1, 0, 1, 0}},
        {"buttons ignore tilt", ControlScheme::TouchButtons, tilt, none, {0, 1, 0, 0}},
        {"tilt full lock left", ControlScheme::Tilt, tilt, none, {0, 1, -1, 0}},
        {"wheel half turn", ControlScheme::SteeringWheel, wheel, none, {0, 0, 0.5f, 1}},
        {"joystick", ControlScheme::Joystick, stick, none, {0, 1, (0.5f - 0.15f) / 0.85f, 0}},
        {"keyboard alone", ControlScheme::Tilt, TouchControlState{}, keys, {1, 0, -1, 1}},
        {"stronger wins", ControlScheme::TouchButtons, gasRight, keys, {1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const CarInputs in = MapControls(c.scheme, c.touch, c.keys);
        EXPECT_NEAR(in.throttle, c.want.throttle, 1e-4f) << c.what;
        EXPECT_NEAR(in.brake, c.want.brake, 1e-4f) << c.what;
        EXPECT_NEAR(in.steer, c.want.steer, 1e-4f) << c.what;
        EXPECT_NEAR(in.handbrake, c.want.handbrake, 1e-4f) << c.what;
    }
}

}  // namespace
