/*
 * Keeps a tree of poses in which the local position, rotation and scale are the stored truth and
 * world values are derived from them. Setters write local values, converting world input through
 * the parent, and then call MarkWorldDirty, which passes the change down the subtree; the world
 * matrix is rebuilt only when next asked for. SetParent relinks the tree and can recompute the
 * local values so that the object stays where it was in the world.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace engine {

// Copies the local pose only. The copy starts without parent, children or watcher and with a dirty
// matrix, so linking it into a tree is a separate step.
Transform::Transform(const Transform& o)
    : Component(o), localPosition_(o.localPosition_), localRotation_(o.localRotation_), localScale_(o.localScale_) {}

Transform::~Transform() {
    // Told while the object's own links are still in place; the watcher must drop its pointer
    // here, as this is the last call it gets for this transform.
    if (watcher_) watcher_->TransformGone(this);
    // Objects are destroyed bottom-up by the engine; this only guards a transform that still has links.
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        parent_ = nullptr;
    }
    for (Transform* c : children_) c->parent_ = nullptr;
}

// Goes through the whole subtree even where a transform is already dirty, because each
// descendant's version must rise and its watcher may have to be told again. It also keeps the rule
// that below a dirty transform nothing counts as up to date.
void Transform::MarkWorldDirty() {
    ++worldVersion_;
    worldDirty_ = true;
    NotifyWatcher();
    for (Transform* c : children_) c->MarkWorldDirty();
}

namespace {
uint64_t g_parentChanges = 0;
}  // namespace

uint64_t Transform::parentChanges() { return g_parentChanges; }

void Transform::AddWatch(TransformWatcher* w) {
    // A later watcher replaces the earlier one, while the count covers all users together.
    watcher_ = w;
    ++watchCount_;
}

void Transform::RemoveWatch() {
    // With two users the first call lowers the count to 1 and returns; the second reaches 0 and
    // lets the watcher go. Testing for 0 first keeps the unsigned count from wrapping.
    if (watchCount_ == 0 || --watchCount_ > 0) return;
    if (watcher_) watcher_->TransformGone(this);
    watcher_ = nullptr;
    watchQueued_ = false;
}

void Transform::set_localPosition(const Vector3& p) {
    localPosition_ = p;
    MarkWorldDirty();
}
void Transform::set_localRotation(const Quaternion& q) {
    localRotation_ = q.normalized();
    MarkWorldDirty();
}
void Transform::set_localScale(const Vector3& s) {
    localScale_ = s;
    MarkWorldDirty();
}
void Transform::SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q) {
    localPosition_ = p;
    localRotation_ = q.normalized();
    MarkWorldDirty();
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    if (worldDirty_) {
        Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        // The parent call refreshes dirty ancestors first, so the product is built on a current
        // matrix.
        world_ = parent_ ? parent_->localToWorldMatrix() * local : local;
        worldDirty_ = false;
    }
    return world_;
}

Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    // Only the parent's matrix is needed, so reading a position leaves this transform's own matrix
    // unbuilt.
    return parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition_);
}

Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    // Multiplies the stored rotations up the chain instead of taking them out of the matrix, where
    // scale would be mixed in.
    for (Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
    return q;
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    // Per-axis product that ignores rotation: a scale of 2 under a parent of 3 gives 6. Under a
    // rotated, unevenly scaled chain it is only an approximation.
    for (Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(s, p->localScale_);
    return s;
}

void Transform::set_position(const Vector3& p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    MarkWorldDirty();
}

void Transform::set_rotation(const Quaternion& q) {
    // World rotation is parent times local, so the local one is the parent's inverse times q.
    localRotation_ = parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q.normalized();
    MarkWorldDirty();
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    localRotation_ = parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q.normalized();
    MarkWorldDirty();
}

Vector3 Transform::TransformPoint(const Vector3& p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    return localToWorldMatrix().inverse().MultiplyPoint3x4(p);
}
Vector3 Transform::TransformVector(const Vector3& v) const { return localToWorldMatrix().MultiplyVector(v); }
Vector3 Transform::InverseTransformVector(const Vector3& v) const {
    return localToWorldMatrix().inverse().MultiplyVector(v);
}

void Transform::Translate(const Vector3& delta, Space space) {
    if (space == Space::World) {
        set_position(position() + delta);
    } else {
        // TransformDirection applies rotation but no scale, so delta is a distance in world units
        // along the object's own axes.
        set_position(position() + TransformDirection(delta));
    }
}

void Transform::Rotate(const Vector3& eulers, Space space) {
    Quaternion r = Quaternion::Euler(eulers);
    // The order of the product picks the axes: r on the right turns about the object's own axes, r
    // on the left about the world's.
    if (space == Space::Self) {
        set_localRotation(localRotation_ * r);
    } else {
        set_rotation(r * rotation());
    }
}

void Transform::Rotate(const Vector3& axis, float angle, Space space) {
    if (space == Space::Self) {
        set_localRotation(localRotation_ * Quaternion::AngleAxis(angle, axis));
    } else {
        set_rotation(Quaternion::AngleAxis(angle, axis) * rotation());
    }
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    Vector3 pos = position();
    // Turns the offset from the pivot: pivot (1,0,0), position (2,0,0) and 180 degrees about y
    // turn offset (1,0,0) into (-1,0,0), which ends at the origin.
    set_position(point + q * (pos - point));
    set_rotation(q * rotation());
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
    Vector3 dir = worldPosition - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it is.
    if (dir.sqrMagnitude() < 1e-12f) return;
    set_rotation(Quaternion::LookRotation(dir, worldUp));
}

void Transform::LookAt(const Transform* target, const Vector3& worldUp) {
    if (target) LookAt(target->position(), worldUp);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    if (!parent_) {
        // Roots: their order among the scene's roots.
        int i = 0;
        for (GameObject* go : Engine::Current().allObjects()) {
            if (go->scene() != gameObject()->scene() || go->transform()->parent_) continue;
            if (go == gameObject()) return i;
            ++i;
        }
        return 0;
    }
    auto& sib = parent_->children_;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
    // Roots are not reordered here; their order comes from the engine's object list.
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    // The index counts the siblings left after the removal: moving A to 1 in A, B, C gives B, A,
    // C.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

Transform* Transform::Find(const std::string& path) const {
    std::string first = path, rest;
    if (auto slash = path.find('/'); slash != std::string::npos) {
        first = path.substr(0, slash);
        rest = path.substr(slash + 1);
    }
    for (Transform* c : children_) {
        // Siblings may share a name: for "a/b" the search goes on to the next "a" if the first has
        // no "b".
        if (c->gameObject()->name() != first) continue;
        if (rest.empty()) return c;
        if (Transform* t = c->Find(rest)) return t;
    }
    return nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent && newParent->IsChildOf(this)) return;  // would make a cycle
    // Counted after the early returns, so calls that change nothing do not raise it.
    ++g_parentChanges;
    Vector3 wp;
    Quaternion wr;
    Vector3 ws;
    // World values must be read before parent_ changes, as they are computed through the old
    // chain.
    if (worldPositionStays) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = newParent;
    if (newParent) {
        newParent->children_.push_back(this);
        // Joining a parent in another scene moves the object there; detaching keeps the current
        // scene.
        if (gameObject()->scene() != newParent->gameObject()->scene())
            gameObject()->SetSceneRecursive(newParent->gameObject()->scene());
    }
    if (worldPositionStays) {
        localPosition_ = parent_ ? parent_->InverseTransformPoint(wp) : wp;
        localRotation_ = parent_ ? (Quaternion::Inverse(parent_->rotation()) * wr).normalized() : wr;
        if (parent_) {
            Vector3 ps = parent_->lossyScale();
            // A world scale of 6 under a parent scale of 3 gives 2. A parent scale of 0 gives 0
            // instead of a division by zero.
            auto safe = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
            localScale_ = Vector3(safe(ws.x, ps.x), safe(ws.y, ps.y), safe(ws.z, ps.z));
        } else {
            localScale_ = ws;
        }
    }
    MarkWorldDirty();
    OnTransformParentChanged(worldPositionStays);
    GameObject* go = gameObject();
    // A root has nothing above it to switch it off, so it counts as having an active parent.
    go->RefreshActiveInHierarchy(newParent ? newParent->gameObject()->activeInHierarchy() : true);
}

void Transform::DetachChildren() {
    // Works on a copy because SetParent erases each child from children_ during the loop.
    std::vector<Transform*> kids = children_;
    for (Transform* c : kids) c->SetParent(nullptr, true);
}

void Transform::DetachFromParentForDestroy() {
    // Only unlinks: no dirty mark, hook or parent change count, so the cached world values must
    // not be relied on afterwards.
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        parent_ = nullptr;
    }
}

}  // namespace engine
