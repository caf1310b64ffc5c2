/*
 * Keeps one button in focus, moves that focus by keys or stick, and draws a four-bar frame around
 * it. Update turns input into Move, Show or PressFocused; LateUpdate then checks the focus again
 * and redraws the frame. The shared state is shown_ and focused_, and a focused button may become
 * unreachable at any time, so Reaches is asked before it is used. Candidates are searched for
 * afresh on each call, with one ray cast per usable button, so no list has to be kept up to date.
 */
#include "engine/ui/focus_navigator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/time/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

// Indexed by the direction numbers of KeyDirection and stickDir_, so the order must stay right,
// left, up, down.
constexpr std::array<Vector2, 4> kDirections{Vector2{1, 0}, Vector2{-1, 0}, Vector2{0, 1}, Vector2{0, -1}};

// The button's rectangle on the screen, in pixels: lower-left and upper-right corners.
std::pair<Vector2, Vector2> ScreenRect(const Button* b) {
    const auto* rt = dynamic_cast<const RectTransform*>(b->transform());
    if (!rt) return {};
    const auto c = rt->GetWorldCorners();
    // Taking the extremes of all corners gives a rotated button its upright bounding box.
    Vector2 lo{c[0].x, c[0].y}, hi = lo;
    for (const Vector3& p : c) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {lo, hi};
}

// Whether anything of the button is drawn: a control left invisible on purpose (a hidden cheat) is not offered.
bool Seen(const Button* b) {
    // One visible graphic is enough. Only color.a counts: a fade through rendererColor or a canvas
    // group does not make the button unseen.
    for (const Graphic* g : b->gameObject()->GetComponentsInChildren<Graphic>())
        if (g->isActiveAndEnabled() && g->color.a > 0.01f) return true;
    return false;
}

int KeyDirection() {
    // The first match wins, so Right and Up pressed in the same frame give 0, right.
    if (Input::GetKeyDown(Key::Right) || Input::GetKeyDown(Key::D)) return 0;
    if (Input::GetKeyDown(Key::Left) || Input::GetKeyDown(Key::A)) return 1;
    if (Input::GetKeyDown(Key::Up) || Input::GetKeyDown(Key::W)) return 2;
    if (Input::GetKeyDown(Key::Down) || Input::GetKeyDown(Key::S)) return 3;
    return -1;
}

}  // namespace

FocusNavigator* FocusNavigator::Create(int sortingOrder) {
    GameObject* go = GameObject::CreateUI("FocusNavigator");
    go->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    return go->AddComponent<FocusNavigator>();
}

bool FocusNavigator::Reaches(const Button* button) {
    if (!button || !button->isActiveAndEnabled() || !button->IsInteractable()) return false;
    const EventSystem* events = EventSystem::current();
    // With events switched off no button is reachable, so LateUpdate finds no candidate and the
    // frame disappears.
    if (!events || !events->sendEvents) return false;
    const RaycastResult hit = events->RaycastFirst(EventSystem::ScreenCenterOf(button->gameObject()));
    if (!hit.isValid()) return false;
    // The hit is often a child, such as a label, so the walk goes up from it until it meets the
    // button. A covering widget outside the button reaches the root instead.
    for (const Transform* t = hit.gameObject->transform(); t; t = t->parent())
        if (t == button->transform()) return true;
    return false;
}

std::vector<Button*> FocusNavigator::Candidates() {
    std::vector<Button*> out;
    for (Button* b : FindObjectsOfType<Button>())
        if (Reaches(b) && Seen(b)) out.push_back(b);
    return out;
}

Button* FocusNavigator::MainButton(const std::vector<Button*>& candidates) {
    const Vector2 middle = Canvas::screenSize() * 0.5f;
    Button* best = nullptr;
    float bestArea = 0, bestDistance = 0;
    for (Button* b : candidates) {
        const auto [lo, hi] = ScreenRect(b);
        const float area = (hi.x - lo.x) * (hi.y - lo.y);
        const float distance = (EventSystem::ScreenCenterOf(b->gameObject()) - middle).magnitude();
        // Areas within 2% count as equal and the distance to the middle decides. Against a best of
        // 10000, an area of 10100 wins only if nearer, while 10300 wins outright.
        if (!best || area > bestArea * 1.02f || (area >= bestArea * 0.98f && distance < bestDistance)) {
            best = b;
            bestArea = area;
            bestDistance = distance;
        }
    }
    return best;
}

bool FocusNavigator::Show() {
    // A focus that is still good stays put. After Hide this test fails, so the main button is
    // chosen anew.
    if (shown_ && Reaches(focused_.get())) return true;
    Button* main = MainButton(Candidates());
    focused_ = main;
    shown_ = main != nullptr;
    PlaceFrame();
    return shown_;
}

void FocusNavigator::Hide() {
    shown_ = false;
    PlaceFrame();
}

bool FocusNavigator::Move(Vector2 direction) {
    // With no usable focus, this call only brings the frame up and takes no step.
    if (!shown_ || !Reaches(focused_.get())) return Show();
    const Vector2 from = EventSystem::ScreenCenterOf(focused_->gameObject());
    const Vector2 dir = direction.normalized();
    Button* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (Button* b : Candidates()) {
        if (b == focused_.get()) continue;
        const Vector2 d = EventSystem::ScreenCenterOf(b->gameObject()) - from;
        const float along = Vector2::Dot(d, dir);
        // Drops buttons behind or level with the focused one. Going right, an offset of (100, 30)
        // scores 100 + 2 * 30 = 160 and loses to (150, 0) with 150.
        if (along <= 1.0f) continue;
        const float across = std::abs(d.x * dir.y - d.y * dir.x);
        const float score = along + 2.0f * across;
        if (score < bestScore) {
            bestScore = score;
            best = b;
        }
    }
    if (!best) return false;
    focused_ = best;
    PlaceFrame();
    return true;
}

