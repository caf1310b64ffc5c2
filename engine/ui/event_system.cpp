/*
 * Turns the touches of each frame into calls on the pointer handlers of the widgets under them.
 * PreUpdate refreshes the canvases and passes each touch to ProcessTouch, which raycasts its
 * position and hands the finger's PointerEventData to the press, move or release step. That data
 * lives in pointers_ from the start of a touch to its end and carries the pressed, dragged and
 * hovered objects between frames. Handlers may destroy objects, so the steps read the stored
 * references again after calling out. ClickWidget sends a made-up touch down the same path.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

constexpr double kDoubleClickSeconds = 0.3;

template <class H>
bool HasHandler(const GameObject* go) {
    for (const auto& c : go->components()) {
        if (c->engineState().destroyed || !c->isActiveAndEnabled()) continue;
        if (dynamic_cast<H*>(c.get())) return true;
    }
    return false;
}

// The first object, from `go` up through its parents, with an active handler of kind H.
template <class H>
GameObject* GetEventHandler(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        if (HasHandler<H>(t->gameObject())) return t->gameObject();
    return nullptr;
}

// Calls every active handler of kind H on the object itself. Handlers may destroy or deactivate anything.
template <class H, class F>
void Execute(GameObject* go, F&& f) {
    if (!go) return;
    // Collected before the first call, because a handler may add or remove components and so
    // change the list being walked. Each target is then checked again, since an earlier handler
    // may have destroyed or disabled it.
    std::vector<Ref<Component>> targets;
    for (const auto& c : go->components())
        if (dynamic_cast<H*>(c.get())) targets.emplace_back(c.get());
    for (const Ref<Component>& r : targets) {
        Component* c = r.get();
        if (!c || c->engineState().destroyed || !c->isActiveAndEnabled()) continue;
        f(*dynamic_cast<H*>(c));
    }
}

// Climbs from a and stops at the first object that b also lies under, so the result is the nearest
// shared one; null if the two are in separate trees.
GameObject* CommonRoot(GameObject* a, GameObject* b) {
    for (Transform* t = a->transform(); t; t = t->parent())
        if (b->transform()->IsChildOf(t)) return t->gameObject();
    return nullptr;
}

// Walks a canvas tree from parent to children and records the graphics hit at point. Group state,
// sorting order and canvas are passed by value, so what one subtree changes does not leak into its
// siblings, while depth is shared and keeps counting across the whole walk.
struct Collector {
    Vector2 point;
    int depth = 0;
    std::vector<RaycastResult>* out;

    void Visit(GameObject* go, GroupState groups, int order, Canvas* canvas) {
        if (!go->activeInHierarchy()) return;
        for (CanvasGroup* g : go->GetComponents<CanvasGroup>())
            if (g->enabled()) groups = GroupState::Combine(groups, *g);
        for (Canvas* c : go->GetComponents<Canvas>()) {
            if (c == canvas) continue;
            if (!c->enabled()) return;  // a switched-off nested canvas hides its whole subtree
            canvas = c;
            if (c->overrideSorting) order = c->sortingOrder;
        }
        for (Graphic* g : go->GetComponents<Graphic>()) {
            // Counted even for graphics that are skipped, so depth is the place in the walk: a
            // parent has 0, its first child 1. A higher depth lies on top.
            const int d = depth++;
            if (!g->enabled() || !g->raycastTarget || !groups.blocksRaycasts) continue;
            if (!g->Raycast(point)) continue;
            RaycastResult r;
            r.gameObject = go;
            r.graphic = g;
            r.canvas = canvas;
            r.sortingOrder = order;
            r.depth = d;
            r.screenPosition = point;
            out->push_back(std::move(r));
        }
        const std::vector<Transform*> kids = go->transform()->children();
        for (Transform* child : kids) Visit(child->gameObject(), groups, order, canvas);
    }
};

}  // namespace

EventSystem* EventSystem::current() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->FindSubsystem<EventSystem>() : nullptr;
}

std::vector<RaycastResult> EventSystem::RaycastAll(const Vector2& screenPosition) const {
    std::vector<Canvas*> roots;
    // Nested canvases are reached by Visit from their root; starting from them as well would
    // report their graphics twice.
    for (Canvas* c : Canvas::ActiveCanvases())
        if (c->isRootCanvas()) roots.push_back(c);
    // Equal sorting orders: the canvas created later is drawn over the earlier one.
    std::sort(roots.begin(), roots.end(),
              [](const Canvas* a, const Canvas* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    std::vector<RaycastResult> out;
    Collector col{screenPosition, 0, &out};
    for (Canvas* root : roots) {
        // The groups above the canvas object count too.
        GroupState above;
        if (Transform* p = root->transform()->parent()) above = EffectiveGroupState(p->gameObject());
        col.Visit(root->gameObject(), above, root->sortingOrder, root);
    }
    // Puts the topmost hit first, which RaycastFirst relies on. The collector's depth runs on from
    // one root to the next, so with equal orders a later root wins.
    std::stable_sort(out.begin(), out.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.depth > b.depth;
    });
    return out;
}

RaycastResult EventSystem::RaycastFirst(const Vector2& screenPosition) const {
    std::vector<RaycastResult> all = RaycastAll(screenPosition);
    return all.empty() ? RaycastResult{} : all.front();
}

bool EventSystem::IsPointerOverGameObject(int fingerId) const {
    // The stored answers hold only for the frame in which they were recorded, hence the comparison
    // with the frame count.
    if (Engine* e = Engine::CurrentOrNull(); e && overFrame_ == e->time().frameCount) {
        if (auto it = overThisFrame_.find(fingerId); it != overThisFrame_.end()) return it->second;
    }
    // A finger held down that the input did not report this frame: test where it last was.
    if (auto it = pointers_.find(fingerId); it != pointers_.end()) return RaycastFirst(it->second.position).isValid();
    return false;
}

bool EventSystem::IsPointerOverGameObject() const {
    if (Engine* e = Engine::CurrentOrNull(); e && overFrame_ == e->time().frameCount) {
        if (auto it = overThisFrame_.find(Input::kMouseFingerId); it != overThisFrame_.end()) return it->second;
    }
    return RaycastFirst(Input::mousePosition()).isValid();
}

const PointerEventData* EventSystem::GetPointer(int fingerId) const {
    auto it = pointers_.find(fingerId);
    return it == pointers_.end() ? nullptr : &it->second;
}

GameObject* EventSystem::currentPressed(int fingerId) const {
    const PointerEventData* p = GetPointer(fingerId);
    return p ? p->pointerPress.get() : nullptr;
}

PointerEventData& EventSystem::PointerFor(int fingerId) {
    auto [it, inserted] = pointers_.try_emplace(fingerId);
    if (inserted) it->second.pointerId = fingerId;
    return it->second;
}

void EventSystem::PreUpdate() {
    if (!sendEvents) return;
    // Must come before the raycasts, so that they test against rectangles that fit the current
    // screen size.
    Canvas::UpdateCanvases();
    overThisFrame_.clear();
    overFrame_ = Engine::Current().time().frameCount;
    // Copy: handlers may queue input or otherwise touch the input state.
    const std::vector<Touch> touches = Input::touches();
    for (const Touch& t : touches) ProcessTouch(t);
}

void EventSystem::ProcessTouch(const Touch& touch) {
    // Touches can also come from ClickWidget, outside PreUpdate, so answers left from an earlier
    // frame are dropped here too.
    if (Engine* e = Engine::CurrentOrNull(); e && overFrame_ != e->time().frameCount) {
        overThisFrame_.clear();
        overFrame_ = e->time().frameCount;
    }
    const int id = touch.fingerId;
    const bool known = pointers_.count(id) != 0;
    const RaycastResult hit = RaycastFirst(touch.position);
    overThisFrame_[id] = hit.isValid();

    switch (touch.phase) {
        case TouchPhase::Began: {
            // A finger that began again without ending: close the old press first.
            if (known) {
                PointerEventData& old = pointers_[id];
                ProcessRelease(old, /*canceled=*/true);
                pointers_.erase(id);
            }
            PointerEventData& p = PointerFor(id);
            p.position = touch.position;
            p.delta = Vector2::zero();
            p.pointerCurrentRaycast = hit;
            // Enter handlers run before the press, so a widget hears that the pointer is over it
            // before it hears that it is down.
            HandleEnterExit(p, hit.gameObject.get());
            ProcessPress(p);
            break;
        }
        case TouchPhase::Moved:
        case TouchPhase::Stationary: {
            if (!known) break;  // a touch whose start we did not see (events were off): not ours
            PointerEventData& p = pointers_[id];
            p.delta = touch.position - p.position;
            p.position = touch.position;
            p.pointerCurrentRaycast = hit;
            HandleEnterExit(p, hit.gameObject.get());
            ProcessMove(p);
            break;
        }
        case TouchPhase::Ended:
        case TouchPhase::Canceled: {
            if (!known) {
                if (touch.phase == TouchPhase::Canceled) break;
                // A tap that began and ended within one frame arrives as Ended alone: press, then release.
                Touch began = touch;
                began.phase = TouchPhase::Began;
                // The nested call creates the entry in pointers_ that the release below uses, and
                // sends enter and down first.
                ProcessTouch(began);
            }
            PointerEventData& p = pointers_[id];
            p.delta = touch.position - p.position;
            p.position = touch.position;
            p.pointerCurrentRaycast = hit;
            ProcessRelease(p, touch.phase == TouchPhase::Canceled);
            pointers_.erase(id);
            break;
        }
    }
}

