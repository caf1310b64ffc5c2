/*
 * Turns a camera rig from one stored pitch and yaw that both the timed transitions and the
 * per-frame step change. The transition methods write those angles and the holder's offset, at
 * once or through tweens; Step then reads the touches, moves the pitch, wraps both angles and
 * turns the pivot to them. Because Step rewrites the pivot's rotation on each call, a turn lasts
 * only if it goes through pitchRawRotation. Offsets travel in pose units and are scaled just
 * before they reach the holder.
 */
#include "game/garage/garage_camera_controller.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/time/time.h"
#include "engine/ui/canvas.h"
#include "game/cameras/touch_utility.h"

namespace game {

// Takes off one turn at most: 370 becomes 10 and -370 becomes -10, while -90 stays -90.
float GarageCameraController::ClampAngle(float angle) {
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return angle;
}

// Wraps the difference into one turn, then folds the upper half. From 350 to 10 the raw -340 wraps
// to 20; from 10 to 350 the raw 340 folds to -20. Exactly half a turn stays +180.
float GarageCameraController::ShortWay(float current, float target) {
    float d = target - current;
    d = std::clamp(d - std::floor(d / 360.0f) * 360.0f, 0.0f, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

// Takes over the rotation laid out in the scene, which the first Step would otherwise overwrite.
void GarageCameraController::Awake() {
    const engine::Vector3 e = transform()->localEulerAngles();
    pitchRawRotation = {ClampAngle(e.x), ClampAngle(e.y)};
}

void GarageCameraController::OnDestroy() {
    pitchYawTween.Kill(false);
    cameraLocalPosTween.Kill(false);
}

// Inverse of SetHolder, so a transition can start from the value read here. With a zero scale the
// position comes back undivided.
engine::Vector3 GarageCameraController::GetCameraLocalPos() const {
    if (!cameraPivotTransform) return {};
    return cameraPivotTransform->localPosition() * (distanceScale != 0 ? 1.0f / distanceScale : 1.0f);
}

void GarageCameraController::SetHolder(const engine::Vector3& p) {
    if (cameraPivotTransform) cameraPivotTransform->set_localPosition(p * distanceScale);
}

engine::Tweener GarageCameraController::SetRotation(float pitch, float yaw, float tweenDuration) {
    pitchYawTween.Kill(false);
    if (tweenDuration <= 0) {
        pitchRawRotation = {pitch, yaw};
        return {};
    }
    const float dp = ShortWay(pitchRawRotation.x, pitch), dy = ShortWay(pitchRawRotation.y, yaw);
    // Shifts the start by whole turns so that start plus difference lands on the requested angle:
    // for yaw 350 to 10, dy is 20 and the start becomes -10.
    pitchRawRotation = {pitch - dp, yaw - dy};
    auto last = std::make_shared<float>(0.0f);
    engine::Ref<GarageCameraController> self(this);
    pitchYawTween = engine::Tween::Float(0, 1, tweenDuration, [self, last, dp, dy](float t) {
        if (!self) return;
        // Adds only the progress made since the last call, because Step wraps and adjusts the same
        // angles in between and an absolute value would undo that.
        self->pitchRawRotation += engine::Vector2(dp, dy) * (t - *last);
        *last = t;
    });
    pitchYawTween.SetLink(gameObject());
    return pitchYawTween;
}

engine::Tweener GarageCameraController::SetCameraLocalPosition(const engine::Vector3& target, float tweenDuration) {
    cameraLocalPosTween.Kill(false);
    const engine::Vector3 start = GetCameraLocalPos();
    if (tweenDuration <= 0) {
        SetHolder(target);
        cameraLocalPosTween = {};
        return {};
    }
    engine::Ref<GarageCameraController> self(this);
    cameraLocalPosTween = engine::Tween::Float(0, 1, tweenDuration, [self, start, target](float t) {
        // The clamp stops an overshooting ease from carrying the camera past its target.
        if (self) self->SetHolder(start + (target - start) * std::clamp(t, 0.0f, 1.0f));
    });
    cameraLocalPosTween.SetLink(gameObject());
    return cameraLocalPosTween;
}

engine::Tweener GarageCameraController::SetTransform(const engine::Vector3& localPosition, float pitch, float yaw,
                                                     float tweenDuration) {
    cameraLocalPosTween.Kill(false);
    cameraLocalPosTween = {};
    const engine::Vector3 start = GetCameraLocalPos();
    const float dp = ShortWay(pitchRawRotation.x, pitch), dy = ShortWay(pitchRawRotation.y, yaw);
    pitchYawTween.Kill(false);
    if (tweenDuration <= 0) {
        SetHolder(localPosition);
        pitchRawRotation = {pitch, yaw};
        // Turns the pivot at once, where SetRotation without a duration leaves that to the next
        // Step.
        transform()->set_localRotation(engine::Quaternion::Euler(pitch, yaw, 0));
        return {};
    }
    pitchRawRotation = {pitch - dp, yaw - dy};
    auto last = std::make_shared<float>(0.0f);
    engine::Ref<GarageCameraController> self(this);
    // One tween carries the offset and both angles, so they share an ease and finish together.
    cameraLocalPosTween =
        engine::Tween::Float(0, 1, tweenDuration, [self, last, start, localPosition, dp, dy](float t) {
            if (!self) return;
            self->SetHolder(start + (localPosition - start) * std::clamp(t, 0.0f, 1.0f));
            self->pitchRawRotation += engine::Vector2(dp, dy) * (t - *last);
            *last = t;
        });
    cameraLocalPosTween.SetLink(gameObject());
    return cameraLocalPosTween;
}

void GarageCameraController::LateUpdate() { Step(static_cast<float>(engine::Time::deltaTime())); }

void GarageCameraController::Step(float dt) {
    // Swipes spin the car, never the camera.
    if (TouchUtility::TouchCount() > 0) {
        const engine::Touch t = TouchUtility::GetTouch(0);
        const bool overUI = TouchUtility::TouchedUI(t.fingerId);
        if (!overUI) {
            switch (t.phase) {
                case engine::TouchPhase::Began:
                    isDragging = true;
                    break;
                case engine::TouchPhase::Moved:
                    // A touch that began on a widget cleared this flag, so sliding off the widget
                    // does not spin the car.
                    if (firstTouchValid) {
                        // Pixels to reference units, so a swipe across the screen turns as far on every size.
                        const float h = t.deltaPosition.x * 1080.0f /
                                        std::max(1.0f, static_cast<float>(engine::Engine::Current().facts().screenHeight));
                        for (engine::Transform* spun : {carPos.get(), carBottom.get()})
                            if (spun) spun->Rotate(engine::Vector3::up(), -spinDegreesPerUnit * h, engine::Space::World);
                    }
                    break;
                case engine::TouchPhase::Ended:
                case engine::TouchPhase::Canceled:
                    firstTouchValid = true;
                    isDragging = false;
                    break;
                default:
                    break;
            }
        } else if (t.phase == engine::TouchPhase::Began) {
            firstTouchValid = false;
            isDragging = false;
        }
    }
    // The pitch band.
    float p = pitchRawRotation.x;
    // A stopped clock leaves the pitch alone and avoids dividing by zero below.
    if (dt > 0) {
        if (isDragging) {
            // Blends the speed towards the pitch's measured rate of change: half the gap at 60
            // fps, all of it at 30 fps or slower.
            currentPitchSpeed += std::clamp(30.0f * dt, 0.0f, 1.0f) * ((p - previousPitch) / dt - currentPitchSpeed);
        } else if (p < minPitch || p > maxPitch) {
            const float bound = p < minPitch ? minPitch : maxPitch;
            const float omega = 2.0f / 0.1f;
            const float x = omega * dt;
            const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
            const float c = p - bound;
            // From pitch 80 with a bound of 70, no speed and a 1/60 s step, temp is 3.33 and e
            // about 0.717, so the pitch moves to about 79.56 and the speed becomes about -47.8.
            const float temp = (currentPitchSpeed + omega * c) * dt;
            currentPitchSpeed = (currentPitchSpeed - omega * temp) * e;
            float next = bound + (c + temp) * e;
            // Reaching or crossing the bound ends the return there, so the pitch does not swing
            // back and forth around it.
            if ((c > 0) != (next - bound > 0) || next == bound) {
                next = bound;
                currentPitchSpeed = 0;
            }
            p = next;
        } else {
            currentPitchSpeed *= std::pow(0.92f, dt * 60.0f);
            // Coasting may leave the band; the branch above then brings the pitch back on later
            // frames.
            p += dt * currentPitchSpeed;
        }
    }
    pitchRawRotation.x = ClampAngle(p);
    pitchRawRotation.y = ClampAngle(pitchRawRotation.y);
    transform()->set_localRotation(engine::Quaternion::Euler(pitchRawRotation.x, pitchRawRotation.y, 0));
    // Kept after wrapping, so the next rate measures only what changed the pitch between two
    // steps.
    previousPitch = pitchRawRotation.x;
}

}  // namespace game
