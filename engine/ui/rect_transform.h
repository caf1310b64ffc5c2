// RectTransform: the Transform of an interface widget. Besides position, rotation and scale it places a rectangle
// inside the parent's rectangle:
//
//   anchorMin / anchorMax  normalized corners of the anchor area in the parent's rectangle (0,0 lower left,
//                          1,1 upper right). Equal anchors pin the widget to a point; different anchors stretch it.
//   sizeDelta              the widget's size minus the anchor area's size (its plain size when anchors are equal).
//   pivot                  normalized point of the widget's own rectangle that sits at its local position; the
//                          widget rotates and scales about it. Default (0.5, 0.5).
//   anchoredPosition       where the pivot is relative to the anchor reference point (the point of the anchor
//                          area at the pivot's normalized place). Setting it moves localPosition; moving the
//                          Transform directly (localPosition, position, Translate) moves it too.
//
// rect() is the widget's rectangle in its own local space (relative to the pivot), computed from the parent's
// rect() and the anchors. When a rectangle changes (size, anchors, pivot, or the parent's rectangle), children
// keep their anchoredPosition and their local positions follow.
//
// Reparenting: SetParent(p, false) keeps the anchored position (the widget sits at the same place relative to
// its anchors in the new parent, as Instantiate needs for copied layouts); SetParent(p, true) keeps the world
// position and re-reads the anchored position against the new parent. (The two are told apart by whether the
// reparenting changed localPosition; a reparent that keeps the world position and happens to leave
// localPosition unchanged counts as the first kind.)
//
// Units: interface units (the canvas's reference units, 1920 x 1080 by default). An overlay canvas's own
// RectTransform is the root: its rect is the screen in interface units and its scale is the canvas scale factor,
// so world space of an overlay canvas is screen pixels (origin bottom-left).
#pragma once

#include <array>

#include "engine/core/transform.h"
#include "engine/math/vector.h"
#include "engine/ui/rect.h"

namespace engine {

class RectTransform : public Transform {
    STL_COMPONENT(RectTransform)
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };

    RectTransform() = default;
    RectTransform(const RectTransform& o) = default;
    ~RectTransform() override = default;

    const Vector2& anchorMin() const { return anchorMin_; }
    const Vector2& anchorMax() const { return anchorMax_; }
    const Vector2& sizeDelta() const { return sizeDelta_; }
    const Vector2& pivot() const { return pivot_; }
    Vector2 anchoredPosition() const;
    Vector3 anchoredPosition3D() const;
    // Offsets of the rectangle's lower-left / upper-right corners from the anchor area's corners.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;

    void set_anchorMin(const Vector2& v);
    void set_anchorMax(const Vector2& v);
    void set_sizeDelta(const Vector2& v);
    // Keeps anchoredPosition, so the rectangle moves around the new pivot point.
    void set_pivot(const Vector2& v);
    void set_anchoredPosition(const Vector2& v);
    void set_anchoredPosition3D(const Vector3& v);
    void set_offsetMin(const Vector2& v);
    void set_offsetMax(const Vector2& v);
    // Sets the size along one axis, whatever the anchors (the other axis keeps its size).
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // The rectangle in local space: lower-left corner at -pivot * size.
    Rect rect() const;
    // Lower-left, upper-left, upper-right, lower-right.
    std::array<Vector3, 4> GetLocalCorners() const;
    std::array<Vector3, 4> GetWorldCorners() const;

    // The rectangle of the parent this widget is laid out in (an empty rectangle without a RectTransform parent).
    Rect parentRect() const;

    // Re-applies the layout below this widget (children's positions from their anchoredPosition).
    void ForceUpdateRectTransforms();

protected:
    void OnTransformParentChanged(bool worldPositionStays) override;

private:
    Vector2 ComputeAnchorReference() const;
    // Takes in a move of the Transform made behind our back (localPosition differs from what we last wrote).
    void Absorb() const;
    // Puts localPosition where anchoredPosition says, against the current anchor reference point.
    void ApplyPosition();
    // The parent's rectangle changed: keep anchoredPosition, move localPosition with the new reference.
    void OnParentRectChanged();
    void LayoutChildren();

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 sizeDelta_{100.0f, 100.0f};
    Vector2 pivot_{0.5f, 0.5f};
    mutable Vector2 anchoredPosition_{0.0f, 0.0f};
    // The anchor reference point and the local x, y that were last laid out together.
    Vector2 anchorReference_{0.0f, 0.0f};
    mutable Vector2 lastLocal_{0.0f, 0.0f};
};

// Mapping between screen pixels and widget rectangles. Overlay canvases need no camera: their world space is the
// screen in pixels.
struct RectTransformUtility {
    // Maps a screen point (pixels, origin bottom-left) into the widget's local space (the space of its rect()).
    // False when the widget's plane cannot be inverted (zero scale); `local` is then left unchanged.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rt, const Vector2& screenPoint,
                                                   Vector2& local);
    static bool RectangleContainsScreenPoint(const RectTransform* rt, const Vector2& screenPoint);
    // The centre of the widget's rectangle on the screen, in pixels.
    static Vector2 ScreenCenter(const RectTransform* rt);
};

}  // namespace engine
