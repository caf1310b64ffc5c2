// Button effects and small widgets: press scale through the event system, the light sweep's material values, the
// shine strip loop, the toggle picture, the phone / tablet layout switch, the screen-pinned label and the spinner.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/time/time.h"
#include "engine/tween/ease.h"
#include "engine/ui/button.h"
#include "game/ui/button_effects.h"
#include "game/ui/screen_widgets.h"
#include "widgets_fixture.h"

using namespace engine;
using namespace game;

namespace {

class ButtonWidgets : public widgets_tests::WidgetFixture {};

float ScaleX(const Component* c) { return c->transform()->localScale().x; }

}  // namespace

TEST_F(ButtonWidgets, PressShrinksReleaseGrowsBackInTheFractionStillToGo) {
    RectTransform* button = Widget("Play", {0, 0}, {300, 120});
    int clicks = 0;
    button->gameObject()->AddComponent<Button>()->onClick.AddListener([&clicks] { ++clicks; });
    auto* anim = button->gameObject()->AddComponent<ButtonScaleAnimation>();
    anim->targetScale = {0.8f, 0.7f};
    anim->normalScale = {1.0f, 1.0f};
    anim->scaleDuration = 0.2f;

    // A full press reaches the pressed scale (z stays 1) in scaleDuration.
    Touch(TouchPhase::Began, Screen(0, 0));
    EXPECT_NEAR(anim->tween.Duration(false), 0.2f, 1e-6);
    Step(0.25);
    EXPECT_NEAR(ScaleX(anim), 0.8f, 1e-5);
    EXPECT_NEAR(button->localScale().y, 0.7f, 1e-5);
    EXPECT_FLOAT_EQ(button->localScale().z, 1.0f);
    Touch(TouchPhase::Ended, Screen(0, 0));
    EXPECT_NEAR(anim->tween.Duration(false), 0.2f, 1e-6);
    Step(0.25);
    EXPECT_NEAR(ScaleX(anim), 1.0f, 1e-5);
    EXPECT_EQ(clicks, 1);  // the button on the same widget still clicks

    // Released part-way: the way back takes the fraction of scaleDuration that the press had moved.
    Touch(TouchPhase::Began, Screen(0, 0));
    Frames(3);
    const float s = ScaleX(anim);
    ASSERT_LT(s, 1.0f);
    ASSERT_GT(s, 0.8f);
    Touch(TouchPhase::Ended, Screen(0, 0));
    const float moved = (s - 1.0f) / (0.8f - 1.0f);
    // The release is handled before the frame's tweens move, so the way back is measured from s.
    EXPECT_NEAR(anim->tween.Duration(false), moved * 0.2f, 1e-3);
    Step(moved * 0.2f + 0.02f);
    EXPECT_NEAR(ScaleX(anim), 1.0f, 1e-5);

    // Equal scales: nothing to animate, the tween is instant.
    anim->targetScale = anim->normalScale;
    Touch(TouchPhase::Began, Screen(0, 0));
    EXPECT_FLOAT_EQ(anim->tween.Duration(false), 0.0f);
    Touch(TouchPhase::Ended, Screen(0, 0));

    // KillTween stops a press where it is.
    anim->targetScale = {0.5f, 0.5f};
    Touch(TouchPhase::Began, Screen(0, 0));
    Frames(2);
    anim->KillTween();
    const float held = ScaleX(anim);
    Step(0.5);
    EXPECT_FLOAT_EQ(ScaleX(anim), held);
}

