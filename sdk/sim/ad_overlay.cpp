/*
 * Builds and drives a simulated ad screen, with a banner strip and a full-screen panel under one
 * canvas created on first use. ShowFullscreen copies a request into the view component, whose
 * Update counts down in unscaled time, fires onCountdownEnd and then, if asked, onClose. The close
 * button reaches the same action through onClose_. Neither path hides the panel; the owner does
 * that with HideFullscreen, which also clears the stored callbacks.
 */
#include "sdk/sim/ad_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine::sdk {

namespace {

RectTransform* Rect(GameObject* go) {
    return static_cast<RectTransform*>(go->transform());
}

GameObject* Child(GameObject* parent, const std::string& name) {
    GameObject* go = GameObject::CreateUI(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
}

// Anchors on opposite corners with a zero sizeDelta make the rect exactly as large as its parent.
void Stretch(RectTransform* rt) {
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({1, 1});
    rt->set_sizeDelta({0, 0});
    rt->set_anchoredPosition({0, 0});
}

// A box of `size` pinned by its own `point` to the same point of its parent, moved by `pos`.
void Pin(RectTransform* rt, Vector2 point, Vector2 size, Vector2 pos) {
    rt->set_anchorMin(point);
    rt->set_anchorMax(point);
    rt->set_pivot(point);
    rt->set_sizeDelta(size);
    rt->set_anchoredPosition(pos);
}

Text* Label(GameObject* parent, const std::string& name, const std::string& text, int size, Vector2 pos,
            Vector2 box) {
    GameObject* go = Child(parent, name);
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->alignment = TextAnchor::MiddleCenter;
    t->color = Color::white();
    t->raycastTarget = false;
    Rect(go)->set_sizeDelta(box);
    Rect(go)->set_anchoredPosition(pos);
    return t;
}

// Rounds up, so 4.2 seconds left reads as 5, and 0 appears only when the time is up. The clamp
// makes a long frame that leaves -1.5 show 0 instead of -1.
std::string CountdownText(const std::string& prefix, double remaining) {
    return prefix + std::to_string(static_cast<int>(std::ceil(std::max(0.0, remaining))));
}

}  // namespace

// Two phases share this method: the countdown, then the wait for the automatic close. The wait
// starts on the frame after the countdown ends, so with 5 seconds and an autoCloseAfter of 2,
// onClose fires about 7 seconds after the ad is shown.
void SimAdOverlayView::Update() {
    if (!counting) return;
    const double dt = Time::unscaledDeltaTime();
    if (!countdownDone) {
        remaining -= dt;
        if (countdownText) countdownText->text = CountdownText(countdownPrefix, remaining);
        if (remaining <= 0) {
            countdownDone = true;
            if (countdownText) countdownText->text = doneText;
            // The copy stays alive if the callback calls HideFullscreen, which empties the member.
            // countdownDone is already set, so a ShowFullscreen made from inside the callback
            // keeps its fresh state.
            if (auto f = onCountdownEnd) f();
        }
        return;
    }
    if (autoCloseAfter < 0) return;
    sinceCountdownEnd += dt;
    if (sinceCountdownEnd >= autoCloseAfter) {
        // Cleared before the call, so onClose is asked for once even when the owner leaves the
        // panel up.
        counting = false;
        if (auto f = onClose) f();
    }
}

SimAdOverlay::SimAdOverlay(std::string title, int sortingOrder)
    : title_(std::move(title)), sortingOrder_(sortingOrder) {}

SimAdOverlay::~SimAdOverlay() {
    // The listener captures this, so it must be removed before the object goes, and the view's
    // callbacks are cut with it. The scene objects are destroyed only while an engine exists.
    if (close_) close_->onClick.RemoveAllListeners();
    if (view_) {
        view_->onCountdownEnd = nullptr;
        view_->onClose = nullptr;
    }
    if (Engine::CurrentOrNull() && root_) Destroy(root_.get());
}

void SimAdOverlay::Build() {
    if (root_) return;
    GameObject* root = GameObject::CreateUI(title_);
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = sortingOrder_;
    root->AddComponent<CanvasScaler>();
    view_ = root->AddComponent<SimAdOverlayView>();
    DontDestroyOnLoad(root);
    root_ = root;

    // The banner first: a full-screen ad is drawn over it, as on a phone.
    // It reads as the game's own "house ad", the way a real banner shows a product: a coloured strip with a
    // title, a line of pitch, a call-to-action pill and the small "AD" tag every banner carries. It keeps to the
    // bottom-centre strip the driving controls leave free.
    GameObject* banner = Child(root, "Banner ad");
    // Pinned by its bottom centre, the strip rests on the lower edge and reaches 480 units to
    // either side of the middle.
    Pin(Rect(banner), {0.5f, 0}, {960, 110}, {0, 0});
    auto* strip = banner->AddComponent<Image>();
    strip->color = Color(0.11f, 0.2f, 0.42f, 1.0f);
    GameObject* accent = Child(banner, "Accent");
    Pin(Rect(accent), {0, 0.5f}, {14, 110}, {0, 0});
    accent->AddComponent<Image>()->color = Color(1.0f, 0.78f, 0.18f, 1.0f);
    Text* title = Label(banner, "Title", "STUNTLINE GARAGE", 40, {-130, 18}, {600, 52});
    title->color = Color(1.0f, 0.8f, 0.2f, 1.0f);
    title->alignment = TextAnchor::MiddleLeft;
    Rect(title->gameObject())->set_anchoredPosition({-150, 20});
    Text* pitch = Label(banner, "Pitch", "17 cars to unlock - paint them your way", 26, {-150, -24}, {600, 40});
    pitch->alignment = TextAnchor::MiddleLeft;
    GameObject* cta = Child(banner, "Call to action");
    // Pinned by its right edge 40 units inside the banner, the pill covers 720 to 920 of the 960
    // units.
    Pin(Rect(cta), {1, 0.5f}, {200, 64}, {-40, 0});
    cta->AddComponent<Image>()->color = Color(0.2f, 0.74f, 0.38f, 1.0f);
    Label(cta, "Text", "PLAY", 34, {0, 0}, {200, 64});
    GameObject* tag = Child(banner, "Ad tag");
    Pin(Rect(tag), {1, 1}, {46, 26}, {0, 0});
    tag->AddComponent<Image>()->color = Color(1.0f, 0.8f, 0.2f, 1.0f);
    Text* tagText = Label(tag, "Text", "AD", 18, {0, 0}, {46, 26});
    tagText->color = Color(0.1f, 0.1f, 0.1f, 1.0f);
    // Has to run after the last child is added, or that child would keep its own raycast setting.
    for (Graphic* g : banner->GetComponentsInChildren<Graphic>()) g->raycastTarget = false;
    strip->raycastTarget = true;  // the strip itself is the ad's tap area
    banner->SetActive(false);
    banner_ = banner;

    GameObject* panel = Child(root, "Fullscreen ad");
    Stretch(Rect(panel));
    auto* dim = panel->AddComponent<Image>();
    dim->color = Color(0.0f, 0.0f, 0.0f, 0.88f);  // catches every touch under the ad
    Label(panel, "AD", "AD", 220, {0, 120}, {900, 300});
    kind_ = Label(panel, "Kind", "", 56, {0, -80}, {1200, 90});
    countdown_ = Label(panel, "Countdown", "", 64, {0, -200}, {1200, 100});
    view_->countdownText = countdown_;

    GameObject* close = Child(panel, "Close");
    Pin(Rect(close), {1, 1}, {120, 120}, {-40, -40});
    auto* closeImage = close->AddComponent<Image>();
    closeImage->color = Color(1.0f, 1.0f, 1.0f, 0.9f);
    close_ = close->AddComponent<Button>();
    Text* x = Label(close, "X", "X", 72, {0, 0}, {120, 120});
    x->color = Color(0.1f, 0.1f, 0.1f, 1.0f);
    // Reads onClose_ at the time of the click, so this one listener serves every later
    // ShowFullscreen. The copy lets the action clear onClose_ while it runs.
    close_->onClick.AddListener([this] {
        if (auto f = onClose_) f();
    });
    panel->SetActive(false);
    panel_ = panel;
}

void SimAdOverlay::ShowFullscreen(Show show) {
    Build();
    onClose_ = show.onClose;
    kind_->text = show.kind;
    SimAdOverlayView* v = view_.get();
    v->counting = true;
    v->remaining = show.runCountdown ? show.countdownSeconds : 0;
    v->countdownDone = false;
    v->autoCloseAfter = show.autoCloseAfter;
    v->sinceCountdownEnd = 0;
    v->countdownPrefix = show.rewarded ? "Reward in " : "Ad ends in ";
    v->doneText = show.rewarded ? "Reward earned" : "";
    v->onCountdownEnd = std::move(show.onCountdownEnd);
    v->onClose = show.onClose;
    countdown_->text = CountdownText(v->countdownPrefix, show.countdownSeconds);
    // Update then returns at once, so neither the countdown end nor the automatic close fires. The
    // label keeps the full time, such as "Ad ends in 5", and the close button still works.
    if (!show.runCountdown) v->counting = false;
    panel_->SetActive(true);
}

void SimAdOverlay::HideFullscreen() {
    if (view_) {
        view_->counting = false;
        view_->onCountdownEnd = nullptr;
        view_->onClose = nullptr;
    }
    onClose_ = nullptr;
    if (panel_) panel_->SetActive(false);
}

bool SimAdOverlay::fullscreenVisible() const {
    return panel_ && panel_->activeSelf();
}

void SimAdOverlay::SetBannerVisible(bool visible) {
    // Hiding a banner that was never built must not create the whole canvas.
    if (!visible && !banner_) return;
    Build();
    banner_->SetActive(visible);
}

bool SimAdOverlay::bannerVisible() const {
    return banner_ && banner_->activeSelf();
}

GameObject* SimAdOverlay::root() const {
    return root_.get();
}
Button* SimAdOverlay::closeButton() const {
    return close_.get();
}
Text* SimAdOverlay::countdownText() const {
    return countdown_.get();
}
Text* SimAdOverlay::kindText() const {
    return kind_.get();
}

}  // namespace engine::sdk
