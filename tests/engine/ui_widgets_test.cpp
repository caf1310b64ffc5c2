// Widgets: image fill, slider, toggle, button tint, sprites.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/render/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "ui_test_util.h"

namespace engine {
namespace {

using uitest::MakeCanvas;
using uitest::MakeWidget;
using uitest::Screen;

// Runs real widgets inside a live engine with one canvas and reads back their values, anchors and
// tints. A test builds its widgets under that canvas, then either calls setters directly or sends
// input, as a touch stepped through one frame or a click through the event system. SetUp creates
// the event system before the canvas, and both pointers are borrowed, so nothing here deletes
// them. The sprite test at the end needs no engine and stands outside the fixture.
class UiWidgets : public ::testing::Test {
protected:
    Engine engine;
    EventSystem* events = nullptr;
    Canvas* canvas = nullptr;

    void SetUp() override {
        events = engine.EmplaceSubsystem<EventSystem>();
        canvas = MakeCanvas();
    }
    // A queued touch takes effect only when a frame runs, hence the step. Finger 0 is used
    // throughout, so each Began needs its Ended before the next gesture starts.
    void Touch(TouchPhase phase, Vector2 pos) {
        engine.input().QueueTouch(0, phase, pos);
        engine.StepFrames(1);
    }
};

TEST_F(UiWidgets, ImageFillAmountIsClamped) {
    Image* img = MakeWidget("Bar", canvas->transform(), {0, 0}, {100, 10})->gameObject()->GetComponent<Image>();
    EXPECT_FLOAT_EQ(img->fillAmount(), 1.0f);
    // NaN compares false with both bounds, so an ordinary clamp would let it through; here it must
    // come out as an empty bar.
    const float cases[][2] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-0.5f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) {
        img->set_fillAmount(c[0]);
        EXPECT_FLOAT_EQ(img->fillAmount(), c[1]) << c[0];
    }
}

TEST_F(UiWidgets, ImageNativeSizeComesFromTheSprite) {
    RectTransform* rt = MakeWidget("Icon", canvas->transform(), {0, 0}, {10, 10});
    Image* img = rt->gameObject()->GetComponent<Image>();
    img->sprite = Sprite::FromFile("coin", "textures/coin.png", 64, 32);
    img->SetNativeSize();
    EXPECT_EQ(rt->rect().size(), Vector2(64, 32));
}

TEST_F(UiWidgets, SliderClampsRoundsAndReportsChanges) {
    Slider* s = MakeWidget("Slider", canvas->transform(), {0, 0}, {200, 20})->gameObject()->AddComponent<Slider>();
    std::vector<float> reported;
    s->onValueChanged.AddListener([&](float v) { reported.push_back(v); });
    s->set_value(0.4f);
    s->set_value(0.4f);  // unchanged: not reported again
    s->set_value(3.0f);  // clamped to max
    // Changes the value silently, so four calls leave just two reports.
    s->SetValueWithoutNotify(0.1f);
    EXPECT_EQ(reported, (std::vector<float>{0.4f, 1.0f}));
    EXPECT_FLOAT_EQ(s->value(), 0.1f);

    s->set_maxValue(10.0f);
    s->set_wholeNumbers(true);
    s->set_value(6.6f);
    EXPECT_FLOAT_EQ(s->value(), 7.0f);
    // Normalised from the rounded value: 7 / 10 = 0.7, not 0.66.
    EXPECT_FLOAT_EQ(s->normalizedValue(), 0.7f);
    s->set_maxValue(5.0f);  // re-clamps the value and reports it
    EXPECT_FLOAT_EQ(s->value(), 5.0f);
    EXPECT_FLOAT_EQ(reported.back(), 5.0f);
}

TEST_F(UiWidgets, SliderDragSetsValueAlongItsFillArea) {
    // Slider 400 x 40 centred on screen; the fill area stretches over it and the fill inside shows the value.
    RectTransform* root = MakeWidget("Slider", canvas->transform(), {0, 0}, {400, 40});
    RectTransform* area = MakeWidget("FillArea", root, {0, 0}, {0, 0}, false);
    // With anchors spread from 0 to 1, the zero size delta means exactly the parent's size, so the
    // area is 400 x 40.
    area->set_anchorMin({0, 0});
    area->set_anchorMax({1, 1});
    RectTransform* fill = MakeWidget("Fill", area, {0, 0}, {0, 0});
    RectTransform* handleArea = MakeWidget("HandleArea", root, {0, 0}, {0, 0}, false);
    handleArea->set_anchorMin({0, 0});
    handleArea->set_anchorMax({1, 1});
    RectTransform* handle = MakeWidget("Handle", handleArea, {0, 0}, {20, 40});
    Slider* s = root->gameObject()->AddComponent<Slider>();
    s->fillRect = fill;
    s->handleRect = handle;
    // Set after both rects are assigned, so this call moves their anchors: 0.5 of the 400 wide
    // area gives a fill of 200.
    s->set_value(0.5f);
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.5f);
    EXPECT_FLOAT_EQ(fill->rect().width, 200.0f);
    EXPECT_FLOAT_EQ(handle->anchorMin().x, 0.5f);

    // Press on the track a quarter of the way in: the value jumps there, then follows the finger.
    Touch(TouchPhase::Began, Screen(-100, 0));
    // The track runs from -200 to 200, so (-100 + 200) / 400 = 0.25. The handle, 20 wide around 0,
    // is not under this press.
    EXPECT_NEAR(s->value(), 0.25f, 1e-5f);
    Touch(TouchPhase::Moved, Screen(100, 0));
    EXPECT_NEAR(s->value(), 0.75f, 1e-5f);
    Touch(TouchPhase::Moved, Screen(900, 0));  // beyond the end
    EXPECT_FLOAT_EQ(s->value(), 1.0f);
    Touch(TouchPhase::Ended, Screen(900, 0));

