/*
 * Spawns, moves and ages particles on the CPU and works out how they look at a given age. Play
 * starts a cycle, and Update then calls Simulate with the frame time, which moves the live
 * particles first and afterwards emits new ones from bursts, time and distance through Emit and
 * EmitOne. Emission and playing are separate states: emission can end while the remaining
 * particles live out their time, and playing ends with the last of them. ColorOf, SizeOf and
 * WorldPosition derive values from a particle without changing it. The presets fill in settings
 * and leave starting to the caller.
 */
#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "engine/math/random.h"
#include "engine/render/material.h"
#include "engine/render/quality_settings.h"
#include "engine/time/time.h"

namespace engine {

// Outside the range of the keys the nearest end colour holds. With no keys the answer is white, so
// ColorOf leaves the particle's own colour as it is.
Color ColorGradient::Evaluate(float t) const {
    if (keys.empty()) return Color::white();
    if (keys.size() == 1) return keys[0].color;
    // Keys are usually written in order; sort a copy only when they are not.
    const std::vector<Key>* k = &keys;
    // Declared outside the if because k may point to it for the rest of the function.
    std::vector<Key> sorted;
    if (!std::is_sorted(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; })) {
        sorted = keys;
        std::sort(sorted.begin(), sorted.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
        k = &sorted;
    }
    if (t <= k->front().time) return k->front().color;
    if (t >= k->back().time) return k->back().color;
    for (size_t i = 1; i < k->size(); ++i) {
        const Key& a = (*k)[i - 1];
        const Key& b = (*k)[i];
        if (t <= b.time) {
            // The earlier tests leave a.time < t <= b.time here. Between keys at 0.15 and 0.7, t =
            // 0.425 gives f = 0.275 / 0.55 = 0.5.
            float f = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1.0f;
            return Color::LerpUnclamped(a.color, b.color, f);
        }
    }
    // A NaN t fails the comparisons above and ends here with the last colour.
    return k->back().color;
}

// Zero marks a generator that has not been seeded yet, and it can't serve as a state because
// xorshift would return zero for good. A non-zero state never turns into zero, so seeding happens
// on the first draw alone.
float ParticleSystem::Rand01() {
    // xorshift32: each system has its own sequence, so a seeded system replays exactly.
    if (rng_ == 0) rng_ = randomSeed ? randomSeed : static_cast<uint32_t>(Random::Range(1, 0x7fffffff));
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result lies in [0, 1) and is never rounded up to
    // 1.
    return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::Awake() {
    if (playOnAwake) Play();
}

// Does one of three things. A paused system just resumes with its clock and counters intact. One
// that has stopped emitting begins a new cycle, keeping the particles still alive. One already
// emitting carries on unchanged.
void ParticleSystem::Play() {
    if (paused_) {
        paused_ = false;
        return;
    }
    if (!playing_ || !emitting_) {
        time_ = 0.0f;
        emitAccumulator_ = 0.0f;
        distanceAccumulator_ = 0.0f;
        burstFired_.assign(bursts.size(), 0);
        // Forgets the old position, so a move made while the system was stopped doesn't emit by
        // distance.
        hasLastPosition_ = false;
    }
    playing_ = true;
    emitting_ = true;
}

// Without clear, the live particles go on moving and playing_ stays true until Simulate finds the
// list empty.
void ParticleSystem::Stop(bool clear) {
    emitting_ = false;
    paused_ = false;
    if (clear) particles_.clear();
    if (particles_.empty()) playing_ = false;
}

// Whatever would exceed maxParticles is dropped, not queued for later. Zero or negative counts do
// nothing.
void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) EmitOne();
}

