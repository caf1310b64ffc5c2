/*
 * Keeps a list of enabled canvases per engine and fits the root ones to the screen. OnEnable and
 * OnDisable add and remove a canvas, and UpdateCanvases walks the list and calls UpdateRect on
 * each. UpdateRect combines the screen size with scaleFactor(), which asks the first active
 * CanvasScaler on the root's object, and writes the result to the RectTransform. Whether a canvas
 * is a root is found from its parents at each call and not stored.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {
// The engine's enabled canvases (Engine::EnsureState), in the order they were enabled. Handles, so a canvas that dies
// without OnDisable can never be followed.
struct CanvasRegistry {
    std::vector<Ref<Canvas>> canvases;
};
// The current engine's canvases, pruned of dead handles; null without an engine.
std::vector<Ref<Canvas>>* Registry() {
    CanvasRegistry* reg = Engine::CurrentState<CanvasRegistry>();
    if (!reg) return nullptr;
    auto& r = reg->canvases;
    r.erase(std::remove_if(r.begin(), r.end(), [](const Ref<Canvas>& c) { return !c; }), r.end());
    return &r;
}
Canvas* ParentCanvas(const Canvas* c) {
    // Starts at the parent, so other canvases on the same object do not count. Disabled ones are
    // passed over, which makes a canvas below only disabled ones a root.
    for (Transform* t = c->transform()->parent(); t; t = t->parent())
        for (Canvas* pc : t->gameObject()->GetComponents<Canvas>())
            if (pc->enabled()) return pc;
    return nullptr;
}
}  // namespace

bool Canvas::isRootCanvas() const { return ParentCanvas(this) == nullptr; }

Canvas* Canvas::rootCanvas() {
    Canvas* c = this;
    while (Canvas* p = ParentCanvas(c)) c = p;
    return c;
}

int Canvas::effectiveSortingOrder() const {
    const Canvas* c = this;
    while (true) {
        Canvas* p = ParentCanvas(c);
        // A plain canvas inside an overriding one with order 5 gets 5, whatever the root has.
        if (!p || c->overrideSorting) return c->sortingOrder;
        c = p;
    }
}

Vector2 Canvas::screenSize() {
    const ApplicationFacts& f = Engine::Current().facts();
    return {static_cast<float>(f.screenWidth), static_cast<float>(f.screenHeight)};
}

float Canvas::scaleFactor() const {
    if (Canvas* p = ParentCanvas(this)) return p->scaleFactor();
    if (!gameObject()) return 1.0f;
    for (CanvasScaler* s : gameObject()->GetComponents<CanvasScaler>())
        if (s->isActiveAndEnabled()) return s->ComputeScaleFactor(screenSize());
    return 1.0f;
}

Vector2 Canvas::canvasSize() const { return screenSize() / scaleFactor(); }

Vector2 Canvas::ScreenToCanvasPoint(const Vector2& screenPixels) const { return screenPixels / scaleFactor(); }
Vector2 Canvas::CanvasToScreenPoint(const Vector2& canvasUnits) const { return canvasUnits * scaleFactor(); }

void Canvas::UpdateRect() {
    if (!gameObject() || !isRootCanvas()) return;
    auto* rt = dynamic_cast<RectTransform*>(transform());
    if (!rt) return;  // a canvas on a plain Transform has no rectangle to drive
    const Vector2 screen = screenSize();
    const float s = scaleFactor();
    rt->set_anchorMin(Vector2::zero());
    rt->set_anchorMax(Vector2::zero());
    const Vector3 scale(s, s, 1.0f);
    if (rt->localScale() != scale) rt->set_localScale(scale);
    // For a 960x540 screen, scale 0.5 and pivot (0.5, 0.5), the position is (480, 270) and the
    // size below 1920x1080 units.
    const Vector2 pivotPx = screen * rt->pivot();
    const Vector3 pos(pivotPx.x, pivotPx.y, 0.0f);
    // pos is in screen pixels, that is world space, so under a parent the world position has to be
    // set instead of the local one.
    if (rt->parent()) {
        if (rt->position() != pos) rt->set_position(pos);
    } else if (rt->localPosition() != pos) {
        rt->set_localPosition(pos);
    }
    rt->set_sizeDelta(screen / s);
}

void Canvas::UpdateCanvases() {
    const std::vector<Ref<Canvas>>* r = Registry();
    if (!r) return;
    // Walks a copy, so that a canvas enabled or disabled during an update cannot change the vector
    // under the loop.
    const std::vector<Ref<Canvas>> copy = *r;
    for (const Ref<Canvas>& c : copy)
        if (c) c->UpdateRect();
}

std::vector<Canvas*> Canvas::ActiveCanvases() {
    std::vector<Canvas*> out;
    if (const std::vector<Ref<Canvas>>* r = Registry())
        for (const Ref<Canvas>& c : *r)
            if (c && c->isActiveAndEnabled()) out.push_back(c.get());
    return out;
}

void Canvas::OnEnable() {
    if (std::vector<Ref<Canvas>>* r = Registry()) r->push_back(this);
    UpdateRect();
}

void Canvas::OnDisable() {
    if (std::vector<Ref<Canvas>>* r = Registry())
        r->erase(std::remove_if(r->begin(), r->end(), [this](const Ref<Canvas>& c) { return c.get() == this; }),
                 r->end());
}

// ---------------------------------------------------------------------------------------------------------------

float CanvasScaler::ComputeScaleFactor(const Vector2& screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0.0f ? scaleFactor : 1.0f;
    // Written as a negated test so that NaN sizes also end here; it keeps zero and negative ratios
    // away from log2.
    if (!(screen.x > 0.0f && screen.y > 0.0f && referenceResolution.x > 0.0f && referenceResolution.y > 0.0f))
        return 1.0f;
    const float rw = screen.x / referenceResolution.x;
    const float rh = screen.y / referenceResolution.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand: return std::min(rw, rh);
        case ScreenMatchMode::Shrink: return std::max(rw, rh);
        case ScreenMatchMode::MatchWidthOrHeight: break;
    }
    // std::clamp would let NaN through, so it is replaced first.
    const float m = std::clamp(std::isnan(matchWidthOrHeight) ? 0.0f : matchWidthOrHeight, 0.0f, 1.0f);
    const float logW = std::log2(rw);
    const float logH = std::log2(rh);
    // Blending logarithms makes opposite ratios cancel out: rw = 2 and rh = 0.5 with m = 0.5 give
    // 2^0 = 1, where a plain average would give 1.25.
    return std::exp2(logW + (logH - logW) * m);
}

void CanvasScaler::OnEnable() {
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f)
        Log::Warn("canvas scaler on '{}': reference resolution {}x{} is not positive; using scale 1",
                  gameObject()->name(), referenceResolution.x, referenceResolution.y);
    // Applies the new factor at once; on a nested canvas UpdateRect does nothing.
    if (Canvas* c = GetComponent<Canvas>()) c->UpdateRect();
}

void CanvasScaler::OnDisable() {
    if (Canvas* c = GetComponent<Canvas>()) c->UpdateRect();
}

}  // namespace engine
