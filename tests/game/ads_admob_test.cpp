// The direct ad network manager: the app-open ad and its blocking, retries on the real clock, its
// interstitial and rewarded video sharing the mediation manager's gate, the banner height. Its SDK calls back
// from a thread of its own, so every step below lets one frame run for the forwarded handler.
#include "ads_fixture.h"

#include "game/ads/revenue_store.h"
#include "sdk/main_thread.h"
#include "sdk/toast.h"

using namespace ads_test;
using engine::sdk::SimAdFormat;
using game::AdManager;
using game::AdsManagerAdmob;
using game::RemoteConfigControl;
using game::UserData;

namespace {

class AdmobTest : public AdsFixture {
  protected:
    // Loads an app-open ad (the answer is forwarded to the next frame).
    void LoadAppOpen() {
        ASSERT_TRUE(admob().SucceedLoad(SimAdFormat::AppOpen));
        Frames(1);
        ASSERT_TRUE(admobManager_->appOpenAd);
    }
    // Shows the loaded app-open ad and dismisses it; returns how often `done` ran.
    int ShowAndDismissAppOpen() {
        int done = 0;
        admobManager_->ShowAppOpenAd([&] { ++done; }, "back_game");
        EXPECT_TRUE(admob().Display(SimAdFormat::AppOpen));
        Frames(1);
        EXPECT_TRUE(admob().Close());
        Frames(1);
        return done;
    }
};

}  // namespace

TEST_F(AdmobTest, LoadFailuresRetryAfterTwoFourThenSixSecondsOfRealTime) {
    StartAds();
    engine::Time::set_timeScale(0);  // the pause screen does not hold these retries
    for (SimAdFormat format : {SimAdFormat::Interstitial, SimAdFormat::Rewarded, SimAdFormat::AppOpen}) {
        SCOPED_TRACE(engine::sdk::ToString(format));
        for (double delay : {2.0, 4.0, 6.0, 6.0}) {
            SCOPED_TRACE(delay);
            ASSERT_TRUE(admob().FailLoad(format));
            Frames(1);
            Step(delay - 0.1);
            EXPECT_EQ(admob().pendingLoads(format), 0);
            Step(0.15);
            ASSERT_EQ(admob().pendingLoads(format), 1);
        }
    }
    EXPECT_EQ(admobManager_->interstitialRetryAttempt, 4);
    EXPECT_EQ(admobManager_->appOpenRetryAttemp, 4);

    // A loaded interstitial starts counting again; the app-open count is never reset within a process.
    ASSERT_TRUE(admob().SucceedLoad(SimAdFormat::Interstitial));
    ASSERT_TRUE(admob().SucceedLoad(SimAdFormat::AppOpen));
    Frames(1);
    EXPECT_EQ(admobManager_->interstitialRetryAttempt, 0);
    EXPECT_EQ(admobManager_->appOpenRetryAttemp, 4);
    engine::Time::set_timeScale(1);
    EXPECT_EQ(ShowAndDismissAppOpen(), 1);
    ASSERT_TRUE(admob().FailLoad(SimAdFormat::AppOpen));  // the reload after the dismissal
    Frames(1);
    Step(5.8);
    EXPECT_EQ(admob().pendingLoads(SimAdFormat::AppOpen), 0);  // 6 s, not 2 s
    Step(0.3);
    EXPECT_EQ(admob().pendingLoads(SimAdFormat::AppOpen), 1);
}

