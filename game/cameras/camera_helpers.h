// Small components that level designers put on cameras and effect objects. Each acts on its own object only.
//
//   CameraFollow            follows a target with smoothing, keeping the offset it had at start; or, with
//                           `isLook`, stays where it is and keeps turning to look at the target
//   FollowTarget            sits exactly on the player car every frame
//   Shake                   setting `start` shakes the object once: for `duration` seconds it jumps around its rest
//                           position by curve(elapsed / duration) times a random point in the unit sphere, then
//                           goes back to rest
//   CameraCullingDistances  a marker with no behaviour
#pragma once

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/math/animation_curve.h"
#include "engine/math/vector.h"
#include "engine/time/scheduler.h"

namespace game {

class CameraFollow : public engine::Component {
    STL_COMPONENT(CameraFollow)
public:
    engine::Ref<engine::Transform> target;  // designer-set
    float smoothing = 5;
    engine::Vector3 offset;  // own position - target position, taken at start
    bool isLook = false;

    void Start() override;
    void Update() override;
    void LateUpdate() override;
};

class FollowTarget : public engine::Component {
    STL_COMPONENT(FollowTarget)
public:
    engine::Ref<engine::Transform> target;  // the player car, taken at start

    void Start() override;
    void Update() override;
};

class Shake : public engine::Component {
    STL_COMPONENT(Shake)
public:
    bool start = false;           // set it to shake once
    engine::AnimationCurve curve;  // designer-set: strength over the shake's progress (0..1)
    float duration = 1;           // seconds

    void Update() override;

private:
    engine::Routine ShakeRoutine();
};

class CameraCullingDistances : public engine::Component {
    STL_COMPONENT(CameraCullingDistances)
};

}  // namespace game
