// Ambient scenery: small self-contained components that make the scenery move.
//
//   Oscilation               a vertical spring: `target` bounces after this object (its anchor) along world Y
//   WindTurbine              spins its blades' kinematic rigid body at `speed` degrees per second, every turbine
//                            from its own start angle
//   WaterController          scrolls the water's texture at `offset` texture units per second
//   WaterFoamCapture         a camera that follows `replicateCamera` and renders the foam mask (what stands in
//                            the water) at an eighth of the screen's size into "_FoamMap" of the ocean material;
//                            it runs only while some user has marked it enabled (keyword "FOAM")
//   ParticleDistanceEmiiter  emits particles by distance travelled
//   SwellBob                 rides its object up and down on a swell (a buoy's or a balloon's anchor, which an
//                            Oscilation spring makes the float follow)
//   CircleRunner             runs a craft round a circle through its ParticleDistanceEmiiter, which lays its
//                            trail (a boat's wake, a plane's smoke) by the distance covered
//   SimpleMeshCombineMaster  a designer setting only
//
// Rates are per second of game time, whatever the frame rate: the water's scroll (a fixed step per frame in the
// original design, which made it scroll twice as fast at 120 fps as at 60) moves by `offset` x the frame's time,
// and the turbines turn by their speed x the fixed physics step.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace engine {
class Camera;
class GameObject;
class Material;
class ParticleSystem;
class RenderTexture;
class Rigidbody;
class Transform;
}  // namespace engine

namespace game {

class Oscilation : public engine::Component {
    STL_COMPONENT(Oscilation)
public:
    engine::Ref<engine::GameObject> target;
    float k = 300;
    float m = 1;
    float drag = 1;
    float E = 0;
    float direction = 0;
    float prevPosY = 0;
    bool isIdle = false;

    void SetTarget(engine::GameObject* t);
    // One frame of `dt` seconds (what Update runs with the frame's time).
    void Step(float dt);
    void Update() override;
};

class WindTurbine : public engine::Component {
    STL_COMPONENT(WindTurbine)
public:
    float speed = 30;  // degrees per second
    float startAngle = 0;
    engine::Ref<engine::Rigidbody> bladeRigidbody;
    // Without a rigid body: the blades' transform is turned instead (scenery out of everyone's reach keeps out
    // of the physics world, so it cannot change how the cars' contacts are solved).
    engine::Ref<engine::Transform> blades;
    engine::Quaternion rotate;  // the turn of one physics step

    void Awake() override;
    void FixedUpdate() override;
};

class WaterController : public engine::Component {
    STL_COMPONENT(WaterController)
public:
    std::shared_ptr<engine::Material> mat;  // the renderer's own material
    engine::Vector2 offset{0, 0.1f};        // texture units per second

    void Start() override;
    void LateUpdate() override;
};

class WaterFoamCapture : public engine::Component {
    STL_COMPONENT(WaterFoamCapture)
public:
    WaterFoamCapture() = default;
    WaterFoamCapture(const WaterFoamCapture& o);  // the copy makes its own render texture

    std::shared_ptr<engine::Material> oceanMaterial;
    engine::Ref<engine::Camera> replicateCamera;  // empty: the main camera
    std::shared_ptr<engine::RenderTexture> renderTexture;
    int32_t enabledCount = 0;

    void MarkEnabled();
    void MarkDisabled();
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;
};

class ParticleDistanceEmiiter : public engine::Component {
    STL_COMPONENT(ParticleDistanceEmiiter)
public:
    engine::Ref<engine::ParticleSystem> ps;
    float rateOverDistance = 1;
    engine::Vector3 previousPosition;

    // Returns how many particles it emitted.
    int SetPosition(const engine::Vector3& pos, bool emit);
    void Start() override;
};

// Moves its object up and down about the local height it started at, on the game clock: a long roll of
// `amplitude` metres every `period` seconds and a short chop of a third of it 2.7 times as often. The anchor of a
// spring float: the Oscilation on the same object makes the float follow it with its own lag and overshoot.
class SwellBob : public engine::Component {
    STL_COMPONENT(SwellBob)
public:
    float amplitude = 0.5f;  // metres
    float period = 4.0f;     // seconds (above 0)
    float phase = 0;         // degrees: floats side by side do not rise as one
    float baseHeight = 0;    // the local height it rides about (set at start)

    float OffsetAt(double time) const;
    void Start() override;
    void Update() override;
};

// Runs its object round a circle in its parent's space at a steady speed, nose along its way, level. With an
// `emitter` (a ParticleDistanceEmiiter on the same object) the move goes through it once the craft has covered a
// whole particle's way, and what is left over counts toward the next, so the trail is laid by the distance
// covered: as dense at 20 frames a second as at 144 (the emitter rounds each move down, so a move every frame at
// a high rate would lay nothing).
class CircleRunner : public engine::Component {
    STL_COMPONENT(CircleRunner)
public:
    engine::Vector3 centre;  // in the parent's space; the circle is level at this height
    float radius = 50;       // metres (above 0)
    float speed = 15;        // metres per second; negative runs the other way round
    float angle = 0;         // degrees round the circle from +Z toward +X (where it is now)
    engine::Ref<ParticleDistanceEmiiter> emitter;

    engine::Vector3 PositionAt(float degrees) const;
    // Puts the object at `angle` facing its way (without a trail): what the level builder calls once.
    void Place();
    void Update() override;
};

class SimpleMeshCombineMaster : public engine::Component {
    STL_COMPONENT(SimpleMeshCombineMaster)
public:
    bool generateLightmapUV = false;
};

// A user of the foam (the water): marks the level's foam capture enabled while it is enabled itself, and points
// the capture at the material its renderer draws with (its own copy).
class WaterFoamUser : public engine::Component {
    STL_COMPONENT(WaterFoamUser)
public:
    engine::Ref<WaterFoamCapture> capture;
    void OnEnable() override;
    void OnDisable() override;

private:
    bool marked_ = false;
};

}  // namespace game

namespace game {

// The level's own sky: at its creation (after the session manager has set the default sky) it sets the sky
// material of `sky` (engine::SkyPresets: 0 clear day, 1 sunset, 2 dusk, 3 overcast) and lights the scene to
// match it: the sun's colour, strength and height, the ambient light and, under an overcast sky, a grey haze.
class LevelSky : public engine::Component {
    STL_COMPONENT(LevelSky)
public:
    int sky = 0;
    void Awake() override;
};

}  // namespace game
