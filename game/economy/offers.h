// The two offer popups of the home scene.
//
//   PopupOfferCash   opened by the garage when the player has too little cash for a car: 2000 cash
//                    (CASH_REWARD_ADS) for a rewarded ad ("get_cash_offer"). The popup stays open after the ad
//                    (its close button closes it), so the player can watch another or go back to the garage.
//   CarOfferPopup    presents one car (`unlockCarId`, "car_10" unless the content file names another): the
//                    background fades in, the body drops into place, and the close button appears only after
//                    2.2 s. Its ad button (`WatchAds`, placement `position`, "car_offer") counts each earned ad
//                    on the car's rewarded-ad counter, the one the garage's ad unlock counts on too; once the
//                    counter reaches `adsToUnlock` the car is the player's, its garage frame shows it unlocked,
//                    and the popup closes. The home panel and the garage open it by buttons that are shown while
//                    the car is still locked (`entryButtons`).
//
// Each reward is credited once, however often the ad network reports it, and saved at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/animation_curve.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace game {

class PopupOfferCash : public engine::Component {
    STL_COMPONENT(PopupOfferCash)
public:
    void OnClickGetCash();
};

class CarOfferPopup : public engine::Component {
    STL_COMPONENT(CarOfferPopup)
public:
    std::string unlockCarId = "car_10";
    std::string position = "car_offer";
    engine::Ref<engine::Image> bg;
    engine::Ref<engine::RectTransform> main;
    engine::Ref<engine::GameObject> closeButton;
    engine::AnimationCurve dropCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    float dropDuration = 0.5f;
    float dropDelay = 0.1f;
    float dropDelta = 100;
    float closeButtonDelay = 2.2f;
    std::function<void()> CloseAction;
    engine::Color bgColor;
    engine::Vector2 mainAnchoredPos;

    int adsToUnlock = 3;
    engine::Ref<engine::Text> textProgress;  // "k/N" ads watched
    std::vector<engine::Ref<engine::GameObject>> entryButtons;  // shown while the car is still locked

    void Awake() override;
    void Start() override;
    void Show();
    void Close();
    void WatchAds();
    // Whether the player owns the offered car.
    bool Owned() const;
    // Refreshes the progress text and the entry buttons.
    void Refresh();

private:
    int shows_ = 0;  // a close-button timer of an earlier show does nothing
};

}  // namespace game
