// Autopilot: drives the player car along the level's driving line (TrackPath) to the landing platform, with
// the same inputs a player has (throttle, brake, steering).
//
// Every frame, while the car can be controlled: find where the car is on the line (searching forward from the
// last place, so the two halves of a loop are never mixed up), pick a point `lookAhead` metres further on
// (longer at speed), steer towards it (pure pursuit through the car's wheelbase and its speed-sensitive
// steering lock), and hold the line's advised speed: throttle below it, brake well above it, looking far enough
// ahead to slow down before a slow stretch. The inputs are handed to the car and to `onInputs`.
//
// It runs after the dashboard's controls in the frame, so it overrides what the (idle) keyboard asked for.
#pragma once

#include <functional>

#include "engine/core/component.h"
#include "vehicle/drivetrain.h"

namespace engine {
class CarController;
}

namespace game {

class TrackPath;

class Autopilot : public engine::Component {
    STL_COMPONENT(Autopilot)
public:
    engine::Ref<engine::CarController> car;  // found as the active player car when unset
    engine::Ref<TrackPath> path;             // found in the scene when unset
    float lookAhead = 7;                     // metres at a crawl
    float lookAheadPerSpeed = 0.45f;         // extra metres per m/s
    float cruiseKmh = 95;                    // where the line gives no advice
    float brakeLookAhead = 45;               // metres of line checked for slower advice ahead

    std::function<void(const engine::CarInputs&)> onInputs;
    engine::CarInputs lastInputs;
    size_t progress = 0;  // index of the line point the car is at

    int ExecutionOrder() const override { return 50; }
    void Update() override;

    // The inputs for a car at this point of the line (the pure part of Update).
    engine::CarInputs Compute(engine::CarController& car, TrackPath& path);
};

}  // namespace game
