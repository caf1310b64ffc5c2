/*
 * Drives the moving scenery from the engine's callbacks and sets the light that goes with a
 * level's sky. Where a trail is laid, the position passes from CircleRunner through
 * ParticleDistanceEmiiter, the two sharing previousPosition. The foam is a second chain:
 * WaterFoamUser hands its material to WaterFoamCapture and then counts itself in, and the capture
 * switches its object and the keyword with the first and last user. LevelSky works once, at
 * creation, from a table.
 */
#include "game/track_fx/scenery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/time/time.h"

namespace game {

// ---- spring -----------------------------------------------------------------------------------------------------

void Oscilation::SetTarget(engine::GameObject* t) {
    target = t;
    if (!t) return;
    const float anchor = transform()->position().y;
    const float x = t->transform()->position().y - anchor;
    // The spring energy at the current stretch plus a small surplus, which keeps a target that
    // starts exactly at the anchor above the rest threshold in Step. With k 300 and x -0.1 this is
    // 1.5 + 0.01 = 1.51.
    E = 0.5f * k * x * x + 0.01f;
    direction = x <= 0 ? 1.0f : -1.0f;
    prevPosY = anchor;
}

void Oscilation::Step(float dt) {
    engine::GameObject* t = target.get();
    if (!t) return;
    engine::Transform* tt = t->transform();
    isIdle = false;
    const float a = tt->position().y - transform()->position().y;
    // Energy not held by the stretch is motion: b is mass times speed squared. With k 300, E 1.51
    // and a 0.1 it is 3.02 - 3 = 0.02. A negative b means the target is past its turning point, so
    // the direction flips and the root is taken of its size.
    float b = 2 * E - k * a * a;
    if (b < 0) {
        direction = -direction;
        b = -b;
    } else if (b < 0.001f) {
        isIdle = true;
    }
    const float mass = m > 0 ? m : 1e-6f;
    // The clamp stops a long frame from reversing the motion: at drag 1, a dt of 1 second or more
    // gives speed 0.
    const float v = direction * std::sqrt(b / mass) * std::clamp(1 - dt * drag, 0.0f, 1.0f);
    engine::Vector3 p = tt->position();
    p.y += dt * v;
    tt->set_position(p);
    const float y = transform()->position().y;
    const float d = y - prevPosY;
    // A spring at a standstill sets off the way its anchor moved.
    if (isIdle && d != 0) direction = d >= 0 ? 1.0f : -1.0f;
    // Rebuilding E from the damped speed is what lets drag drain the bounce.
    E = 0.5f * (k * (a - d) * (a - d) + m * v * v);
    prevPosY = y;
    // Nearly spent: the target takes the anchor's whole position, x and z included.
    if (E < 0.005f) tt->set_position(transform()->position());
}

void Oscilation::Update() { Step(engine::Time::deltaTime()); }

// ---- wind turbine -----------------------------------------------------------------------------------------------

namespace {

// A start angle of its own for each turbine, uniform over the circle: drawn from a generator seeded by where
// the turbine stands, so that scenery never draws from the game's random sequence (which the hazards use).
float StartAngleFor(const engine::Vector3& p) {
    uint32_t seed = 2166136261u;
    for (float c : {p.x, p.y, p.z}) {
        uint32_t bits;
        std::memcpy(&bits, &c, sizeof bits);
        seed = (seed ^ bits) * 16777619u;
    }
    std::mt19937 gen(seed);
    return std::uniform_real_distribution<float>(0.0f, 360.0f)(gen);
}

}  // namespace

void WindTurbine::Awake() {
    startAngle = StartAngleFor(transform()->position());
    const engine::Vector3 axis = transform()->forward();
    const engine::Quaternion start = engine::Quaternion::AngleAxis(startAngle, axis);
    if (engine::Rigidbody* rb = bladeRigidbody.get()) {
        rb->transform()->set_rotation(start * rb->transform()->rotation());
        // The body's own rotation is what FixedUpdate reads, so it is brought in line with the
        // turned transform.
        rb->set_rotation(rb->transform()->rotation());
    } else if (engine::Transform* b = blades.get()) {
        b->set_rotation(start * b->rotation());
    }
    // Worked out once: 30 degrees per second at a 0.02 s step is 0.6 degrees, and a later change
    // of `speed` is not picked up.
    rotate = engine::Quaternion::AngleAxis(speed * engine::Time::fixedDeltaTime(), axis);
}

void WindTurbine::FixedUpdate() {
    if (engine::Rigidbody* rb = bladeRigidbody.get())
        rb->MoveRotation(rotate * rb->rotation());
    else if (engine::Transform* b = blades.get())
        b->set_rotation(rotate * b->rotation());
}

// ---- water ------------------------------------------------------------------------------------------------------

void WaterController::Start() {
    if (auto* r = gameObject()->GetComponent<engine::Renderer>()) mat = r->material();
}

void WaterController::LateUpdate() {
    if (!mat) return;
    mat->set_mainTextureOffset(mat->mainTextureOffset() + offset * engine::Time::deltaTime());
}

// ---- foam -------------------------------------------------------------------------------------------------------

WaterFoamCapture::WaterFoamCapture(const WaterFoamCapture& o)
    : engine::Component(o), oceanMaterial(o.oceanMaterial), replicateCamera(o.replicateCamera) {}

void WaterFoamCapture::Awake() {
    const engine::ApplicationFacts& facts = engine::Application::facts();
    // At least one pixel each way, so a screen of size 0 still gets a texture; 1920 x 1080 gives
    // 240 x 135.
    const int w = std::max(1, facts.screenWidth / 8), h = std::max(1, facts.screenHeight / 8);
    renderTexture = std::make_shared<engine::RenderTexture>(w, h, 0);
    if (auto* cam = gameObject()->GetComponent<engine::Camera>()) cam->targetTexture = renderTexture;
    if (oceanMaterial) oceanMaterial->SetTexture("_FoamMap", renderTexture);
}

void WaterFoamCapture::MarkEnabled() {
    // Only the step from 0 to 1 users switches the foam on, and only the step back to 0 in
    // MarkDisabled switches it off, so calls must come in pairs.
    if (++enabledCount != 1) return;
    if (oceanMaterial) oceanMaterial->EnableKeyword("FOAM");
    gameObject()->SetActive(true);
}

void WaterFoamCapture::MarkDisabled() {
    if (--enabledCount != 0) return;
    if (oceanMaterial) oceanMaterial->DisableKeyword("FOAM");
    gameObject()->SetActive(false);
}

void WaterFoamCapture::LateUpdate() {
    engine::Camera* follow = replicateCamera.get();
    if (!follow) follow = engine::Camera::main();
    if (!follow || follow->gameObject() == gameObject()) return;
    transform()->set_localPosition(follow->transform()->position());
    transform()->set_localRotation(follow->transform()->rotation());
    // The mask must line up with the picture the ocean is drawn into: the same lens as well.
    if (auto* own = gameObject()->GetComponent<engine::Camera>()) {
        own->fieldOfView = follow->fieldOfView;
        own->nearClipPlane = follow->nearClipPlane;
        own->farClipPlane = follow->farClipPlane;
    }
}

void WaterFoamCapture::OnDestroy() {
    if (renderTexture) renderTexture->Release();
}

void WaterFoamUser::OnEnable() {
    if (WaterFoamCapture* c = capture.get()) {
        // The ocean is drawn with this renderer's own material (the one WaterController scrolls): the foam goes
        // on that one.
        if (auto* r = gameObject()->GetComponent<engine::Renderer>()) {
            std::shared_ptr<engine::Material> own = r->material();
            if (own && own != c->oceanMaterial) {
                // MarkEnabled sets the keyword only for the first user, so a material that takes
                // over while the foam is already on must inherit it here.
                if (c->oceanMaterial && c->oceanMaterial->IsKeywordEnabled("FOAM")) own->EnableKeyword("FOAM");
                c->oceanMaterial = own;
                // If the texture does not exist yet, the capture's Awake binds it later to
                // oceanMaterial, by then this material.
                if (c->renderTexture) own->SetTexture("_FoamMap", c->renderTexture);
            }
        }
        c->MarkEnabled();
        marked_ = true;
    }
}

void WaterFoamUser::OnDisable() {
    // Undoes only a mark that was made: if there was no capture at enabling, the count must not
    // drop.
    if (!marked_) return;
    marked_ = false;
    if (WaterFoamCapture* c = capture.get()) c->MarkDisabled();
}

// ---- particles by distance ------------------------------------------------------------------------------------

void ParticleDistanceEmiiter::Start() { previousPosition = transform()->localPosition(); }

int ParticleDistanceEmiiter::SetPosition(const engine::Vector3& pos, bool emit) {
    transform()->set_localPosition(pos);
    int emitted = 0;
    if (emit) {
        const float d = engine::Vector3::Distance(previousPosition, pos);
        if (d > 0) {
            // Rounded down: 0.7 m at rate 1 emits nothing, and since previousPosition moves on
            // below, a caller that wants the remainder must put it back, as CircleRunner does.
            emitted = static_cast<int>(d * rateOverDistance);
            if (emitted > 0)
                if (engine::ParticleSystem* p = ps.get()) p->Emit(emitted);
        }
    }
    previousPosition = pos;
    return emitted;
}

// ---- swell and circuits ---------------------------------------------------------------------------------------

float SwellBob::OffsetAt(double time) const {
    // The floor keeps a period of 0 from dividing by zero. The two waves together stay within 4/3
    // of the amplitude, so 0.5 m never gives more than 0.67 m.
    const double w = 2.0 * 3.14159265358979 / std::max(period, 1e-3f);
    const double ph = phase * 3.14159265358979 / 180.0;
    return amplitude * static_cast<float>(std::sin(w * time + ph) + std::sin(2.7 * w * time + 2.0 * ph) / 3.0);
}

void SwellBob::Start() { baseHeight = transform()->localPosition().y; }

void SwellBob::Update() {
    engine::Vector3 p = transform()->localPosition();
    p.y = baseHeight + OffsetAt(engine::Time::time());
    transform()->set_localPosition(p);
}

engine::Vector3 CircleRunner::PositionAt(float degrees) const {
    const float a = degrees * 3.14159265f / 180.0f;
    return centre + engine::Vector3(std::sin(a), 0, std::cos(a)) * radius;
}

namespace {

// Nose along the circle: the way round is the tangent, +Z turned by the angle plus a quarter (minus when running
// the other way).
engine::Quaternion Heading(float degrees, float speed) {
    // At angle 0 the craft is on the +Z side of the circle; with positive speed it heads for +X, a
    // yaw of 90.
    return engine::Quaternion::Euler(0, degrees + (speed >= 0 ? 90.0f : -90.0f), 0);
}

}  // namespace

void CircleRunner::Place() {
    transform()->set_localPosition(PositionAt(angle));
    transform()->set_localRotation(Heading(angle, speed));
    if (ParticleDistanceEmiiter* e = emitter.get()) e->previousPosition = PositionAt(angle);
}

void CircleRunner::Update() {
    if (radius <= 0) return;
    // Arc over radius is the turn in radians: 15 m/s for 0.02 s on a 50 m circle is 0.006 rad,
    // about 0.34 degrees. fmod keeps the angle within one turn, negative when running the other
    // way.
    angle = std::fmod(angle + speed * engine::Time::deltaTime() / radius * 180.0f / 3.14159265f, 360.0f);
    const engine::Vector3 p = PositionAt(angle);
    transform()->set_localRotation(Heading(angle, speed));
    ParticleDistanceEmiiter* e = emitter.get();
    const float d = e ? engine::Vector3::Distance(e->previousPosition, p) : 0.0f;
    // A rate of 0 or less also ends here, so the division further down never meets 0.
    if (!e || d * e->rateOverDistance < 1.0f) {
        // Not a whole particle's way yet (the emitter would round it away every frame at a high frame rate): the
        // way covered is kept until it is.
        transform()->set_localPosition(p);
        return;
    }
    const engine::Vector3 from = e->previousPosition;
    const int n = e->SetPosition(p, true);
    // The part of a particle's way left over counts toward the next one, so the trail is as dense at any rate.
    const float left = d - static_cast<float>(n) / e->rateOverDistance;
    // At rate 2, a move of 1.3 m emits 2 particles and leaves 0.3 m, so the next stretch is
    // counted from 0.3 m behind the craft.
    e->previousPosition = p + (from - p).normalized() * left;
}

}  // namespace game