void EventSystem::ProcessPress(PointerEventData& p) {
    p.used = false;
    p.eligibleForClick = true;
    p.dragging = false;
    p.useDragThreshold = true;
    p.pressPosition = p.position;
    p.pointerPressRaycast = p.pointerCurrentRaycast;
    GameObject* hit = p.pointerCurrentRaycast.gameObject.get();

    GameObject* downTarget = GetEventHandler<IPointerDownHandler>(hit);
    // An object that handles only clicks can still be pressed. A down handler found on the way up
    // goes first, though: if it sits on a child of the click handler's object, the child becomes
    // the press and the release sends no click.
    GameObject* pressed = downTarget ? downTarget : GetEventHandler<IPointerClickHandler>(hit);
    if (pressed && !EffectiveInteractable(pressed)) {
        // Locked by its group: the touch is caught here, and nothing reacts.
        pressed = nullptr;
        downTarget = nullptr;
    }
    const double now = Engine::Current().time().realtimeSinceStartup;
    if (pressed && pressed == p.pointerPress.get() && now - p.clickTime < kDoubleClickSeconds) {
        ++p.clickCount;
    } else {
        p.clickCount = 1;
    }
    p.clickTime = now;
    p.pointerPress = pressed;
    p.rawPointerPress = hit;
    p.eligibleForClick = pressed != nullptr;

    // Looked up separately from the press, so the two may differ, as with a button inside a
    // scrolling list. It is only remembered here; ProcessMove decides when the drag begins.
    GameObject* drag = GetEventHandler<IDragHandler>(hit);
    if (drag && !EffectiveInteractable(drag)) drag = nullptr;
    p.pointerDrag = drag;

    // Called last, so that handlers see the finished press state and may still change it, for
    // example useDragThreshold.
    if (downTarget) Execute<IPointerDownHandler>(downTarget, [&](IPointerDownHandler& h) { h.OnPointerDown(p); });
}

