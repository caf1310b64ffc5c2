// ParticleSystem: sparks, smoke, fire, explosions and wind streaks. The particles are simulated on the CPU in
// the engine frame (in the component's Update, on the game clock unless `useUnscaledTime`), so their state is
// plain data that tests can step; the renderer draws each live particle as a quad facing the camera (or, in
// stretched mode, a streak along its velocity).
//
// Emission: `rateOverTime` particles per second while emitting, `rateOverDistance` per unit the emitter moved,
// `bursts` at fixed times of each cycle, and Emit(n) at once. A cycle lasts `duration`; with `loop` it repeats,
// otherwise emission stops at its end and the system stops once its last particle died.
// New particles start on the emitter's shape (a cone opening along +Z, a sphere, a hemisphere, a box or a point),
// moving away from it at a random speed between the two start speeds.
// Over their life, colour follows `colorOverLifetime` (multiplied by the start colour) and size is multiplied by
// a factor going linearly from `sizeOverLifetime.x` to `.y`. Gravity pulls at 9.81 x `gravityModifier`; `drag`
// slows particles by that fraction per second.
//
// Quality level 0 halves emission (QualitySettings::particleEmissionScale).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"

namespace engine {

class Material;

// A colour gradient by keys at normalized times (sorted on evaluate; none: white).
struct ColorGradient {
    struct Key {
        float time;
        Color color;
    };
    std::vector<Key> keys;
    Color Evaluate(float t) const;
    static ColorGradient Constant(const Color& c) { return {{{0.0f, c}}}; }
    static ColorGradient TwoKeys(const Color& a, const Color& b) { return {{{0.0f, a}, {1.0f, b}}}; }
};

enum class ParticleSimulationSpace { Local, World };
enum class ParticleShape { Cone, Sphere, Hemisphere, Box, Point };
enum class ParticleRenderMode { Billboard, StretchedBillboard };

class ParticleSystem : public Component {
    STL_COMPONENT(ParticleSystem)
public:
    struct Particle {
        Vector3 position;  // world space or local space, as `simulationSpace` says
        Vector3 velocity;
        float lifetime = 1.0f;   // total
        float age = 0.0f;        // seconds lived
        float size = 1.0f;       // start size
        float rotation = 0.0f;   // degrees, about the view axis
        float angularVelocity = 0.0f;
        Color color = Color::white();  // start colour
        float remaining() const { return lifetime - age; }
    };
    struct Burst {
        float time = 0.0f;
        int count = 10;
        int cycles = 1;
        float interval = 0.01f;
    };

    // main
    float duration = 5.0f;
    bool loop = true;
    bool playOnAwake = true;
    Vector2 startLifetime{5.0f, 5.0f};  // random between x and y
    Vector2 startSpeed{5.0f, 5.0f};
    Vector2 startSize{1.0f, 1.0f};
    Vector2 startRotation{0.0f, 0.0f};  // degrees
    Vector2 angularVelocity{0.0f, 0.0f};  // degrees per second
    Color startColor = Color::white();
    Color startColor2 = Color::white();  // start colours are random between the two
    float gravityModifier = 0.0f;
    float drag = 0.0f;
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
    int maxParticles = 1000;
    bool useUnscaledTime = false;
    uint32_t randomSeed = 0;  // 0: a seed from the engine's random generator at the first Play

    // emission
    float rateOverTime = 10.0f;
    float rateOverDistance = 0.0f;
    std::vector<Burst> bursts;

    // shape
    ParticleShape shape = ParticleShape::Cone;
    float shapeAngle = 25.0f;   // cone half-angle, degrees
    float shapeRadius = 1.0f;   // cone base, sphere
    Vector3 shapeBoxSize{1.0f, 1.0f, 1.0f};

    // over lifetime
    ColorGradient colorOverLifetime;  // empty: constant white
    Vector2 sizeOverLifetime{1.0f, 1.0f};

    // rendering
    std::shared_ptr<Material> material;  // null: the renderer's soft round particle, alpha blended
    ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
    float lengthScale = 2.0f;     // stretched: length = size x lengthScale + speed x velocityScale
    float velocityScale = 0.0f;

    // ---- control ----
    void Play();
    // Stops emitting; live particles finish their life (or vanish at once with clear = true).
    void Stop(bool clear = false);
    void Clear() { particles_.clear(); }
    void Pause() { paused_ = true; }
    // Emits `count` particles at once, whether playing or not (capped by maxParticles).
    void Emit(int count);
    // Advances the simulation by dt seconds (Update calls it with the frame time).
    void Simulate(float dt);

    bool isPlaying() const { return playing_ && !paused_; }
    bool isEmitting() const { return emitting_; }
    bool isPaused() const { return paused_; }
    bool isAlive() const { return emitting_ || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    float time() const { return time_; }
    const std::vector<Particle>& particles() const { return particles_; }

    // What the renderer draws for a particle: its colour and size at its age.
    Color ColorOf(const Particle& p) const;
    float SizeOf(const Particle& p) const;
    // A particle's position in world space.
    Vector3 WorldPosition(const Particle& p) const;

    void Awake() override;
    void Update() override;

private:
    float Rand01();
    float RandRange(const Vector2& r) { return r.x + (r.y - r.x) * Rand01(); }
    void EmitOne();

    std::vector<Particle> particles_;
    float time_ = 0.0f;
    float emitAccumulator_ = 0.0f;
    float distanceAccumulator_ = 0.0f;
    Vector3 lastPosition_;
    bool hasLastPosition_ = false;
    std::vector<int> burstFired_;
    bool playing_ = false;
    bool emitting_ = false;
    bool paused_ = false;
    uint32_t rng_ = 0;
};

// Ready-made looks. Each sets the fields of a system (colours, speeds, shape, emission, material) and leaves it
// stopped; call Play() or Emit() to show it.
struct ParticlePresets {
    static void Explosion(ParticleSystem& ps);
    static void Fire(ParticleSystem& ps);
    static void Smoke(ParticleSystem& ps);
    static void Sparks(ParticleSystem& ps);
    static void WindStreaks(ParticleSystem& ps);
};

}  // namespace engine
