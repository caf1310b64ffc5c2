/*
 * Fits the shop's content to the screen, plays the frames' entry, slides between the tabs and
 * settles purchases. Start fits once, and the fit yields the distance that the cash and diamond
 * tabs slide by. Show returns the content to the left edge and selects the reward tab. Currency
 * purchases deduct first and then credit and save in one step, while ad purchases leave the
 * profile alone until the reward arrives.
 */
#include "game/economy/shop_ui_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/ui_tweens.h"
#include "game/ads/ad_manager.h"
#include "game/economy/reward_once.h"
#include "game/profile/user_data.h"
#include "game/services/app_event_tracker.h"
#include "sdk/toast.h"

namespace game {

// Picks the last entry whose aspect does not exceed the asked one and the entry after it, then
// interpolates. With entries (1.5, scale 1.0) and (2.0, scale 0.8), aspect 1.75 gives t = 0.5 and
// scale 0.9. Below the first entry or beyond the last, that entry's scale is used unchanged.
float ShopUIController::ScaleForAspect(const std::vector<AspectScalation>& table, float aspect) {
    if (table.empty()) return 1;
    size_t lower = 0;
    bool found = false;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].aspect <= aspect) {
            lower = i;
            found = true;
        }
    size_t upper = found ? std::min(lower + 1, table.size() - 1) : 0;
    if (!found) lower = 0;
    const AspectScalation& lo = table[lower];
    const AspectScalation& up = table[upper];
    float t = 0;
    // Both ends have the same aspect at the edges of the table; t then stays 0 instead of dividing
    // by zero.
    if (up.aspect != lo.aspect) t = std::clamp((aspect - lo.aspect) / (up.aspect - lo.aspect), 0.0f, 1.0f);
    return lo.scale + t * (up.scale - lo.scale);
}

void ShopUIController::Awake() { InitializeAnimations(); }

void ShopUIController::Start() {
    if (!fitted_) Fit();
}

void ShopUIController::Fit() {
    fitted_ = true;
    const engine::ApplicationFacts& f = engine::Application::facts();
    const float aspect = f.screenHeight > 0 ? static_cast<float>(f.screenWidth) / static_cast<float>(f.screenHeight) : 1;
    contentScale = ScaleForAspect(scalations, aspect);
    if (!scrollContent) return;
    scrollContent->set_localScale({contentScale, contentScale, 1});
    const float rootWidth = canvasRectTransform ? canvasRectTransform->rect().width : 1920.0f;
    // Content 4000 wide at scale 0.9 on a 1920 root gives 3600 - 1920 = 1680, so the cash tab
    // slides to -840 and the diamond tab to -1680.
    scrollSizeDeltaCanvasSize = std::abs(scrollContent->rect().width * contentScale - rootWidth);
}

void ShopUIController::EnterFrames() {
    // Rest positions are captured before the first entry moves the frames, and again only if the
    // number of frames changes. Later shows reuse them, since a frame may still be on its way when
    // the shop reopens.
    if (restPositions_.size() != shopFrames.size()) {
        restPositions_.clear();
        for (auto& fr : shopFrames)
            restPositions_.push_back(fr && fr->rectTransform ? fr->rectTransform->anchoredPosition() : engine::Vector2());
    }
    for (size_t i = 0; i < shopFrames.size(); ++i) {
        ShopFrame* fr = shopFrames[i].get();
        if (!fr) continue;
        // With the default timings a frame of delay 3 starts at 3 * 0.1 + 0.5 = 0.8 s.
        const float t = fr->delay * frameInterval + frameDelay;
        if (fr->canvasGroup) {
            engine::Tween::Kill(fr->canvasGroup.get());
            fr->canvasGroup->alpha = 0;
            engine::DOFade(fr->canvasGroup.get(), 1.0f, frameDuration).SetDelay(t).SetTarget(fr->canvasGroup.get());
        }
        engine::Transform* tr = fr->transform();
        engine::Tween::Kill(tr);
        tr->set_localScale({frameScale, frameScale, frameScale});
        engine::DOScale(tr, 1.0f, frameDuration).SetDelay(t).SetEase(ease);
        if (fr->rectTransform) {
            fr->rectTransform->set_anchoredPosition(restPositions_[i] + frameTranslation);
            engine::DOAnchorPos(fr->rectTransform.get(), restPositions_[i], frameDuration).SetDelay(t).SetEase(ease);
        }
    }
}

