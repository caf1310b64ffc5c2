/*
 * Keeps one message overlay per engine and drives it from a countdown. Toast::Show tells the
 * platform, creates the overlay subsystem on first use and hands it the text and its duration. The
 * overlay builds its interface objects once and reuses them for later messages; PreUpdate then
 * counts the time down, fades the panel and hides it. The query functions only look the subsystem
 * up and never create it.
 */
#include "sdk/toast.h"

#include <algorithm>

#include "engine/app/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/time/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine::sdk {

namespace {

constexpr int kSortingOrder = 32500;  // above the simulated ads (32000)
constexpr double kFadeSeconds = 0.3;
constexpr int kFontSize = 44;
constexpr float kPanelAlpha = 0.82f;

RectTransform* Rect(GameObject* go) {
    return static_cast<RectTransform*>(go->transform());
}

// One per engine: the overlay objects and the time left on the message shown.
class ToastOverlay final : public Subsystem {
  public:
    void Show(const std::string& message, double seconds) {
        // Build has to come first, since the lines below dereference text_ and panel_.
        Build();
        text_->text = message;
        // Width from the length of the text (the text is drawn centred inside), clamped to the screen.
        const float width =
            std::clamp(static_cast<float>(message.size()) * kFontSize * 0.55f + 96.0f, 240.0f, 1700.0f);
        // The length is counted in bytes: 20 of them give 20 * 44 * 0.55 + 96 = 580 units, up to 5
        // stay at the minimum of 240, and 67 or more reach the maximum of 1700.
        Rect(panel_.get())->set_sizeDelta({width, 104});
        Rect(text_->gameObject())->set_sizeDelta({width - 48.0f, 104});
        remaining_ = seconds;
        // A message that replaces a fading one has to start opaque again.
        SetAlpha(1.0f);
        panel_->SetActive(true);
    }

    std::string visibleMessage() const {
        // text_ keeps its last string after the panel is hidden, so the active flag decides what
        // counts as visible.
        return panel_ && panel_->activeSelf() && text_ ? text_->text : std::string();
    }
    GameObject* root() const { return root_.get(); }
    Text* text() const { return text_.get(); }

    void PreUpdate() override {
        if (!panel_ || !panel_->activeSelf()) return;
        remaining_ -= Time::unscaledDeltaTime();  // real time: a paused game does not freeze the message
        if (remaining_ <= 0) {
            panel_->SetActive(false);
            return;
        }
        // With 0.15 s left this gives 0.5; before the last 0.3 s it is held at 1. The return above
        // keeps it from going negative.
        SetAlpha(static_cast<float>(std::min(1.0, remaining_ / kFadeSeconds)));
    }

  private:
    void Build() {
        if (root_) return;
        GameObject* root = GameObject::CreateUI("Toast");
        auto* canvas = root->AddComponent<Canvas>();
        canvas->sortingOrder = kSortingOrder;
        root->AddComponent<CanvasScaler>();
        DontDestroyOnLoad(root);
        root_ = root;

        GameObject* panel = GameObject::CreateUI("Message");
        panel->transform()->SetParent(root->transform(), false);
        RectTransform* rt = Rect(panel);
        rt->set_anchorMin({0.5f, 0});
        rt->set_anchorMax({0.5f, 0});
        rt->set_pivot({0.5f, 0});
        rt->set_anchoredPosition({0, 160});  // above a bottom banner
        image_ = panel->AddComponent<Image>();
        image_->raycastTarget = false;  // a toast never catches a touch

        GameObject* label = GameObject::CreateUI("Text");
        label->transform()->SetParent(panel->transform(), false);
        text_ = label->AddComponent<Text>();
        text_->fontSize = kFontSize;
        text_->alignment = TextAnchor::MiddleCenter;
        text_->raycastTarget = false;
        Rect(label)->set_anchoredPosition({0, 0});
        panel_ = panel;
    }

    void SetAlpha(float a) {
        // The fade multiplies the panel's own opacity: at a = 0.5 the panel is drawn at 0.41 and
        // the text at 0.5.
        image_->color = Color(0.12f, 0.12f, 0.12f, kPanelAlpha * a);
        text_->color = Color(1.0f, 1.0f, 1.0f, a);
    }

    Ref<GameObject> root_;
    Ref<GameObject> panel_;
    Ref<Image> image_;
    Ref<Text> text_;
    double remaining_ = 0;
};

ToastOverlay* Find() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->FindSubsystem<ToastOverlay>() : nullptr;
}

}  // namespace

void Toast::Show(const std::string& message, Length length) {
    Application::ShowToast(message);
    Engine& e = Engine::Current();
    ToastOverlay* overlay = e.FindSubsystem<ToastOverlay>();
    if (!overlay) overlay = e.EmplaceSubsystem<ToastOverlay>();
    overlay->Show(message, length == Length::Short ? kShortSeconds : kLongSeconds);
}

std::string Toast::visibleMessage() {
    ToastOverlay* o = Find();
    return o ? o->visibleMessage() : std::string();
}

GameObject* Toast::root() {
    ToastOverlay* o = Find();
    return o ? o->root() : nullptr;
}

Text* Toast::text() {
    ToastOverlay* o = Find();
    return o ? o->text() : nullptr;
}

}  // namespace engine::sdk