void EventSystem::ProcessMove(PointerEventData& p) {
    GameObject* drag = p.pointerDrag.get();
    if (!drag) return;
    if (!p.dragging) {
        // Measured from where the press began, so slow movement adds up over frames. Both sides
        // are squared to avoid a root: with a threshold of 10, a move of (6, 7) gives 85 and
        // waits, while (8, 6) gives 100 and starts the drag.
        const float d2 = (p.position - p.pressPosition).sqrMagnitude();
        if (p.useDragThreshold && d2 < dragThreshold * dragThreshold) return;
        if (!EffectiveInteractable(drag)) {
            p.pointerDrag = nullptr;
            return;
        }
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(p); });
        p.dragging = true;
        // Dragging something other than what was pressed takes the press away: no click at the end.
        if (GameObject* press = p.pointerPress.get(); press && press != drag) {
            Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
            p.eligibleForClick = false;
            p.pointerPress = nullptr;
            p.rawPointerPress = nullptr;
        }
    }
    // Read again because the handlers above may have destroyed or cleared the drag target.
    drag = p.pointerDrag.get();
    if (drag && p.IsPointerMoving()) Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(p); });
}

void EventSystem::ProcessRelease(PointerEventData& p, bool canceled) {
    GameObject* press = p.pointerPress.get();
    if (press) Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
    press = p.pointerPress.get();  // the up handler may have destroyed it
    // A click needs a release that was not canceled, a press that still exists and is eligible,
    // and groups that still allow it. The finger must also be over the same click handler's
    // object, so pressing a button's label and releasing on its icon counts.
    if (!canceled && press && p.eligibleForClick && EffectiveInteractable(press)) {
        GameObject* over = GetEventHandler<IPointerClickHandler>(p.pointerCurrentRaycast.gameObject.get());
        if (over == press) Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(p); });
    }
    // Sent after a canceled touch as well, so a drag that began also gets its end.
    if (GameObject* drag = p.pointerDrag.get(); drag && p.dragging)
        Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(p); });
    // Cleared before the exit calls below, so exit handlers no longer see a press or drag.
    p.eligibleForClick = false;
    p.pointerPress = nullptr;
    p.rawPointerPress = nullptr;
    p.pointerDrag = nullptr;
    p.dragging = false;
    // A lifted finger is over nothing.
    HandleEnterExit(p, nullptr);
}