// Builds one particle in the emitter's own frame, where +Z is the direction of emission, then
// converts it if the simulation runs in world space. The random draws come from the system's
// single sequence, so adding, removing or reordering one changes the particles a given seed
// produces.
void ParticleSystem::EmitOne() {
    Particle p;
    Vector3 localPos, localDir;
    switch (shape) {
        case ParticleShape::Cone: {
            float a = Rand01() * 2.0f * Mathf::PI;
            // The square root spreads points evenly over the disc; a plain draw would crowd the
            // centre. A draw of 0.25 gives half the radius, and that inner disc is a quarter of
            // the area.
            float r = std::sqrt(Rand01()) * shapeRadius;
            localPos = Vector3(std::cos(a) * r, std::sin(a) * r, 0.0f);
            // Directions spread from the axis by the cone angle, more at the rim.
            float spread = std::tan(std::clamp(shapeAngle, 0.0f, 89.0f) * Mathf::Deg2Rad);
            // Particles at the centre go straight ahead and those on the rim lean out by the full
            // angle. With no radius to scale by, the lean is drawn at random, so a point-sized
            // cone still fills its angle.
            float rn = shapeRadius > 0 ? r / shapeRadius : std::sqrt(Rand01());
            localDir = Vector3(std::cos(a) * rn * spread, std::sin(a) * rn * spread, 1.0f).normalized();
            break;
        }
        case ParticleShape::Sphere:
        case ParticleShape::Hemisphere: {
            Vector3 d;
            // Draws from a cube and rejects what falls outside the unit sphere, since normalising
            // the corners too would favour diagonal directions. Points very near the centre are
            // rejected because their length is too small to divide by.
            do {
                d = Vector3(Rand01() * 2 - 1, Rand01() * 2 - 1, Rand01() * 2 - 1);
            } while (d.sqrMagnitude() > 1.0f || d.sqrMagnitude() < 1e-6f);
            d = d.normalized();
            // Mirrors the lower half upwards instead of drawing again. The position below uses the
            // same d, so it ends up in the +Z half too.
            if (shape == ParticleShape::Hemisphere && d.z < 0) d.z = -d.z;
            localDir = d;
            // The cube root spreads points evenly through the volume: a draw of 0.125 gives half
            // the radius, and that inner ball is an eighth of the volume.
            localPos = d * (shapeRadius * std::cbrt(Rand01()));
            break;
        }
        case ParticleShape::Box:
            localPos = Vector3((Rand01() - 0.5f) * shapeBoxSize.x, (Rand01() - 0.5f) * shapeBoxSize.y,
                               (Rand01() - 0.5f) * shapeBoxSize.z);
            localDir = Vector3::forward();
            break;
        case ParticleShape::Point:
            localDir = Vector3::forward();
            break;
    }
    // A negative speed is allowed and sends the particle backwards along localDir, as WindStreaks
    // does.
    float speed = RandRange(startSpeed);
    if (simulationSpace == ParticleSimulationSpace::World && transform()) {
        Transform* t = transform();
        // World-space particles are fixed in the world at birth, so moving the emitter later
        // doesn't drag them along. The velocity takes the rotation alone, which leaves the speed
        // as drawn.
        p.position = t->TransformPoint(localPos);
        p.velocity = t->rotation() * localDir * speed;
    } else {
        p.position = localPos;
        p.velocity = localDir * speed;
    }
    // The lower limit keeps the lifetime above zero, as ColorOf and SizeOf divide by it.
    p.lifetime = std::max(0.01f, RandRange(startLifetime));
    p.size = RandRange(startSize);
    p.rotation = RandRange(startRotation);
    p.angularVelocity = RandRange(angularVelocity);
    // One draw serves the whole colour, so the result lies on the line between the two start
    // colours.
    p.color = Color::LerpUnclamped(startColor, startColor2, Rand01());
    particles_.push_back(p);
}

