/*
 * Runs the ads served directly by AdMob: app-open, interstitial, rewarded and banner. Each load
 * creates or receives an ad object, and its handlers come back to the main thread through Forward
 * to reset or raise a retry count, run the caller's stored action and load the next ad.
 * Interstitials share the pacing gate in AdManager, and full-screen ads set its isAdShowing, so an
 * AdManager must exist when they are shown. blockAppOpenAd holds back app-open ads around other
 * full-screen ads, and paid events feed the revenue store, analytics and attribution.
 */
#include "game/ads/ads_manager_admob.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/app/application.h"
#include "engine/audio/audio_source.h"
#include "engine/log/log.h"
#include "engine/time/time.h"
#include "game/ads/ad_manager.h"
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

using Analytics::Feature_AD_STATUS;
using engine::sdk::AdError;
using engine::sdk::AdValue;
using engine::sdk::Sdks;

namespace {

// Looks the profile up on each call instead of keeping a reference, so a profile replaced by a
// later load is picked up.
UserData& Profile() {
    if (!UserData::current) UserData::Load(false);
    return *UserData::current;
}

// Empties the slot before running the action. An action that shows another ad can then store a new
// one without it being wiped, and a repeated callback finds nothing to run.
void RunAndClear(AdsManagerAdmob::Action& slot) {
    AdsManagerAdmob::Action a = std::move(slot);
    slot = nullptr;
    if (a) a();
}

// For actions that were never stored in a slot; an empty one is accepted and ignored.
void Run(const AdsManagerAdmob::Action& a) {
    if (a) a();
}

void SetMasterVolume(float v) { engine::AudioListener::set_volume(v); }

// Kept as int because ReportAdStatus takes plain ints and casts them back. For the internet
// argument, a normal interstitial or rewarded close passes kNoField, a failure to show passes
// kYes, and a request with no loaded ad passes the live value from Internet().
constexpr int kForceAds = static_cast<int>(Feature_AD_STATUS::ACTION_NAME::_force_ads);
constexpr int kAdsReward = static_cast<int>(Feature_AD_STATUS::ACTION_NAME::_ads_reward);
constexpr int kFail = static_cast<int>(Feature_AD_STATUS::STATUS_RESULT::_fail);
constexpr int kSucceed = static_cast<int>(Feature_AD_STATUS::STATUS_RESULT::_succeed);
constexpr int kNoField = static_cast<int>(Feature_AD_STATUS::STATUS_INTERNET::NONE);
constexpr int kYes = static_cast<int>(Feature_AD_STATUS::STATUS_INTERNET::_yes);

int Internet() { return static_cast<int>(AppEventTracker::InternetStatus()); }

}  // namespace

// These positions are static, which is why the handler bodies below can read them without going
// through the manager.
void AdsManagerAdmob::ResetStatics() {
    forceAdsPosition.clear();
    rewardAdsPosition.clear();
    openAdPosition.clear();
}

// Every SDK handler is built by Forward: it may run on any thread, does nothing there but (optionally) raise the
// shared block flag, and hands its body to the SDK's main-thread executor. The body runs during the next frame,
// on the main thread, and only if the manager still exists.
namespace {

// `body` is a plain function pointer, so the lambdas passed in cannot capture anything; what they
// need reaches them through the manager reference, the arguments or statics.
template <class... A>
auto Forward(engine::Ref<AdsManagerAdmob> self, void (*body)(AdsManagerAdmob&, const std::remove_cvref_t<A>&...),
             std::shared_ptr<std::atomic<bool>> raiseFirst = nullptr) {
    return [self, body, raiseFirst](const std::remove_cvref_t<A>&... args) {
        // Raised at once on the calling thread, because the body runs only in a later frame and a
        // resume in between could otherwise open an app-open ad. The shared pointer keeps the flag
        // valid even if the manager has been destroyed.
        if (raiseFirst) raiseFirst->store(true);
        // The arguments are copied into the posted call, as the SDK's originals may be gone by the
        // time it runs.
        Sdks::AdNetwork().RunOnMainThread([self, body, args...] {
            if (AdsManagerAdmob* m = self.get()) body(*m, args...);
        });
    };
}

}  // namespace

