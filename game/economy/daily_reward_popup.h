// The daily reward: a seven-day calendar of the home scene. Once per local calendar day the player claims the
// next day of the sequence (missed days do not reset it): cash, diamonds, or diamonds with a car. A claim can be
// doubled by watching a rewarded ad ("x2_daily_reward"); a car is given once, never doubled. After the seventh
// claim a claim gives nothing but is still recorded.
//
//   DailyBonusFrame    one day of the calendar: dimmed with a tick once claimed, highlighted while it is the day
//                      to claim now.
//   DailyRewardPopup   the popup: Show refreshes the frames from the profile, lets them enter one after another
//                      and, while a reward is due, shows the plain and the doubled claim (labelled with twice the
//                      day's cash, or twice its diamonds) with a wobble on the doubled one. Hide puts the marker
//                      of the home panel's button right and closes through the "exit_dailybonus" interstitial.
//
// The claim state lives in the profile's TempData only (receiveRewardIndex, the day and year of the last claim);
// the availability rule is the profile's (a claim in late December never blocks January). A claim is paid only
// while the reward is due, so a doubled claim whose ad pays after the plain claim was taken pays nothing, and a
// reward reported twice by the ad network is paid once. Every claim is saved at once.
//
// Cars: a day with a car adds it to the owned cars and shows its garage frame unlocked at once; `carIndex` is the
// car's place in the garage, looked up by its id. A day without a car unlocks nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/animation_curve.h"
#include "engine/math/vector.h"
#include "engine/tween/ease.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "game/ui/base_ui_controller.h"

namespace game {

struct DailyReward {
    int cash = 0;
    int diamond = 0;
    std::string carId;  // empty: no car
};

class DailyBonusFrame : public engine::Component {
    STL_COMPONENT(DailyBonusFrame)
public:
    engine::Ref<engine::RectTransform> rectTransform;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    engine::Ref<engine::GameObject> selectedObject;       // highlight of the day to claim now
    engine::Ref<engine::CanvasGroup> checkedCanvasGroup;  // the part that dims once claimed
    engine::Ref<engine::GameObject> checkObject;          // tick mark
    bool check = false;
    bool selected = false;

    // Both change nothing when the flag is the one already held.
    void SetChecked(bool flag);
    void SetSelected(bool flag);
};

class DailyRewardPopup : public AnimatedUIController {
    STL_COMPONENT(DailyRewardPopup)
public:
    // The doubled claim: child 2 holds the doubled cash, child 3 the doubled diamonds; each one's first child is
    // its text.
    engine::Ref<engine::GameObject> buttonOffer;
    engine::Ref<engine::GameObject> buttonOfferHand;
    engine::Ref<engine::GameObject> buttonClaim;
    engine::Ref<engine::GameObject> dailyRewardButtonWarningObject;
    std::vector<engine::Ref<DailyBonusFrame>> frames;  // day 1 first
    engine::AnimationCurve buttonOfferHighlightCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    float buttonOfferHighlightDuration = 1.4f;
    float frameDelay = 0.25f;
    float frameDuration = 0.4f;
    float frameInterval = 0.05f;
    float frameScale = 1.15f;
    engine::Ease ease = engine::Ease::OutBack;
    engine::Vector2 frameTranslation{15, 60};
    int carIndex = 0;  // garage index of the car of the last reward looked up (car 0 is owned from the start)

    void Awake() override;
    void Show() override;
    void Hide() override;
    void UpdateState();
    // The claim buttons: 1 plain, 2 doubled (through a rewarded ad).
    void ReceiveReward(int multiplier);
    // Today's reward of a 1-based day; also sets `carIndex` for a day with a car that is in the garage.
    DailyReward GetRewards(int day);

    // The reward table: days 1 to 7, nothing for any other day.
    static DailyReward RewardOfDay(int day);
    // The garage index of a car id, -1 when the catalogue has no such car.
    static int GarageIndexOf(const std::string& carId);

private:
    void Claim(int multiplier);
    void EnterFrames();
    void LabelOffer(const DailyReward& r);
    std::vector<engine::Vector2> restPositions_;
};

}  // namespace game
