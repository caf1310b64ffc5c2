#include "game/cameras/camera_helpers.h"

#include "engine/math/mathf.h"
#include "engine/math/random.h"
#include "engine/time/time.h"
#include "engine/tween/transform_tweens.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace game {

// ---- CameraFollow

void CameraFollow::Start() {
    if (engine::Transform* t = target.get()) offset = transform()->position() - t->position();
}

void CameraFollow::Update() {
    if (!isLook) return;
    if (engine::Transform* t = target.get())
        engine::DOLookAt(transform(), t->position(), 0.2f).SetEase(engine::Ease::Linear);
}

void CameraFollow::LateUpdate() {
    if (isLook) return;
    engine::Transform* t = target.get();
    if (!t) return;
    engine::Transform* own = transform();
    const engine::Vector3 pos = own->position();
    const float k = engine::Mathf::Clamp01(smoothing * engine::Time::deltaTime());
    own->set_position(pos + (t->position() + offset - pos) * k);
}

// ---- FollowTarget

namespace {
engine::Transform* PlayerCarTransform() {
    engine::VehicleSystem* vehicles = engine::VehicleSystem::Find();
    engine::CarController* car = vehicles ? vehicles->activePlayerCar() : nullptr;
    return car ? car->transform() : nullptr;
}
}  // namespace

void FollowTarget::Start() { target = PlayerCarTransform(); }

void FollowTarget::Update() {
    // The player car may be replaced (a respawn); follow the new one once the old one is gone.
    if (!target) target = PlayerCarTransform();
    if (engine::Transform* t = target.get()) transform()->set_position(t->position());
}

// ---- Shake

void Shake::Update() {
    if (!start) return;
    start = false;
    StartCoroutine(ShakeRoutine());
}

engine::Routine Shake::ShakeRoutine() {
    engine::Transform* own = transform();
    const engine::Vector3 rest = own->position();
    // Summed in double so that N frames of duration / N reach the duration after exactly N frames.
    double elapsed = 0;
    while (elapsed < duration) {
        elapsed += engine::Time::deltaTime();
        const float a = curve.Evaluate(static_cast<float>(elapsed / duration));
        own->set_position(rest + engine::Random::insideUnitSphere() * a);
        co_await engine::NextFrame();
    }
    own->set_position(rest);
}

}  // namespace game
