// Handling presets: multipliers the player (or a level) puts over a car's own template values.
//
//   0 Standard  the template as designed
//   1 Drift     less rear grip, a quicker steering rack and a strong handbrake; little stability help and no
//               traction control, so the throttle can break the rear loose; slides are caught at a wide angle
//   2 Grip      more grip everywhere, stiffer anti-roll bars and a yaw stabiliser that keeps the tail in line
//   3 Stunt     extra air control and levelling, more downforce and stick for loops and long jumps
// An index outside the table is refused by SetHandlingPreset (the car keeps its preset).
#pragma once

namespace engine {

struct HandlingPreset {
    const char* name = "Standard";
    float frontGrip = 1;      // lateral grip of the front tyres
    float rearGrip = 1;       // lateral grip of the rear tyres
    float longGrip = 1;       // longitudinal grip
    float steering = 1;       // wheel angle
    float antiRoll = 1;
    float handbrake = 1;      // handbrake torque
    float stability = 0.3f;   // 0..1: how strongly the yaw stabiliser damps a spin against the steering request
    float airControl = 1;
    float downforce = 1;      // downforce and stick force
    bool tractionControl = true;  // drive torque held to what the tyre can pass on (no wheelspin)
    float maxSlideAngle = 20;     // degrees between heading and travel before the slide catcher steps in
};

inline constexpr int kHandlingPresetCount = 4;
const HandlingPreset& GetHandlingPreset(int index);  // index clamped into the table

}  // namespace engine
