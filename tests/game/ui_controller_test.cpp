// Screen controllers: show / hide callbacks, the input blocker, the animated show / hide protocol and the three
// small animations.
#include <gtest/gtest.h>

#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "game/ui/base_ui_controller.h"
#include "game/ui/ui_animation.h"
#include "support/test_engine.h"

using namespace engine;
using namespace game;

namespace {

// Adds nothing to the base, so the plain show, hide and block behaviour is what gets tested.
class Popup : public BaseUIController {
    STL_COMPONENT(Popup)
};

// The same for the animated base, whose Hide waits for an animation when one is assigned.
class AnimatedPopup : public AnimatedUIController {
    STL_COMPONENT(AnimatedPopup)
};

class ScreenTest : public testing_support::EngineTest {
protected:
    // Works for either kind of screen. The blocker starts inactive, so finding it active later can
    // only be the result of Block.
    template <class T>
    T* MakeScreen() {
        auto* go = GameObject::CreateUI("screen");
        auto* screen = go->AddComponent<T>();
        auto* blockerGo = GameObject::CreateUI("blocker");
        blockerGo->transform()->SetParent(go->transform(), false);
        blockerGo->SetActive(false);
        screen->blocker = blockerGo;
        return screen;
    }
};

}  // namespace

TEST_F(ScreenTest, BlockIgnoresNonPositiveDurationsAndEarliestTimerWins) {
    auto* s = MakeScreen<Popup>();
    // NaN compares false with everything, so a plain test for zero or less would let it through.
    // It has to be refused like the others, and without leaving a timer running.
    for (float d : {0.0f, -1.0f, std::nanf("")}) {
        s->Block(d);
        EXPECT_FALSE(s->blocker->activeSelf()) << d;
    }
    EXPECT_EQ(Tween::TotalPlaying(), 0);

    s->Block(1);
    EXPECT_TRUE(s->blocker->activeSelf());
    Step(0.5);
    s->Block(1);  // a second, independent timer
    // Now at 1.01 s. The second timer runs until 1.5, but the first one switches the shared
    // blocker off at 1.0; blocks do not extend each other. The last check, at 1.61, is past both.
    Step(0.51);
    EXPECT_FALSE(s->blocker->activeSelf());  // the first timer ended at 1.0
    Step(0.6);
    EXPECT_FALSE(s->blocker->activeSelf());
}

TEST_F(ScreenTest, BaseShowAndHideCallbacksAreOneShot) {
    auto* s = MakeScreen<Popup>();
    int shows = 0;
    bool activeInHide = true;
    s->OnShow = [&] { ++shows; };
    s->Show();
    // The callback is dropped once it has run, so a second Show finds nothing to call.
    s->Show();
    EXPECT_EQ(shows, 1);
    s->OnHide = [&] { activeInHide = s->gameObject()->activeSelf(); };
    s->Hide();
    EXPECT_FALSE(activeInHide);  // already inactive when the callback runs
    EXPECT_FALSE(s->IsActive());
}

TEST_F(ScreenTest, AnimatedScreenHidesAfterItsFadeAndComesBackOpaqueAndTouchable) {
    auto* s = MakeScreen<AnimatedPopup>();
    auto* group = s->gameObject()->AddComponent<CanvasGroup>();
    auto* fade = s->gameObject()->AddComponent<UIAnimationGroupFade>();
    fade->canvasGroup = group;
    fade->startValue = 1;
    fade->endValue = 0;
    fade->duration = 0.5f;
    // With a fade assigned, Hide only starts it. Deactivating the object, restoring touch and
    // calling OnHide all wait for its end at 0.5 s.
    s->fadeOutAnimation = fade;
    int hides = 0;
    s->OnHide = [&] { ++hides; };

    s->Show();
    s->Hide();
    EXPECT_TRUE(s->IsActive());  // still fading
    EXPECT_FALSE(group->interactable);
    Step(0.6);
    EXPECT_FALSE(s->IsActive());
    EXPECT_TRUE(group->interactable);
    EXPECT_EQ(hides, 1);

    s->Show();
    // The fade left alpha at 0. Show has to put it back, or the reopened screen would be active
    // but invisible.
    EXPECT_FLOAT_EQ(group->alpha, 1);
    EXPECT_TRUE(group->interactable);
    s->Hide();  // OnHide is kept by animated screens
    Step(0.6);
    EXPECT_EQ(hides, 2);
}

