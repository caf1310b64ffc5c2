// Autopilot: drives the player car along the level's driving line (TrackPath) to the landing platform, with
// the same inputs a player has (throttle, brake, steering).
//
// Every physics step (FixedUpdate, so it drives the same at any frame rate), while the car can be controlled: find where the car is on the line (searching forward from the
// last place, so the two halves of a loop are never mixed up), pick a point `lookAhead` metres further on
// (longer at speed; no further than the line's `sight` where it gives one, as through a corkscrew), steer towards it (pure pursuit through the car's wheelbase and its speed-sensitive
// steering lock), and hold the line's advised speed: throttle below it, brake well above it, looking far enough
// ahead to slow down before a slow stretch. The inputs are handed to the car and to `onInputs`.
//
// Keyboard style: only what a person at a keyboard can do. Steering is full left, none or full right, the
// throttle and the brake are on or off, and every key change lands `reactionDelay` seconds (game clock) after
// the moment it was decided on. A key is held at least `minKeyHold` seconds once pressed or released, so the
// steering taps at a pace a hand can keep; the share of time a steering key is down follows the wheel angle the
// smooth autopilot would ask for.
//
// Wedged against something (gas on and under 4 km/h for a second), it backs away for 1.5 s with the wheels
// turned so the nose swings towards the line, and drives on.
//
// The dashboard's controls hand the keyboard's inputs to the car in the frame's Update; the autopilot's come
// after them, in the next physics step, so it overrides what the (idle) keyboard asked for.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "vehicle/drivetrain.h"

namespace engine {
class CarController;
}

namespace game {

class TrackPath;

enum class AutopilotStyle { Smooth, Keyboard };
// "smooth" or "keyboard" (the command line's names); nothing for any other text.
std::optional<AutopilotStyle> ParseAutopilotStyle(const std::string& name);

class Autopilot : public engine::Component {
    STL_COMPONENT(Autopilot)
public:
    engine::Ref<engine::CarController> car;  // found as the active player car when unset
    engine::Ref<TrackPath> path;             // found in the scene when unset
    float lookAhead = 7;                     // metres at a crawl
    float lookAheadPerSpeed = 0.45f;         // extra metres per m/s
    float cruiseKmh = 95;                    // where the line gives no advice
    float brakeLookAhead = 45;               // metres of line checked for slower advice ahead

    // The style every new autopilot starts with (the command line's --autoplay sets it for the whole run, so an
    // autopilot made by a scene reload drives the same way).
    static inline AutopilotStyle startStyle = AutopilotStyle::Smooth;
    AutopilotStyle style = startStyle;
    float reactionDelay = 0.15f;  // keyboard: seconds from a decision to the key change
    float minKeyHold = 0.1f;      // keyboard: shortest press or release of a steering key

    std::function<void(const engine::CarInputs&)> onInputs;
    engine::CarInputs lastInputs;  // what the car was given last
    size_t progress = 0;           // index of the line point the car is at

    // Decides once per physics step (the same drive at any frame rate), before the run recorder writes down
    // the step's inputs (-450) and after the game manager (-500).
    int ExecutionOrder() const override { return -480; }
    void FixedUpdate() override;

    // The inputs for a car at this point of the line (the pure part of FixedUpdate).
    engine::CarInputs Compute(engine::CarController& car, TrackPath& path);
    // Wedged (gas on, below 4 km/h for a second): back away for 1.5 s with the wheels turned, then drive on.
    engine::CarInputs Unstick(const engine::CarInputs& drive, float kmh, double now);
    // Keyboard style: the keys a person would press for these smooth inputs at game time `now`.
    engine::CarInputs Keys(const engine::CarInputs& smooth, double now);

private:
    struct Pending {
        double due;
        engine::CarInputs keys;
    };
    std::deque<Pending> pending_;  // decided, not yet pressed
    engine::CarInputs pressed_;    // keys down now
    engine::CarInputs decided_;    // keys of the latest decision
    double steerChangedAt_ = -1e9;
    double lastKeysAt_ = -1;
    float steerDebt_ = 0;          // wanted minus given steering over time (key-seconds)
    bool located_ = false;  // the car has been found on the line
    double stuckSince_ = -1, reverseUntil_ = -1;
    float reverseSteer_ = 0;
};

}  // namespace game