TEST_F(ButtonWidgets, LightSweepWritesTheSharedMaterialWhileActive) {
    auto material = CreateLightSweepMaterial();
    EXPECT_EQ(material->shader(), "UI/LightSweep");
    RectTransform* a = Widget("Shop", {-300, 0}, {300, 120});
    RectTransform* b = Widget("Play", {300, 0}, {300, 120});
    a->gameObject()->SetActive(false);
    auto* fx = a->gameObject()->AddComponent<ButtonLightingEffect>();
    fx->material = material;
    fx->angle = 60;
    fx->brightness = 2;
    fx->scaleX = 3;
    fx->scaleY = 1.5f;
    fx->startOffset = {1, 0.5f};
    fx->endOffset = {-1, -0.5f};
    fx->duration = 1;
    fx->delay = 0.5f;
    a->gameObject()->GetComponent<Image>()->material = material;
    b->gameObject()->GetComponent<Image>()->material = material;  // shares the sweep

    a->gameObject()->SetActive(true);  // becomes active: the sweep starts after its delay
    ASSERT_TRUE(fx->tween.IsActive());
    Step(0.4);
    EXPECT_FLOAT_EQ(material->GetFloat("_Brightness"), 0.0f);  // still waiting

    for (double s : {0.35, 0.4, 0.6}) {  // into the first loop, then into the second
        Step(s);
        const float t = EvaluateEase(Ease::OutQuad, fx->tween.ElapsedPercentage(false));
        EXPECT_NEAR(material->GetFloat("_Brightness"), 2 * t, 1e-4) << s;
        EXPECT_NEAR(material->GetFloat("_CosAngle"), 0.5f, 1e-5);
        EXPECT_NEAR(material->GetFloat("_SinAngle"), std::sqrt(3.0f) / 2, 1e-5);
        const Vector4 st = material->GetVector("_LightTilingOffset");
        EXPECT_FLOAT_EQ(st.x, 3);
        EXPECT_FLOAT_EQ(st.y, 1.5f);
        EXPECT_NEAR(st.z, 1 - 2 * t, 1e-4);
        EXPECT_NEAR(st.w, 0.5f - t, 1e-4);
    }
    EXPECT_GE(fx->tween.CompletedLoops(), 1);  // it repeats without end

    // Curves shape the values; an offset curve beyond 1 is clamped.
    fx->offsetCurve = AnimationCurve::Linear(0, 2, 1, 2);
    fx->brightCurve = AnimationCurve::Linear(0, 0.25f, 1, 0.25f);
    fx->ApplySweep(0.3f);
    EXPECT_FLOAT_EQ(material->GetFloat("_Brightness"), 0.5f);
    EXPECT_FLOAT_EQ(material->GetVector("_LightTilingOffset").z, -1.0f);

    // Inactive: the sweep stops and leaves the material as it was.
    a->gameObject()->SetActive(false);
    EXPECT_FALSE(fx->tween.IsActive());
    const uint64_t version = material->version();
    Step(1.0);
    EXPECT_EQ(material->version(), version);
}

TEST_F(ButtonWidgets, ShineStripLoopsAcrossFromMinusToPlusBorder) {
    RectTransform* button = Widget("Buy", {0, 0}, {600, 120});
    RectTransform* strip = Widget("Shine", {0, 0}, {80, 120}, button);
    auto* fx = button->gameObject()->AddComponent<FXButton>();
    fx->border = 300;
    fx->time = 1;
    Frames(1);  // starts
    ASSERT_TRUE(fx->tween.IsActive());
    Step(0.5 - 1.0 / 60);
    EXPECT_NEAR(strip->localPosition().x, 0.0f, 1e-3);  // linear by default: half way at half time
    Step(0.75);
    EXPECT_NEAR(strip->localPosition().x, -300.0f + 600.0f * 0.25f, 1e-2);  // restarted from -border
    EXPECT_FLOAT_EQ(strip->localPosition().y, 0.0f);

    // Without a child there is nothing to move; the error names the widget.
    LogCapture log;
    RectTransform* bare = Widget("Bare", {0, 300}, {100, 100});
    bare->gameObject()->AddComponent<FXButton>();
    Frames(1);
    EXPECT_TRUE(log.Contains("Bare"));
}

TEST_F(ButtonWidgets, ToggleShowsTheSpriteOfItsStateOnlyOnAChange) {
    RectTransform* tab = Widget("Tab", {0, 0}, {200, 80});
    auto* toggle = tab->gameObject()->AddComponent<ToggleButton>();
    toggle->image = tab->gameObject()->GetComponent<Image>();
    toggle->normalSprite = Sprite::FromPixels("off", 1, 1, {0, 0, 0, 255});
    toggle->selectedSprite = Sprite::FromPixels("on", 1, 1, {255, 255, 255, 255});

    toggle->SetSelected(true);
    EXPECT_TRUE(toggle->isSelected);
    EXPECT_EQ(toggle->image->sprite, toggle->selectedSprite);
    toggle->image->sprite = nullptr;  // a change made elsewhere
    toggle->SetSelected(true);        // the same state: nothing happens
    EXPECT_EQ(toggle->image->sprite, nullptr);
    toggle->SetSelected(false);
    EXPECT_EQ(toggle->image->sprite, toggle->normalSprite);
}

