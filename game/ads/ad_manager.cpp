/*
 * Runs the mediation side of the game's ads. Start launches the SDK, and once that reports ready
 * OnSdkInitialized installs the callbacks and requests the first ads. A show request parks its
 * actions in static slots, and the SDK callbacks later take them out and run them. Callbacks pass
 * through Forward, so their handlers touch the shared state on the main thread. The flag
 * doneAdsInterval gates interstitials across requests, and isAdShowing keeps a resume caused by an
 * ad from opening another one. Impressions and revenue are counted and reported as the callbacks
 * arrive.
 */
#include "game/ads/ad_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/app/application.h"
#include "engine/audio/audio_source.h"
#include "engine/log/log.h"
#include "engine/time/time.h"
#include "game/ads/ads_manager_admob.h"
#include "game/ads/revenue_store.h"
#include "game/profile/serialize_event_handler.h"
#include "game/profile/user_data.h"
#include "game/services/app_event_tracker.h"
#include "game/services/remote_config_control.h"
#include "game/services/tracker.h"
#include "sdk/deployment.h"
#include "sdk/main_thread.h"
#include "sdk/sdk_registry.h"
#include "sdk/toast.h"

namespace game {

using engine::sdk::MediationAdInfo;
using engine::sdk::MediationErrorInfo;
using engine::sdk::MediationReward;
using engine::sdk::Sdks;

namespace {

// Loads the profile on first use. The dereference relies on Load having set UserData::current.
UserData& Profile() {
    if (!UserData::current) UserData::Load(false);
    return *UserData::current;
}

// Runs a stored action once: it is taken out (and the slot cleared) before it runs, so an action that stores a
// new one is not wiped by the clearing.
void RunAndClear(AdManager::Action& slot) {
    AdManager::Action a = std::move(slot);
    // A moved-from std::function is left in an unspecified state, so the slot is emptied
    // explicitly.
    slot = nullptr;
    if (a) a();
}

// Runs an action without clearing it. Calling an empty std::function throws, and callers may pass
// nullptr, hence the test.
void Run(const AdManager::Action& a) {
    if (a) a();
}

// The exponent is capped, not the result: attempt 1 gives 2 s, attempt 6 gives 64 s, and attempt 7
// still gives 2^6 = 64 s.
float RetryDelay(int attempts) { return static_cast<float>(std::pow(2.0, std::min(6, attempts))); }

}  // namespace

// Adapts a member handler to the SDK's callback type. It holds a Ref rather than a raw pointer, so
// a call that runs after the component is gone finds null and is dropped. Each handler parameter
// type is stripped of const and reference, then passed as a const reference.
template <class... A>
std::function<void(const std::remove_cvref_t<A>&...)> AdManager::Forward(void (AdManager::*handler)(A...)) {
    engine::Ref<AdManager> self(this);
    return [self, handler](const std::remove_cvref_t<A>&... args) {
        // The arguments are captured by value because a posted call can run after the SDK's own
        // objects have gone out of scope.
        engine::sdk::MainThread::RunOrPost([self, handler, args...] {
            if (AdManager* m = self.get()) (m->*handler)(args...);
        });
    };
}

// The slots are static and outlive any one component, so actions left by an earlier instance stay
// here until this clears them.
void AdManager::ResetStatics() {
    rewardedAdSucceededEvent = nullptr;
    interstitialAdClosedEvent = nullptr;
    interstitialAdSucceededEvent = nullptr;
    interstitialAdFailedEvent = nullptr;
    rewardAdsPosition.clear();
}

// ---- start-up ----

void AdManager::Awake() {
    RegisterSingleton();
    // A duplicate stops here and again in Start, so it neither reads the ad unit ids nor starts
    // the SDK a second time.
    if (isDuplicateIntance) return;
    UserData::Load(false);
    // Attached before Start launches the SDK, since each callback built by Forward goes through
    // MainThread.
    engine::sdk::MainThread::Attach();
    if (const engine::sdk::Deployment* d = engine::sdk::Deployment::Current()) {
        InterstitialAdUnitId = d->mediation.interstitialAdUnitId;
        RewardedAdUnitId = d->mediation.rewardedAdUnitId;
        BannerAdUnitId = d->mediation.bannerAdUnitId;
    } else {
        // Only noted here; Start reads the flag, logs the error and leaves the SDK alone.
        deploymentMissing_ = true;
    }
}

void AdManager::Start() {
    if (isDuplicateIntance) return;
    if (deploymentMissing_) {
        engine::Log::Error("ads: no deployment settings are installed (config/deployment.json); the mediation SDK "
                           "is not started and no ads are shown");
    } else {
        engine::sdk::MediationSdk& sdk = Sdks::Mediation();
        // The handler and the key are set before Initialize, so the end of initialization cannot
        // be reported before someone listens for it.
        sdk.SetOnSdkInitialized(Forward(&AdManager::OnSdkInitialized));
        sdk.SetSdkKey(engine::sdk::Deployment::Current()->mediation.sdkKey);
        sdk.Initialize();
    }
    // Outside the branch on purpose of state: the pacing gate closes and reopens even when no SDK
    // was started.
    WaitAdsStartDelay();
}

// For each format the callbacks go in before its first load request, so that the result of that
// request has a receiver.
void AdManager::OnSdkInitialized() {
    engine::Debug::Log("MAX SDK Initialized");
    engine::sdk::MediationSdk& sdk = Sdks::Mediation();

    engine::sdk::InterstitialCallbacks inter;
    inter.onLoaded = Forward(&AdManager::OnInterstitialLoaded);
    inter.onLoadFailed = Forward(&AdManager::OnInterstitialLoadFailed);
    inter.onDisplayed = Forward(&AdManager::OnInterstitialDisplayed);
    inter.onDisplayFailed = Forward(&AdManager::OnInterstitialDisplayFailed);
    inter.onClicked = Forward(&AdManager::OnInterstitialClicked);
    inter.onHidden = Forward(&AdManager::OnInterstitialHidden);
    inter.onRevenuePaid = Forward(&AdManager::OnInterstitialRevenuePaid);
    sdk.SetInterstitialCallbacks(std::move(inter));
    // Must be true before the load below, because LoadInterstitial and LoadRewardedAd do nothing
    // while it is false.
    sdkReady_ = true;
    LoadInterstitial();

    engine::sdk::RewardedCallbacks rewarded;
    rewarded.onLoaded = Forward(&AdManager::OnRewardedLoaded);
    rewarded.onLoadFailed = Forward(&AdManager::OnRewardedLoadFailed);
    rewarded.onDisplayed = Forward(&AdManager::OnRewardedDisplayed);
    rewarded.onDisplayFailed = Forward(&AdManager::OnRewardedDisplayFailed);
    rewarded.onClicked = Forward(&AdManager::OnRewardedClicked);
    rewarded.onHidden = Forward(&AdManager::OnRewardedHidden);
    rewarded.onReceivedReward = Forward(&AdManager::OnRewardedReceivedReward);
    rewarded.onRevenuePaid = Forward(&AdManager::OnRewardedRevenuePaid);
    sdk.SetRewardedCallbacks(std::move(rewarded));
    LoadRewardedAd();

    engine::sdk::BannerCallbacks banner;
    banner.onRevenuePaid = Forward(&AdManager::OnBannerRevenuePaid);
    sdk.SetBannerCallbacks(std::move(banner));
    Delay(1.0f, engine::Clock::Game, [this] { CreateBanner(); });
}

// Creates the banner at most once per component. With ads removed bannerCreated_ stays false,
// which also turns later ShowBanner and HideBanner calls into no-ops.
void AdManager::CreateBanner() {
    if (bannerCreated_ || Profile().adsData.removedAds) return;
    bannerCreated_ = true;
    Sdks::Mediation().CreateBanner(BannerAdUnitId, engine::sdk::BannerPosition::BottomCenter);
    // A visibility asked for before the banner existed applies to it now.
    if (bannerVisible) ShowBanner();
}

// ---- pacing ----

void AdManager::WaitAdsStartDelay() {
    // The gate is open by default in the class, so it has to be closed here for the opening wait
    // to have an effect.
    doneAdsInterval = false;
    const int32_t interval = RemoteConfigControl::interstitialAds_Interval;
    engine::Debug::Log("interstitialAds_Interval {}", interval);
    Delay(static_cast<float>(interval), engine::Clock::Real, [this] { doneAdsInterval = true; });
}

// Starts a wait but does not close the gate; callers close it first. Waits overlap freely: with an
// interval of 30, waits begun at 0 s and 20 s end at 30 s and 50 s, and the gate opens at 30 s.
void AdManager::WaitEndAdsInterval() {
    const int32_t interval = RemoteConfigControl::interstitialAds_Interval;
    Delay(static_cast<float>(interval), engine::Clock::Real, [this] { doneAdsInterval = true; });
}

void AdManager::SetAdsInterval() {
    doneAdsInterval = false;
    WaitEndAdsInterval();
}

// The slot is read when the delay ends, not when it starts. It is left filled afterwards, until
// another rewarded request replaces it or ResetStatics empties it.
void AdManager::WaitRewarded() {
    Delay(0.25f, engine::Clock::Real, [] {
        Run(rewardedAdSucceededEvent);
        // Saving comes after the action, so that whatever the action granted is part of the save.
        SerializeEventHandler::SaveProgress();  // a claimed reward is kept at once
    });
}

// ---- requests ----

void AdManager::LoadInterstitial() {
    // A request made before the SDK is ready is dropped, not queued; OnSdkInitialized issues the
    // first load itself.
    if (sdkReady_) Sdks::Mediation().LoadInterstitial(InterstitialAdUnitId);
}

void AdManager::LoadRewardedAd() {
    if (sdkReady_) Sdks::Mediation().LoadRewardedAd(RewardedAdUnitId);
}

// The checks run in order: removed ads, pacing gate, readiness. The first two run only
// ClosedEvent, while a missing ad counts as a failure and runs FailedEvent before ClosedEvent.
void AdManager::ShowInterstitialAd(Action ClosedEvent, Action SucceededEvent, Action FailedEvent) {
    if (Profile().adsData.removedAds) {
        Run(ClosedEvent);
        return;
    }
    if (!doneAdsInterval) {
        Run(ClosedEvent);
        return;
    }
    if (sdkReady_ && Sdks::Mediation().IsInterstitialReady(InterstitialAdUnitId)) {
        // Closed at the moment of showing, so a second request made while the ad is up is normally
        // refused and does not overwrite the actions stored below.
        doneAdsInterval = false;
        // Stored before the show call, because the display and dismissal callbacks take the
        // actions from these slots.
        interstitialAdClosedEvent = std::move(ClosedEvent);
        interstitialAdSucceededEvent = std::move(SucceededEvent);
        interstitialAdFailedEvent = std::move(FailedEvent);
        isAdShowing = true;
        Sdks::Mediation().ShowInterstitial(InterstitialAdUnitId);
        return;
    }
    // The gate is left open here, so the next request can try again without a wait.
    Run(FailedEvent);
    Run(ClosedEvent);
}

// Checks neither removed ads nor the pacing gate, so a rewarded ad stays available to a player who
// removed ads. With adsEnable false no ad is shown and the success action goes straight to the
// delayed grant.
void AdManager::ShowRewardedAd(Action succeededEvent, const std::string& position, Action failedEvent) {
    if (adsEnable) {
        rewardAdsPosition = position;
        if (sdkReady_ && Sdks::Mediation().IsRewardedAdReady(RewardedAdUnitId)) {
            rewardedAdSucceededEvent = std::move(succeededEvent);
            isAdShowing = true;
            Sdks::Mediation().ShowRewardedAd(RewardedAdUnitId);
        } else {
            Run(failedEvent);
            engine::sdk::Toast::Show("No Ads Available");
        }
        return;
    }
    rewardedAdSucceededEvent = std::move(succeededEvent);
    rewardAdsPosition = position;
    isAdShowing = true;
    WaitRewarded();
}

// Prefers a loaded mediation interstitial and falls back to the app-open ad. The interstitial path
// still obeys the gate: if one is loaded but the gate is closed, actionDone runs at once and the
// fallback is not tried. `position` is used only by the fallback.
void AdManager::ShowAdUnit_StartAds(Action actionDone, const std::string& position) {
    if (Profile().adsData.removedAds) {
        Run(actionDone);
        return;
    }
    if (sdkReady_ && Sdks::Mediation().IsInterstitialReady(InterstitialAdUnitId)) {
        ShowInterstitialAd(
            std::move(actionDone), [] { AppEventTracker::PushEvent_Force_Ads("open_ads", true); },
            [] { AppEventTracker::PushEvent_Force_Ads("open_ads", false); });
        return;
    }
    AdsManagerAdmob::Instance()->ShowAppOpenAd(std::move(actionDone), position);
}

// Acts on resume only. A full-screen ad can itself pause and resume the app, so the first resume
// after a show just consumes isAdShowing. The next resume, with no ad shown in between, asks for a
// start ad.
void AdManager::OnApplicationPause(bool paused) {
    if (paused || isDuplicateIntance) return;
    if (isAdShowing) {
        isAdShowing = false;
        return;
    }
    ShowAdUnit_StartAds(nullptr, "back_game");
}

// ---- banner ----

void AdManager::SetBannerVisibility(bool flag) {
    // Remembered even when no banner exists yet, because CreateBanner looks at it. ShowBanner and
    // HideBanner on their own do not change it.
    bannerVisible = flag;
    if (flag)
        ShowBanner();
    else
        HideBanner();
}

void AdManager::ShowBanner() {
    if (Profile().adsData.removedAds || !bannerCreated_) return;
    Sdks::Mediation().ShowBanner(BannerAdUnitId);
}

// Unlike ShowBanner this ignores removed ads, so a banner created before the player removed ads
// can still be hidden.
void AdManager::HideBanner() {
    if (bannerCreated_) Sdks::Mediation().HideBanner(BannerAdUnitId);
}

// ---- interstitial callbacks ----

void AdManager::OnInterstitialLoaded(const std::string&, const MediationAdInfo&) { interstitialRetryAttempt = 0; }

void AdManager::OnInterstitialLoadFailed(const std::string&, const MediationErrorInfo&) {
    // Counted before the delay is computed, so the first failure waits 2 s and not 1 s. A
    // successful load sets the count back to 0.
    interstitialRetryAttempt += 1;
    Delay(RetryDelay(interstitialRetryAttempt), engine::Clock::Game, [this] { LoadInterstitial(); });
}

void AdManager::OnInterstitialDisplayed(const std::string&, const MediationAdInfo&) {
    engine::AudioListener::set_volume(0.0f);
    RunAndClear(interstitialAdSucceededEvent);
}

void AdManager::OnInterstitialDisplayFailed(const std::string&, const MediationErrorInfo&, const MediationAdInfo&) {
    RunAndClear(interstitialAdFailedEvent);
    RunAndClear(interstitialAdClosedEvent);
    // ShowInterstitialAd closed the gate before this failure, and without a new wait here nothing
    // in this path would reopen it.
    SetAdsInterval();
    LoadInterstitial();
}

void AdManager::OnInterstitialClicked(const std::string&, const MediationAdInfo&) {}

// The new wait starts before the closed action runs, so an interstitial requested from inside that
// action meets a closed gate.
void AdManager::OnInterstitialHidden(const std::string&, const MediationAdInfo&) {
    engine::AudioListener::set_volume(1.0f);
    SetAdsInterval();
    LoadInterstitial();
    RunAndClear(interstitialAdClosedEvent);
    CountInterstitialImpression();
}

// The count lives in the profile, so it carries on across sessions. Example: the 4th dismissal on
// active day 1 but in session 2 sends PushEvent_FullAds_DayActive(1, 4) and the _d0_4 event, and
// no session event. The 17th is past the limit of 10 and sends only _d0_17.
void AdManager::CountInterstitialImpression() {
    UserData& u = Profile();
    const int n = ++u.adsData.interstitialImpression;
    if (n <= 10) {
        if (u.session == 1) AppEventTracker::PushEvent_FullAds_Session(1, n);
        if (u.dayActive == 1) AppEventTracker::PushEvent_FullAds_DayActive(1, n);
    }
    if (u.dayActive != 1) return;
    using M = Analytics::ML_EVENT_TYPE;
    switch (n) {
        case 1: Analytics::Tracker::LogEventML(M::watch_ads_force_ads_d0_1); break;
        case 2: Analytics::Tracker::LogEventML(M::watch_ads_force_ads_d0_2); break;
        case 4: Analytics::Tracker::LogEventML(M::watch_ads_force_ads_d0_4); break;
        case 5: Analytics::Tracker::LogEventML(M::watch_ads_force_ads_d0_5); break;
        case 10: Analytics::Tracker::LogEventML(M::watch_ads_force_ads_d0_10); break;
        case 17: Analytics::Tracker::LogEventML(M::watch_ads_force_ads_d0_17); break;
        default: break;
    }
}

void AdManager::OnInterstitialRevenuePaid(const std::string&, const MediationAdInfo& info) {
    ImpressionSuccessEvent(&info);
}

// ---- rewarded callbacks ----

void AdManager::OnRewardedLoaded(const std::string&, const MediationAdInfo&) { rewardedRetryAttempt = 0; }

void AdManager::OnRewardedLoadFailed(const std::string&, const MediationErrorInfo&) {
    rewardedRetryAttempt += 1;
    Delay(RetryDelay(rewardedRetryAttempt), engine::Clock::Game, [this] { LoadRewardedAd(); });
}

void AdManager::OnRewardedDisplayed(const std::string&, const MediationAdInfo&) {
    engine::AudioListener::set_volume(0.0f);
}

void AdManager::OnRewardedDisplayFailed(const std::string&, const MediationErrorInfo&, const MediationAdInfo&) {
    LoadRewardedAd();
}

void AdManager::OnRewardedClicked(const std::string&, const MediationAdInfo&) {}

void AdManager::OnRewardedHidden(const std::string&, const MediationAdInfo&) {
    engine::AudioListener::set_volume(1.0f);
    LoadRewardedAd();
}

// The grant is only scheduled here; the counting and events below run before the success action
// does. Closing the gate keeps an interstitial from following directly.
void AdManager::OnRewardedReceivedReward(const std::string&, const MediationReward&, const MediationAdInfo&) {
    WaitRewarded();
    SetAdsInterval();
    UserData& u = Profile();
    const int n = ++u.adsData.rewardedImpression;
    AppEventTracker::PushEvent_Rewarded_Ads(rewardAdsPosition);
    if (n <= 10) {
        if (u.session == 1) AppEventTracker::PushEvent_RewardedAds_Session(1, n);
        if (u.dayActive == 1) AppEventTracker::PushEvent_RewardedAds_DayActive(1, n);
    }
}

void AdManager::OnRewardedRevenuePaid(const std::string&, const MediationAdInfo& info) { ImpressionSuccessEvent(&info); }

// ---- banner callbacks ----

void AdManager::OnBannerRevenuePaid(const std::string&, const MediationAdInfo& info) {
    ImpressionSuccessEvent(&info);
    UserData& u = Profile();
    // Holds the count before this impression, unlike the interstitial counter, so 16 means this is
    // the 17th and matches the event ending in _17.
    const int n = u.adsData.bannerImpression;
    u.adsData.bannerImpression += 1;
    using M = Analytics::ML_EVENT_TYPE;
    if (n == 16) Analytics::Tracker::LogEventML(M::watch_ads_banner_ads_17);
    if (n == 17) Analytics::Tracker::LogEventML(M::watch_ads_banner_ads_18);
    if (n == 20) Analytics::Tracker::LogEventML(M::watch_ads_banner_ads_21);
}

// ---- revenue ----

void AdManager::ImpressionSuccessEvent(const MediationAdInfo* adInfo) {
    if (!adInfo) return;
    const double rev = adInfo->revenue;
    engine::sdk::AnalyticsSdk& analytics = Sdks::Analytics();

    // The threshold event goes out only when Accumulate hands back a value, and it carries that
    // value rather than this impression's revenue.
    if (auto acc = RevenueStore::Accumulate(rev, RemoteConfigControl::rodiru_Threshold))
        analytics.LogEvent("ad_revenue_with_threshold", {{"currency", "usd"}, {"value", static_cast<double>(*acc)}});
    RevenueStore::Add(RevenueStore::kTotal, rev);

    const std::vector<engine::sdk::AnalyticsParameter> params{{"ad_unit", adInfo->adUnitIdentifier},
                                                              {"ad_format", adInfo->adFormat},
                                                              {"ad_network", adInfo->networkName},
                                                              {"currency", "usd"},
                                                              {"value", rev}};
    analytics.LogEvent("paid_ad_impression", params);
    // The network name must equal a list entry exactly, including case. A match sends
    // paid_ad_impression alone; any other name sends ad_impression as well.
    if (std::find(Network_Admob.begin(), Network_Admob.end(), adInfo->networkName) != Network_Admob.end()) {
        engine::Debug::Log("ad_impression : admob");
    } else {
        analytics.LogEvent("ad_impression", params);
        engine::Debug::Log("ad_impression : non admob");
    }

    engine::sdk::AdRevenueRecord record;
    record.source = "applovin_max_sdk";
    record.revenue = rev;
    record.currency = "USD";
    record.network = adInfo->networkName;
    record.adUnit = adInfo->adUnitIdentifier;
    record.placement = adInfo->placement;
    Sdks::Attribution().TrackAdRevenue(record);
    engine::Debug::Log("MAX revenue +{}", rev);
}

}  // namespace game
