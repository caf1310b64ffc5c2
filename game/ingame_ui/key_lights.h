// KeyLights: the on-screen pedals and steering buttons light up for keyboard and gamepad input too, so a player
// at the keyboard sees the same feedback as one at the touch screen. Each frame, after the widgets have drawn
// their own touch state, a pedal whose key or stick is held is shown held.
//
// It sits on the HUD canvas and finds the player car's dashboard by itself.
#pragma once

#include "engine/core/component.h"

namespace game {

class KeyLights : public engine::Component {
    STL_COMPONENT(KeyLights)
public:
    // Analogue input at or above this lights a pedal / button.
    float threshold = 0.2f;
    void LateUpdate() override;
};

}  // namespace game
