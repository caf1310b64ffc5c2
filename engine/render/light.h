// Light and RenderSettings: how the scene is lit and what fills the background.
//
// The renderer uses one directional light: RenderSettings::sun() when set and active, else the brightest enabled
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

// The scene's lighting and background: state of the current engine (a new engine starts with the defaults
// below; without an engine the getters read them and the setters change nothing, see engine.h).
struct RenderSettings {
    struct Values {
        std::shared_ptr<Material> skybox;                // none: cameras that clear to the sky use their colour
        Color ambientLight{0.38f, 0.40f, 0.45f, 1.0f};  // grey
        float ambientIntensity = 1.0f;
        Ref<Light> sun;
        // Fog (linear, by distance), off by default.
        bool fog = false;
        Color fogColor{0.6f, 0.7f, 0.8f, 1.0f};
        float fogStartDistance = 100.0f;
        float fogEndDistance = 600.0f;
    };
    // Every value at once (what the renderer reads each frame).
    static const Values& values();

    static const std::shared_ptr<Material>& skybox() { return values().skybox; }
    static void set_skybox(std::shared_ptr<Material> m);
    static Color ambientLight() { return values().ambientLight; }
    static void set_ambientLight(const Color& c);
    static float ambientIntensity() { return values().ambientIntensity; }
    static void set_ambientIntensity(float i);
    static Light* sun() { return values().sun.get(); }
    static void set_sun(Light* l);
    static bool fog() { return values().fog; }
    static void set_fog(bool on);
    static Color fogColor() { return values().fogColor; }
    static void set_fogColor(const Color& c);
    static float fogStartDistance() { return values().fogStartDistance; }
    static void set_fogStartDistance(float d);
    static float fogEndDistance() { return values().fogEndDistance; }
    static void set_fogEndDistance(float d);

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