namespace game {

namespace {

struct SkyLight {
    engine::Color sun;
    float intensity;
    float sunPitch;  // degrees above the horizon the light comes from
    engine::Color ambient;
    bool fog;
    engine::Color fogColor;
};
// Indexed like engine::SkyPresets.
constexpr SkyLight kSkyLights[engine::SkyPresets::kCount] = {
    {{1.0f, 0.956f, 0.839f, 1}, 1.0f, 50, {0.45f, 0.47f, 0.55f, 1}, false, {}},
    {{1.0f, 0.72f, 0.48f, 1}, 0.95f, 18, {0.52f, 0.42f, 0.42f, 1}, false, {}},
    {{0.72f, 0.68f, 0.95f, 1}, 0.6f, 12, {0.34f, 0.34f, 0.48f, 1}, false, {}},
    {{0.86f, 0.88f, 0.92f, 1}, 0.65f, 60, {0.56f, 0.58f, 0.62f, 1}, true, {0.68f, 0.7f, 0.74f, 1}},
};

}  // namespace

void LevelSky::Awake() {
    // The remainder is made positive, so -1 picks the last preset and no value reads outside the
    // table.
    const int i = ((sky % engine::SkyPresets::kCount) + engine::SkyPresets::kCount) % engine::SkyPresets::kCount;
    engine::RenderSettings::set_skybox(engine::SkyPresets::Make(i));
    const SkyLight& l = kSkyLights[i];
    engine::RenderSettings::set_ambientLight(l.ambient);
    // Written even when false, which clears a haze set before.
    engine::RenderSettings::set_fog(l.fog);
    if (l.fog) {
        engine::RenderSettings::set_fogColor(l.fogColor);
        engine::RenderSettings::set_fogStartDistance(150);
        engine::RenderSettings::set_fogEndDistance(900);
    }
    if (engine::Light* sun = engine::RenderSettings::sun()) {
        sun->color = l.sun;
        sun->intensity = l.intensity;
        const engine::Vector3 e = sun->transform()->eulerAngles();
        sun->transform()->set_rotation(engine::Quaternion::Euler(l.sunPitch, e.y, 0));
    }
}

}  // namespace game
