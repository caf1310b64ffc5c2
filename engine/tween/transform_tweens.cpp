/*
 * Builds tweens that move, scale and turn a transform. Each public function wraps its target value
 * in a track and hands it to Make, which registers it with the current tween manager. Plain
 * properties use the generic value track, while Euler turns and look-at have their own tracks
 * because their end must be worked out from the pose found at the start. The manager then drives a
 * track through Start or From, followed by Apply with eased progress.
 */
#include "engine/tween/transform_tweens.h"

#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/math/mathf.h"

namespace engine {

namespace {

// The null check comes before the track is used, so callers may pass a null track along with a
// null transform. `name` serves only the error line.
Tweener Make(const char* name, Transform* t, std::unique_ptr<detail::TweenTrack> track, float duration) {
    if (!t) {
        Log::Error("{}: no transform given; no tween made", name);
        return {};
    }
    return TweenManager::Current().AddTrack(std::move(track), duration).SetTarget(t).SetLink(t);
}

// A tween of one transform property through its getter and setter (`Get` returns it by value or by reference).
template <class T, class Get>
Tweener PropertyTween(const char* name, Transform* t, Get (Transform::*get)() const, void (Transform::*set)(const T&),
                      const T& end, float duration) {
    if (!t) return Make(name, t, nullptr, duration);
    return Make(name, t,
                std::make_unique<detail::ValueTrack<T>>(std::function<T()>([t, get] { return (t->*get)(); }),
                                                        std::function<void(T)>([t, set](T v) { (t->*set)(v); }), end),
                duration);
}

// One axis of a position; the other axes are read back on every write.
std::unique_ptr<detail::TweenTrack> AxisTrack(Transform* t, bool local, int axis, float end) {
    // Axis indices are 0 for x, 1 for y and 2 for z.
    auto get = [t, local, axis] { return (local ? t->localPosition() : t->position())[axis]; };
    auto set = [t, local, axis](float v) {
        // Reading the position afresh lets tweens on different axes run together: if another tween
        // has set y to 5, writing x = 3 keeps that 5.
        Vector3 p = local ? t->localPosition() : t->position();
        p[axis] = v;
        if (local) {
            t->set_localPosition(p);
        } else {
            t->set_position(p);
        }
    };
    return std::make_unique<detail::ValueTrack<float>>(std::function<float()>(get), std::function<void(float)>(set),
                                                       end);
}

Tweener AxisTween(const char* name, Transform* t, bool local, int axis, float end, float duration) {
    return Make(name, t, t ? AxisTrack(t, local, axis, end) : nullptr, duration);
}

// Interpolates Euler angles as plain numbers and converts to a rotation only when writing, so a
// turn can exceed 180 degrees, which a slerp between two rotations cannot express.
class EulerTrack final : public detail::TweenTrack {
public:
    EulerTrack(Transform* t, bool local, const Vector3& end) : t_(t), local_(local), end_(end) {}

    void Start(bool relative) override {
        start_ = Read();
        // A relative 360 from 350 ends at 710, a full turn. The resolved end replaces the offset,
        // so a second relative Start would add to it again.
        end_ = relative ? start_ + end_ : ShortWay(start_, end_);
    }
    void From(bool relative) override {
        // Must be read before Write below changes the rotation, as it becomes the end value.
        const Vector3 current = Read();
        start_ = relative ? current + end_ : end_;
        end_ = relative ? current : ShortWay(start_, current);
        Write(start_);
    }
    void Apply(float progress) override { Write(Vector3::LerpUnclamped(start_, end_, progress)); }

private:
    // Returns `to` as the equivalent angle nearest `from`, per axis. From 350 to 10 the delta is
    // 20, giving 370, so the lerp crosses 360 instead of turning back through 180.
    static Vector3 ShortWay(const Vector3& from, const Vector3& to) {
        return {from.x + Mathf::DeltaAngle(from.x, to.x), from.y + Mathf::DeltaAngle(from.y, to.y),
                from.z + Mathf::DeltaAngle(from.z, to.z)};
    }
    Vector3 Read() const { return local_ ? t_->localEulerAngles() : t_->eulerAngles(); }
    void Write(const Vector3& e) const {
        if (local_) {
            t_->set_localRotation(Quaternion::Euler(e));
        } else {
            t_->set_rotation(Quaternion::Euler(e));
        }
    }