bool FocusNavigator::PressFocused() {
    Button* b = focused();
    if (!Reaches(b)) return false;
    b->Press();
    return true;
}

void FocusNavigator::Awake() {
    for (size_t i = 0; i < bars_.size(); ++i) {
        GameObject* bar = GameObject::CreateUI("FocusBar");
        auto* rt = static_cast<RectTransform*>(bar->transform());
        rt->SetParent(transform(), false);
        // Anchors and pivot at the lower-left corner let PlaceFrame pass a bar's corner and size
        // directly as anchoredPosition and sizeDelta.
        rt->set_anchorMin({0, 0});
        rt->set_anchorMax({0, 0});
        rt->set_pivot({0, 0});
        auto* img = bar->AddComponent<Image>();
        img->raycastTarget = false;  // the frame never takes a touch from the button under it
        bars_[i] = img;
        bar->SetActive(false);
    }
}

bool FocusNavigator::ReadKeys() {
    int dir = KeyDirection();
    // The stick: a push past the threshold moves once, holding it repeats.
    const float h = Input::GetAxis("Horizontal"), v = Input::GetAxis("Vertical");
    int stick = -1;
    // The stronger axis decides, and a tie goes to the horizontal.
    if (std::abs(h) >= stickThreshold && std::abs(h) >= std::abs(v)) stick = h > 0 ? 0 : 1;
    else if (std::abs(v) >= stickThreshold) stick = v > 0 ? 2 : 3;
    const double now = Time::realtimeSinceStartup();
    if (stick < 0) {
        stickDir_ = -1;
    } else if (stick != stickDir_) {
        stickDir_ = stick;
        // A push at 10.0 s moves at once, repeats from 10.4 s, then about every 0.16 s with the
        // default delays. A key in the same frame takes precedence, yet the timer still advances.
        stickNext_ = now + repeatDelay;
        if (dir < 0) dir = stick;
    } else if (now >= stickNext_) {
        stickNext_ = now + repeatInterval;
        if (dir < 0) dir = stick;
    }
    if (dir >= 0) {
        Move(kDirections[static_cast<size_t>(dir)]);
        return true;
    }
    if (Input::GetKeyDown(Key::Return) || Input::GetKeyDown(Key::Space) || Input::GetKeyDown(Key::GamepadA)) {
        // While the frame is hidden, the confirm key only shows it, so nothing unseen gets
        // pressed.
        if (shown_ && Reaches(focused_.get())) PressFocused();
        else Show();
        return true;
    }
    return false;
}

void FocusNavigator::Update() {
    if (ReadKeys()) return;
    // A finger or the mouse takes over: the frame goes until the next key.
    for (const Touch& t : Input::touches())
        if (t.phase == TouchPhase::Began && t.fingerId != EventSystem::kSimulatedFingerId) Hide();
}

void FocusNavigator::LateUpdate() {
    // The screen changed under the focus: on to the new screen's main button.
    if (shown_ && !Reaches(focused_.get())) Show();
    // Runs every frame so that the bars follow a moving button and the pulse advances.
    PlaceFrame();
}

void FocusNavigator::PlaceFrame() {
    const bool on = shown_ && focused_;
    auto* canvas = GetComponent<Canvas>();
    if (!on || !canvas) {
        for (auto& b : bars_)
            if (b) b->gameObject()->SetActive(false);
        return;
    }
    auto [lo, hi] = ScreenRect(focused_.get());
    // Padding is added in screen pixels, before the conversion to canvas units.
    lo = canvas->ScreenToCanvasPoint(lo - Vector2(framePadding, framePadding));
    hi = canvas->ScreenToCanvasPoint(hi + Vector2(framePadding, framePadding));
    // Dividing by the scale keeps the thickness constant on screen: at scale 2, a width of 6
    // becomes 3 units. The lower bound prevents division by zero.
    const float w = frameWidth / std::max(1e-3f, canvas->scaleFactor());
    // Bottom and top bars extend by w at both ends to fill the corners; the side bars fit between
    // them, so translucent bars do not overlap.
    const std::array<std::pair<Vector2, Vector2>, 4> rects{{
        {{lo.x - w, lo.y - w}, {hi.x - lo.x + 2 * w, w}},  // bottom
        {{lo.x - w, hi.y}, {hi.x - lo.x + 2 * w, w}},      // top
        {{lo.x - w, lo.y}, {w, hi.y - lo.y}},              // left
        {{hi.x, lo.y}, {w, hi.y - lo.y}},                  // right
    }};
    // Swings between 0.70 and 1.0 about once a second.
    const float pulse = 0.85f + 0.15f * std::sin(static_cast<float>(Time::realtimeSinceStartup()) * 6.0f);
    for (size_t i = 0; i < bars_.size(); ++i) {
        Image* img = bars_[i].get();
        if (!img) continue;
        img->gameObject()->SetActive(true);
        auto* rt = static_cast<RectTransform*>(img->transform());
        rt->set_anchoredPosition(rects[i].first);
        rt->set_sizeDelta(rects[i].second);
        img->color = Color(frameColor.r, frameColor.g, frameColor.b, frameColor.a * pulse);
    }
}

}  // namespace engine
