// The mediation ad manager: pacing gate, closed action, rewards, retries, counters, start ad, banner.
#include "ads_fixture.h"

#include "engine/app/application.h"
#include "game/services/app_event_tracker.h"

using namespace ads_test;
using engine::sdk::SimAdFormat;
using game::AdManager;
using game::RemoteConfigControl;
using game::UserData;

namespace {

// Counts what each action of one interstitial request did, and in which order.
struct Request {
    int closed = 0, succeeded = 0, failed = 0;
    std::vector<std::string> order;
    void Ask(AdManager* m) {
        m->ShowInterstitialAd([this] { ++closed, order.push_back("closed"); },
                              [this] { ++succeeded, order.push_back("succeeded"); },
                              [this] { ++failed, order.push_back("failed"); });
    }
};

class AdManagerTest : public AdsFixture {};

}  // namespace

TEST_F(AdManagerTest, StartClosesTheGateForOneIntervalOfRealTimeAndLoadsBothFormats) {
    RemoteConfigControl::interstitialAds_Interval = 12;
    engine::LogCapture log;
    AdManager* m = StartAds();
    EXPECT_TRUE(log.Contains("interstitialAds_Interval 12"));
    EXPECT_TRUE(log.Contains("MAX SDK Initialized"));
    EXPECT_TRUE(m->sdkReady());
    EXPECT_EQ(max().pendingLoads(SimAdFormat::Interstitial), 1);
    EXPECT_EQ(max().pendingLoads(SimAdFormat::Rewarded), 1);
    EXPECT_FALSE(m->doneAdsInterval);

    // The game clock is stopped (pause screen): the pacing wait runs on real time all the same.
    engine::Time::set_timeScale(0);
    Step(11.9);
    EXPECT_FALSE(m->doneAdsInterval);
    Step(0.2);
    EXPECT_TRUE(m->doneAdsInterval);
    // ... while the banner, created 1 s of game time after initialization, is still waiting.
    EXPECT_FALSE(m->bannerCreated());
    engine::Time::set_timeScale(1);
    Step(1.05);
    EXPECT_TRUE(m->bannerCreated());
    EXPECT_EQ(max().pendingLoads(SimAdFormat::Banner), 1);
    // No key, unit id or other deployment secret reached the log.
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find(deployment().mediation.sdkKey), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(deployment().mediation.interstitialAdUnitId), std::string::npos) << line.text;
    }
}

TEST_F(AdManagerTest, SecondInterstitialWithinTheIntervalRunsOnlyItsClosedAction) {
    AdManager* m = StartAds();
    OpenGateWithInterstitialLoaded();

    Request first;
    first.Ask(m);
    EXPECT_FALSE(m->doneAdsInterval);
    EXPECT_TRUE(m->isAdShowing);
    ASSERT_TRUE(max().Display(SimAdFormat::Interstitial));
    EXPECT_EQ(first.succeeded, 1);
    EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
    EXPECT_EQ(first.closed, 0);  // the flow waits while the ad is on screen
    Step(3);
    ASSERT_TRUE(max().Close());
    EXPECT_EQ(first.closed, 1);
    EXPECT_EQ(engine::AudioListener::volume(), 1.0f);
    EXPECT_EQ(first.order, (std::vector<std::string>{"succeeded", "closed"}));
    ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Interstitial));  // the next one was requested at once

    // 29 s after the dismissal the gate is still closed: the second request only continues the flow.
    Step(29);
    Request second;
    const int shows = maxCore().showRequests(SimAdFormat::Interstitial);
    second.Ask(m);
    EXPECT_EQ(second.order, (std::vector<std::string>{"closed"}));
    EXPECT_EQ(maxCore().showRequests(SimAdFormat::Interstitial), shows);
    EXPECT_FALSE(max().hasPendingShow(SimAdFormat::Interstitial));

    // The interval counts from the end of the ad, not from its start.
    Step(1.1);
    EXPECT_TRUE(m->doneAdsInterval);
    Request third;
    third.Ask(m);
    EXPECT_TRUE(max().hasPendingShow(SimAdFormat::Interstitial));
}