TEST_F(ButtonWidgets, ScalersMatchHeightFromAspectPointSixFiveAndWidthBelow) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->set_tag("MainCamera");
    camGo->AddComponent<Camera>();
    auto* scaler = canvas_->gameObject()->GetComponent<CanvasScaler>();
    struct Case {
        int w, h;
        float match;
        const char* line;
    };
    for (const Case& c : {Case{650, 1000, 1.0f, "man may tinh bang"}, Case{640, 1000, 0.0f, "man dien thoai"},
                          Case{1920, 1080, 1.0f, "man may tinh bang"}}) {
        engine().facts().screenWidth = c.w;
        engine().facts().screenHeight = c.h;
        scaler->matchWidthOrHeight = 0.5f;
        GameObject* go = GameObject::Create("Scaler");
        go->SetActive(false);
        auto* m = go->AddComponent<ScreenScalerMatch>();
        m->arAanvasScaler = {scaler, nullptr};  // an empty slot is skipped
        Debug::SetLogEnabled(true);
        LogCapture log;
        go->SetActive(true);
        EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight, c.match) << c.w << "x" << c.h;
        EXPECT_TRUE(log.Contains(c.line)) << c.w << "x" << c.h;
    }
}

TEST_F(ButtonWidgets, ScoreLabelFollowsTheObjectOnScreen) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->set_tag("MainCamera");
    auto* cam = camGo->AddComponent<Camera>();
    RectTransform* label = Widget("Score", {0, 0}, {200, 60});
    GameObject* car = GameObject::Create("Car");
    auto* clamp = car->AddComponent<ClampScore>();
    clamp->goScore = label->gameObject();
    clamp->offset = {0, 1.5f, 0};
    for (Vector3 p : {Vector3(0, 0, 10), Vector3(3, -1, 20), Vector3(-2, 0.5f, 6)}) {
        car->transform()->set_position(p);
        Frames(1);
        const Vector3 expected = cam->WorldToScreenPoint(p + clamp->offset);
        EXPECT_NEAR(label->position().x, expected.x, 1e-2);
        EXPECT_NEAR(label->position().y, expected.y, 1e-2);
        EXPECT_NEAR(label->position().z, 0.0f, 1e-4);  // keeps its own depth
    }
}

// A camera that keeps its width below an aspect: wide windows draw with its own vertical field of view; a tall
// one widens it so that a point at the edge of a square view is still at the edge, and points still project
// where they are drawn.
TEST_F(ButtonWidgets, NarrowWindowsKeepTheCamerasWidth) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->set_tag("MainCamera");
    auto* cam = camGo->AddComponent<Camera>();
    cam->fieldOfView = 60;
    cam->keepWidthBelowAspect = 1.0f;
    const float halfWidthAtSquare = std::tan(30.0f * 0.01745329252f);  // at 1 m in front, aspect 1
    struct Case {
        int w, h;
        float fov;  // expected vertical field of view
    };
    for (const Case& c : {Case{1920, 1080, 60}, Case{1000, 1000, 60}, Case{540, 960, 91.49f}, Case{400, 1200, 120}}) {
        engine().facts().screenWidth = c.w;
        engine().facts().screenHeight = c.h;
        EXPECT_NEAR(cam->effectiveFieldOfView(), c.fov, 0.05f) << c.w << "x" << c.h;
        if (c.w < c.h) {
            // The square view's right edge is the tall view's right edge.
            const Vector3 edge = cam->WorldToViewportPoint({halfWidthAtSquare, 0, 1});
            EXPECT_NEAR(edge.x, 1.0f, 1e-3f) << c.w << "x" << c.h;
        }
    }
    cam->keepWidthBelowAspect = 0;  // off: the vertical field of view holds
    EXPECT_FLOAT_EQ(cam->effectiveFieldOfView(), 60.0f);
}

TEST_F(ButtonWidgets, SpinnerTurnsByGameTimeAndTwiceWithBothFlags) {
    struct Case {
        bool round, rotate;
        float degrees;  // about y after one second at speed 90
    };
    for (const Case& c : {Case{true, false, -90}, Case{false, true, -90}, Case{true, true, -180}}) {
        GameObject* go = GameObject::Create("Wheel");
        auto* spin = go->AddComponent<AutoRound>();
        spin->isRound = c.round;
        spin->isRotate = c.rotate;
        spin->speed = 90;
        Frames(1);  // start
        const Quaternion before = go->transform()->rotation();
        Step(1.0);
        const Quaternion turned = Quaternion::Inverse(before) * go->transform()->rotation();
        EXPECT_NEAR(Quaternion::Angle(turned, Quaternion::Euler(0, c.degrees, 0)), 0.0f, 0.05f)
            << c.round << c.rotate;
        // Paused game: no turn.
        Time::set_timeScale(0);
        const Quaternion paused = go->transform()->rotation();
        Step(0.5);
        EXPECT_NEAR(Quaternion::Angle(paused, go->transform()->rotation()), 0.0f, 1e-3);
        Time::set_timeScale(1);
        Destroy(go);
    }
}
