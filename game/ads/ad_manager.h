// AdManager: the one entry point through which the game asks for ads. It drives the mediation network's
// interstitial, rewarded and banner ads, applies the pacing rule between interstitials, grants rewards, counts
// impressions into the profile, reports ad events and revenue, and picks the start ad (a mediation interstitial
// or the direct network's app-open ad).
//
// Requests:
//   ShowInterstitialAd(closed, succeeded, failed)  `closed` runs exactly once, whatever happens: at once when no
//       ad is shown (removed ads, the pacing gate closed, nothing ready), else when the ad is dismissed or fails
//       to display. `succeeded` runs when the ad appeared, `failed` (before `closed`) when nothing was ready or the
//       display failed; neither runs when removed ads or the gate refused the request.
//   ShowRewardedAd(succeeded, position, failed)    `succeeded` runs 0.25 s (real time) after the reward is
//       earned and is the only sign of success; `failed` runs when nothing is ready (with the toast "No Ads
//       Available"). Closing early or a display failure runs nothing.
//   ShowAdUnit_StartAds(done, position)            the start ad; `done` runs exactly once.
//
// Pacing: `doneAdsInterval` is the gate. It closes at start and reopens `interstitialAds_Interval` seconds of
// real time later; a shown interstitial closes it, and the wait that reopens it starts when that ad is dismissed
// or fails to display; an earned reward also closes it and starts a wait. Waits read the interval when they
// begin and are never cancelled (the first to end reopens the gate). Load retries wait 2, 4, 8, 16, 32 and then
// 64 s on the game clock (they stand still while the game is paused).
//
// Threads: the mediation SDK calls back on the main thread; a callback that arrives on another thread anyway is
// forwarded to the main thread before it touches anything.
//
// Deployment: the SDK key and the three ad unit ids come from the installed deployment settings
// (sdk/deployment.h). Without them the SDK is not started (an engine error says so once) and every request
// completes at once as if no ad were ready.
//
// Audio: a shown ad mutes the engine's master volume (AudioListener::volume()) and its dismissal sets it back to
// full volume.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/session/scene_singleton.h"
#include "sdk/mediation_sdk.h"

namespace game {

class AdManager : public SceneSingleton<AdManager> {
    STL_COMPONENT(AdManager)
public:
    using Action = std::function<void()>;

    bool doneAdsInterval = true;
    bool isAdShowing = false;
    bool adsEnable = true;
    int32_t interstitialRetryAttempt = 0;
    int32_t rewardedRetryAttempt = 0;
    bool bannerVisible = false;
    std::vector<std::string> Network_Admob{"Google AdMob", "Google AdMob Native", "AdMob Native", "AdMob"};

    // One pending request of each kind; a new request replaces the stored one.
    static inline Action rewardedAdSucceededEvent;
    static inline Action interstitialAdClosedEvent;
    static inline Action interstitialAdSucceededEvent;
    static inline Action interstitialAdFailedEvent;
    static inline std::string rewardAdsPosition;

    // Mediation ad unit ids, from the deployment settings at creation.
    std::string InterstitialAdUnitId;
    std::string RewardedAdUnitId;
    std::string BannerAdUnitId;

    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;

    void ShowInterstitialAd(Action ClosedEvent, Action SucceededEvent, Action FailedEvent);
    void ShowRewardedAd(Action succeededEvent, const std::string& position, Action failedEvent);
    void ShowAdUnit_StartAds(Action actionDone, const std::string& position);
    void SetBannerVisibility(bool flag);
    bool IsBannerVisible() const { return bannerVisible; }
    void ShowBanner();
    void HideBanner();
    // Closes the pacing gate and starts a pacing wait.
    void SetAdsInterval();
    void LoadInterstitial();
    void LoadRewardedAd();

    // The pacing waits (real time).
    void WaitAdsStartDelay();
    void WaitEndAdsInterval();
    // Runs the stored rewarded success action 0.25 s (real time) from now.
    void WaitRewarded();

    // Revenue of one paid mediation impression; nothing without the information record.
    void ImpressionSuccessEvent(const engine::sdk::MediationAdInfo* adInfo);

    // Whether the SDK reported the end of its initialization and the callbacks are in place.
    bool sdkReady() const { return sdkReady_; }
    bool bannerCreated() const { return bannerCreated_; }

    // Clears the stored request actions and position (a fresh process; tests).
    static void ResetStatics();

    // ---- SDK callbacks (main thread) ----
    void OnSdkInitialized();
    void OnInterstitialLoaded(const std::string& unit, const engine::sdk::MediationAdInfo& info);
    void OnInterstitialLoadFailed(const std::string& unit, const engine::sdk::MediationErrorInfo& error);
    void OnInterstitialDisplayed(const std::string& unit, const engine::sdk::MediationAdInfo& info);
    void OnInterstitialDisplayFailed(const std::string& unit, const engine::sdk::MediationErrorInfo& error,
                                     const engine::sdk::MediationAdInfo& info);
    void OnInterstitialClicked(const std::string& unit, const engine::sdk::MediationAdInfo& info);
    void OnInterstitialHidden(const std::string& unit, const engine::sdk::MediationAdInfo& info);
    void OnInterstitialRevenuePaid(const std::string& unit, const engine::sdk::MediationAdInfo& info);
    void OnRewardedLoaded(const std::string& unit, const engine::sdk::MediationAdInfo& info);
    void OnRewardedLoadFailed(const std::string& unit, const engine::sdk::MediationErrorInfo& error);
    void OnRewardedDisplayed(const std::string& unit, const engine::sdk::MediationAdInfo& info);
    void OnRewardedDisplayFailed(const std::string& unit, const engine::sdk::MediationErrorInfo& error,
                                 const engine::sdk::MediationAdInfo& info);
    void OnRewardedClicked(const std::string& unit, const engine::sdk::MediationAdInfo& info);
    void OnRewardedHidden(const std::string& unit, const engine::sdk::MediationAdInfo& info);
    void OnRewardedReceivedReward(const std::string& unit, const engine::sdk::MediationReward& reward,
                                  const engine::sdk::MediationAdInfo& info);
    void OnRewardedRevenuePaid(const std::string& unit, const engine::sdk::MediationAdInfo& info);
    void OnBannerRevenuePaid(const std::string& unit, const engine::sdk::MediationAdInfo& info);

private:
    template <class... A>
    std::function<void(const std::remove_cvref_t<A>&...)> Forward(void (AdManager::*handler)(A...));
    void CountInterstitialImpression();
    void CreateBanner();

    bool sdkReady_ = false;
    bool bannerCreated_ = false;
    bool deploymentMissing_ = false;
};

}  // namespace game