TEST_F(AdmobTest, AppOpenAdIsBlockedForFiveSecondsAfterItsDismissal) {
    AdManager* m = StartAds();
    MakeAnalyticsReady();
    LoadAppOpen();
    sims_->analytics->ClearRecords();
    EXPECT_EQ(ShowAndDismissAppOpen(), 1);
    // The ad paused the game while it was up; the resume after it cleared the flag and asked for nothing.
    EXPECT_FALSE(m->isAdShowing);
    EXPECT_FALSE(admob().hasPendingShow(SimAdFormat::AppOpen));
    EXPECT_FALSE(max().hasPendingShow(SimAdFormat::Interstitial));
    EXPECT_EQ(Events(), (std::vector<std::string>{"show_admod", "ad_status"}));
    EXPECT_EQ(Params("ad_status"), (std::vector<std::pair<std::string, std::string>>{
                                       {"action_name", "_force_ads"},
                                       {"status_Ad_position", "back_game_openads_admob"},
                                       {"status_result", "_succeed"},
                                       {"status_internet", "_yes"}}));
    EXPECT_FALSE(admobManager_->appOpenAd);  // destroyed; the next one is loading
    LoadAppOpen();

    int done = 0;
    Step(4.8);
    admobManager_->ShowAppOpenAd([&] { ++done; }, "back_game");
    EXPECT_EQ(done, 1);  // still blocked: completes at once, nothing shown
    EXPECT_FALSE(admob().hasPendingShow(SimAdFormat::AppOpen));
    Step(0.3);
    admobManager_->ShowAppOpenAd([&] { ++done; }, "back_game");
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(admob().hasPendingShow(SimAdFormat::AppOpen));
}

TEST_F(AdmobTest, AppOpenAdTwoHoursOldIsNeverShownNorReplaced) {
    StartAds();
    LoadAppOpen();
    engine().Step(2 * 60 * 60 - 2, 1.0);
    int done = 0;
    admobManager_->ShowAppOpenAd([&] { ++done; }, "show_open_ads_loading");
    EXPECT_TRUE(admob().hasPendingShow(SimAdFormat::AppOpen) || admobCore().showing());
    ASSERT_TRUE(admob().FailDisplay(SimAdFormat::AppOpen));  // fails to present: completes, reloads, no block
    Frames(1);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(admobManager_->blockAppOpenAd);
    ASSERT_EQ(admob().pendingLoads(SimAdFormat::AppOpen), 1);

    // Kept loaded but not refreshed: the next ad loads now and is fine for two hours from now.
    LoadAppOpen();
    engine().Step(2 * 60 * 60 + 1, 1.0);
    const int loads = admobCore().loadRequests(SimAdFormat::AppOpen);
    admobManager_->ShowAppOpenAd([&] { ++done; }, "back_game");
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(admob().hasPendingShow(SimAdFormat::AppOpen));
    EXPECT_EQ(admobCore().loadRequests(SimAdFormat::AppOpen), loads);
    EXPECT_TRUE(admobManager_->appOpenAd);
}

TEST_F(AdmobTest, NoAppOpenAdAndNoNetworkCompletesAtOnceAndSaysWhy) {
    StartAds();
    LoadAppOpen();
    ShowAndDismissAppOpen();
    ASSERT_TRUE(admob().FailLoad(SimAdFormat::AppOpen, "No network connection"));
    Frames(1);
    Step(5.1);  // unblocked, nothing loaded, the load time of the last ad is recent
    engine().facts().reachability = engine::NetworkReachability::NotReachable;
    sims_->analytics->ClearRecords();
    int done = 0;
    admobManager_->ShowAppOpenAd([&] { ++done; }, "back_game");
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"OpenAdNotReady_InternetNotReady", "InterstitialNotReady"}));

    // Removed ads: nothing at all.
    UserData::current->adsData.removedAds = true;
    sims_->analytics->ClearRecords();
    admobManager_->ShowAppOpenAd([&] { ++done; }, "back_game");
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(Events().empty());
}

