// The simulated direct ad network SDK: the embedded stand-in for the ad network the game talks to without
// mediation (see sim_ads.h for how ads load, show, pay and close).
//
// Like the real SDK it calls its handlers and the initialization completion from a thread of its own (unless
// the settings say otherwise); RunOnMainThread is the executor that brings work back to the main thread.
// Paid events carry the impression's revenue in micros with the precision "Estimated". Banners are visible once
// loaded until hidden.
#pragma once

#include <memory>

#include "sdk/ad_network_sdk.h"
#include "sdk/sim/sim_ads.h"

namespace engine::sdk {

class SimulatedAdNetworkSdk final : public AdNetworkSdk {
public:
    explicit SimulatedAdNetworkSdk(SimAdSettings settings = DefaultSettings());
    ~SimulatedAdNetworkSdk() override;

    static SimAdSettings DefaultSettings();

    void Initialize(std::function<void()> onComplete) override;
    void RunOnMainThread(std::function<void()> action) override;
    void LoadAppOpenAd(const std::string& unit, AdOrientation orientation, const AdRequest& request,
                       AppOpenLoadCallback completion) override;
    std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& unit) override;
    std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& unit) override;
    std::shared_ptr<BannerView> CreateBannerView(const std::string& unit, const AdSize& size,
                                                 AdPosition position) override;
    AdSize FullWidthAdaptiveBannerSize() const override;

    SimAdCore& core() { return *core_; }
    ScriptedAdController& script() { return core_->script(); }

private:
    std::shared_ptr<SimAdCore> core_;
};

}  // namespace engine::sdk
