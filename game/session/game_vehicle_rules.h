// GameVehicleRules: the game's own rules at the five points of the car simulation, for the player car.
//
//   car start            the stuck line (spawn height − 2) and whether the run is a VizuRivoz run
//   damaging collision   counts the hit: light smoke at the 7th, heavy smoke at the 15th and 0.7 s later the
//                        explosion warning with the repair prompt, at the 25th the explosion (Track mode only)
//                        and 2 s later the lose popup; every hit adds 10000..10999 to the damage score
//   wheel detached       the repair prompt
//   upright check        flip reset after 3 s on its side at a crawl; a VizuRivoz car lying still below the
//                        stuck line for 7 s loses
//   wheel-force step     brake drag 1.0 while braking on the ground, 0.01 otherwise (left alone once the run ended)
#pragma once

#include "vehicle/vehicle_rules.h"

namespace game {

class GameVehicleRules : public engine::VehicleRules {
public:
    void OnCarStart(engine::CarController& car) override;
    void OnDamagingCollision(engine::CarController& car, const engine::Collision& collision,
                             float damageStrength) override;
    void OnWheelDetached(engine::CarController& car, engine::CarWheel& wheel) override;
    void OnUprightResetCheck(engine::CarController& car, float deltaTime) override;
    void OnWheelForceStep(engine::CarController& car, engine::CarWheel& wheel, float brakeInput,
                          bool wheelOnGround) override;
};

}  // namespace game
