// Transform: position, rotation and scale of a game object, relative to its parent.
// World values are computed from the chain of parents and cached until something above changes.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/matrix.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace engine {

enum class Space { Self, World };

class Transform;

// Engine internals: told when a watched transform's world pose (or its object's layer) changes, once until the
// watcher takes note (Transform::ClearWatchQueued), and when a watched transform goes away. The physics world
// watches the transforms of its colliders and bodies, so a sync looks only at those that changed.
class TransformWatcher {
public:
    virtual void TransformChanged(Transform* t) = 0;
    virtual void TransformGone(Transform* t) = 0;

protected:
    ~TransformWatcher() = default;
};

class Transform : public Component {
    STL_COMPONENT(Transform)
public:
    Transform() = default;
    Transform(const Transform& o);
    ~Transform() override;

    // Local values.
    const Vector3& localPosition() const { return localPosition_; }
    const Quaternion& localRotation() const { return localRotation_; }
    const Vector3& localScale() const { return localScale_; }
    void set_localPosition(const Vector3& p);
    void set_localRotation(const Quaternion& q);
    void set_localScale(const Vector3& s);
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void set_localEulerAngles(const Vector3& e) { set_localRotation(Quaternion::Euler(e)); }
    void SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q);

    // World values.
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void set_position(const Vector3& p);
    void set_rotation(const Quaternion& q);
    void set_eulerAngles(const Vector3& e) { set_rotation(Quaternion::Euler(e)); }
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    void set_forward(const Vector3& f) { set_rotation(Quaternion::LookRotation(f)); }

    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const;
    Vector3 InverseTransformVector(const Vector3& v) const;

    void Translate(const Vector3& delta, Space space = Space::Self);
    void Rotate(const Vector3& eulers, Space space = Space::Self);
    void Rotate(const Vector3& axis, float angle, Space space = Space::Self);
    void RotateAround(const Vector3& point, const Vector3& axis, float angle);
    void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::up());
    void LookAt(const Transform* target, const Vector3& worldUp = Vector3::up());

    // Hierarchy.
    Transform* parent() const { return parent_; }
    void SetParent(Transform* parent, bool worldPositionStays = true);
    void set_parent(Transform* p) { SetParent(p, true); }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    Transform* root();
    bool IsChildOf(const Transform* other) const;  // true for itself too
    // Direct child by name, or a "a/b/c" path of names below this transform.
    Transform* Find(const std::string& path) const;
    void DetachChildren();

    // Engine internals.
    void MarkWorldDirty();
    uint64_t worldVersion() const { return worldVersion_; }
    void DetachFromParentForDestroy();
    // One watcher per transform, counted per user (each collider or body on the object adds one).
    void AddWatch(TransformWatcher* w);
    void RemoveWatch();
    TransformWatcher* watcher() const { return watcher_; }
    bool watchQueued() const { return watchQueued_; }
    uint32_t watchCount() const { return watchCount_; }
    void ClearWatchQueued() { watchQueued_ = false; }
    // How many times any transform has been re-parented (the physics world looks for new owners of its colliders
    // only after one).
    static uint64_t parentChanges();
    // Tells the watcher about a change that is not a move (the object's layer).
    void NotifyWatcher() {
        if (watcher_ && !watchQueued_) {
            watchQueued_ = true;
            watcher_->TransformChanged(this);
        }
    }

protected:
    // Called after SetParent. RectTransform uses it to keep either its anchored position (local values kept) or
    // its world place, and to lay out its children against the new parent's rectangle.
    virtual void OnTransformParentChanged(bool /*worldPositionStays*/) {}

private:
    friend class GameObject;
    Vector3 localPosition_ = Vector3::zero();
    Quaternion localRotation_ = Quaternion::identity();
    Vector3 localScale_ = Vector3::one();
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable Matrix4x4 world_;
    mutable bool worldDirty_ = true;
    bool watchQueued_ = false;
    uint32_t watchCount_ = 0;
    TransformWatcher* watcher_ = nullptr;
    uint64_t worldVersion_ = 0;
};

}  // namespace engine
