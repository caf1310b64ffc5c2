/*
 * Gives cash or a car in return for watched rewarded ads. The cash offer credits a fixed amount
 * per ad. The car offer counts ads per car id in the profile, and the ad that reaches the needed
 * number adds the car, unlocks its garage frame and closes the popup. Refresh redraws the progress
 * and entry buttons from the profile.
 */
#include "game/economy/offers.h"

#include <algorithm>

#include "engine/ui/ui_tweens.h"
#include "game/ads/ad_manager.h"
#include "game/economy/daily_reward_popup.h"
#include "game/economy/reward_once.h"
#include "game/garage/garage_controller.h"
#include "game/profile/constants.h"
#include "game/profile/user_data.h"
#include "game/services/app_event_tracker.h"

namespace game {

// ---- PopupOfferCash -----------------------------------------------------------------------------------------

void PopupOfferCash::OnClickGetCash() {
    AdManager::Instance()->ShowRewardedAd(economy::Once([] { economy::CreditAndSave(Constants::CASH_REWARD_ADS, 0); }),
                                          "get_cash_offer", nullptr);
}

// ---- CarOfferPopup ------------------------------------------------------------------------------------------

void CarOfferPopup::Awake() {
    // The authored colour and position are kept because Show overwrites both with the starting
    // values of its animation.
    if (bg) bgColor = bg->color;
    if (main) mainAnchoredPos = main->anchoredPosition();
}

void CarOfferPopup::Start() { Refresh(); }

bool CarOfferPopup::Owned() const {
    const UserData* p = UserData::current;
    return p && std::find(p->carData.carIds.begin(), p->carData.carIds.end(), unlockCarId) != p->carData.carIds.end();
}

void CarOfferPopup::Refresh() {
    const bool owned = Owned();
    for (auto& b : entryButtons)
        if (b) b->SetActive(!owned);
    const UserData* p = UserData::current;
    // Capped for display: 4 ads counted with 3 needed reads 3/3.
    const int k = p ? std::min(p->adsData.GetRewardedAdsCount(unlockCarId), adsToUnlock) : 0;
    if (textProgress) textProgress->text = std::to_string(k) + "/" + std::to_string(adsToUnlock);
}

void CarOfferPopup::Show() {
    gameObject()->SetActive(true);
    Refresh();
    if (bg) {
        engine::Tween::Kill(bg.get());
        bg->color = engine::Color(0, 0, 0, 0);
        engine::DOColor(bg.get(), bgColor, 0.25f).SetTarget(bg.get());
    }
    if (main) {
        engine::RectTransform* m = main.get();
        engine::Tween::Kill(m);
        // Hidden until the delayed drop starts, or the panel would hang at its raised position
        // during the delay.
        m->gameObject()->SetActive(false);
        m->set_anchoredPosition(mainAnchoredPos + engine::Vector2(0, dropDelta));
        engine::Ref<engine::RectTransform> body = main;
        engine::DOAnchorPos(m, mainAnchoredPos, dropDuration)
            .SetEase(dropCurve)
            .SetDelay(dropDelay)
            .SetTarget(m)
            .OnStart([body] {
                if (body) body->gameObject()->SetActive(true);
            });
    }
    if (closeButton) closeButton->SetActive(false);
    // Numbers each opening. If the popup is closed and reopened, the first opening's timer finds 2
    // instead of 1 and does nothing, so the close button waits its full delay.
    const int show = ++shows_;
    engine::Ref<CarOfferPopup> self(this);
    Delay(closeButtonDelay, [self, show] {
        if (self && self->shows_ == show && self->closeButton) self->closeButton->SetActive(true);
    });
}

void CarOfferPopup::Close() {
    gameObject()->SetActive(false);
    if (CloseAction) CloseAction();
}

void CarOfferPopup::WatchAds() {
    if (Owned()) return;
    engine::Ref<CarOfferPopup> self(this);
    // Copied so that the callback can count the ad even when the popup is gone.
    const std::string carId = unlockCarId;
    const int needed = adsToUnlock;
    AdManager::Instance()->ShowRewardedAd(
        economy::Once([self, carId, needed] {
            UserData* p = UserData::current;
            if (!p) return;
            // Checked again, since the car may have been gained while the ad ran.
            if (std::find(p->carData.carIds.begin(), p->carData.carIds.end(), carId) != p->carData.carIds.end())
                return;
            p->adsData.AddRewardedAdsCount(carId, 1);
            const bool unlocked = p->adsData.GetRewardedAdsCount(carId) >= needed;
            if (unlocked) {
                p->carData.AddCar(carId);
                AppEventTracker::PushEvent_UnlockCar(2, carId);
                const int index = DailyRewardPopup::GarageIndexOf(carId);
                if (GarageController* g = GarageController::Instance.get(); g && index >= 0) g->UnlockCarExternal(index);
            }
            // Saving comes before the test of `self`, so progress is kept without the popup.
            economy::RefreshAndSave();
            if (!self) return;
            self->Refresh();
            if (unlocked) self->Close();
        }),
        position, nullptr);
}

}  // namespace game
