/*
 * Keeps a widget's position in two forms, anchoredPosition_ and the Transform's local x and y,
 * linked by the stored anchorReference_. Absorb turns an outside move of the Transform into a new
 * anchoredPosition_; ApplyPosition goes the other way with a fresh reference, so Absorb has to run
 * first or the move is overwritten. Changes of a rectangle travel down through LayoutChildren and
 * OnParentRectChanged, which repeat both steps in the children. Rectangles are not cached: rect()
 * and parentRect() call each other up the parent chain.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

namespace {
Vector2 LerpComponents(const Vector2& a, const Vector2& b, const Vector2& t) {
    return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y};
}
}  // namespace

Rect RectTransform::parentRect() const {
    if (auto* p = dynamic_cast<const RectTransform*>(parent())) return p->rect();
    return {};
}

Rect RectTransform::rect() const {
    const Rect pr = parentRect();
    // With a parent 800 wide, anchors at 0.25 and 0.75 and a sizeDelta of 20, the width is 800 *
    // 0.5 + 20 = 420; a pivot of 0.5 then puts the left edge at -210.
    const Vector2 size = pr.size() * (anchorMax_ - anchorMin_) + sizeDelta_;
    return {-pivot_ * size, size};
}

Vector2 RectTransform::ComputeAnchorReference() const {
    const Rect pr = parentRect();
    return pr.position() + pr.size() * LerpComponents(anchorMin_, anchorMax_, pivot_);
}

void RectTransform::Absorb() const {
    const Vector2 local = localPosition().xy();
    // An exact match with the last recorded position means there is no move to take in; returning
    // here spares anchoredPosition_ a subtraction that could round it.
    if (local == lastLocal_) return;
    // Uses the reference of the last layout, because the move was made against that one. With a
    // reference of 100, a local x moved from 130 to 150 turns an anchored x of 30 into 50.
    anchoredPosition_ = local - anchorReference_;
    lastLocal_ = local;
}

void RectTransform::ApplyPosition() {
    anchorReference_ = ComputeAnchorReference();
    const Vector2 p = anchorReference_ + anchoredPosition_;
    // Recorded even when the write below is skipped, so that the next Absorb does not take this
    // position for an outside move.
    lastLocal_ = p;
    if (localPosition().xy() != p) set_localPosition({p.x, p.y, localPosition().z});
}

Vector2 RectTransform::anchoredPosition() const {
    Absorb();
    return anchoredPosition_;
}

Vector3 RectTransform::anchoredPosition3D() const {
    const Vector2 a = anchoredPosition();
    return {a.x, a.y, localPosition().z};
}

void RectTransform::set_anchoredPosition(const Vector2& v) {
    Absorb();
    anchoredPosition_ = v;
    ApplyPosition();
}

void RectTransform::set_anchoredPosition3D(const Vector3& v) {
    set_anchoredPosition(v.xy());
    if (localPosition().z != v.z) set_localPosition({localPosition().x, localPosition().y, v.z});
}

Vector2 RectTransform::offsetMin() const { return anchoredPosition() - sizeDelta_ * pivot_; }
Vector2 RectTransform::offsetMax() const { return anchoredPosition() + sizeDelta_ * (Vector2::one() - pivot_); }

void RectTransform::set_offsetMin(const Vector2& v) {
    const Vector2 offset = v - offsetMin();
    // Holds the upper-right corner still while the lower-left one moves. With pivot 0.5, anchored
    // x 10 and size 100, raising offsetMin from -40 to -20 gives anchored x 20 and size 80, so
    // offsetMax stays 60.
    const Vector2 anchored = anchoredPosition() + offset * (Vector2::one() - pivot_);
    sizeDelta_ -= offset;
    set_anchoredPosition(anchored);
    LayoutChildren();
}

void RectTransform::set_offsetMax(const Vector2& v) {
    const Vector2 offset = v - offsetMax();
    const Vector2 anchored = anchoredPosition() + offset * pivot_;
    sizeDelta_ += offset;
    set_anchoredPosition(anchored);
    LayoutChildren();
}

void RectTransform::set_sizeDelta(const Vector2& v) {
    if (v == sizeDelta_) return;
    sizeDelta_ = v;
    // The own position does not depend on the own size; the children's anchor areas do.
    LayoutChildren();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int i = static_cast<int>(axis);
    const float parentSize = parentRect().size()[i];
    Vector2 sd = sizeDelta_;
    // Solves the size formula of rect() for sizeDelta: a size of 300 over an anchor area of 400
    // gives -100, so negative values are normal for stretched widgets.
    sd[i] = size - parentSize * (anchorMax_[i] - anchorMin_[i]);
    set_sizeDelta(sd);
}

void RectTransform::set_anchorMin(const Vector2& v) {
    if (v == anchorMin_) return;
    Absorb();
    anchorMin_ = v;
    ApplyPosition();
    LayoutChildren();
}

void RectTransform::set_anchorMax(const Vector2& v) {
    if (v == anchorMax_) return;
    Absorb();
    anchorMax_ = v;
    ApplyPosition();
    LayoutChildren();
}

void RectTransform::set_pivot(const Vector2& v) {
    if (v == pivot_) return;
    Absorb();
    pivot_ = v;
    ApplyPosition();
    LayoutChildren();
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    const Rect r = rect();
    return {Vector3(r.xMin(), r.yMin(), 0.0f), Vector3(r.xMin(), r.yMax(), 0.0f), Vector3(r.xMax(), r.yMax(), 0.0f),
            Vector3(r.xMax(), r.yMin(), 0.0f)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    std::array<Vector3, 4> c = GetLocalCorners();
    const Matrix4x4& m = localToWorldMatrix();
    for (Vector3& v : c) v = m.MultiplyPoint3x4(v);
    return c;
}

void RectTransform::OnTransformParentChanged(bool worldPositionStays) {
    const Vector2 local = localPosition().xy();
    if (!worldPositionStays) {
        // Local values kept: the widget keeps its place relative to its anchors in the new parent.
        ApplyPosition();
    } else {
        // World position kept: read the anchored position against the new parent.
        anchorReference_ = ComputeAnchorReference();
        anchoredPosition_ = local - anchorReference_;
        lastLocal_ = local;
    }
    LayoutChildren();
}

void RectTransform::OnParentRectChanged() {
    Absorb();
    ApplyPosition();
    // The own rectangle may have been stretched even when the reference point stayed.
    LayoutChildren();
}

// A child that is not a RectTransform ends the walk: widgets below it get an empty parentRect()
// and so do not depend on this rectangle.
void RectTransform::LayoutChildren() {
    // Copy: nothing here should change the hierarchy, but stay safe against it.
    const std::vector<Transform*> kids = children();
    for (Transform* c : kids)
        if (auto* rt = dynamic_cast<RectTransform*>(c)) rt->OnParentRectChanged();
}

void RectTransform::ForceUpdateRectTransforms() { LayoutChildren(); }

// ---------------------------------------------------------------------------------------------------------------

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rt, const Vector2& screenPoint,
                                                              Vector2& local) {
    if (!rt) return false;
    // A ray straight into the screen through the point, met with the widget's plane (widgets may be tilted).
    const Vector3 normal = rt->rotation() * Vector3::forward();
    const Vector3 origin(screenPoint.x, screenPoint.y, 0.0f);
    const Vector3 dir = Vector3::forward();
    const float denom = Vector3::Dot(dir, normal);
    // The ray runs along the plane when the widget is seen edge-on, and the division below would
    // then blow up.
    if (std::fabs(denom) < 1e-6f) return false;
    const Vector3 scale = rt->lossyScale();
    if (scale.x == 0.0f || scale.y == 0.0f) return false;
    // Distance along the ray at which it meets the plane through the widget's position; for an
    // untilted widget denom is 1 and this is just the depth.
    const float t = Vector3::Dot(rt->position() - origin, normal) / denom;
    const Vector3 hit = origin + dir * t;
    local = rt->InverseTransformPoint(hit).xy();
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rt, const Vector2& screenPoint) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rt, screenPoint, local)) return false;
    return rt->rect().Contains(local);
}

Vector2 RectTransformUtility::ScreenCenter(const RectTransform* rt) {
    if (!rt) return {};
    const Vector2 c = rt->rect().center();
    // The position itself would be the pivot, which is the centre only when the pivot is 0.5, 0.5.
    return rt->TransformPoint({c.x, c.y, 0.0f}).xy();
}

}  // namespace engine