TEST_F(AdManagerTest, EarnedRewardGrantsAQuarterSecondLaterAndDelaysTheNextInterstitialByAFullInterval) {
    AdManager* m = StartAds();
    OpenGateWithInterstitialLoaded();
    ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Rewarded));

    int granted = 0, failed = 0;
    m->ShowRewardedAd([&] { ++granted; }, "get_cash", [&] { ++failed; });
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
    engine::Time::set_timeScale(0);  // the grant delay is real time too
    ASSERT_TRUE(max().EarnReward());
    EXPECT_FALSE(m->doneAdsInterval);
    EXPECT_EQ(UserData::current->adsData.rewardedImpression, 1);
    Step(0.2);
    EXPECT_EQ(granted, 0);
    Step(0.1);
    EXPECT_EQ(granted, 1);
    ASSERT_TRUE(max().Close());
    engine::Time::set_timeScale(1);
    EXPECT_EQ(failed, 0);

    Step(20);
    Request r;
    r.Ask(m);
    EXPECT_EQ(r.order, (std::vector<std::string>{"closed"}));
    Step(10.2);  // a full interval after the reward
    EXPECT_TRUE(m->doneAdsInterval);
    EXPECT_EQ(granted, 1);  // the stored action ran once
}

// A claimed reward reaches storage the moment it is paid (not at the next pause or quit), so a process the
// system kills right afterwards keeps it.
TEST_F(AdManagerTest, AClaimedRewardIsSavedWhenItIsPaid) {
    AdManager* m = StartAds();
    OpenGateWithInterstitialLoaded();
    ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Rewarded));
    m->ShowRewardedAd([] { UserData::current->cash += 250; }, "get_cash", nullptr);
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
    ASSERT_TRUE(max().EarnReward());
    Step(0.3);
    const std::string saved = store_->GetString(UserData::kSettingsKey);
    EXPECT_FALSE(store_->hasUnsavedChanges());
    EXPECT_NE(saved.find("\"cash\":" + std::to_string(UserData::current->cash) + ","), std::string::npos) << saved;
    ASSERT_TRUE(max().Close());
}

// Every path of an interstitial request, each in a fresh process.
struct ClosedPath {
    const char* name;
    bool loaded;                                                   // an interstitial finished loading
    std::function<void()> before;                                  // sets the situation up
    std::function<void(engine::sdk::ScriptedAdController&)> after;  // what the SDK then does
    std::vector<std::string> order;
    bool gateClosedAfterwards;
};

class ClosedActionTest : public AdsFixture, public testing::WithParamInterface<ClosedPath> {};

TEST_P(ClosedActionTest, ClosedActionRunsExactlyOnce) {
    const ClosedPath& c = GetParam();
    AdManager* m = StartAds();
    if (c.loaded) {
        ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Interstitial));
    }
    Step(RemoteConfigControl::interstitialAds_Interval + 0.1);
    c.before();
    Request r;
    r.Ask(m);
    c.after(max());
    // Whatever comes later (more frames, the resume after the ad, the next load) does not run it again.
    Step(1);
    if (max().SucceedLoad(SimAdFormat::Interstitial)) Step(0.1);
    EXPECT_EQ(r.order, c.order);
    EXPECT_EQ(r.closed, 1);
    EXPECT_EQ(m->doneAdsInterval, !c.gateClosedAfterwards);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ClosedActionTest,
    testing::Values(
        ClosedPath{"ShownAndHidden", true, [] {},
                   [](engine::sdk::ScriptedAdController& s) {
                       ASSERT_TRUE(s.Display(SimAdFormat::Interstitial));
                       ASSERT_TRUE(s.Close());
                   },
                   {"succeeded", "closed"}, true},
        ClosedPath{"DisplayFailure", true, [] {},
                   [](engine::sdk::ScriptedAdController& s) { ASSERT_TRUE(s.FailDisplay(SimAdFormat::Interstitial)); },
                   {"failed", "closed"}, true},
        ClosedPath{"NotReady", false, [] {}, [](engine::sdk::ScriptedAdController&) {}, {"failed", "closed"}, false},
        ClosedPath{"RemovedAds", true, [] { UserData::current->adsData.removedAds = true; },
                   [](engine::sdk::ScriptedAdController&) {}, {"closed"}, false},
        ClosedPath{"GateClosed", true, [] { AdManager::Instance()->SetAdsInterval(); },
                   [](engine::sdk::ScriptedAdController&) {}, {"closed"}, true}),
    [](const testing::TestParamInfo<ClosedPath>& p) { return std::string(p.param.name); });

