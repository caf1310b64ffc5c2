// Interface tween shortcuts, on the engine's tween manager with time driven by hand.
#include <gtest/gtest.h>

#include "engine/tween/tween.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tweens.h"
#include "ui_test_util.h"

namespace engine {
namespace {

using uitest::MakeCanvas;
using uitest::MakeWidget;

class UiTweens : public ::testing::Test {
protected:
    Engine engine;
    Canvas* canvas = nullptr;
    void SetUp() override { canvas = MakeCanvas(); }
    // Frames of 1/60 s until `seconds` have passed.
    void Advance(float seconds) { engine.Step(seconds); }
};

TEST_F(UiTweens, CanvasGroupFadeRunsOnGameTimeAndStopsWithItsGroup) {
    RectTransform* panel = MakeWidget("Panel", canvas->transform(), {0, 0}, {100, 100});
    CanvasGroup* group = panel->gameObject()->AddComponent<CanvasGroup>();
    group->alpha = 0.0f;
    Tweener t = DOFade(group, 1.0f, 1.0f).SetEase(Ease::Linear);
    EXPECT_EQ(t.Target(), static_cast<const void*>(group));
    EXPECT_TRUE(Tween::IsTweening(group));

    Advance(0.25f);
    EXPECT_NEAR(group->alpha, 0.25f, 1e-3f);
    Advance(0.25f);
    EXPECT_NEAR(group->alpha, 0.5f, 1e-3f);
    // Paused game time: nothing moves.
    engine.time().timeScale = 0.0f;
    Advance(0.25f);
    EXPECT_NEAR(group->alpha, 0.5f, 1e-3f);
    engine.time().timeScale = 1.0f;
    Advance(0.3f);
    Advance(0.3f);
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    EXPECT_FALSE(t.IsActive());

    // Linked: the tween goes with the group's object, without touching freed memory.
    DOFade(group, 0.0f, 1.0f);
    Advance(0.1f);
    Destroy(panel->gameObject());
    Advance(0.1f);
    Advance(0.1f);
    EXPECT_EQ(engine.tweens().TotalActive(), 0);
}

TEST_F(UiTweens, ShortcutsWriteTheirWidgets) {
    RectTransform* rt = MakeWidget("W", canvas->transform(), {0, 0}, {100, 100});
    Image* img = rt->gameObject()->GetComponent<Image>();
    img->set_fillAmount(0.0f);

    DOAnchorPos(rt, {100.8f, -50.6f}, 1.0f, /*snapping=*/true).SetEase(Ease::Linear);
    DOSizeDelta(rt, {200, 300}, 1.0f).SetEase(Ease::Linear);
    DOFillAmount(img, 4.0f, 1.0f).SetEase(Ease::Linear);  // the end is clamped to 1
    DOColor(img, Color(1, 0, 0, 0), 1.0f).SetEase(Ease::Linear);
    Advance(0.5f);
    EXPECT_EQ(rt->anchoredPosition(), Vector2(50, -25));  // 50.4 and -25.3 snapped to whole units
    EXPECT_NEAR(rt->sizeDelta().x, 150.0f, 1e-3f);
    EXPECT_NEAR(img->fillAmount(), 0.5f, 1e-3f);
    EXPECT_NEAR(img->color.g, 0.5f, 1e-3f);
    Advance(0.6f);
    EXPECT_EQ(rt->anchoredPosition(), Vector2(101, -51));
    EXPECT_FLOAT_EQ(img->fillAmount(), 1.0f);
    EXPECT_EQ(img->color, Color(1, 0, 0, 0));

    // Killing by target stops only that widget's tweens.
    DOAnchorPosX(rt, 500, 1.0f);
    DOFade(img, 1.0f, 1.0f);
    EXPECT_EQ(Tween::Kill(rt), 1);
    Advance(1.1f);
    EXPECT_EQ(rt->anchoredPosition().x, 101.0f);
    EXPECT_FLOAT_EQ(img->color.a, 1.0f);

    // A null widget gives a dead handle, not a crash.
    EXPECT_FALSE(DOFade(static_cast<CanvasGroup*>(nullptr), 1.0f, 1.0f).IsActive());
}

TEST_F(UiTweens, TextCounterAndTyping) {
    Text* label = MakeWidget("Label", canvas->transform(), {0, 0}, {300, 50}, false)->gameObject()->AddComponent<Text>();
    DOCounter(label, 0, 12500, 1.0f).SetEase(Ease::Linear);
    Advance(1.1f);
    EXPECT_EQ(label->text, "12,500");

    label->text = "";
    DOText(label, "READY", 1.0f).SetEase(Ease::Linear);
    Advance(0.4f);
    EXPECT_EQ(label->text, "RE");
    Advance(0.7f);
    EXPECT_EQ(label->text, "READY");
}

}  // namespace
}  // namespace engine
