#include "game/garage/garage_camera_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/math/quaternion.h"

namespace game {

void GarageCameraController::SetPose(const engine::Vector3& localPos, const engine::Vector2& rotation,
                                     float duration) {
    engine::Tween::Kill(&t_);
    fromPos_ = localPosition();
    toPos_ = localPos;
    fromPitch_ = pitch;
    fromYaw_ = yaw;
    toPitch_ = rotation.x;
    // The short way round: the target yaw is taken within 180 degrees of the current one.
    float d = std::fmod(rotation.y - yaw, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    toYaw_ = yaw + d;
    if (duration <= 0) {
        t_ = 1;
        Apply();
        return;
    }
    t_ = 0;
    engine::Tween::To(&t_, 1.0f, duration).SetTarget(&t_).SetEase(engine::Ease::OutQuad);
}

void GarageCameraController::Apply() {
    const float k = std::clamp(t_, 0.0f, 1.0f);
    holderPos_ = fromPos_ + (toPos_ - fromPos_) * k;
    pitch = fromPitch_ + (toPitch_ - fromPitch_) * k;
    yaw = fromYaw_ + (toYaw_ - fromYaw_) * k;
    if (cameraHolder) cameraHolder->set_localPosition(holderPos_ * distanceScale);
    transform()->set_localRotation(engine::Quaternion::Euler(std::clamp(pitch, minPitch, maxPitch), yaw, 0));
}

void GarageCameraController::LateUpdate() {
    if (t_ < 1.0f || engine::Tween::IsTweening(&t_)) Apply();
    pitch = std::clamp(pitch, minPitch, maxPitch);
    transform()->set_localRotation(engine::Quaternion::Euler(pitch, yaw, 0));
}

void GarageCameraController::OnDestroy() { engine::Tween::Kill(&t_); }

}  // namespace game