// ---- start-up ----

void AdsManagerAdmob::Awake() {
    RegisterSingleton();
    if (isDuplicateIntance) return;
    engine::sdk::MainThread::Attach();
    // Without deployment settings the ids keep their initial values, and Start returns before
    // using them.
    if (const engine::sdk::Deployment* d = engine::sdk::Deployment::Current()) {
        ad_id_interstitial = d->adNetwork.interstitialAdUnitId;
        ad_id_rewarded = d->adNetwork.rewardedAdUnitId;
        ad_id_banner = d->adNetwork.bannerAdUnitId;
        ad_id_openapp = d->adNetwork.appOpenAdUnitId;
    }
}

void AdsManagerAdmob::Start() {
    if (isDuplicateIntance) return;
    if (!engine::sdk::Deployment::Current()) {
        engine::Log::Error("ads: no deployment settings are installed (config/deployment.json); the ad network SDK "
                           "is not started");
        return;
    }
    engine::Ref<AdsManagerAdmob> self(this);
    // Initialization may finish on another thread, so the first loads are posted to the main
    // thread and the manager is looked up again there. The banner is not among them; it needs its
    // own LoadBannerAd call.
    Sdks::AdNetwork().Initialize([self] {
        Sdks::AdNetwork().RunOnMainThread([self] {
            AdsManagerAdmob* m = self.get();
            if (!m) return;
            engine::Debug::Log("Admob SDK initialized");
            m->LoadInterstitialAd();
            m->LoadRewardedAd();
            m->LoadAppOpenAd();
        });
    });
}

void AdsManagerAdmob::OnDestroy() {
    // Start returns early for a duplicate, so a duplicate begins no loads there that would need
    // releasing.
    if (isDuplicateIntance) return;
    DestroyInterstitialAd();
    DestroyBannerAd();
}

// Doubles the wait and clamps it to 1 to 6 s: attempt 1 waits 2 s, attempt 2 waits 4 s, and
// attempt 3 would wait 8 s but gets 6 s, as do all later ones. A count that keeps growing
// therefore does no more than hold the wait at 6 s. Unlike the retries in AdManager this runs on
// real time.
void AdsManagerAdmob::RetryLater(int32_t attempts, void (AdsManagerAdmob::*load)()) {
    const double wait = std::clamp(std::pow(2.0, attempts), 1.0, 6.0);
    Delay(static_cast<float>(wait), engine::Clock::Real, [this, load] { (this->*load)(); });
}

// Keeps the block up for kUnblockDelay seconds after a full-screen ad closes, so that the resume
// following the close does not bring up an app-open ad within that time.
void AdsManagerAdmob::UnblockLater() {
    Delay(kUnblockDelay, engine::Clock::Real, [this] { blockAppOpenAd = false; });
}

// The ints must be values of the matching enums, since they are cast back without a check.
void AdsManagerAdmob::ReportAdStatus(int action, const std::string& position, int result, int internet) {
    Feature_AD_STATUS r;
    r.action_name = static_cast<Feature_AD_STATUS::ACTION_NAME>(action);
    r.status_Ad_position = position;
    r.status_result = static_cast<Feature_AD_STATUS::STATUS_RESULT>(result);
    r.status_internet = static_cast<Feature_AD_STATUS::STATUS_INTERNET>(internet);
    Analytics::Tracker::LogEvent(r);
}

// Uses AdManager's gate, so an interstitial from either network delays the next one from both. The
// instance is used without a null test and has to exist.
void AdsManagerAdmob::SetAdsInterval() {
    AdManager* m = AdManager::Instance();
    m->doneAdsInterval = false;
    m->WaitEndAdsInterval();
}

// ---- app-open ad ----