    // Press on the handle (now at the right end) 5 px right of its centre: no jump; moving keeps the offset.
    Touch(TouchPhase::Began, Screen(205, 0));
    EXPECT_FLOAT_EQ(s->value(), 1.0f);
    Touch(TouchPhase::Moved, Screen(105, 0));
    // The 5 px grab offset is taken off first: (105 - 5 + 200) / 400 = 0.75. Without it the result
    // would be 0.7625.
    EXPECT_NEAR(s->value(), 0.75f, 1e-5f);
    Touch(TouchPhase::Ended, Screen(105, 0));

    // Right-to-left reverses the mapping and the fill.
    s->direction = Slider::Direction::RightToLeft;
    Touch(TouchPhase::Began, Screen(-150, 0));
    // 50 px from the left end is 0.125 of the track, and reversed that is 1 - 0.125 = 0.875. The
    // fill now grows from the right, so its left anchor moves instead.
    EXPECT_NEAR(s->value(), 0.875f, 1e-5f);
    EXPECT_NEAR(fill->anchorMin().x, 0.125f, 1e-5f);
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 1.0f);
    Touch(TouchPhase::Ended, Screen(-150, 0));

    // Not interactable: touches do nothing.
    s->interactable = false;
    // If this press got through, the value would become 1 - 350 / 400 = 0.125.
    Touch(TouchPhase::Began, Screen(150, 0));
    Touch(TouchPhase::Ended, Screen(150, 0));
    EXPECT_NEAR(s->value(), 0.875f, 1e-5f);
}

TEST_F(UiWidgets, ToggleFlipsOnClickAndShowsItsMark) {
    RectTransform* rt = MakeWidget("Toggle", canvas->transform(), {0, 0}, {60, 60});
    Image* mark = MakeWidget("Mark", rt, {0, 0}, {40, 40})->gameObject()->GetComponent<Image>();
    // The mark lies over the toggle and would otherwise take pointer hits meant for it.
    mark->raycastTarget = false;
    Toggle* t = rt->gameObject()->AddComponent<Toggle>();
    t->graphic = mark;
    std::vector<bool> reported;
    t->onValueChanged.AddListener([&](bool on) { reported.push_back(on); });

    // Starts from a known off state without adding to the reports. The mark is hidden through its
    // renderer alpha; its object stays in place.
    t->SetIsOnWithoutNotify(false);
    EXPECT_FLOAT_EQ(mark->rendererColor.a, 0.0f);
    EXPECT_TRUE(events->ClickWidget(rt->gameObject()));
    EXPECT_TRUE(t->isOn());
    EXPECT_FLOAT_EQ(mark->rendererColor.a, 1.0f);
    EXPECT_TRUE(events->ClickWidget(rt->gameObject()));
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));

    // The group blocks the toggle while the toggle's own flag is untouched. Two clicks left it
    // off, so a click that got through would show as on.
    rt->gameObject()->AddComponent<CanvasGroup>()->interactable = false;
    events->ClickWidget(rt->gameObject());
    EXPECT_FALSE(t->isOn());
}

TEST_F(UiWidgets, ButtonTintFollowsPressAndInteractable) {
    RectTransform* rt = MakeWidget("Button", canvas->transform(), {0, 0}, {100, 100});
    Button* b = rt->gameObject()->AddComponent<Button>();
    Image* img = rt->gameObject()->GetComponent<Image>();
    // MakeWidget adds the image before the button is added, so it is there to be found.
    ASSERT_EQ(b->targetGraphic.get(), img);  // found on its own object
    EXPECT_EQ(img->rendererColor, b->colors.normalColor);

    Touch(TouchPhase::Began, Screen(0, 0));
    EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Pressed);
    EXPECT_EQ(img->rendererColor, b->colors.pressedColor);
    Touch(TouchPhase::Ended, Screen(0, 0));
    EXPECT_EQ(img->rendererColor, b->colors.normalColor);

    // A locked group shows the disabled tint from the next frame on.
    rt->gameObject()->AddComponent<CanvasGroup>()->interactable = false;
    // Setting the group's flag is a plain field write; the button picks it up when a frame runs.
    engine.StepFrames(1);
    EXPECT_EQ(img->rendererColor, b->colors.disabledColor);
}

TEST(UiSprite, RejectsInconsistentData) {
    EXPECT_THROW(Sprite::FromFile("a", "", 4, 4), std::invalid_argument);
    EXPECT_THROW(Sprite::FromFile("a", "x.png", 0, 4), std::invalid_argument);
    // 2 x 2 pixels at 4 bytes each need 16 bytes; 15 is one short.
    EXPECT_THROW(Sprite::FromPixels("px", 2, 2, std::vector<uint8_t>(15)), std::invalid_argument);
    auto s = Sprite::FromPixels("px", 2, 2, std::vector<uint8_t>(16, 255));
    EXPECT_EQ(s->Validate(), "");
    // The factories throw, but later edits to the public fields are checked only by calling
    // Validate, which returns a message, empty when the data is consistent. This rect ends at 1 +
    // 2 = 3 in an image 2 wide.
    s->rect = Rect(1, 0, 2, 2);
    EXPECT_NE(s->Validate().find("not inside"), std::string::npos);
    // Put back in range so that the border is the only thing wrong: 1 + 1.5 = 2.5 exceeds the
    // width of 2.
    s->rect = Rect(0, 0, 2, 2);
    s->border = Vector4(1, 0, 1.5f, 0);
    EXPECT_NE(s->Validate().find("border"), std::string::npos);
}

}  // namespace
}  // namespace engine
