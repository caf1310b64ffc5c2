// Light and RenderSettings: how the scene is lit and what fills the background.
//
// The renderer uses one directional light: RenderSettings::sun when set and active, else the brightest enabled
// directional Light in the scene. The light shines along its object's +Z. Ambient light is added to every lit
// surface; the sky material (shader "Skybox/Procedural") fills the background of cameras that clear to the sky.
//
// Procedural sky properties: "_SkyTint" (zenith colour), "_HorizonColor", "_GroundColor", "_SunColor",
// "_SunSize" (0..1), "_Exposure", "_SunDirection" (vector, the direction towards the sun; unset: opposite to the
// scene's light). SkyPresets gives the game's four skies.
#pragma once

#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"

namespace engine {

class Material;

enum class LightType { Directional, Point };

class Light : public Component {
    STL_COMPONENT(Light)
public:
    LightType type = LightType::Directional;
    Color color = Color(1.0f, 0.956f, 0.839f, 1.0f);
    float intensity = 1.0f;
    float range = 10.0f;  // point lights
};

struct RenderSettings {
    static std::shared_ptr<Material> skybox;
    static Color ambientLight;
    static float ambientIntensity;
    static Ref<Light> sun;
    // Fog (linear, by distance), off by default.
    static bool fog;
    static Color fogColor;
    static float fogStartDistance;
    static float fogEndDistance;
    // Back to the defaults (no sky, grey ambient, no fog).
    static void Reset();
    // The light the renderer uses (see the header comment), or null.
    static Light* ActiveSun();
};

struct SkyPresets {
    static constexpr int kCount = 4;
    // 0 clear day, 1 sunset, 2 dusk, 3 overcast; other indices wrap.
    static std::shared_ptr<Material> Make(int index);
    static std::string Name(int index);
};

}  // namespace engine
