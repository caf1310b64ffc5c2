// Transform shortcuts: tweens of a transform's position, scale and rotation.
//
// Each one targets the transform (Tween::Kill(transform) stops them) and is linked to it: once the transform's
// object is destroyed the tween is dropped without completing and never writes into it again. Start values are
// read when the tween starts playing, like every tween. A null transform makes no tween (an error line is logged
// and the returned handle is inactive).
//
//   DOMove / DOMoveX/Y/Z           world position (the single-axis forms leave the other axes to whoever else
//                                  moves them)
//   DOLocalMove / DOLocalMoveX/Y/Z local position
//   DOScale                        local scale, to a vector or uniformly
//   DORotate / DOLocalRotate       to Euler angles (degrees), world or local; each axis turns the short way
//                                  (at most 180 degrees) unless the tween is relative, when it turns by the angles
//                                  given (so a relative 360 is a full turn)
//   DORotateQuaternion / DOLocalRotateQuaternion   spherical interpolation to a rotation
//   DOLookAt                       turns to look at a world position (read when the tween starts), `up` as for
//                                  Quaternion::LookRotation
#pragma once

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/tween/tween.h"

namespace engine {

class Transform;

Tweener DOMove(Transform* t, const Vector3& end, float duration);
Tweener DOMoveX(Transform* t, float end, float duration);
Tweener DOMoveY(Transform* t, float end, float duration);
Tweener DOMoveZ(Transform* t, float end, float duration);
Tweener DOLocalMove(Transform* t, const Vector3& end, float duration);
Tweener DOLocalMoveX(Transform* t, float end, float duration);
Tweener DOLocalMoveY(Transform* t, float end, float duration);
Tweener DOLocalMoveZ(Transform* t, float end, float duration);
Tweener DOScale(Transform* t, const Vector3& end, float duration);
Tweener DOScale(Transform* t, float end, float duration);
Tweener DORotate(Transform* t, const Vector3& endEuler, float duration);
Tweener DOLocalRotate(Transform* t, const Vector3& endEuler, float duration);
Tweener DORotateQuaternion(Transform* t, const Quaternion& end, float duration);
Tweener DOLocalRotateQuaternion(Transform* t, const Quaternion& end, float duration);
Tweener DOLookAt(Transform* t, const Vector3& worldPosition, float duration, const Vector3& up = Vector3::up());

}  // namespace engine