void AdsManagerAdmob::LoadAppOpenAd() {
    engine::Ref<AdsManagerAdmob> self(this);
    Sdks::AdNetwork().LoadAppOpenAd(
        ad_id_openapp, engine::sdk::AdOrientation::Portrait, engine::sdk::AdRequest{},
        [self](std::shared_ptr<engine::sdk::AppOpenAd> ad, const AdError* error) {
            // The error is copied out before posting, so the posted body does not depend on a
            // pointer handed to it by the callback.
            std::optional<AdError> err;
            if (error) err = *error;
            Sdks::AdNetwork().RunOnMainThread([self, ad, err] {
                AdsManagerAdmob* m = self.get();
                if (!m) {
                    // The manager is gone and nobody would take over the loaded ad, so it is
                    // released here.
                    if (ad) ad->Destroy();
                    return;
                }
                // A missing ad without an error counts as a failed load too.
                if (err || !ad) {
                    m->appOpenRetryAttemp += 1;  // never reset within a process
                    m->RetryLater(m->appOpenRetryAttemp, &AdsManagerAdmob::LoadAppOpenAd);
                    return;
                }
                m->appOpenAd = ad;
                // ShowAppOpenAd measures the ad's age from this moment, on the real-time clock.
                m->appOpenAdLoadTime = engine::Time::realtimeSinceStartup();
            });
        });
}

// Destroy releases the ad on the SDK's side and reset drops this reference. With no ad held it
// does nothing, so it can be called repeatedly.
void AdsManagerAdmob::DestroyAppOpenAd() {
    if (appOpenAd) appOpenAd->Destroy();
    appOpenAd.reset();
}

// Either hands actionDone to the ad's handlers or runs it before returning. Removed ads, a raised
// block, an app-open ad already up and an ad that is too old all end in a quiet refusal; having no
// ad loaded also logs events.
void AdsManagerAdmob::ShowAppOpenAd(Action actionDone, const std::string& position) {
    if (Profile().adsData.removedAds) {
        Run(actionDone);
        return;
    }
    // The position "back_game", for example, is reported as "back_game_openads_admob".
    openAdPosition = position + "_openads_admob";
    const double age = engine::Time::realtimeSinceStartup() - appOpenAdLoadTime;
    // The age limit is exclusive: an ad exactly kAppOpenAdMaxAge old is no longer shown.
    if (blockAppOpenAd || isShowingAppOpenAds || age >= kAppOpenAdMaxAge) {
        Run(actionDone);
        return;
    }
    if (appOpenAd) {
        // Stored before Show, since the dismissal and the failure handler both take the action
        // from this slot.
        OnAppOpenAdClosed = std::move(actionDone);
        engine::Ref<AdsManagerAdmob> self(this);
        engine::sdk::AppOpenAd::Handlers h;
        // The flag is set before the update because UpdateBannerAdVisibility reads it, and this is
        // what hides the banner under the ad.
        h.onAdDidPresentFullScreenContent = Forward<>(self, [](AdsManagerAdmob& m) {
            m.isShowingAppOpenAds = true;
            m.UpdateBannerAdVisibility();
        });
        // The shown ad is released before its successor is requested, and isShowingAppOpenAds is
        // cleared before the banner update, which would otherwise keep the banner hidden. The
        // caller's action runs after that, when the state is already back to normal.
        h.onAdDidDismissFullScreenContent = Forward<>(
            self,
            [](AdsManagerAdmob& m) {
                m.DestroyAppOpenAd();
                m.isShowingAppOpenAds = false;
                m.LoadAppOpenAd();
                m.UnblockLater();
                m.UpdateBannerAdVisibility();
                RunAndClear(m.OnAppOpenAdClosed);
                m.ReportAdStatus(kForceAds, openAdPosition, kSucceed, kYes);
            },
            blockAppOpenAd.cell());
        // Does not raise the block flag, so there is no UnblockLater here. The caller's action
        // still runs, so its flow continues without the ad.
        h.onAdFailedToPresentFullScreenContent = Forward<const AdError&>(self, [](AdsManagerAdmob& m, const AdError&) {
            m.DestroyAppOpenAd();
            m.LoadAppOpenAd();
            RunAndClear(m.OnAppOpenAdClosed);
        });
        h.onAdDidRecordImpression = [] {};
        h.onPaidEvent = Forward<const AdValue&>(self, [](AdsManagerAdmob& m, const AdValue& v) { m.OnAppOpenAdPaid(&v); });
        appOpenAd->SetHandlers(std::move(h));
        appOpenAd->Show();
        // Makes AdManager::OnApplicationPause swallow the resume that follows this ad instead of
        // asking for another start ad.
        AdManager::Instance()->isAdShowing = true;
        LogEventFirebase("show_admod");
        return;
    }
    // Reached when no app-open ad is held. The caller continues first, and the events then record
    // whether the network was reachable.
    Run(actionDone);
    LogEventFirebase(CheckInternet() ? "OpenAdNotReady_InternetReady" : "OpenAdNotReady_InternetNotReady");
    LogEventFirebase("InterstitialNotReady");
}

