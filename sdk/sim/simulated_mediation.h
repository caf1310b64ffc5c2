// The simulated mediation SDK: the embedded stand-in for the ad mediation network (see sim_ads.h for how ads
// load, show, pay and close). Callbacks arrive on the main thread unless the settings ask for the
// simulation's own thread.
//
// The SDK key is checked for its shape (86 letters, digits, '-' or '_') and never printed; a missing or
// misshapen key gets one engine warning at initialization (which still completes).
//
// Banners are created hidden; ShowBanner makes a loaded banner appear (a banner that is still loading appears
// once it has loaded). A banner whose load fails loads again by itself `bannerRetrySeconds` later.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "sdk/mediation_sdk.h"
#include "sdk/sim/sim_ads.h"

namespace engine::sdk {

class SimulatedMediationSdk final : public MediationSdk {
public:
    explicit SimulatedMediationSdk(SimAdSettings settings = DefaultSettings());
    ~SimulatedMediationSdk() override;

    static SimAdSettings DefaultSettings();

    void SetOnSdkInitialized(std::function<void()> callback) override;
    void SetSdkKey(const std::string& key) override;
    void Initialize() override;
    bool IsInitialized() const override;

    void SetInterstitialCallbacks(InterstitialCallbacks callbacks) override;
    void LoadInterstitial(const std::string& unit) override;
    bool IsInterstitialReady(const std::string& unit) const override;
    void ShowInterstitial(const std::string& unit, const std::string& placement) override;

    void SetRewardedCallbacks(RewardedCallbacks callbacks) override;
    void LoadRewardedAd(const std::string& unit) override;
    bool IsRewardedAdReady(const std::string& unit) const override;
    void ShowRewardedAd(const std::string& unit, const std::string& placement) override;

    void SetBannerCallbacks(BannerCallbacks callbacks) override;
    void CreateBanner(const std::string& unit, BannerPosition position) override;
    void ShowBanner(const std::string& unit) override;
    void HideBanner(const std::string& unit) override;

    SimAdCore& core() { return *core_; }
    ScriptedAdController& script() { return core_->script(); }
    bool hasValidKey() const { return keyValid_; }
    bool bannerCreated() const { return static_cast<bool>(banner_); }
    bool bannerShown() const { return banner_ && banner_->bannerVisible; }

private:
    struct Callbacks;
    std::shared_ptr<SimAd> MakeAd(SimAdFormat format, const std::string& unit);
    MediationAdInfo Info(const SimAd& ad) const;
    void Load(std::shared_ptr<SimAd>& slot, SimAdFormat format, const std::string& unit);
    void Show(const std::shared_ptr<SimAd>& ad, SimAdFormat format, const std::string& unit,
              const std::string& placement);

    std::shared_ptr<SimAdCore> core_;
    std::shared_ptr<Callbacks> callbacks_;
    bool keyValid_ = false;
    std::shared_ptr<SimAd> interstitial_;
    std::shared_ptr<SimAd> rewarded_;
    std::shared_ptr<SimAd> banner_;
};

}  // namespace engine::sdk