TEST_F(AdmobTest, InterstitialSharesTheMediationGateAndItsCloseRunsOnce) {
    AdManager* m = StartAds();
    MakeAnalyticsReady();
    ASSERT_TRUE(admob().SucceedLoad(SimAdFormat::Interstitial));
    Frames(1);
    ASSERT_TRUE(admobManager_->IsInterReady());

    int closed = 0;
    admobManager_->ShowInterstitialAd([&] { ++closed; }, "win_replay");  // the start-up gate is closed
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(admob().hasPendingShow(SimAdFormat::Interstitial));

    Step(RemoteConfigControl::interstitialAds_Interval + 0.1);
    ASSERT_TRUE(m->doneAdsInterval);
    admobManager_->ShowInterstitialAd([&] { ++closed; }, "win_replay");
    EXPECT_FALSE(m->doneAdsInterval);
    EXPECT_TRUE(m->isAdShowing);
    ASSERT_TRUE(admob().Display(SimAdFormat::Interstitial));
    Frames(1);
    EXPECT_TRUE(admobManager_->blockAppOpenAd);
    EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
    sims_->analytics->ClearRecords();
    ASSERT_TRUE(admob().Close());
    Frames(1);
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(engine::AudioListener::volume(), 1.0f);
    EXPECT_EQ(Params("ad_status"), (std::vector<std::pair<std::string, std::string>>{
                                       {"action_name", "_force_ads"},
                                       {"status_Ad_position", "win_replay_admob"},
                                       {"status_result", "_succeed"}}));  // no internet field after a close
    EXPECT_EQ(admob().pendingLoads(SimAdFormat::Interstitial), 1);

    // The mediation gate stays closed one interval after the close; the app-open block ends after 5 s.
    Step(5.1);
    EXPECT_FALSE(admobManager_->blockAppOpenAd);
    Step(RemoteConfigControl::interstitialAds_Interval - 5.3);
    EXPECT_FALSE(m->doneAdsInterval);
    Step(0.3);
    EXPECT_TRUE(m->doneAdsInterval);

    // Not loaded (the reload is still pending): closes at once and reports the failure.
    sims_->analytics->ClearRecords();
    admobManager_->ShowInterstitialAd([&] { ++closed; }, "lose_retry");
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(Events(), (std::vector<std::string>{"ad_status", "InterstitialNotReady_Admob"}));
    EXPECT_EQ(Params("ad_status").at(2), (std::pair<std::string, std::string>{"status_result", "_fail"}));
}

TEST_F(AdmobTest, RewardedPaysWhenEarnedAndReportsWhenNothingIsReady) {
    StartAds();
    MakeAnalyticsReady();
    int granted = 0, failed = 0;
    admobManager_->ShowRewardedAd([&] { ++granted; }, "unlock_car", [&] { ++failed; });
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "No internet connection!");
    EXPECT_EQ(Count("RewardedVideoAdNotReady_Admob"), 1u);

    ASSERT_TRUE(admob().SucceedLoad(SimAdFormat::Rewarded));
    Frames(1);
    EXPECT_EQ(Count("OnRewardedAdLoaded_Admob"), 1u);
    admobManager_->ShowRewardedAd([&] { ++granted; }, "unlock_car", [&] { ++failed; });
    ASSERT_TRUE(admob().Display(SimAdFormat::Rewarded));
    ASSERT_TRUE(admob().EarnReward());
    EXPECT_EQ(granted, 0);  // forwarded: nothing happens on the SDK's thread
    Frames(1);
    EXPECT_EQ(granted, 1);
    ASSERT_TRUE(admob().Close());
    Frames(1);
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(admobManager_->blockAppOpenAd);
    EXPECT_FALSE(AdManager::Instance()->doneAdsInterval);
    EXPECT_EQ(Count("OnUserEarnedReward"), 1u);
    EXPECT_EQ(Count("OnRewardedAdClosed_Admob"), 1u);
    EXPECT_EQ(admob().pendingLoads(SimAdFormat::Rewarded), 1);
}

TEST_F(AdmobTest, BannerHeightFollowsTheScreenDensityAndHeight) {
    struct Case {
        float dpi;
        int height;
        float expected;
    };
    for (const Case& c : std::vector<Case>{{160, 1280, 90},
                                           {160, 600, 50},
                                           {480, 1080, 96},
                                           {160, 400, 32},
                                           {240, 1080, 75},
                                           {400, 1200, 125}})  // d = 2.5 rounds to 2, not 3
        EXPECT_FLOAT_EQ(AdsManagerAdmob::GetBannerHeight(c.dpi, c.height), c.expected)
            << c.dpi << " " << c.height;
}

// ---- callbacks that arrive on another thread ----

class CallbackThreadTest : public AdsFixture {};

