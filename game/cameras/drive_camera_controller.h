// DriveCameraController: the chase camera that follows the player's car while driving.
//
// A rig of three objects:
//   rig     this component's object, at the root of the scene; sits on the car and turns towards a smoothed
//           driving direction (plus the speed pitch and the finger look)
//   pivot   `cameraPivotTransform`, a child of the rig at (side, height, -distance), looking at the rig's origin;
//           it carries the CameraCollision (its volume and the pull-in)
//   camera  the pivot's first child (the main camera); the level intro and the win animate its local position
//
// Every frame (LateUpdate, after every other component's per-frame step, so the car has moved):
//   * finger look: a finger that goes down off the interface swings the view while it moves (yaw without
//     limit, pitch within `onAirClampPitch`); when no finger is down both angles ease back to 0 the short way
//     around the circle;
//   * the driving direction blends towards the car's velocity (faster blend at higher speed), always a little
//     downwards; a downward look pitch grows with speed and with the slope; below 2 m/s nothing blends;
//   * above 12 m/s a wind particle effect streams in front of the car (the wind object must sit at the scene
//     root: it is placed with world values);
//   * the collision pull-in keeps the camera on the car's side of any wall (every frame);
//   * through loops, tubes and half pipes the camera's up turns with the car's, so upside down it stays behind
//     the car instead of swinging round to the outside of the loop; on the road and in the air it is world up.
//   * jumps: in the air the view widens by up to kAirWidenDegrees over the first kAirWidenSeconds of the flight;
//     a landing punches it in by up to kLandingPunchDegrees for a moment (AirTime of the car's physics steps).
//     The field of view the camera was made with is put back when this component is disabled.
//
// The spawn of the player car sets `target` (SetTarget). The creation step places the rig behind the car, so the
// car should be spawned first; when it is not, the first SetTarget places the rig instead. The level intro
// disables this component during its flight; the win disables it; while disabled nothing of the above runs.
//
// A touch cancelled by the system (a call, a gesture of the OS) counts as ended: otherwise the view would
// never ease back.
//
// The rig follows the car's world position. Car and rig both sit at the root of the scene, where local and world
// positions are the same thing.
#pragma once

#include <map>

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/math/vector.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/particle_system.h"
#include "engine/tween/tween.h"
#include "game/cameras/camera_collision.h"

namespace game {

struct FloatRange {
    float min = 0;
    float max = 0;
};

class DriveCameraController : public engine::Component {
    STL_COMPONENT(DriveCameraController)
public:
    engine::Ref<engine::Transform> cameraPivotTransform;     // designer-set
    engine::Ref<engine::Transform> cameraTransform;          // the pivot's first child; taken at creation
    engine::Ref<engine::ParticleSystem> windParticleSystem;  // designer-set
    engine::Ref<CameraCollision> cameraCollision;            // the pivot's; taken at creation
    bool collisionEnabled = true;
    float rotationDamping = 3;
    float distance = 6;
    float side = 0;
    float height = 3;  // set at creation from the mode: 5 in Track, 10 in VizuRivoz
    FloatRange onAirClampPitch{-30, 30};  // designer-set, degrees
    engine::Ref<engine::Rigidbody> target;
    bool applyGroundedNormal = false;
    engine::Vector3 currentForward = engine::Vector3::forward();
    engine::Vector3 targetForward = engine::Vector3::forward();
    float addedLookPitch = 0;
    float addedLookYaw = 0;
    float speedLookPitch = 0;
    float targetSpeedLookPitch = 0;
    engine::Ref<engine::Transform> cachedTransform;
    engine::Tweener blendTween;
    engine::Vector3 groundedNormal = engine::Vector3::up();
    engine::Tweener tweenMaxLookPitch;
    std::map<int, engine::Vector2> previousTouchPoints;
    bool isWindAvailable = false;
    engine::Vector3 cameraPreviousPosition;
    float maxTargetSpeedLookPitch = 15;

    // Awake after the game manager's (which spawns the car), LateUpdate after everybody else's.
    int ExecutionOrder() const override { return 1000; }
    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override;

    void SetTarget(engine::Rigidbody* body);
    void SetCameraPosition(float s, float h, float d);
    void SetDistance(float d);
    void SetSide(float d);
    void SetHeight(float d);
    void ResetRotation();
    void ResetState();
    void ResetState(float newDistance, float newSide, float newHeight);
    void ApplyGroundedNormal(bool flag);
    bool IsGroundedNormalApplied() const { return applyGroundedNormal; }
    void TweenPitch(float targetPitch);
    void SetMaxTargetLookPitch(float value);
    // Puts the rig on the car facing `forward` and the pivot at its nominal pose, at once.
    void Blend(const engine::Vector3& forward);
    // Turns the rig to the pivot's current heading and glides the pivot from where it is now to its nominal
    // pose over `duration` seconds (at once for 0 or less).
    void Blend(float duration);

    // The wind effect is streaming.
    bool windStreaming() const { return isWindAvailable; }
    // How far the jump response has moved the field of view from the one the camera was made with (degrees).
    float jumpFieldOfViewChange() const;

    static constexpr float kAirWidenDegrees = 8;
    static constexpr float kAirWidenSeconds = 1.2f;
    static constexpr float kLandingPunchDegrees = 5;

private:
    void StopWind();
    void RespondToJumps(engine::Rigidbody& body, float dt);
    float baseFieldOfView_ = 0;  // taken on the first frame
    float airWiden_ = 0;         // 0..1
    float landingPunch_ = 0;     // 0..1, the last landing's
    float sinceLanding_ = 1e6f;  // game seconds
    int landingsSeen_ = -1;      // -1: not yet in step with the car (a landing before the first frame is old)
    engine::Vector3 NominalPivotPosition() const { return {side, height, -distance}; }
    engine::Quaternion NominalPivotRotation() const;
    void SetPivotPose(const engine::Vector3& p, const engine::Quaternion& r);
    engine::Vector3 TargetPosition() const;

    // The camera's up follows a car that is tilted more than kFollowUpFromDegrees on a surface, fully from
    // kFollowUpFullDegrees, easing at kFollowUpRate per second.
    static constexpr float kFollowUpFromDegrees = 25;
    static constexpr float kFollowUpFullDegrees = 55;
    static constexpr float kFollowUpRate = 8;
    engine::Vector3 FollowUpTarget(engine::Rigidbody& body) const;

    bool placed_ = false;  // the rig has been put on a car once
    engine::Vector3 followUp_ = engine::Vector3::up();       // the camera's current up
    engine::Quaternion frame_ = engine::Quaternion::identity();  // world from the camera's driving frame
};

}  // namespace game