// ---- interstitial ----

void AdsManagerAdmob::DestroyInterstitialAd() {
    if (interstitialAd) interstitialAd->Destroy();
    interstitialAd.reset();
}

// An ad object serves one load, so each call destroys the old one and builds a new one with a
// fresh set of handlers. Retries, closes and failed shows all come back here.
void AdsManagerAdmob::LoadInterstitialAd() {
    DestroyInterstitialAd();
    interstitialAd = Sdks::AdNetwork().CreateInterstitialAd(ad_id_interstitial);
    engine::Ref<AdsManagerAdmob> self(this);
    engine::sdk::InterstitialAd::Handlers h;
    h.onAdLoaded = Forward<>(self, [](AdsManagerAdmob& m) {
        engine::Debug::Log("Admob Load Inter Success");
        m.interstitialRetryAttempt = 0;
    });
    h.onAdFailedToLoad = Forward<const AdError&>(self, [](AdsManagerAdmob& m, const AdError& e) {
        engine::Debug::Log("Admob Load Inter Fail");
        m.interstitialRetryAttempt += 1;
        m.RetryLater(m.interstitialRetryAttempt, &AdsManagerAdmob::LoadInterstitialAd);
        engine::Debug::LogWarning("{}", e.message);
    });
    // Raises the block as the ad opens, so an app-open request made while it is up is refused.
    h.onAdOpening = Forward<>(self, [](AdsManagerAdmob&) { SetMasterVolume(0.0f); }, blockAppOpenAd.cell());
    // The block is raised again on closing, in case a timer from an earlier ad has lowered it
    // meanwhile; UnblockLater then starts the final countdown. Reloading here destroys the closed
    // ad, which happens in the posted body and not inside that ad's own callback.
    h.onAdClosed = Forward<>(
        self,
        [](AdsManagerAdmob& m) {
            RunAndClear(m.InterstitialAd_CloseAction);
            m.LoadInterstitialAd();
            m.SetAdsInterval();
            m.UnblockLater();
            SetMasterVolume(1.0f);
            m.ReportAdStatus(kForceAds, forceAdsPosition, kSucceed, kNoField);
        },
        blockAppOpenAd.cell());
    h.onAdFailedToShow = Forward<const AdError&>(self, [](AdsManagerAdmob& m, const AdError&) {
        RunAndClear(m.InterstitialAd_CloseAction);
        // ShowInterstitialAd closed the gate before the failure, so a wait has to be started here
        // for it to open again.
        m.SetAdsInterval();
        m.LoadInterstitialAd();
        SetMasterVolume(1.0f);
        LogEventFirebase("InterstitialAdShowFailedEvent_Admob");
        m.ReportAdStatus(kForceAds, forceAdsPosition, kFail, kYes);
    });
    h.onPaidEvent = Forward<const AdValue&>(self, [](AdsManagerAdmob& m, const AdValue& v) {
        m.InterstitialAdOnPaidEvent(&v);
    });
    // Handlers are attached before LoadAd, so that neither result of the load can be missed.
    interstitialAd->SetHandlers(std::move(h));
    interstitialAd->LoadAd(engine::sdk::AdRequest{});
}

