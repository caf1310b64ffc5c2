// GhostCar: a translucent copy of the player car's look (no body, no colliders: nothing can touch it) that
// drives a recorded ghost on the run's clock. Made by the run recorder when the player's run starts.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "game/records/ghost.h"

namespace engine {
class CarController;
}

namespace game {

class GhostCar : public engine::Component {
    STL_COMPONENT(GhostCar)
public:
    GhostTrack track;
    std::vector<engine::Ref<engine::Transform>> steeredWheels;  // turned by the pose's wheel turn
    std::vector<engine::Quaternion> wheelRest;                  // their rotation at rest
    bool visible = true;                                        // the pause popup's switch

    // Puts the ghost at its pose `seconds` into the run (hidden once the recording has ended a second ago).
    void ShowAt(double seconds);

    // A ghost car that looks like `car` (its drawn meshes under one translucent material), hidden until the
    // first ShowAt.
    static GhostCar* Create(const engine::CarController& car, GhostTrack track);
};

}  // namespace game