TEST_F(AdManagerTest, RewardedWithoutAnAdShowsTheToastAndGrantsNothing) {
    AdManager* m = StartAds();
    auto* platform = engine().headlessPlatform();
    ASSERT_NE(platform, nullptr);
    int granted = 0, failed = 0;
    m->ShowRewardedAd([&] { ++granted; }, "repair_car", [&] { ++failed; });
    Step(1);
    EXPECT_EQ(granted, 0);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(platform->toasts, (std::vector<std::string>{"No Ads Available"}));
    EXPECT_FALSE(m->isAdShowing);
    EXPECT_EQ(AdManager::rewardAdsPosition, "repair_car");

    // With ads switched off by the developer cheat the reward comes 0.25 s later without any ad.
    m->adsEnable = false;
    m->ShowRewardedAd([&] { ++granted; }, "get_diamond", nullptr);
    EXPECT_TRUE(m->isAdShowing);
    Step(0.2);
    EXPECT_EQ(granted, 0);
    Step(0.1);
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(UserData::current->adsData.rewardedImpression, 0);
    EXPECT_EQ(platform->toasts.size(), 1u);
}

TEST_F(AdManagerTest, ClosingARewardedVideoEarlyOrAFailedDisplayRunsNothing) {
    AdManager* m = StartAds();
    ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Rewarded));
    int granted = 0, failed = 0;
    m->ShowRewardedAd([&] { ++granted; }, "skip_level", [&] { ++failed; });
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
    // The player presses the overlay's close button before the countdown ends.
    ASSERT_NE(maxCore().overlay().closeButton(), nullptr);
    maxCore().overlay().closeButton()->Press();
    Step(2);
    EXPECT_EQ(granted + failed, 0);
    EXPECT_FALSE(maxCore().overlay().fullscreenVisible());
    EXPECT_EQ(max().pendingLoads(SimAdFormat::Rewarded), 1);  // the next video is on its way

    ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Rewarded));
    m->ShowRewardedAd([&] { ++granted; }, "skip_level", [&] { ++failed; });
    ASSERT_TRUE(max().FailDisplay(SimAdFormat::Rewarded));
    Step(2);
    EXPECT_EQ(granted + failed, 0);
    EXPECT_EQ(max().pendingLoads(SimAdFormat::Rewarded), 1);
}

TEST_F(AdManagerTest, LoadFailuresRetryWithDoublingDelaysOnTheGameClock) {
    AdManager* m = StartAds();
    for (SimAdFormat format : {SimAdFormat::Interstitial, SimAdFormat::Rewarded}) {
        SCOPED_TRACE(engine::sdk::ToString(format));
        for (double delay : {2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 64.0}) {
            SCOPED_TRACE(delay);
            ASSERT_TRUE(max().FailLoad(format));
            Step(delay - 0.05);
            EXPECT_EQ(max().pendingLoads(format), 0);
            Step(0.1);
            ASSERT_EQ(max().pendingLoads(format), 1);
        }
        EXPECT_EQ(format == SimAdFormat::Interstitial ? m->interstitialRetryAttempt : m->rewardedRetryAttempt, 7);
        // A success resets the count: the next failure waits 2 s again.
        ASSERT_TRUE(max().SucceedLoad(format));
        EXPECT_EQ(format == SimAdFormat::Interstitial ? m->interstitialRetryAttempt : m->rewardedRetryAttempt, 0);
    }
}

TEST_F(AdManagerTest, RetriesWaitWhileTheGameIsPaused) {
    AdManager* m = StartAds();
    ASSERT_TRUE(max().FailLoad(SimAdFormat::Interstitial));
    engine::Time::set_timeScale(0);
    Step(100);
    EXPECT_EQ(max().pendingLoads(SimAdFormat::Interstitial), 0);
    engine::Time::set_timeScale(1);
    Step(2.05);
    EXPECT_EQ(max().pendingLoads(SimAdFormat::Interstitial), 1);
    EXPECT_EQ(m->interstitialRetryAttempt, 1);
}