bool AdsManagerAdmob::IsInterReady() const { return interstitialAd && interstitialAd->IsLoaded(); }

// CloseAction runs in every outcome: at once when the request is refused or the ad is not loaded,
// otherwise from the close or failure handler. Only the unloaded case is reported as a failure;
// removed ads, no ad object or a closed gate are not.
void AdsManagerAdmob::ShowInterstitialAd(Action CloseAction, const std::string& position) {
    engine::Debug::Log("Call Show Ads Inter Admob");
    AdManager* adManager = AdManager::Instance();
    if (Profile().adsData.removedAds || !interstitialAd || !adManager->doneAdsInterval) {
        Run(CloseAction);
        return;
    }
    // Set only after the refusals above, so a request stopped by the gate does not change the
    // position reported for an ad still on screen.
    forceAdsPosition = position + "_admob";
    if (interstitialAd->IsLoaded()) {
        // Closed on showing, and reopened by the wait that the close or failure handler starts. A
        // request that finds no loaded ad leaves the gate open.
        adManager->doneAdsInterval = false;
        InterstitialAd_CloseAction = std::move(CloseAction);
        interstitialAd->Show();
        adManager->isAdShowing = true;
        engine::Debug::Log("Show Ads Inter Admob");
        return;
    }
    Run(CloseAction);
    ReportAdStatus(kForceAds, forceAdsPosition, kFail, Internet());
    LogEventFirebase("InterstitialNotReady_Admob");
    engine::Debug::Log("Show Ads - Ads not ready");
}

// ---- rewarded ----

void AdsManagerAdmob::DestroyRewardedAd() {
    if (rewardedAd) rewardedAd->Destroy();
    rewardedAd.reset();
}

// Follows the same cycle as LoadInterstitialAd: release the old ad, create a new one, attach
// handlers, then load.
void AdsManagerAdmob::LoadRewardedAd() {
    DestroyRewardedAd();
    rewardedAd = Sdks::AdNetwork().CreateRewardedAd(ad_id_rewarded);
    engine::Ref<AdsManagerAdmob> self(this);
    engine::sdk::RewardedAd::Handlers h;
    h.onAdLoaded = Forward<>(self, [](AdsManagerAdmob& m) {
        m.rewardedRetryAttempt = 0;
        LogEventFirebase("OnRewardedAdLoaded_Admob");
    });
    h.onAdFailedToLoad = Forward<const AdError&>(self, [](AdsManagerAdmob& m, const AdError&) {
        m.rewardedRetryAttempt += 1;
        m.RetryLater(m.rewardedRetryAttempt, &AdsManagerAdmob::LoadRewardedAd);
        LogEventFirebase("OnRewardedAdFailedToLoad_Admob");
    });
    h.onAdOpening = Forward<>(self, [](AdsManagerAdmob&) { SetMasterVolume(0.0f); });
    // The success action is taken out of its slot, so it runs once per stored request. Progress is
    // saved after it, so the save includes the grant. OnRewardedAdRecordImpression is run without
    // being cleared and stays in place for later ads.
    h.onUserEarnedReward = Forward<const engine::sdk::RewardedAd::Reward&>(
        self, [](AdsManagerAdmob& m, const engine::sdk::RewardedAd::Reward&) {
            RunAndClear(m.RewardedAd_SucceededAction);
            SerializeEventHandler::SaveProgress();  // a claimed reward is kept at once
            Run(m.OnRewardedAdRecordImpression);
            LogEventFirebase("OnUserEarnedReward");
        });
    h.onAdClosed = Forward<>(
        self,
        [](AdsManagerAdmob& m) {
            // With the pointer already empty, the DestroyRewardedAd call inside LoadRewardedAd has
            // nothing to destroy, so Destroy is not called on the ad that was just shown.
            m.rewardedAd.reset();  // forget the shown ad; the next load makes a new one
            m.LoadRewardedAd();
            // Runs on each close, with or without an earned reward, whereas AdManager closes the
            // gate for a rewarded ad only when the reward is received.
            m.SetAdsInterval();
            m.UnblockLater();
            SetMasterVolume(1.0f);
            LogEventFirebase("OnRewardedAdClosed_Admob");
            m.ReportAdStatus(kAdsReward, rewardAdsPosition, kSucceed, kNoField);
        },
        blockAppOpenAd.cell());
    // The pacing gate is not touched, because ShowRewardedAd does not close it.
    h.onAdFailedToShow = Forward<const AdError&>(self, [](AdsManagerAdmob& m, const AdError&) {
        m.LoadRewardedAd();
        RunAndClear(m.RewardedAd_FailedAction);
        SetMasterVolume(1.0f);
        m.ReportAdStatus(kAdsReward, rewardAdsPosition, kFail, kYes);
        LogEventFirebase("OnRewardedAdFailedToShow_Admob");
    });
    h.onPaidEvent = Forward<const AdValue&>(self, [](AdsManagerAdmob& m, const AdValue& v) {
        m.RewardedOnAdRevenuePaidEvent(&v);
    });
    rewardedAd->SetHandlers(std::move(h));
    rewardedAd->LoadAd(engine::sdk::AdRequest{});
}