    Transform* t_;
    bool local_;
    Vector3 start_;
    // Holds the caller's angles or offset until Start or From resolves it.
    Vector3 end_;
};

// Fixes both rotations once, so moving the transform during the tween does not re-aim it. The
// relative flag has no effect.
class LookAtTrack final : public detail::TweenTrack {
public:
    LookAtTrack(Transform* t, const Vector3& point, const Vector3& up) : t_(t), point_(point), up_(up) {}

    void Start(bool /*relative*/) override {
        start_ = t_->rotation();
        end_ = Facing();
    }
    void From(bool /*relative*/) override {
        // Saved before the rotation is overwritten, because this is the pose to return to.
        end_ = t_->rotation();
        start_ = Facing();
        t_->set_rotation(start_);
    }
    void Apply(float progress) override { t_->set_rotation(Quaternion::SlerpUnclamped(start_, end_, progress)); }

private:
    Quaternion Facing() const {
        const Vector3 dir = point_ - t_->position();
        // Closer than about 1e-6 units there is no usable direction, so the current rotation is
        // kept and the tween turns nothing.
        if (dir.sqrMagnitude() < 1e-12f) return t_->rotation();
        return Quaternion::LookRotation(dir, up_);
    }

    Transform* t_;
    Vector3 point_;
    Vector3 up_;
    Quaternion start_;
    Quaternion end_;
};

}  // namespace

Tweener DOMove(Transform* t, const Vector3& end, float duration) {
    return PropertyTween("DOMove", t, &Transform::position, &Transform::set_position, end, duration);
}
Tweener DOMoveX(Transform* t, float end, float duration) { return AxisTween("DOMoveX", t, false, 0, end, duration); }
Tweener DOMoveY(Transform* t, float end, float duration) { return AxisTween("DOMoveY", t, false, 1, end, duration); }
Tweener DOMoveZ(Transform* t, float end, float duration) { return AxisTween("DOMoveZ", t, false, 2, end, duration); }
Tweener DOLocalMove(Transform* t, const Vector3& end, float duration) {
    return PropertyTween("DOLocalMove", t, &Transform::localPosition, &Transform::set_localPosition, end, duration);
}
Tweener DOLocalMoveX(Transform* t, float end, float duration) {
    return AxisTween("DOLocalMoveX", t, true, 0, end, duration);
}
Tweener DOLocalMoveY(Transform* t, float end, float duration) {
    return AxisTween("DOLocalMoveY", t, true, 1, end, duration);
}
Tweener DOLocalMoveZ(Transform* t, float end, float duration) {
    return AxisTween("DOLocalMoveZ", t, true, 2, end, duration);
}
Tweener DOScale(Transform* t, const Vector3& end, float duration) {
    return PropertyTween("DOScale", t, &Transform::localScale, &Transform::set_localScale, end, duration);
}
// Uniform form: 2 becomes (2, 2, 2).
Tweener DOScale(Transform* t, float end, float duration) { return DOScale(t, Vector3(end, end, end), duration); }
Tweener DORotate(Transform* t, const Vector3& endEuler, float duration) {
    return Make("DORotate", t, t ? std::make_unique<EulerTrack>(t, false, endEuler) : nullptr, duration);
}
Tweener DOLocalRotate(Transform* t, const Vector3& endEuler, float duration) {
    return Make("DOLocalRotate", t, t ? std::make_unique<EulerTrack>(t, true, endEuler) : nullptr, duration);
}
Tweener DORotateQuaternion(Transform* t, const Quaternion& end, float duration) {
    // Uses the generic value track, so it slerps between rotations, and a relative end is start *
    // end rather than a sum of angles.
    return PropertyTween("DORotateQuaternion", t, &Transform::rotation, &Transform::set_rotation, end, duration);
}
Tweener DOLocalRotateQuaternion(Transform* t, const Quaternion& end, float duration) {
    return PropertyTween("DOLocalRotateQuaternion", t, &Transform::localRotation, &Transform::set_localRotation, end,
                         duration);
}
Tweener DOLookAt(Transform* t, const Vector3& worldPosition, float duration, const Vector3& up) {
    return Make("DOLookAt", t, t ? std::make_unique<LookAtTrack>(t, worldPosition, up) : nullptr, duration);
}

}  // namespace engine
