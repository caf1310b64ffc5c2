// AdsManagerAdmob: the direct ad network manager. Its job in the game's flows is the app-open ad, shown as the
// start ad when no mediation interstitial is ready; besides that it keeps an interstitial and a rewarded video
// of its own loaded (sharing the mediation manager's pacing gate and ad-showing flag) and can show a banner.
//
// Threads: the SDK calls back from threads of its own. Every handler forwards its work to the main thread with
// the SDK's executor (it runs during the next frame) before it touches any state; the only thing done before
// forwarding is raising `blockAppOpenAd` (app-open dismissed, interstitial opening and closed, rewarded closed),
// a flag shared with the callbacks so that setting it never touches this object from another thread.
//
// App-open ad: shown only while not blocked, not already on screen and younger than 2 hours (real clock since it
// loaded); `actionDone` runs exactly once. Blocking lasts from an ad of this manager opening or closing until 5 s
// (real time) after it closed.
//
// Load retries wait 2, 4 and then 6 s of real time. Revenue goes to the four per-format reporters, each after
// the shared reporter ImpressionSuccessEvent.
//
// Deployment: the four ad unit ids come from the installed deployment settings (the banner's may be empty).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "game/session/scene_singleton.h"
#include "sdk/ad_network_sdk.h"

namespace game {

// A flag SDK threads may raise. The value lives in a shared cell handed to the callbacks; a copy of the flag
// (a copied component) gets a cell of its own.
class CrossThreadFlag {
public:
    CrossThreadFlag(bool v = false) : cell_(std::make_shared<std::atomic<bool>>(v)) {}  // NOLINT: a flag
    CrossThreadFlag(const CrossThreadFlag& o) : cell_(std::make_shared<std::atomic<bool>>(o.get())) {}
    CrossThreadFlag& operator=(const CrossThreadFlag& o) {
        cell_->store(o.get());
        return *this;
    }
    CrossThreadFlag& operator=(bool v) {
        cell_->store(v);
        return *this;
    }
    bool get() const { return cell_->load(); }
    operator bool() const { return get(); }  // NOLINT
    std::shared_ptr<std::atomic<bool>> cell() const { return cell_; }

private:
    std::shared_ptr<std::atomic<bool>> cell_;
};

class AdsManagerAdmob : public SceneSingleton<AdsManagerAdmob> {
    STL_COMPONENT(AdsManagerAdmob)
public:
    using Action = std::function<void()>;

    std::string ad_id_interstitial;
    std::string ad_id_rewarded;
    std::string ad_id_banner;
    std::string ad_id_openapp;
    std::shared_ptr<engine::sdk::AppOpenAd> appOpenAd;
    std::shared_ptr<engine::sdk::InterstitialAd> interstitialAd;
    std::shared_ptr<engine::sdk::RewardedAd> rewardedAd;
    std::shared_ptr<engine::sdk::BannerView> bannerView;
    Action InterstitialAd_CloseAction;
    Action RewardedAd_SucceededAction;
    Action RewardedAd_FailedAction;
    int32_t bannerRetryAttempt = 0;
    int32_t interstitialRetryAttempt = 0;
    int32_t rewardedRetryAttempt = 0;
    int32_t appOpenRetryAttemp = 0;
    CrossThreadFlag blockAppOpenAd{false};
    bool isShowingBannerAd = true;
    Action OnRewardedAdRecordImpression;
    Action OnAppOpenAdClosed;
    // Real clock (seconds since start) at which the current app-open ad finished loading; lowest before any.
    double appOpenAdLoadTime = std::numeric_limits<double>::lowest();
    bool isShowingAppOpenAds = false;

    static inline std::string forceAdsPosition;
    static inline std::string rewardAdsPosition;
    static inline std::string openAdPosition;

    static constexpr double kAppOpenAdMaxAge = 2 * 60 * 60;  // seconds
    static constexpr float kUnblockDelay = 5.0f;            // seconds of real time

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ShowAppOpenAd(Action actionDone, const std::string& position);
    void ShowInterstitialAd(Action CloseAction, const std::string& position);
    void ShowRewardedAd(Action SucceededAction, const std::string& position, Action FailedAction);
    bool IsInterReady() const;
    bool IsRewardedReady() const;

    void SetBannerAdVisibility(bool flag);
    void UpdateBannerAdVisibility();
    void ShowBanner();
    void HideBanner();
    void LoadBannerAd();
    void DestroyBannerAd();
    float CalculateBannerHeight() const;
    // The expected banner height in pixels for the screen of the application facts.
    static float GetBannerHeight();
    static float GetBannerHeight(float dpi, int screenHeightPixels);

    void SetAdsInterval();
    void LoadAppOpenAd();
    void LoadInterstitialAd();
    void LoadRewardedAd();
    void DestroyAppOpenAd();
    void DestroyInterstitialAd();
    void DestroyRewardedAd();

    static void ShowMessage(const std::string& msg);
    static bool CheckInternet();
    static void LogEventFirebase(const std::string& eventName);

    // Revenue of one paid event; nothing without the value.
    void ImpressionSuccessEvent(const engine::sdk::AdValue* adInfo, const std::string& placement,
                                const std::string& ad_unit_id);
    void InterstitialAdOnPaidEvent(const engine::sdk::AdValue* adValue);
    void RewardedOnAdRevenuePaidEvent(const engine::sdk::AdValue* adValue);
    void BannerOnAdRevenuePaidEvent(const engine::sdk::AdValue* adValue);
    void OnAppOpenAdPaid(const engine::sdk::AdValue* adValue);

    // Clears the stored positions (a fresh process; tests).
    static void ResetStatics();

private:
    void RetryLater(int32_t attempts, void (AdsManagerAdmob::*load)());
    void UnblockLater();
    void ReportAdStatus(int action, const std::string& position, int result, int internet);
};

}  // namespace game