void EventSystem::HandleEnterExit(PointerEventData& p, GameObject* newEnter) {
    GameObject* old = p.pointerEnter.get();
    // Staying on the same object sends nothing. If the old object has been destroyed, old is null
    // and the code below sends exit to whatever remains in hovered.
    if (old == newEnter && old) return;
    if (!old || !newEnter) {
        // A copy, so the loop does not depend on p.hovered, which handlers can reach through p.
        const std::vector<Ref<GameObject>> hovered = p.hovered;
        for (const Ref<GameObject>& h : hovered)
            Execute<IPointerExitHandler>(h.get(), [&](IPointerExitHandler& x) { x.OnPointerExit(p); });
        p.hovered.clear();
        p.pointerEnter = nullptr;
        old = nullptr;
        if (!newEnter) return;
    }
    // Objects above both stay entered and get no calls. Going from Panel/A to Panel/B, A gets exit
    // and then B gets enter, while Panel hears nothing.
    GameObject* common = old ? CommonRoot(old, newEnter) : nullptr;
    if (old) {
        for (Transform* t = old->transform(); t && t->gameObject() != common; t = t->parent()) {
            GameObject* go = t->gameObject();
            Execute<IPointerExitHandler>(go, [&](IPointerExitHandler& x) { x.OnPointerExit(p); });
            std::erase_if(p.hovered, [go](const Ref<GameObject>& h) { return !h || h.get() == go; });
        }
    }
    p.pointerEnter = newEnter;
    // The chain is gathered before any call, so a handler that moves an object does not alter
    // which ones are entered. The innermost comes first.
    std::vector<GameObject*> entered;
    for (Transform* t = newEnter->transform(); t && t->gameObject() != common; t = t->parent())
        entered.push_back(t->gameObject());
    for (GameObject* go : entered) {
        p.hovered.emplace_back(go);
        Execute<IPointerEnterHandler>(go, [&](IPointerEnterHandler& x) { x.OnPointerEnter(p); });
    }
}

Vector2 EventSystem::ScreenCenterOf(const GameObject* widget) {
    if (!widget) return {};
    // World space below a canvas is screen pixels, so without a rectangle the object's position
    // serves as its screen point.
    if (auto* rt = dynamic_cast<const RectTransform*>(widget->transform())) return RectTransformUtility::ScreenCenter(rt);
    return widget->transform()->position().xy();
}

bool EventSystem::ClickWidget(GameObject* widget) {
    if (!widget) return false;
    Canvas::UpdateCanvases();
    const Vector2 c = ScreenCenterOf(widget);
    const RaycastResult top = RaycastFirst(c);
    // Decided before the touch is sent, since handlers may change what lies on top. The touch goes
    // out even if something covers the widget; then the covering object receives it and the result
    // is false.
    const bool reached = top.gameObject && top.gameObject->transform()->IsChildOf(widget->transform());
    Touch t;
    t.fingerId = kSimulatedFingerId;
    t.position = c;
    t.phase = TouchPhase::Began;
    ProcessTouch(t);
    t.phase = TouchPhase::Ended;
    ProcessTouch(t);
    return reached;
}

// Forgets the fingers without sending up, end drag or exit calls.
void EventSystem::OnSceneUnloaded() {
    pointers_.clear();
    overThisFrame_.clear();
}

}  // namespace engine
