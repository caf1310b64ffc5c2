// GarageCameraController: the camera rig around the garage's display spot. The component's own object is the
// pivot, turned by (pitch, yaw) in degrees; `cameraPivotTransform`, a child, holds the camera, and its local
// position is the camera's offset from the pivot.
//
//   SetTransform / SetRotation / SetCameraLocalPosition   timed transitions (game clock). Angles go the short
//       way round: each receives the increments of the tween's progress, so it ends exactly where it should even
//       when an ease overshoots.
//   swipes   a touch that begins outside the interface spins the displayed car (`carPos`) and its base
//            (`carBottom`) about the vertical; a touch that began on a widget spins nothing until it ends.
//   pitch    each frame, after every other update: while a finger is down the pitch speed follows the pitch's own
//            change; outside [minPitch, maxPitch] the pitch returns to the band by critically damped smoothing
//            (0.1 s); inside it coasts on, its speed damped.
//
// Frame-rate independence: the speed damping is 0.92 per 1/60 s (0.92^(60 dt) per frame) and a swipe turns
// the car by `spinDegreesPerUnit` per reference-screen unit moved (1920 x 1080), the same at 20 or 144 fps; at 60
// fps both feel as the per-frame factors did.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/vector.h"
#include "engine/tween/tween.h"

namespace game {

class GarageCameraController : public engine::Component {
    STL_COMPONENT(GarageCameraController)
public:
    engine::Ref<engine::Transform> cameraPivotTransform;  // the child holding the camera
    float minPitch = 20.0f;
    float maxPitch = 70.0f;
    bool firstTouchValid = true;
    engine::Vector2 pitchRawRotation;  // x pitch, y yaw
    float previousPitch = 0;
    float currentPitchSpeed = 0;
    bool isDragging = false;
    engine::Tweener pitchYawTween, cameraLocalPosTween;
    engine::Ref<engine::Transform> carPos, carBottom;
    // The poses' offsets are multiplied by this (the scene's scale of the display spot).
    float distanceScale = 1.0f;
    float spinDegreesPerUnit = 0.5f;

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // The holder's offset in pose units (as passed to SetTransform).
    engine::Vector3 GetCameraLocalPos() const;
    engine::Vector2 GetCameraPitchYawRotation() const { return pitchRawRotation; }
    engine::Tweener SetTransform(const engine::Vector3& localPosition, float pitch, float yaw, float tweenDuration);
    engine::Tweener SetRotation(float pitch, float yaw, float tweenDuration);
    engine::Tweener SetCameraLocalPosition(const engine::Vector3& target, float tweenDuration);
    static float ClampAngle(float angle);
    // The signed short-way difference target - current in (-180, 180].
    static float ShortWay(float current, float target);

    // The per-frame step (LateUpdate), with the frame's game-time step.
    void Step(float deltaTime);

private:
    void SetHolder(const engine::Vector3& posePosition);
};

}  // namespace game