TEST_F(ScreenTest, SlideJumpsOutByItsOffsetAndComesBackUnlessToldOtherwise) {
    auto* go = GameObject::CreateUI("title");
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->set_anchoredPosition({100, 200});
    auto* slide = go->AddComponent<UIAnimationAnchoredPos>();
    slide->rectTransform = rt;
    slide->offset = {0, -50};
    slide->duration = 1;
    // Stores the current position, (100, 200), as the resting place. Both runs below are worked
    // out from it.
    slide->Initialize();
    slide->PlayTween();
    // By default the slide starts displaced, 200 - 50 = 150, and travels back to rest.
    EXPECT_EQ(rt->anchoredPosition(), Vector2(100, 150));
    Step(0.5);
    EXPECT_NEAR(rt->anchoredPosition().y, 175, 1.0);  // the curve is symmetric: halfway at half time
    Step(0.6);
    EXPECT_EQ(rt->anchoredPosition(), Vector2(100, 200));

    slide->resetOnStart = false;
    slide->inverse = false;
    rt->set_anchoredPosition({0, 0});  // wherever the widget is now
    // With both flags off the slide starts from where the widget is and ends at the stored rest
    // plus the offset, (100, 150). Adding the offset to the current position would give (0, -50).
    slide->PlayTween();
    EXPECT_EQ(rt->anchoredPosition(), Vector2(0, 0));
    Step(1.1);
    EXPECT_EQ(rt->anchoredPosition(), Vector2(100, 150));
}

TEST_F(ScreenTest, FadeRestoresTouchOnlyWhenItCompletes) {
    auto* go = GameObject::CreateUI("panel");
    auto* group = go->AddComponent<CanvasGroup>();
    auto* fade = go->AddComponent<UIAnimationGroupFade>();
    fade->canvasGroup = group;
    fade->delay = 0.2f;
    fade->PlayTween();
    EXPECT_FLOAT_EQ(group->alpha, 0);  // start value at once, even with a delay
    EXPECT_FALSE(group->interactable);
    // Enough for the 0.2 s delay and the fade together.
    Step(1.3);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    EXPECT_TRUE(group->interactable);

    fade->PlayTween();
    Step(0.5);
    fade->StopTween();  // killed: the restoring action does not run
    // Runs well past the point where the fade would have ended, so a late completion would show up
    // here.
    Step(2);
    EXPECT_FALSE(group->interactable);
    EXPECT_FALSE(fade->tween.IsActive());

    // The fade remembers whether the group was touchable before it switched that off, and gives
    // back only that state. Turning it on regardless would enable a panel someone else had
    // disabled.
    group->interactable = false;  // already untouchable before the fade: stays so
    fade->PlayTween();
    Step(1.3);
    EXPECT_FALSE(group->interactable);
}

TEST_F(ScreenTest, ImageColourAnimatesAllFourChannels) {
    auto* go = GameObject::CreateUI("img");
    auto* img = go->AddComponent<Image>();
    auto* anim = go->AddComponent<UIAnimationImage>();
    anim->image = img;
    // Red falls while blue and alpha rise, so a channel left out of the blend would keep its start
    // value and fail the last check.
    anim->startValue = Color(1, 0, 0, 0);
    anim->endValue = Color(0, 0, 1, 1);
    anim->PlayTween();
    EXPECT_EQ(img->color, Color(1, 0, 0, 0));
    Step(1.05);
    EXPECT_EQ(img->color, Color(0, 0, 1, 1));
}
