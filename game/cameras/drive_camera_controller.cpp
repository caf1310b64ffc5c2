#include "game/cameras/drive_camera_controller.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/time/time.h"
#include "game/cameras/touch_utility.h"
#include "game/profile/user_data.h"
#include "vehicle/car_controller.h"

namespace game {

namespace {

using engine::Quaternion;
using engine::Vector3;
namespace Mathf = engine::Mathf;

Vector3 NormalizedOrZero(const Vector3& v) {
    const float len = v.magnitude();
    return len > 1e-5f ? v / len : Vector3::zero();
}

// Eases an angle towards 0 (mod 360) along the shorter way round, by the fraction c.
float EaseAngleToZero(float a, float c) {
    const float w = Mathf::Repeat(-a, 360.0f);
    const float delta = w > 180.0f ? w - 360.0f : w;
    return a + delta * Mathf::Clamp01(c);
}

// Turns the unit vector `from` towards the unit vector `to` by the fraction t of the angle between them. Opposite
// vectors turn about `fallbackAxis`.
Vector3 TurnTowards(const Vector3& from, const Vector3& to, float t, const Vector3& fallbackAxis) {
    const float angle = Vector3::Angle(from, to);
    if (angle < 1e-3f) return to;
    Vector3 axis = Vector3::Cross(from, to);
    if (axis.magnitude() < 1e-4f) axis = fallbackAxis.magnitude() > 1e-4f ? fallbackAxis : Vector3::right();
    return NormalizedOrZero(Quaternion::AngleAxis(angle * Mathf::Clamp01(t), axis.normalized()) * from);
}

}  // namespace

Vector3 DriveCameraController::FollowUpTarget(engine::Rigidbody& body) const {
    const Vector3 carUp = body.transform()->up();
    const float tilt = Vector3::Angle(Vector3::up(), carUp);
    const float w = Mathf::Clamp01((tilt - kFollowUpFromDegrees) / (kFollowUpFullDegrees - kFollowUpFromDegrees));
    if (w <= 0) return Vector3::up();
    // Only a car that drives on a tilted surface (loop, tube, half pipe, steep ramp) turns the camera's up; a car
    // tumbling through the air is watched from upright.
    // The nearest hit past the car is nearly always the road: only when it is debris does the ray need every hit.
    auto solid = [&body](const engine::RaycastHit& h) {
        const engine::Rigidbody* hb = h.collider ? h.collider->attachedRigidbody() : nullptr;
        return hb != &body && !(hb && !hb->isKinematic);
    };
    const Vector3 from = body.transform()->position();
    engine::RaycastHit nearest;
    if (!engine::Physics::RaycastIgnoring(&body, from, -carUp, nearest, 2.5f)) return Vector3::up();
    bool onSurface = solid(nearest);
    if (!onSurface) {
        const std::vector<engine::RaycastHit> hits = engine::Physics::RaycastAll(from, -carUp, 2.5f);
        onSurface = std::any_of(hits.begin(), hits.end(), solid);
    }
    if (!onSurface) return Vector3::up();
    return TurnTowards(Vector3::up(), carUp, w, Vector3::Cross(currentForward, Vector3::up()));
}

Quaternion DriveCameraController::NominalPivotRotation() const {
    return Quaternion::LookRotation(Vector3{-side, -height, distance}, Vector3::up());
}

Vector3 DriveCameraController::TargetPosition() const {
    engine::Rigidbody* body = target.get();
    return body ? body->transform()->position() : Vector3::zero();
}

void DriveCameraController::SetPivotPose(const Vector3& p, const Quaternion& r) {
    if (CameraCollision* cc = cameraCollision.get())
        cc->SetLocalPositionAndRotation(p, r);
    else if (engine::Transform* pivot = cameraPivotTransform.get())
        pivot->SetLocalPositionAndRotation(p, r);
}

void DriveCameraController::Awake() {
    if (UserData* profile = UserData::current)
        height = profile->currentModeSelected == GameMode::VizuRivoz ? 10.0f : 5.0f;
    cachedTransform = transform();
    if (engine::Transform* pivot = cameraPivotTransform.get()) {
        cameraCollision = pivot->GetComponent<CameraCollision>();
        cameraTransform = pivot->childCount() > 0 ? pivot->GetChild(0) : nullptr;
    } else {
        engine::Log::Error("DriveCameraController '{}': cameraPivotTransform is not set; the camera cannot follow",
                           gameObject()->name());
    }
    if (target) {
        if (cameraCollision) cameraCollision->ignoredBody = target;
        Blend(target->transform()->forward());
    }
}

void DriveCameraController::OnDisable() {
    blendTween.Kill();
    // The intro and the win animate the camera from here on: give them the view as it was made.
    if (engine::Camera* cam = cameraTransform ? cameraTransform->GetComponent<engine::Camera>() : nullptr;
        cam && baseFieldOfView_ > 0)
        cam->fieldOfView = baseFieldOfView_;
    airWiden_ = 0;
    landingPunch_ = 0;
    landingsSeen_ = -1;
}

void DriveCameraController::SetTarget(engine::Rigidbody* body) {
    target = body;
    landingsSeen_ = -1;  // another car: its landings so far are not news
    if (cameraCollision) cameraCollision->ignoredBody = target;
    // A car spawned after the camera's creation: place the rig behind it once, as the creation step would have.
    if (body && !placed_ && engineState().awoken) Blend(body->transform()->forward());
}

void DriveCameraController::SetCameraPosition(float s, float h, float d) {
    side = s;
    height = h;
    distance = d;
    if (engine::Transform* pivot = cameraPivotTransform.get())
        pivot->SetLocalPositionAndRotation(NominalPivotPosition(), NominalPivotRotation());
}

void DriveCameraController::SetDistance(float d) {
    distance = d;
    if (engine::Transform* pivot = cameraPivotTransform.get()) pivot->set_localPosition(NominalPivotPosition());
}

void DriveCameraController::SetSide(float d) {
    side = d;
    if (engine::Transform* pivot = cameraPivotTransform.get()) pivot->set_localPosition(NominalPivotPosition());
}

void DriveCameraController::SetHeight(float d) {
    height = d;
    if (engine::Transform* pivot = cameraPivotTransform.get()) pivot->set_localPosition(NominalPivotPosition());
}

void DriveCameraController::ResetRotation() {
    addedLookYaw = 0;
    speedLookPitch = 0;
    addedLookPitch = 0;
}

void DriveCameraController::ResetState() {
    ResetRotation();
    if (cameraCollision) cameraCollision->ResetState();
}

void DriveCameraController::ResetState(float newDistance, float newSide, float newHeight) {
    ResetState();
    SetCameraPosition(newSide, newHeight, newDistance);
}

void DriveCameraController::ApplyGroundedNormal(bool flag) {
    if (flag == applyGroundedNormal) return;
    applyGroundedNormal = flag;
    if (!flag)
        if (engine::Transform* pivot = cameraPivotTransform.get())
            pivot->SetLocalPositionAndRotation(NominalPivotPosition(), NominalPivotRotation());
}

void DriveCameraController::TweenPitch(float targetPitch) {
    tweenMaxLookPitch.Kill();
    tweenMaxLookPitch = engine::Tween::To(&maxTargetSpeedLookPitch, targetPitch, 2.0f).SetLink(this);
}

void DriveCameraController::SetMaxTargetLookPitch(float value) {
    tweenMaxLookPitch.Kill();
    maxTargetSpeedLookPitch = value;
}

void DriveCameraController::Blend(const Vector3& forward) {
    currentForward = forward;
    followUp_ = Vector3::up();
    frame_ = Quaternion::identity();
    engine::Transform* rig = transform();
    if (target) rig->set_position(TargetPosition());
    rig->set_localRotation(Quaternion::LookRotation(currentForward, Vector3::up()));
    SetPivotPose(NominalPivotPosition(), NominalPivotRotation());
    placed_ = placed_ || static_cast<bool>(target);
}

void DriveCameraController::Blend(float duration) {
    engine::Transform* pivot = cameraPivotTransform.get();
    if (!pivot) return;
    const Vector3 pivotWorldPos = pivot->position();
    const Quaternion pivotWorldRot = pivot->rotation();

    Vector3 fwd = pivot->forward();
    fwd.y = 0;
    currentForward = NormalizedOrZero(fwd);
    followUp_ = Vector3::up();
    frame_ = Quaternion::identity();
    addedLookPitch = 0;
    addedLookYaw = 0;

    engine::Transform* rig = transform();
    if (target) rig->set_position(TargetPosition());
    rig->set_localRotation(Quaternion::LookRotation(currentForward, Vector3::up()));
    pivot->SetPositionAndRotation(pivotWorldPos, pivotWorldRot);

    const Vector3 endPos = NominalPivotPosition();
    const Quaternion endRot = NominalPivotRotation();
    blendTween.Kill();
    if (duration <= 0) {
        SetPivotPose(endPos, endRot);
        return;
    }
    const Vector3 startPos = pivot->localPosition();
    const Quaternion startRot = pivot->localRotation();
    engine::Ref<DriveCameraController> self(this);
    blendTween = engine::Tween::Float(0.0f, 1.0f, duration, [self, startPos, startRot, endPos, endRot](float t) {
                     DriveCameraController* c = self.get();
                     if (!c) return;
                     c->SetPivotPose(Vector3::Slerp(startPos, endPos, t), Quaternion::Slerp(startRot, endRot, t));
                 }).SetLink(this);
}

void DriveCameraController::StopWind() {
    if (!isWindAvailable) return;
    isWindAvailable = false;
    if (engine::ParticleSystem* wind = windParticleSystem.get()) wind->Stop();
}

void DriveCameraController::LateUpdate() {
    engine::Rigidbody* body = target.get();
    engine::Transform* pivot = cameraPivotTransform.get();
    if (!body || !pivot) return;
    const float dt = engine::Time::deltaTime();

    // 1. Finger look.
    const int touchCount = TouchUtility::TouchCount();
    for (int i = 0; i < touchCount; ++i) {
        const engine::Touch touch = TouchUtility::GetTouch(i);
        switch (touch.phase) {
            case engine::TouchPhase::Began:
                if (!TouchUtility::TouchedUI(touch.fingerId)) previousTouchPoints[touch.fingerId] = touch.position;
                break;
            case engine::TouchPhase::Moved: {
                auto it = previousTouchPoints.find(touch.fingerId);
                if (it == previousTouchPoints.end()) break;
                const engine::Vector2 p = it->second;
                const engine::Vector2 q = touch.position;
                it->second = q;
                addedLookYaw += dt * (q.x - p.x) * 10.0f;
                addedLookPitch = Mathf::Clamp(addedLookPitch - dt * (q.y - p.y) * 10.0f, onAirClampPitch.min,
                                              onAirClampPitch.max);
                break;
            }
            case engine::TouchPhase::Ended:
            case engine::TouchPhase::Canceled:
                previousTouchPoints.erase(touch.fingerId);
                break;
            case engine::TouchPhase::Stationary:
                break;
        }
    }

    // The camera's up: world up on the road, turning with the car through loops, tubes and half pipes. The
    // driving direction below is worked out in a frame whose up is this one (the same as world space on the
    // road), so upside down in a loop the camera stays behind and "above" the car as it does on the road.
    const Vector3 upGoal = FollowUpTarget(*body);
    const Vector3 newUp = TurnTowards(followUp_, upGoal, 1.0f - std::exp(-kFollowUpRate * dt),
                                      Vector3::Cross(currentForward, followUp_));
    frame_ = (Quaternion::FromToRotation(followUp_, newUp) * frame_).normalized();
    followUp_ = newUp;
    const Quaternion toLocal = Quaternion::Inverse(frame_);
    currentForward = NormalizedOrZero(toLocal * currentForward);
    if (currentForward == Vector3::zero()) currentForward = Vector3::forward();

    // 2-8. Driving direction, wind and speed pitch.
    const Vector3 v = toLocal * body->velocity();
    const float speed = v.magnitude();
    if (speed <= 2.0f) {
        StopWind();
    } else {
        targetForward = v / speed;

        engine::Transform* cam = cameraTransform ? cameraTransform.get() : pivot;
        engine::ParticleSystem* wind = windParticleSystem.get();
        if (!isWindAvailable) {
            isWindAvailable = true;
            if (wind) wind->Play();
        } else {
            const int n = static_cast<int>(2.0f * Vector3::Distance(cam->position(), cameraPreviousPosition));
            if (wind) {
                if (n > 0) wind->Emit(1);
                wind->transform()->set_localPosition(body->transform()->position() + targetForward * 15.0f);
                wind->transform()->set_localRotation(Quaternion::LookRotation(targetForward, Vector3::up()));
            }
        }
        cameraPreviousPosition = cam->position();
        if (speed <= 12.0f) StopWind();

        const float b = (speed - 3.0f) / 92.0f;
        const float k = b < 0 ? 1.0f : 2.0f * Mathf::Min(b, 1.0f) + 1.0f;
        const float c = 1.0f - std::exp(-k * dt * rotationDamping);

        if (previousTouchPoints.empty()) {
            addedLookPitch = EaseAngleToZero(addedLookPitch, c);
            addedLookYaw = EaseAngleToZero(addedLookYaw, c);
            float g = 0;
            if (!applyGroundedNormal) {
                const float y = targetForward.y;
                const float u = y > 0 ? 3.0f * y : -y;
                g = maxTargetSpeedLookPitch * (Mathf::Clamp01((speed - 5.0f) / 35.0f) * 0.5f + u);
            }
            targetSpeedLookPitch = g;
            speedLookPitch += Mathf::Clamp01(5.0f * dt) * (g - speedLookPitch);
        }

        const Vector3 flat =
            Vector3::Slerp(Vector3{currentForward.x, 0, currentForward.z}, Vector3{targetForward.x, 0, targetForward.z}, c);
        currentForward.x = flat.x;
        currentForward.z = flat.z;
        targetForward.y = Mathf::Clamp(targetForward.y, -0.75f, -0.0001f);
        currentForward.y += Mathf::Clamp01(c) * (targetForward.y - currentForward.y);
        currentForward = NormalizedOrZero(currentForward);
    }

    // 9. Place the rig.
    const Vector3 pitchAxis = Vector3::Cross(currentForward, Vector3::up());
    Vector3 view = Quaternion::AngleAxis(speedLookPitch - addedLookPitch, pitchAxis) * currentForward;
    view = Quaternion::AngleAxis(addedLookYaw, Vector3::up()) * view;
    currentForward = NormalizedOrZero(frame_ * currentForward);
    engine::Transform* rig = transform();
    const Vector3 carPos = body->transform()->position();
    rig->set_position(carPos);
    rig->set_localRotation(Quaternion::LookRotation(frame_ * view, followUp_));

    // The pull-in runs every frame: a wall can come between camera and car without touching the camera.
    // The ray starts from the car's centre of mass, not its origin (which sits at the road surface, where the
    // ray would hit the road the car stands on).
    if (CameraCollision* cc = cameraCollision.get(); collisionEnabled && cc) cc->ExecuteOverlap(body->worldCenterOfMass());

    if (applyGroundedNormal) {
        const Vector3 p{side, groundedNormal.y * height, -distance};
        pivot->SetLocalPositionAndRotation(p, Quaternion::LookRotation(-p, Vector3::up()));
    }

    // 10. Jumps.
    RespondToJumps(*body, dt);
}

void DriveCameraController::RespondToJumps(engine::Rigidbody& body, float dt) {
    engine::Camera* cam = cameraTransform ? cameraTransform->GetComponent<engine::Camera>() : nullptr;
    if (!cam) return;
    if (baseFieldOfView_ <= 0) baseFieldOfView_ = cam->fieldOfView;
    const engine::CarController* car = body.GetComponent<engine::CarController>();
    if (!car) return;
    const engine::AirTime& air = car->airTime();
    // In the air the view widens as the flight goes on; it narrows back quickly once the wheels touch.
    const float flight = air.airborne() ? Mathf::Clamp01(air.seconds / kAirWidenSeconds) : 0.0f;
    const float rate = flight > airWiden_ ? 2.5f : 8.0f;
    airWiden_ += (flight - airWiden_) * (1.0f - std::exp(-rate * std::max(0.0f, dt)));
    // A landing punches the view in for a moment, harder the harder the car comes down.
    if (air.landings != landingsSeen_) {
        if (landingsSeen_ >= 0) {
            landingPunch_ = engine::AirTime::Impact(air.landingSpeed);
            sinceLanding_ = 0;
        }
        landingsSeen_ = air.landings;
    }
    sinceLanding_ += std::max(0.0f, dt);
    const float punch =
        landingPunch_ * (1.0f - std::exp(-sinceLanding_ * 40.0f)) * std::exp(-sinceLanding_ * 8.0f);
    cam->fieldOfView = baseFieldOfView_ + kAirWidenDegrees * airWiden_ - kLandingPunchDegrees * punch;
}

float DriveCameraController::jumpFieldOfViewChange() const {
    engine::Camera* cam = cameraTransform ? cameraTransform->GetComponent<engine::Camera>() : nullptr;
    return cam && baseFieldOfView_ > 0 ? cam->fieldOfView - baseFieldOfView_ : 0.0f;
}

}  // namespace game