bool AdsManagerAdmob::IsRewardedReady() const { return rewardedAd && rewardedAd->IsLoaded(); }

// Independent of removed ads and of the pacing gate. Exactly one set of outcomes starts here: a
// loaded ad stores both actions for its handlers, and anything else runs FailedAction at once with
// a message and a failure report.
void AdsManagerAdmob::ShowRewardedAd(Action SucceededAction, const std::string& position, Action FailedAction) {
    engine::Debug::Log("Call Show Ads Reward Admob");
    rewardAdsPosition = position + "_admob";
    if (rewardedAd && rewardedAd->IsLoaded()) {
        RewardedAd_SucceededAction = std::move(SucceededAction);
        RewardedAd_FailedAction = std::move(FailedAction);
        rewardedAd->Show();
        AdManager::Instance()->isAdShowing = true;
        engine::Debug::Log("Show Ads Reward Admob");
        return;
    }
    Run(FailedAction);
    ShowMessage("No internet connection!");
    ReportAdStatus(kAdsReward, rewardAdsPosition, kFail, Internet());
    LogEventFirebase("RewardedVideoAdNotReady_Admob");
}

// ---- banner ----

void AdsManagerAdmob::LoadBannerAd() {
    // The old view is destroyed first, so two banners are not held at the same time.
    DestroyBannerAd();
    engine::sdk::AdNetworkSdk& sdk = Sdks::AdNetwork();
    bannerView = sdk.CreateBannerView(ad_id_banner, sdk.FullWidthAdaptiveBannerSize(), engine::sdk::AdPosition::Bottom);
    engine::Ref<AdsManagerAdmob> self(this);
    engine::sdk::BannerView::Handlers h;
    // Applies the wanted visibility once the banner has loaded, so one that arrives while it is
    // not wanted, or under an app-open ad, is hidden.
    h.onAdLoaded = Forward<>(self, [](AdsManagerAdmob& m) {
        m.UpdateBannerAdVisibility();
        LogEventFirebase("OnBannerAdLoaded");
    });
    h.onAdFailedToLoad = Forward<const AdError&>(self, [](AdsManagerAdmob& m, const AdError&) {
        m.bannerRetryAttempt += 1;  // never reset within a process
        m.RetryLater(m.bannerRetryAttempt, &AdsManagerAdmob::LoadBannerAd);
        LogEventFirebase("OnBannerAdFailedToLoad");
    });
    h.onAdOpening = Forward<>(self, [](AdsManagerAdmob&) { LogEventFirebase("OnBannerAdOpened"); });
    h.onAdClosed = Forward<>(self, [](AdsManagerAdmob&) { LogEventFirebase("OnBannerAdClosed"); });
    h.onPaidEvent = Forward<const AdValue&>(self, [](AdsManagerAdmob& m, const AdValue& v) {
        m.BannerOnAdRevenuePaidEvent(&v);
    });
    bannerView->SetHandlers(std::move(h));
    bannerView->LoadAd(engine::sdk::AdRequest{});
}

