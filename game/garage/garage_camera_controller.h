// GarageCameraController: the camera rig around the garage's display spot. The component's own object is the
// pivot, turned by a pitch and a yaw (degrees); its first child holds the camera, and that child's local position
// is the camera's offset from the pivot. The main menu moves the rig between its home pose and its garage pose
// with timed transitions (game clock); every frame the pitch is kept inside [minPitch, maxPitch] and the angles
// are applied to the pivot.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/vector.h"
#include "engine/tween/tween.h"

namespace game {

class GarageCameraController : public engine::Component {
    STL_COMPONENT(GarageCameraController)
public:
    engine::Ref<engine::Transform> cameraHolder;  // the child holding the camera
    float minPitch = -10.0f;
    float maxPitch = 60.0f;
    // The poses' offsets are multiplied by this (the scene's scale of the display spot).
    float distanceScale = 1.0f;
    float pitch = 0.0f;  // raw angles, degrees
    float yaw = 0.0f;

    // Moves the holder to `localPos` and the pivot to (pitch, yaw) = `rotation` over `duration` seconds of game
    // time (at once for 0). Yaw goes the short way round.
    void SetPose(const engine::Vector3& localPos, const engine::Vector2& rotation, float duration);
    // The holder's offset in pose units (as passed to SetPose).
    engine::Vector3 localPosition() const { return holderPos_; }

    void LateUpdate() override;
    void OnDestroy() override;

private:
    void Apply();
    engine::Vector3 holderPos_;
    engine::Vector3 fromPos_, toPos_;
    float fromPitch_ = 0, toPitch_ = 0, fromYaw_ = 0, toYaw_ = 0;
    float t_ = 1;  // progress of the running transition, 0..1
};

}  // namespace game