TEST_F(AdManagerTest, ImpressionCountsSendSessionDayAndMilestoneEvents) {
    AdManager* m = StartAds();
    MakeAnalyticsReady();
    ASSERT_EQ(UserData::current->session, 1);
    ASSERT_EQ(UserData::current->dayActive, 1);
    auto showOne = [&] {
        m->doneAdsInterval = true;
        ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Interstitial));
        m->ShowInterstitialAd(nullptr, nullptr, nullptr);
        ASSERT_TRUE(max().Display(SimAdFormat::Interstitial));
        ASSERT_TRUE(max().Close());
    };
    UserData::current->adsData.interstitialImpression = 9;
    sims_->analytics->ClearRecords();
    showOne();  // the 10th
    EXPECT_EQ(Events(), (std::vector<std::string>{"session1_fullads_10", "day1_fullads_10", "watch_ads_force_ads_d0_10"}));
    sims_->analytics->ClearRecords();
    showOne();  // the 11th: no count events
    EXPECT_TRUE(Events().empty());
    UserData::current->adsData.interstitialImpression = 16;
    showOne();  // the 17th on day one: the milestone only
    EXPECT_EQ(Events(), (std::vector<std::string>{"watch_ads_force_ads_d0_17"}));

    // Rewarded: the reward event (an ad status record), then the session and day counts.
    sims_->analytics->ClearRecords();
    ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Rewarded));
    m->ShowRewardedAd(nullptr, "x2_daily_reward", nullptr);
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
    ASSERT_TRUE(max().EarnReward());
    EXPECT_EQ(Events(), (std::vector<std::string>{"ad_status", "session1_rewardads_1", "day1_rewardads_1"}));
    EXPECT_EQ(Params("ad_status"), (std::vector<std::pair<std::string, std::string>>{
                                       {"action_name", "_ads_reward"},
                                       {"status_Ad_position", "x2_daily_reward"},
                                       {"status_result", "_succeed"},
                                       {"status_internet", "_yes"}}));
}

TEST_F(AdManagerTest, CountEventsOfLaterSessionsAndDaysStaySilent) {
    AdManager* m = StartAds();
    MakeAnalyticsReady();
    UserData::current->session = 3;
    UserData::current->dayActive = 2;
    sims_->analytics->ClearRecords();
    m->doneAdsInterval = true;
    ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Interstitial));
    m->ShowInterstitialAd(nullptr, nullptr, nullptr);
    ASSERT_TRUE(max().Display(SimAdFormat::Interstitial));
    ASSERT_TRUE(max().Close());
    EXPECT_TRUE(Events().empty());  // the first impression, but not of a first session or day: no milestone
    EXPECT_EQ(UserData::current->adsData.interstitialImpression, 1);
}

TEST_F(AdManagerTest, BannerImpressionsLogTheirMilestonesAndVisibilityFollowsTheRequests) {
    AdManager* m = StartAds();
    m->SetBannerVisibility(true);  // asked before the banner exists
    Step(1.05);
    ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Banner));
    EXPECT_TRUE(sims_->mediation->bannerShown());
    EXPECT_TRUE(maxCore().overlay().bannerVisible());
    m->SetBannerVisibility(false);
    EXPECT_FALSE(sims_->mediation->bannerShown());
    EXPECT_FALSE(m->IsBannerVisible());
    m->SetBannerVisibility(true);

    UserData::current->dayActive = 5;  // banner milestones do not depend on the day
    UserData::current->adsData.bannerImpression = 16;
    std::vector<std::vector<std::string>> perImpression;
    for (int i = 0; i < 5; ++i) {  // the 17th .. 21st impressions
        sims_->analytics->ClearRecords();
        ASSERT_TRUE(max().PayRevenue(SimAdFormat::Banner, 0.0003));
        std::vector<std::string> milestones;
        for (const auto& e : Events())
            if (e.rfind("watch_ads_", 0) == 0) milestones.push_back(e);
        perImpression.push_back(milestones);
    }
    EXPECT_EQ(perImpression, (std::vector<std::vector<std::string>>{
                                 {"watch_ads_banner_ads_17"}, {"watch_ads_banner_ads_18"}, {}, {},
                                 {"watch_ads_banner_ads_21"}}));
    EXPECT_EQ(UserData::current->adsData.bannerImpression, 21);

    // Removed ads: the banner is not shown again.
    m->SetBannerVisibility(false);
    UserData::current->adsData.removedAds = true;
    m->SetBannerVisibility(true);
    EXPECT_FALSE(sims_->mediation->bannerShown());
}