// Existing particles are handled before new ones appear. The dead therefore make room under
// maxParticles first, and a new particle keeps age 0 and its birth position until the next step.
void ParticleSystem::Simulate(float dt) {
    if (paused_ || dt <= 0.0f) return;
    // Move and age the live particles.
    const Vector3 gravity = Vector3(0.0f, -9.81f * gravityModifier, 0.0f);
    // Local-space particles need gravity turned into the emitter's frame, or a tilted emitter
    // would make them fall sideways.
    Vector3 g = gravity;
    if (simulationSpace == ParticleSimulationSpace::Local && transform())
        g = transform()->InverseTransformDirection(gravity);
    // With drag 2.5 and a step of 0.02 the factor is 0.95. A step of 0.5 would give -0.25 and
    // throw particles into reverse, so it stops at 0.
    const float damp = std::clamp(1.0f - drag * dt, 0.0f, 1.0f);
    // Survivors are packed towards the front in their old order. w never passes i, so no unread
    // particle is overwritten, and the resize cuts off the leftovers.
    size_t w = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        // Velocity is updated before position, so this step's gravity and drag already count in
        // the move.
        p.velocity = (p.velocity + g * dt) * damp;
        p.position = p.position + p.velocity * dt;
        p.rotation += p.angularVelocity * dt;
        particles_[w++] = p;
    }
    particles_.resize(w);

    if (emitting_) {
        // Scales bursts, steady rate and distance rate alike, so a quality level thins out every
        // automatic source. Direct calls to Emit are not scaled.
        const float scale = QualitySettings::current().particleEmissionScale;
        float t0 = time_;
        float t1 = time_ + dt;
        // Bursts of this cycle whose time came.
        if (burstFired_.size() != bursts.size()) burstFired_.assign(bursts.size(), 0);
        for (size_t b = 0; b < bursts.size(); ++b) {
            const Burst& burst = bursts[b];
            // A while, because one long step can cover several repeats. With time 0.2, interval
            // 0.1 and 3 cycles the repeats fall due at 0.2, 0.3 and 0.4; a first step reaching
            // 0.35 fires two. A cycle count below 1 is treated as 1.
            while (burstFired_[b] < std::max(1, burst.cycles) &&
                   burst.time + static_cast<float>(burstFired_[b]) * burst.interval <= t1) {
                // Rounds to the nearest whole number, halves away from zero: 25 at scale 0.5 is
                // 12.5 and emits 13.
                Emit(std::max(0, static_cast<int>(std::lround(static_cast<float>(burst.count) * scale))));
                ++burstFired_[b];
            }
        }
        // Steady rate.
        emitAccumulator_ += rateOverTime * scale * dt;
        // The fraction carries over, or low rates would never emit. At rate 45, scale 1 and steps
        // of 0.016 the sum is 0.72, giving none, then 1.44, giving one and leaving 0.44.
        int n = static_cast<int>(emitAccumulator_);
        emitAccumulator_ -= static_cast<float>(n);
        // Distance travelled by the emitter.
        if (transform()) {
            Vector3 pos = transform()->position();
            // The first step after a restart has no earlier position to measure from and only
            // records one.
            if (hasLastPosition_ && rateOverDistance > 0.0f) {
                distanceAccumulator_ += Vector3::Distance(pos, lastPosition_) * rateOverDistance * scale;
                int m = static_cast<int>(distanceAccumulator_);
                distanceAccumulator_ -= static_cast<float>(m);
                n += m;
            }
            // Recorded even while the distance rate is zero, so switching it on later doesn't
            // count old travel.
            lastPosition_ = pos;
            hasLastPosition_ = true;
        }
        Emit(n);
        (void)t0;
        time_ = t1;
        if (time_ >= duration) {
            if (loop) {
                // Keeps the overshoot so that loops don't drift: time 1.04 with duration 1
                // continues at 0.04. A duration of zero can't go into fmod, which would return
                // NaN.
                time_ = duration > 0.0f ? std::fmod(time_, duration) : 0.0f;
                // Re-arms the bursts for the new cycle; one at time 0 fires on the next step.
                burstFired_.assign(bursts.size(), 0);
            } else {
                emitting_ = false;
            }
        }
    }
    if (!emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::Update() {
    // Checks the particles as well, so those made by calling Emit without Play still move and die.
    if (!playing_ && particles_.empty()) return;
    Simulate(useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

// Age becomes a fraction of the lifetime, so 0.5 of 2 seconds reads the gradient at 0.25. The
// gradient tints the start colour instead of replacing it.
Color ParticleSystem::ColorOf(const Particle& p) const {
    float t = p.lifetime > 0.0f ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
    return p.color * colorOverLifetime.Evaluate(t);
}

// A straight line between two factors: size 2 with factors 0.6 and 1.8 is 2 * 1.2 = 2.4 at half
// life.
float ParticleSystem::SizeOf(const Particle& p) const {
    float t = p.lifetime > 0.0f ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
    return p.size * (sizeOverLifetime.x + (sizeOverLifetime.y - sizeOverLifetime.x) * t);
}

// Local particles go through the emitter's transform as it is now, so they follow it when it
// moves.
Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
    if (simulationSpace == ParticleSimulationSpace::World || !transform()) return p.position;
    return transform()->TransformPoint(p.position);
}

// ---- presets ------------------------------------------------------------------------------------------------

namespace {
// Makes a new material per call, so editing one system's material leaves the others alone. The
// blend mode comes from the shader's default.
std::shared_ptr<Material> ParticleMaterial(bool additive) {
    auto m = std::make_shared<Material>(additive ? shaders::kParticleAdditive : shaders::kParticle);
    m->name = additive ? "Particle Additive" : "Particle Alpha";
    return m;
}
}  // namespace

// Emits through its bursts alone, 60 and then 25, which together stay below the cap of 200. Strong
// drag makes the fast start die down quickly. Since playOnAwake is off, nothing appears until Play
// is called.
void ParticlePresets::Explosion(ParticleSystem& ps) {
    ps.duration = 1.0f;
    ps.loop = false;
    ps.playOnAwake = false;
    ps.startLifetime = {0.5f, 1.2f};
    ps.startSpeed = {4.0f, 12.0f};
    ps.startSize = {1.0f, 2.5f};
    ps.startRotation = {0.0f, 360.0f};
    ps.angularVelocity = {-90.0f, 90.0f};
    ps.startColor = Color(1.0f, 0.85f, 0.4f, 1.0f);
    ps.startColor2 = Color(1.0f, 0.45f, 0.1f, 1.0f);
    ps.gravityModifier = 0.2f;
    ps.drag = 2.5f;
    ps.simulationSpace = ParticleSimulationSpace::World;
    ps.maxParticles = 200;
    ps.rateOverTime = 0.0f;
    ps.bursts = {{0.0f, 60, 1, 0.01f}, {0.1f, 25, 1, 0.01f}};
    ps.shape = ParticleShape::Sphere;
    ps.shapeRadius = 0.6f;
    ps.colorOverLifetime = {{{0.0f, Color(1, 1, 1, 1)},
                             {0.4f, Color(1.0f, 0.5f, 0.2f, 0.9f)},
                             {1.0f, Color(0.15f, 0.12f, 0.1f, 0.0f)}}};
    ps.sizeOverLifetime = {0.6f, 1.8f};
    ps.material = ParticleMaterial(true);
    ps.renderMode = ParticleRenderMode::Billboard;
}

// Runs steadily: 45 a second living at most 0.9 seconds keeps about 40 alive, far below the cap.
// The negative gravity factor pushes upwards at roughly 0.98 units per second squared.
void ParticlePresets::Fire(ParticleSystem& ps) {
    ps.duration = 1.0f;
    ps.loop = true;
    ps.playOnAwake = false;
    ps.startLifetime = {0.5f, 0.9f};
    ps.startSpeed = {1.5f, 3.0f};
    ps.startSize = {0.5f, 1.0f};
    ps.startRotation = {0.0f, 360.0f};
    ps.angularVelocity = {-45.0f, 45.0f};
    ps.startColor = Color(1.0f, 0.75f, 0.25f, 1.0f);
    ps.startColor2 = Color(1.0f, 0.4f, 0.05f, 1.0f);
    ps.gravityModifier = -0.1f;
    ps.drag = 0.5f;
    ps.simulationSpace = ParticleSimulationSpace::World;
    ps.maxParticles = 150;
    ps.rateOverTime = 45.0f;
    ps.bursts.clear();
    ps.shape = ParticleShape::Cone;
    ps.shapeAngle = 12.0f;
    ps.shapeRadius = 0.35f;
    ps.colorOverLifetime = {{{0.0f, Color(1, 1, 1, 0.0f)},
                             {0.15f, Color(1, 1, 1, 1)},
                             {0.7f, Color(1.0f, 0.4f, 0.1f, 0.6f)},
                             {1.0f, Color(0.3f, 0.1f, 0.05f, 0.0f)}}};
    ps.sizeOverLifetime = {1.0f, 0.3f};
    ps.material = ParticleMaterial(true);
    ps.renderMode = ParticleRenderMode::Billboard;
}

// Builds up slowly, with 12 a second living up to 3.5 seconds, or about 42 at once. Alpha starts
// and ends at zero, so puffs don't pop in or out while they swell to about four times their first
// size.
void ParticlePresets::Smoke(ParticleSystem& ps) {
    ps.duration = 2.0f;
    ps.loop = true;
    ps.playOnAwake = false;
    ps.startLifetime = {2.0f, 3.5f};
    ps.startSpeed = {0.8f, 1.6f};
    ps.startSize = {0.8f, 1.4f};
    ps.startRotation = {0.0f, 360.0f};
    ps.angularVelocity = {-20.0f, 20.0f};
    ps.startColor = Color(0.35f, 0.35f, 0.35f, 0.7f);
    ps.startColor2 = Color(0.2f, 0.2f, 0.2f, 0.6f);
    ps.gravityModifier = -0.05f;
    ps.drag = 0.3f;
    ps.simulationSpace = ParticleSimulationSpace::World;
    ps.maxParticles = 120;
    ps.rateOverTime = 12.0f;
    ps.bursts.clear();
    ps.shape = ParticleShape::Cone;
    ps.shapeAngle = 15.0f;
    ps.shapeRadius = 0.3f;
    ps.colorOverLifetime = {{{0.0f, Color(1, 1, 1, 0.0f)}, {0.2f, Color(1, 1, 1, 1)}, {1.0f, Color(1, 1, 1, 0.0f)}}};
    ps.sizeOverLifetime = {0.6f, 2.5f};
    ps.material = ParticleMaterial(false);
    ps.renderMode = ParticleRenderMode::Billboard;
}

// A single burst of 30 into the half space around the emitter's +Z, so the emitter should be
// turned along the surface normal. Gravity acts in full here.
void ParticlePresets::Sparks(ParticleSystem& ps) {
    ps.duration = 0.5f;
    ps.loop = false;
    ps.playOnAwake = false;
    ps.startLifetime = {0.3f, 0.7f};
    ps.startSpeed = {6.0f, 14.0f};
    ps.startSize = {0.05f, 0.12f};
    ps.startRotation = {0.0f, 0.0f};
    ps.angularVelocity = {0.0f, 0.0f};
    ps.startColor = Color(1.0f, 0.95f, 0.6f, 1.0f);
    ps.startColor2 = Color(1.0f, 0.6f, 0.2f, 1.0f);
    ps.gravityModifier = 1.0f;
    ps.drag = 0.5f;
    ps.simulationSpace = ParticleSimulationSpace::World;
    ps.maxParticles = 100;
    ps.rateOverTime = 0.0f;
    ps.bursts = {{0.0f, 30, 1, 0.01f}};
    ps.shape = ParticleShape::Hemisphere;
    ps.shapeRadius = 0.1f;
    ps.colorOverLifetime = {{{0.0f, Color(1, 1, 1, 1)}, {1.0f, Color(1.0f, 0.4f, 0.1f, 0.0f)}}};
    ps.sizeOverLifetime = {1.0f, 0.5f};
    ps.material = ParticleMaterial(true);
    ps.renderMode = ParticleRenderMode::StretchedBillboard;
    ps.lengthScale = 1.0f;
    ps.velocityScale = 0.04f;
}

void ParticlePresets::WindStreaks(ParticleSystem& ps) {
    ps.duration = 1.0f;
    ps.loop = true;
    ps.playOnAwake = false;
    ps.startLifetime = {0.4f, 0.8f};
    ps.startSpeed = {-30.0f, -20.0f};  // towards the viewer: the emitter sits ahead and looks along travel
    ps.startSize = {0.03f, 0.06f};
    ps.startColor = Color(1, 1, 1, 0.45f);
    ps.startColor2 = Color(0.85f, 0.9f, 1.0f, 0.3f);
    ps.gravityModifier = 0.0f;
    ps.drag = 0.0f;
    ps.simulationSpace = ParticleSimulationSpace::World;
    ps.maxParticles = 80;
    ps.rateOverTime = 0.0f;  // the chase camera emits by distance
    ps.bursts.clear();
    ps.shape = ParticleShape::Box;
    ps.shapeBoxSize = {8.0f, 4.0f, 2.0f};
    ps.colorOverLifetime = {{{0.0f, Color(1, 1, 1, 0)}, {0.3f, Color(1, 1, 1, 1)}, {1.0f, Color(1, 1, 1, 0)}}};
    ps.sizeOverLifetime = {1.0f, 1.0f};
    ps.material = ParticleMaterial(false);
    ps.renderMode = ParticleRenderMode::StretchedBillboard;
    ps.lengthScale = 1.0f;
    ps.velocityScale = 0.08f;
}

}  // namespace engine