void ShopUIController::Show() {
    if (scrollContent) {
        // A tab slide still running would pull the content away from the start position set next.
        engine::Tween::Kill(scrollContent.get());
        scrollContent->set_anchoredPosition({0, 0});
    }
    AnimatedUIController::Show();
    EnterFrames();
    SelectTab(rewardToggleButton.get());
}

void ShopUIController::SelectTab(ToggleButton* tab) {
    for (ToggleButton* b : {rewardToggleButton.get(), cashToggleButton.get(), diamondToggleButton.get()})
        if (b) b->SetSelected(b == tab);
}

void ShopUIController::SlideTo(float x) {
    if (!fitted_) Fit();
    if (!scrollContent) return;
    engine::RectTransform* c = scrollContent.get();
    engine::Tween::Kill(c);
    engine::DOAnchorPosX(c, x, 0.25f).SetTarget(c);
}

void ShopUIController::ClickReward() {
    SelectTab(rewardToggleButton.get());
    SlideTo(0);
}

void ShopUIController::ClickCash() {
    SelectTab(cashToggleButton.get());
    SlideTo(-0.5f * scrollSizeDeltaCanvasSize);
}

void ShopUIController::ClickDiamond() {
    SelectTab(diamondToggleButton.get());
    SlideTo(-scrollSizeDeltaCanvasSize);
}

void ShopUIController::GetFreeRewards() {
    const int amount = freeRewardDiamonds;
    AdManager::Instance()->ShowRewardedAd(economy::Once([amount] {
                                              economy::CreditAndSave(0, amount);
                                              AppEventTracker::PushEvent_ShopPurchase("free_diamonds", "ads", 1);
                                          }),
                                          "free_rewards_shop", nullptr);
}

void ShopUIController::Buy(int index) {
    if (index < 0 || static_cast<size_t>(index) >= offers.size()) return;
    // Copied because the reward action can run long after this call, and must not depend on the
    // list or the shop still being there.
    const ShopOffer offer = offers[static_cast<size_t>(index)];
    UserData* p = UserData::current;
    if (!p) return;
    switch (offer.payment) {
        case ShopPayment::RewardedAd:
            AdManager::Instance()->ShowRewardedAd(economy::Once([offer] {
                                                      economy::CreditAndSave(offer.cash, offer.diamond);
                                                      AppEventTracker::PushEvent_ShopPurchase(offer.id, "ads", 1);
                                                  }),
                                                  offer.placement, nullptr);
            // Leaves before the shared crediting below, which would pay without the ad.
            return;
        case ShopPayment::Cash:
            if (p->cash < offer.price) {
                engine::sdk::Toast::Show("Not enough cash");
                return;
            }
            // The deduction is not saved here; CreditAndSave below stores price and goods
            // together.
            p->cash -= offer.price;
            break;
        case ShopPayment::Diamond:
            if (p->diamond < offer.price) {
                engine::sdk::Toast::Show("Not enough diamonds");
                return;
            }
            p->diamond -= offer.price;
            break;
    }
    AppEventTracker::PushEvent_ShopPurchase(offer.id, offer.payment == ShopPayment::Cash ? "cash" : "diamond",
                                            offer.price);
    economy::CreditAndSave(offer.cash, offer.diamond);
}

void ShopUIController::Hide() {
    const UserData* p = UserData::current;
    engine::Ref<ShopUIController> self(this);
    auto close = [self] {
        // The qualified call runs the base class's hide. A plain Hide() would enter this override
        // again and ask for another ad.
        if (self) self->AnimatedUIController::Hide();
    };
    if (p && p->session <= 1 && p->levelTrack < 2) {
        close();
        return;
    }
    AdManager::Instance()->ShowInterstitialAd(
        close, [] { AppEventTracker::PushEvent_Force_Ads("exit_shop", true); },
        [] { AppEventTracker::PushEvent_Force_Ads("exit_shop", false); });
}

}  // namespace game
