// GameVehicleRules: the game's own rules at the five points of the car simulation, for the player car.
//
//   car start            the stuck line (spawn height − 2) and whether the run is a VizuRivoz run
//   damaging collision   counts the hit: light smoke at the 7th, heavy smoke at the 15th and 0.7 s later the
//                        explosion warning with the repair prompt, at the 25th the explosion (Track mode only)
//                        and 2 s later the lose popup; every hit adds 10000..10999 to the damage score
//   wheel detached       the repair prompt
//   upright check        flip reset after 3 s on its side at a crawl; a VizuRivoz car lying still below the
//                        stuck line for 7 s loses; a car under control whose driver presses a pedal (a parked car
//                        is left alone) and that stays within 3 m of one place for
//                        10 s (beached, wedged against a wall), or within 15 m for 30 s (going to and fro in a
//                        corner), is put back once on the level's driving line where it had got to (facing along
//                        it; upright above its place on a level without one), and loses as stuck when it stalls again
//                        before getting 15 m away; counted on the game clock, so
//                        a stall ends the same way at any frame rate
//   wheel-force step     brake drag 1.0 while braking on the ground, 0.01 otherwise (left alone once the run ended)
#pragma once

#include "engine/core/object.h"
#include "engine/math/vector.h"
#include "vehicle/vehicle_rules.h"

namespace game {

class TrackPath;

class GameVehicleRules : public engine::VehicleRules {
public:
    void OnCarStart(engine::CarController& car) override;
    void OnDamagingCollision(engine::CarController& car, const engine::Collision& collision,
                             float damageStrength) override;
    void OnWheelDetached(engine::CarController& car, engine::CarWheel& wheel) override;
    void OnUprightResetCheck(engine::CarController& car, float deltaTime) override;
    void OnWheelForceStep(engine::CarController& car, engine::CarWheel& wheel, float brakeInput,
                          bool wheelOnGround) override;

    static constexpr float kStallRadius = 3.0f;   // metres (across the ground) that count as not getting anywhere
    static constexpr float kStallSeconds = 10.0f;  // game seconds of that before the reset, then the loss
    static constexpr float kStallAreaRadius = 15.0f;   // metres: going to and fro within this ...
    static constexpr float kStallAreaSeconds = 30.0f;  // ... for this long is a stall too; this far from the
                                                       // reset counts as having come loose

private:
    void CheckStall(engine::CarController& car, float dt, bool ended);
    void PutBackOnTheLine(engine::CarController& car);

    struct Watch {
        engine::Vector3 from;
        float time = 0;  // game seconds within the radius of `from`
    };
    const engine::CarController* stallCar_ = nullptr;
    Watch near_, area_;
    engine::Vector3 resetAt_;
    int stallResets_ = 0;
    bool pressing_ = false;  // the driver's pedals at the last physics step (a parked car is not stalled)
    engine::Ref<TrackPath> path_;  // the level's driving line, when it has one
    size_t progress_ = 0;          // the point of it the car has got to
};

}  // namespace game
