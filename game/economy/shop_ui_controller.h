// The shop: a popup of the home scene with one wide content area in three sections side by side (rewards at the
// left edge, cash in the middle, diamonds at the right edge), chosen by three tabs that slide the content.
//
//   rewards    the free-diamonds offer: `freeRewardDiamonds` (40) for a rewarded ad ("free_rewards_shop").
//   cash       cash paid for with diamonds, or with a rewarded ad.
//   diamonds   diamonds paid for with cash, or with a rewarded ad.
//
// The game takes no real money: every offer is paid with the other currency or with a rewarded ad, and its
// prices come from the content file (content/economy/economy.json). A bought offer credits the profile, refreshes
// the home balances and saves at once; an offer the player cannot pay for says so with a toast and spends
// nothing. A rewarded ad pays only when the reward is earned, and once, however often the network reports it.
//
// Fitting: at its first show the shop scales the content by the aspect table (`scalations`, ascending by aspect;
// a table of one entry uses that entry for every aspect), interpolated for the screen's width / height, and
// remembers how far the scaled content is wider than the screen (`scrollSizeDeltaCanvasSize`), which is how far
// the tabs slide it. Closing passes through the "exit_shop" interstitial, except in a brand-new player's first
// session (session 1 and fewer than two Track levels played).
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/vector.h"
#include "engine/tween/ease.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/ui/base_ui_controller.h"
#include "game/ui/button_effects.h"

namespace game {

struct AspectScalation {
    float aspect = 1;  // width / height
    float scale = 1;
};

// What an offer is paid with.
enum class ShopPayment { Cash, Diamond, RewardedAd };

// One offer of the cash or diamond section.
struct ShopOffer {
    std::string id;
    int cash = 0;     // what it gives
    int diamond = 0;
    ShopPayment payment = ShopPayment::RewardedAd;
    int price = 0;            // in the payment currency (unused for an ad)
    std::string placement;    // rewarded-ad placement of an offer paid with an ad
};

class ShopFrame : public engine::Component {
    STL_COMPONENT(ShopFrame)
public:
    engine::Ref<engine::RectTransform> rectTransform;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    float delay = 0;  // place in the entry order, in units of the shop's frameInterval
};

class ShopUIController : public AnimatedUIController {
    STL_COMPONENT(ShopUIController)
public:
    engine::Ref<engine::RectTransform> scrollContent;
    engine::Ref<engine::RectTransform> canvasRectTransform;
    engine::Ref<ToggleButton> rewardToggleButton, cashToggleButton, diamondToggleButton;
    std::vector<AspectScalation> scalations;
    std::vector<engine::Ref<ShopFrame>> shopFrames;
    float frameDelay = 0.5f;
    float frameDuration = 0.3f;
    float frameInterval = 0.1f;
    float frameScale = 1.15f;
    engine::Ease ease = engine::Ease::OutBack;
    engine::Vector2 frameTranslation{0, -40};
    float scrollSizeDeltaCanvasSize = 0;
    float contentScale = 1;

    int freeRewardDiamonds = 40;
    std::vector<ShopOffer> offers;  // the cash and diamond sections' offers, by index

    void Awake() override;
    void Start() override;
    void Show() override;
    void Hide() override;
    void GetFreeRewards();
    void ClickReward();
    void ClickCash();
    void ClickDiamond();
    // Buys offer `index` of `offers`.
    void Buy(int index);

    // The content scale for a screen aspect (width / height) by the table (1 for an empty table).
    static float ScaleForAspect(const std::vector<AspectScalation>& table, float aspect);
    // Fits the content to the screen now (the first show does it once).
    void Fit();
    bool fitted() const { return fitted_; }

private:
    void SelectTab(ToggleButton* tab);
    void SlideTo(float x);
    void EnterFrames();
    std::vector<engine::Vector2> restPositions_;
    bool fitted_ = false;
};

}  // namespace game