TEST_F(AdManagerTest, ReturnFromTheBackgroundAsksForTheStartAdUnlessTheGameShowedAnAd) {
    AdManager* m = StartAds();
    MakeAnalyticsReady();
    OpenGateWithInterstitialLoaded();
    ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Rewarded));

    // A rewarded video pauses the game while it is on screen; the resume after it shows nothing.
    m->ShowRewardedAd(nullptr, "get_cash", nullptr);
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
    Frames(1);
    EXPECT_TRUE(engine().facts().isPaused);
    ASSERT_TRUE(max().Close());
    Frames(1);
    EXPECT_FALSE(engine().facts().isPaused);
    EXPECT_FALSE(m->isAdShowing);
    EXPECT_FALSE(max().hasPendingShow(SimAdFormat::Interstitial));
    EXPECT_FALSE(admobCore().showing());

    // The home button: on return a mediation interstitial is the start ad (the gate is open again).
    m->doneAdsInterval = true;
    sims_->analytics->ClearRecords();
    engine().PostAppEvent(engine::AppEvent::Pause);
    engine().PostAppEvent(engine::AppEvent::Resume);
    Frames(1);
    ASSERT_TRUE(max().Display(SimAdFormat::Interstitial));
    EXPECT_EQ(Params("ad_status"), (std::vector<std::pair<std::string, std::string>>{
                                       {"action_name", "_force_ads"},
                                       {"status_Ad_position", "open_ads"},
                                       {"status_result", "_succeed"},
                                       {"status_internet", "_yes"}}));
    ASSERT_TRUE(max().Close());
    Frames(1);  // its own resume is swallowed

    // Ready but the gate is closed: nothing at all.
    ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Interstitial));
    const int shows = maxCore().showRequests(SimAdFormat::Interstitial);
    engine().PostAppEvent(engine::AppEvent::Pause);
    engine().PostAppEvent(engine::AppEvent::Resume);
    Frames(1);
    EXPECT_EQ(maxCore().showRequests(SimAdFormat::Interstitial), shows);
    EXPECT_EQ(admobCore().showRequests(SimAdFormat::AppOpen), 0);
}

TEST_F(AdManagerTest, StartAdFallsBackToTheAppOpenAdWhenNoInterstitialIsReady) {
    AdManager* m = StartAds();
    ASSERT_TRUE(admob().SucceedLoad(SimAdFormat::AppOpen));
    Frames(1);
    int done = 0;
    m->ShowAdUnit_StartAds([&] { ++done; }, "show_open_ads_loading");
    EXPECT_EQ(done, 0);
    ASSERT_TRUE(admob().Display(SimAdFormat::AppOpen));
    Frames(1);
    EXPECT_TRUE(admobManager_->isShowingAppOpenAds);
    EXPECT_EQ(game::AdsManagerAdmob::openAdPosition, "show_open_ads_loading_openads_admob");
    ASSERT_TRUE(admob().Close());
    Frames(1);
    EXPECT_EQ(done, 1);

    // Removed ads: the start ad completes at once.
    UserData::current->adsData.removedAds = true;
    m->ShowAdUnit_StartAds([&] { ++done; }, "back_game");
    EXPECT_EQ(done, 2);
}

TEST_F(AdManagerTest, WithoutDeploymentSettingsNoSdkStartsAndEveryRequestStillCompletes) {
    engine::sdk::Deployment::Install(std::nullopt);
    engine::LogCapture log;
    AdManager* m = engine::GameObject::Create("AdManager")->AddComponent<AdManager>();
    engine::GameObject::Create("AdsManagerAdmob")->AddComponent<game::AdsManagerAdmob>();
    Frames(1);
    EXPECT_TRUE(log.Contains(engine::LogChannel::Engine, "no deployment settings are installed"));
    EXPECT_FALSE(max().CompleteInitialization());  // never asked to initialize
    EXPECT_FALSE(admob().CompleteInitialization());
    Step(RemoteConfigControl::interstitialAds_Interval + 0.1);
    Request r;
    r.Ask(m);
    EXPECT_EQ(r.order, (std::vector<std::string>{"failed", "closed"}));
    int done = 0, granted = 0;
    m->ShowAdUnit_StartAds([&] { ++done; }, "show_open_ads_loading");
    m->ShowRewardedAd([&] { ++granted; }, "get_cash", nullptr);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(granted, 0);
    EXPECT_EQ(engine().headlessPlatform()->toasts, (std::vector<std::string>{"No Ads Available"}));
}
