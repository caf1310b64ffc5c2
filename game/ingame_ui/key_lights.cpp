/*
 * Reads the keyboard and gamepad state and applies the held look to the matching controls of the
 * player's dashboard.
 */
#include "game/ingame_ui/key_lights.h"

#include "vehicle/car_controls.h"
#include "vehicle/car_dashboard.h"
#include "vehicle/vehicle_system.h"

namespace game {

void KeyLights::LateUpdate() {
    engine::VehicleSystem* vs = engine::VehicleSystem::Find();
    engine::CarDashboard* dash = vs ? vs->playerDashboard() : nullptr;
    engine::CarControls* controls = dash ? dash->controls.get() : nullptr;
    if (!controls) return;
    const engine::KeyboardControlState k = engine::ReadKeyboardControls();
    // Applies the held look only, never the released one, so a control held by touch stays lit
    // when its key is up.
    const auto light = [](engine::TouchPedal* pedal, bool on) {
        if (pedal && on && pedal->isActiveAndEnabled()) pedal->look.Apply(true);
    };
    // At the default threshold of 0.2, a vertical of -0.5 lights the brake, and a throttle axis of
    // 0.3 lights the gas even with vertical at 0.
    light(controls->gas.get(), k.vertical >= threshold || k.throttleAxis >= threshold);
    light(controls->brake.get(), k.vertical <= -threshold || k.brakeAxis >= threshold);
    light(controls->left.get(), k.horizontal <= -threshold);
    light(controls->right.get(), k.horizontal >= threshold);
    light(controls->handbrake.get(), k.handbrake);
}

}  // namespace game