void AdsManagerAdmob::DestroyBannerAd() {
    if (bannerView) bannerView->Destroy();
    bannerView.reset();
}

// Decides visibility in one place: the banner shows only when isShowingBannerAd is set and no
// app-open ad is up. It has to be called after either flag changes.
void AdsManagerAdmob::UpdateBannerAdVisibility() {
    if (!bannerView) return;
    if (!isShowingBannerAd || isShowingAppOpenAds)
        bannerView->Hide();
    else
        bannerView->Show();
}

// Remembers the wish even without a banner; the load handler applies it later.
void AdsManagerAdmob::SetBannerAdVisibility(bool flag) {
    isShowingBannerAd = flag;
    UpdateBannerAdVisibility();
}

// Acts on the view directly and leaves isShowingBannerAd alone, so the next
// UpdateBannerAdVisibility can undo it. SetBannerAdVisibility is the lasting way. The same goes
// for HideBanner.
void AdsManagerAdmob::ShowBanner() {
    if (bannerView) bannerView->Show();
}

void AdsManagerAdmob::HideBanner() {
    if (bannerView) bannerView->Hide();
}

// Asks the existing banner for its height, while GetBannerHeight estimates one from the screen and
// needs no banner.
float AdsManagerAdmob::CalculateBannerHeight() const { return bannerView ? bannerView->GetHeightInPixels() : 0.0f; }

float AdsManagerAdmob::GetBannerHeight() {
    const engine::ApplicationFacts& f = engine::Application::facts();
    return GetBannerHeight(f.dpi, f.screenHeight);
}

// Picks a height of 32, 50 or 90 units and scales it by dpi / 160. At 420 dpi and 2400 px, d is
// 2.625 and r is 3; 3 * 720 = 2160 is below 2400, so the result is 2.625 * 90 = 236.25 px. At 320
// dpi and 1280 px, r is 2, neither limit applies (800 and 1440), and the result is 100 px.
float AdsManagerAdmob::GetBannerHeight(float dpi, int screenHeightPixels) {
    const float d = dpi / 160.0f;
    // Nearest integer, halves to even.
    float r = std::floor(d);
    const float frac = d - r;
    // An exact half goes to the even neighbour: 240 dpi gives 1.5 and rounds up to 2, while 400
    // dpi gives 2.5 and stays at 2.
    if (frac > 0.5f || (frac == 0.5f && std::fmod(r, 2.0f) != 0.0f)) r += 1.0f;
    // The rounded density only picks the size class; the returned height uses the unrounded one.
    // The limit itself belongs to the small class: at 160 dpi a 400 px screen gives 32.
    if (r * 400.0f >= static_cast<float>(screenHeightPixels)) return d * 32.0f;
    if (r * 720.0f < static_cast<float>(screenHeightPixels)) return d * 90.0f;
    return d * 50.0f;
}

// ---- small helpers ----

void AdsManagerAdmob::ShowMessage(const std::string& msg) { engine::sdk::Toast::Show(msg); }