TEST_F(CallbackThreadTest, MediationCallbacksFromAnotherThreadWaitForTheMainThread) {
    max().DeliverOnWorkerThread(true);
    AdManager* m = StartAds();
    MakeAnalyticsReady();
    ASSERT_TRUE(max().FailLoad(SimAdFormat::Interstitial));
    EXPECT_EQ(m->interstitialRetryAttempt, 0);  // delivered, not yet handled
    Frames(1);
    EXPECT_EQ(m->interstitialRetryAttempt, 1);
    Step(2.1);
    ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Interstitial));
    Step(RemoteConfigControl::interstitialAds_Interval);

    std::vector<std::thread::id> threads;
    int closed = 0, succeeded = 0;
    m->ShowInterstitialAd([&] { ++closed, threads.push_back(std::this_thread::get_id()); },
                          [&] { ++succeeded, threads.push_back(std::this_thread::get_id()); }, nullptr);
    ASSERT_TRUE(max().Display(SimAdFormat::Interstitial));
    EXPECT_EQ(succeeded, 0);
    EXPECT_EQ(engine::AudioListener::volume(), 1.0f);
    Frames(1);
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
    ASSERT_TRUE(max().PayRevenue(SimAdFormat::Interstitial, 0.003));
    ASSERT_TRUE(max().Close());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(UserData::current->adsData.interstitialImpression, 0);
    EXPECT_FLOAT_EQ(game::RevenueStore::Get(game::RevenueStore::kTotal), 0.0f);
    Frames(1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(UserData::current->adsData.interstitialImpression, 1);
    EXPECT_FLOAT_EQ(game::RevenueStore::Get(game::RevenueStore::kTotal), 0.003f);
    EXPECT_EQ(threads, (std::vector<std::thread::id>{mainThread_, mainThread_}));
    for (const auto& r : sims_->analytics->records()) EXPECT_TRUE(r.onMainThread) << r.name;
    EXPECT_NE(maxCore().workerThreadId(), std::thread::id());
    EXPECT_NE(maxCore().workerThreadId(), mainThread_);
}

TEST_F(CallbackThreadTest, AdNetworkCallbacksRaiseOnlyTheBlockFlagBeforeTheMainThreadRuns) {
    AdManager* m = StartAds();
    MakeAnalyticsReady();
    ASSERT_NE(admobCore().workerThreadId(), mainThread_);
    ASSERT_TRUE(admob().SucceedLoad(SimAdFormat::Interstitial));
    ASSERT_TRUE(admob().SucceedLoad(SimAdFormat::Rewarded));
    Frames(1);
    Step(RemoteConfigControl::interstitialAds_Interval + 0.1);

    std::vector<std::thread::id> threads;
    admobManager_->ShowInterstitialAd([&] { threads.push_back(std::this_thread::get_id()); }, "exit_shop");
    ASSERT_TRUE(admob().Display(SimAdFormat::Interstitial));
    EXPECT_TRUE(admobManager_->blockAppOpenAd);      // raised on the SDK's thread, as allowed
    EXPECT_EQ(engine::AudioListener::volume(), 1.0f);  // everything else waits for the frame
    Frames(1);
    EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
    ASSERT_TRUE(admob().PayRevenue(SimAdFormat::Interstitial, 0.002));
    ASSERT_TRUE(admob().Close());
    EXPECT_TRUE(threads.empty());
    EXPECT_EQ(Count("paid_ad_impression"), 0u);
    const size_t pending = engine::sdk::MainThread::pendingCount();
    EXPECT_GE(pending, 2u);
    Frames(1);
    EXPECT_EQ(threads, (std::vector<std::thread::id>{mainThread_}));
    EXPECT_EQ(Count("paid_ad_impression"), 1u);
    EXPECT_EQ(Count("rev_full_ad"), 1u);
    EXPECT_FALSE(m->doneAdsInterval);
    for (const auto& r : sims_->analytics->records()) EXPECT_TRUE(r.onMainThread) << r.name;
    for (const auto& r : sims_->attribution->records()) EXPECT_EQ(r.source, "admob_sdk");

    // A manager destroyed while its callbacks are in flight: the forwarded work finds nothing and does
    // nothing.
    admobManager_->ShowRewardedAd(nullptr, "get_cash", nullptr);
    ASSERT_TRUE(admob().Display(SimAdFormat::Rewarded));
    Frames(1);
    ASSERT_TRUE(admob().EarnReward());  // delivered on the SDK's thread, waiting for the next frame
    engine::DestroyImmediate(admobManager_->gameObject());
    Frames(2);
    EXPECT_EQ(Count("OnUserEarnedReward"), 0u);
}
