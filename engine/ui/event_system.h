// EventSystem: turns touches into pointer events on interface widgets.
//
// It is an engine Subsystem (add one with Engine::Current().EmplaceSubsystem<EventSystem>()). Every frame, in its
// PreUpdate (after Start, before Update), it refreshes the canvases and handles each touch of the frame (the
// mouse is a touch with its own finger id):
//
//   Began    ray-cast the interface at the touch; PointerEnter to the widget hit and its parents; PointerDown to
//            the first object, going up from the hit, with a pointer-down handler (if there is none, the first
//            with a click handler becomes the pressed object); the first object up from the hit with a drag
//            handler is remembered as the drag target.
//   Moved /  Enter / Exit as the touch crosses widgets; once the touch is `dragThreshold` pixels away from where
//   Stationary  it was pressed, BeginDrag to the drag target, then Drag on every move. When a drag starts on an
//            object other than the pressed one, the pressed one gets PointerUp and loses its click.
//   Ended    PointerUp to the pressed object; Click when the touch ends over it (the first click handler going up
//            from the final hit is the pressed object); EndDrag when dragging; Exit from everything entered.
//   Canceled as Ended, without Click.
//
// Ray casts: every active, enabled Graphic with raycastTarget whose rectangle contains the point, in an enabled
// canvas, and whose canvas groups block ray casts. Top-most first: higher canvas sorting order first, then draw
// order (later siblings and deeper children are drawn over earlier ones and their parents).
//
// Canvas groups: a widget whose groups are not interactable still catches touches (nothing beneath it is hit),
// but receives no PointerDown, BeginDrag or Click. PointerUp, Drag, EndDrag, Enter and Exit always reach their
// targets, so a widget pressed before its group was locked can always return to rest.
#pragma once

#include <map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/math/vector.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

namespace engine {

struct RaycastResult {
    Ref<GameObject> gameObject;
    Ref<Graphic> graphic;
    Ref<Canvas> canvas;
    int sortingOrder = 0;
    int depth = 0;  // draw order inside the canvases (higher is on top)
    Vector2 screenPosition;
    bool isValid() const { return static_cast<bool>(gameObject); }
};

struct PointerEventData {
    int pointerId = 0;
    Vector2 position;       // pixels, origin bottom-left
    Vector2 delta;          // since the previous event of this pointer
    Vector2 pressPosition;  // where the touch began
    Ref<GameObject> pointerEnter;     // the object the pointer is over (deepest entered)
    Ref<GameObject> pointerPress;     // the object that got PointerDown (or will get the Click)
    Ref<GameObject> rawPointerPress;  // the object hit when the touch began
    Ref<GameObject> pointerDrag;      // the drag target
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<Ref<GameObject>> hovered;  // every object entered, deepest first
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;  // a handler may clear it in OnPointerDown to drag at once
    int clickCount = 0;
    double clickTime = 0;  // real clock, seconds
    bool used = false;

    void Use() { used = true; }
    bool IsPointerMoving() const { return delta.sqrMagnitude() > 0.0f; }
};

// Handler interfaces: a component implements the ones it wants (class MyWidget : public Component,
// public IPointerClickHandler ...). Handlers get events only while their component is active and enabled.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};

class EventSystem : public Subsystem {
public:
    // Finger id used by ClickWidget, kept apart from real touches and the mouse.
    static constexpr int kSimulatedFingerId = 1000;

    EventSystem() = default;
    ~EventSystem() override = default;
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // The event system of the current engine, or null.
    static EventSystem* current();

    // Pixels a touch must move from its press position before a drag begins.
    float dragThreshold = 10.0f;
    // While false, touches are ignored (pointers in progress are left as they are).
    bool sendEvents = true;

    // Every widget hit at the screen point, top-most first.
    std::vector<RaycastResult> RaycastAll(const Vector2& screenPosition) const;
    // The top-most hit, or an invalid result.
    RaycastResult RaycastFirst(const Vector2& screenPosition) const;

    // Whether that finger is over a ray-cast target widget in this frame (true on the frame the finger lifts,
    // when it lifts over a widget); false for a finger that is not touching.
    bool IsPointerOverGameObject(int fingerId) const;
    // The mouse pointer (hovering or pressed).
    bool IsPointerOverGameObject() const;

    // The state of a finger that is down (null otherwise).
    const PointerEventData* GetPointer(int fingerId) const;
    // The object that got the current press of the finger (null when none).
    GameObject* currentPressed(int fingerId) const;

    // Runs one touch through the same handling as the frame's touches. Position in pixels.
    void ProcessTouch(const Touch& touch);
    // Test helper: a press and release at the centre of the widget's rectangle, through ProcessTouch. Returns
    // whether the top-most hit at that point is the widget or one of its children (false when it is covered,
    // not a ray-cast target or not laid out on screen: the click went wherever the point really was).
    bool ClickWidget(GameObject* widget);
    // The centre of the widget's rectangle on the screen, in pixels.
    static Vector2 ScreenCenterOf(const GameObject* widget);

    // Subsystem
    void PreUpdate() override;
    void OnSceneUnloaded() override;
    int priority() const override { return 100; }

private:
    PointerEventData& PointerFor(int fingerId);
    void ProcessPress(PointerEventData& p);
    void ProcessMove(PointerEventData& p);
    void ProcessRelease(PointerEventData& p, bool canceled);
    void HandleEnterExit(PointerEventData& p, GameObject* newEnter);

    std::map<int, PointerEventData> pointers_;
    // Fingers seen in the current frame, with whether they were over a widget.
    std::map<int, bool> overThisFrame_;
    int64_t overFrame_ = -1;
};

}  // namespace engine