// Reports whether the device has a network route at all, not whether an ad server answers.
bool AdsManagerAdmob::CheckInternet() {
    return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

void AdsManagerAdmob::LogEventFirebase(const std::string& eventName) { Sdks::Analytics().LogEvent(eventName); }

// ---- revenue ----

void AdsManagerAdmob::ImpressionSuccessEvent(const AdValue* adInfo, const std::string& placement,
                                             const std::string& ad_unit_id) {
    if (!adInfo) return;
    // Amounts arrive in millionths of the currency unit, so 12,500 becomes 0.0125.
    const double v = static_cast<double>(adInfo->valueMicros) / 1'000'000.0;
    engine::sdk::AnalyticsSdk& analytics = Sdks::Analytics();
    // The total and the threshold sum are the same store entries AdManager writes to, so revenue
    // from both networks adds up there.
    RevenueStore::Add(RevenueStore::kTotal, v);
    if (auto acc = RevenueStore::Accumulate(v, RemoteConfigControl::rodiru_Threshold))
        analytics.LogEvent("ad_revenue_with_threshold",
                           {{"ad_platform", "admob"}, {"currency", "usd"}, {"value", static_cast<double>(*acc)}});
    analytics.LogEvent("paid_ad_impression", {{"currency", "usd"},
                                              {"value", v},
                                              {"ad_platform", "admob"},
                                              {"ad_format", placement},
                                              {"precision", engine::sdk::ToString(adInfo->precision)},
                                              {"ad_unit_name", ad_unit_id}});
    // Sets only source, amount and currency; unlike AdManager's record it names no network, unit
    // or placement.
    engine::sdk::AdRevenueRecord record;
    record.source = "admob_sdk";
    record.revenue = v;
    record.currency = "usd";
    Sdks::Attribution().TrackAdRevenue(record);
    engine::Debug::Log("Adjust setRevenue : {}", v);
    engine::Debug::Log("Ads Success revenue admob : {}", v);
}

namespace {

// Adds to the total of one format, on top of the overall total already updated by
// ImpressionSuccessEvent, and sends that format's own event.
void FormatEvent(const char* event, const char* format, const char* totalKey, double value, const AdValue& adValue,
                 const std::string& unit) {
    RevenueStore::Add(totalKey, value);
    Sdks::Analytics().LogEvent(event, {{"ad_platform", "admob"},
                                       {"ad_format", format},
                                       {"currency", "usd"},
                                       {"value", value},
                                       {"precision", engine::sdk::ToString(adValue.precision)},
                                       {"ad_unit_name", unit}});
}

}  // namespace

void AdsManagerAdmob::InterstitialAdOnPaidEvent(const AdValue* adValue) {
    ImpressionSuccessEvent(adValue, "Interstitial", ad_id_interstitial);
    // ImpressionSuccessEvent tolerates null by itself, but the lines below dereference the value.
    if (!adValue) return;
    // Computed in float here and for rewarded ads, but in double for banner and app-open ads, so
    // the format total can differ from the overall one in the last digits.
    const float value = static_cast<float>(adValue->valueMicros) / 1'000'000.0f;
    FormatEvent("rev_full_ad", "Interstitial", RevenueStore::kTotalFullAd, value, *adValue, ad_id_interstitial);
}

void AdsManagerAdmob::RewardedOnAdRevenuePaidEvent(const AdValue* adValue) {
    ImpressionSuccessEvent(adValue, "Rewarded_Video", ad_id_rewarded);
    if (!adValue) return;
    const float value = static_cast<float>(adValue->valueMicros) / 1'000'000.0f;
    FormatEvent("rev_reward_ad", "Rewarded_Video", RevenueStore::kTotalRewardAd, value, *adValue, ad_id_rewarded);
}

void AdsManagerAdmob::BannerOnAdRevenuePaidEvent(const AdValue* adValue) {
    ImpressionSuccessEvent(adValue, "Banner", ad_id_banner);
    if (!adValue) return;
    const double value = static_cast<double>(adValue->valueMicros) / 1'000'000.0;
    FormatEvent("rev_banner_ad", "Banner", RevenueStore::kTotalBannerAd, value, *adValue, ad_id_banner);
}

// Example: 30,000 micros add 0.03 to kTotal through ImpressionSuccessEvent and 0.03 to
// kTotalOpenAd through FormatEvent, so the format totals are parts of the overall total and must
// not be added to it.
void AdsManagerAdmob::OnAppOpenAdPaid(const AdValue* adValue) {
    ImpressionSuccessEvent(adValue, "Open_Ad", ad_id_openapp);
    if (!adValue) return;
    const double value = static_cast<double>(adValue->valueMicros) / 1'000'000.0;
    FormatEvent("rev_open_ad", "Open_Ad", RevenueStore::kTotalOpenAd, value, *adValue, ad_id_openapp);
}

}  // namespace game
