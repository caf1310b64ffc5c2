// TrackCompleteUIController: the win screen of a level. It shows the level's cash and diamond reward, runs the
// fatality bonus count when the car hit pedestrians, offers the tripled reward and a free-cash gift for rewarded
// ads, and leaves the level by replay, next level or home; leaving credits the reward to the profile, asks for
// an interstitial and loads the next scene behind the loading panel. Going on from the first win that lifts the
// Track unlock count above the remote threshold opens the mode-unlock popup instead.
//
// Rewards (level number L = currentTrackSelected + 1): Track pays base + 500 L cash and 5 L diamonds, VizuRivoz
// base + 500 L + 2500 cash and 5 L + 25 diamonds, where the base is the designer-set `rewardCash` before the
// screen is created (its first Show). The base stays the computed reward when a fatality bonus runs, so the
// amounts on screen are the amounts credited.
//
// A way out (replay, next level, home) is taken once: a second press while the first is under way (an ad
// showing, the next scene loading) is ignored, so a reward can never be credited twice.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/math/animation_curve.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/ui/base_ui_controller.h"

namespace game {

class UserData;

class TrackCompleteUIController : public BaseUIController {
    STL_COMPONENT(TrackCompleteUIController)
public:
    engine::Ref<engine::RectTransform> cashReward;
    engine::Ref<engine::RectTransform> diamondReward;
    int rewardCash = 0;
    int rewardDiamond = 0;
    int bonusCash = 0;
    engine::Ref<engine::Text> textCashReward;
    engine::Ref<engine::Text> textDiamondReward;
    engine::Ref<engine::Text> textX3Reward;
    engine::Ref<engine::GameObject> buttonX3Reward;
    std::function<void()> OnX3RewardSucceeded;  // never set or called
    engine::Vector2 cashRewardPosition;
    engine::Vector2 diamondRewardPosition;
    engine::Ref<engine::Image> background;
    engine::Ref<engine::RectTransform> imageRectTransform;
    engine::Ref<engine::CanvasGroup> imageCanvasGroup;
    float imageDuration = 0.4f;
    engine::Ref<engine::RectTransform> rewardRectTransform;
    engine::Ref<engine::CanvasGroup> rewardCanvasGroup;
    float rewardDuration = 0.4f;
    engine::Ref<engine::RectTransform> x3RectTransform;
    engine::Ref<engine::CanvasGroup> x3CanvasGroup;
    float x3Duration = 0.4f;
    engine::AnimationCurve x3HighlightCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    engine::AnimationCurve x3ScaleCurve;  // not used
    float x3HighlightDuration = 0.6f;
    engine::Ref<engine::RectTransform> sideRewardRectTransform;
    engine::Ref<engine::CanvasGroup> sideRewardCanvasGroup;
    engine::Ref<engine::RectTransform> homeRectTransform;
    engine::Ref<engine::CanvasGroup> homeCanvasGroup;
    engine::Ref<engine::RectTransform> nextCharacterRectTransform;
    engine::Ref<engine::CanvasGroup> nextCharacterCanvasGroup;
    engine::Ref<engine::RectTransform> retryRectTransform;
    engine::Ref<engine::CanvasGroup> retryCanvasGroup;
    engine::Ref<engine::RectTransform> nextLevelRectTransform;
    engine::Ref<engine::CanvasGroup> nextLevelCanvasGroup;
    float fadeInDuration = 0.35f;
    engine::Color blockerTargetColor;
    engine::Ref<engine::GameObject> goBonus;
    engine::Ref<engine::Text> textCountBonus;
    engine::Ref<engine::Text> textBonus;
    UserData* current = nullptr;
    std::function<void()> OnNextCharacter;
    std::function<void()> OnNextLevel;
    std::function<void()> OnBackHome;
    std::function<void()> OnReplay;
    // Runs when the screen shows, just before it saves the profile (the run's records join that save).
    std::function<void()> OnShowing;

    void Awake() override;  // creation: remembers the layout, computes and shows the rewards

    void Show() override;
    void Hide() override;
    void SetReward(int cash, int diamond);
    void GetFreeRewards();
    void X3RewardButtonClicked();
    void Replay();
    void NextLevel();
    void BackHome();
    void NextCharacter();
    void SetLastChance(bool flag);

    bool isLeaving() const { return leaving_; }

private:
    struct Rest {
        engine::Ref<engine::RectTransform> rt;
        engine::Vector2 position;
    };
    engine::Vector2 RestOf(engine::RectTransform* rt) const;
    void Enter(engine::RectTransform* rt, engine::CanvasGroup* group, float delay, float direction);
    void StartBonusCount();
    // Shows the interstitial a leaving button owes; `closed` runs once, whatever the ad does. The ad's outcome is
    // reported under `adPosition`.
    void ShowLeavingInterstitial(const char* adPosition, std::function<void()> closed);
    // Replay (build index 1, hiding the screen first) or home (0) after the interstitial, paying the win reward.
    void LeaveTo(int buildIndex, const char* adPosition, bool replay);

    std::vector<Rest> rest_;
    bool leaving_ = false;
};

}  // namespace game
