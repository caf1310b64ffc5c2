// A short session on the simulated SDKs in their automatic mode, the way the game runs them: the analytics
// module comes up, the remote values are fetched from remote_config.json, an interstitial and a rewarded
// video are watched on the overlay, a banner pays, a level is played. analytics.jsonl must then tell a reader
// exactly that, event by event, with the parameters in order.
#include <cstdlib>
#include <iostream>

#include "ads_fixture.h"
#include "game/services/app_event_tracker.h"

using game::AdManager;
using game::AppEventTracker;
using game::RemoteConfigControl;
using game::UserData;

namespace {

class SessionRunTest : public testing_support::EngineTest {
  protected:
    SessionRunTest() {
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        engine::SetWallClock(
            std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
        game::UserData::Unload();
        sims_.Install(dir_.path(), /*scripted=*/false);
        RemoteConfigControl::ResetToDefaults();
        AdManager::ResetStatics();
        game::AdsManagerAdmob::ResetStatics();
        game::Analytics::Tracker::OnFirebaseReady().clear();
    }
    ~SessionRunTest() override {
        sims_.Reset();
        game::UserData::Unload();
        engine::SetWallClock(nullptr);
    }
    testing_support::TempDir dir_;
    testing_support::SimulatedServices sims_;
};

struct Line {
    std::string event;
    std::vector<std::pair<std::string, std::string>> params;  // values as their JSON text
};

}  // namespace

TEST_F(SessionRunTest, AnalyticsFileTellsWhatHappened) {
    std::ofstream(sims_->remoteConfig->path())
        << R"({"interstitialAds_Interval": 20, "rodiru_Threshold": 0.005})";
    auto& maxSettings = sims_->mediation->core().settings;
    maxSettings.revenuePerImpression = 0.003;
    maxSettings.bannerRevenuePerImpression = 0.0004;
    maxSettings.networkName = "AppLovin";

    engine::GameObject::Create("TrackerController")->AddComponent<game::Analytics::TrackerController>();
    AdManager* ads = engine::GameObject::Create("AdManager")->AddComponent<AdManager>();
    engine::GameObject::Create("AdsManagerAdmob")->AddComponent<game::AdsManagerAdmob>();
    Step(2);
    ASSERT_TRUE(game::Analytics::Tracker::IsReady());
    EXPECT_EQ(RemoteConfigControl::interstitialAds_Interval, 20);  // fetched, for the next pacing wait
    ads->SetBannerVisibility(true);

    // The level starts; the start-up wait (30 s, begun before the fetch) runs out meanwhile.
    AppEventTracker::PushEvent_Level(game::GameMode::Track, 1, 0, true, false);
    Step(29);
    ASSERT_TRUE(ads->doneAdsInterval);

    int closed = 0, granted = 0;
    ads->ShowInterstitialAd([&] { ++closed; },
                            [] { AppEventTracker::PushEvent_Force_Ads("win_replay", true); },
                            [] { AppEventTracker::PushEvent_Force_Ads("win_replay", false); });
    Step(maxSettings.countdownSeconds + maxSettings.autoCloseAfter + 0.5);
    EXPECT_EQ(closed, 1);
    ads->ShowRewardedAd([&] { ++granted; }, "get_cash_win", nullptr);
    Step(maxSettings.countdownSeconds + maxSettings.autoCloseAfter + 0.5);
    EXPECT_EQ(granted, 1);
    AppEventTracker::PushEvent_Level(game::GameMode::Track, 1, 42.5f, false, true);

    // Read the file back as a person would: one JSON object per line.
    std::ifstream in(sims_->analytics->path());
    std::vector<Line> lines;
    std::string text;
    for (std::string raw; std::getline(in, raw);) {
        text += raw + "\n";
        auto j = nlohmann::ordered_json::parse(raw);
        ASSERT_TRUE(j.contains("t") && j.contains("utc")) << raw;
        Line l;
        if (j.contains("event")) {
            l.event = j["event"];
            for (auto it = j["params"].begin(); it != j["params"].end(); ++it)
                l.params.emplace_back(
                    it.key(), it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
        } else if (j.contains("user_id")) {
            l.event = "(user id)";
        }
        lines.push_back(l);
    }
    if (std::getenv("STL_SHOW_ANALYTICS")) std::cout << text;
    EXPECT_EQ(text.find(engine::sdk::Deployment::Current()->mediation.interstitialAdUnitId),
              std::string::npos);

    // The game's own events, in the order they happened (the revenue events are checked below).
    std::vector<std::string> story;
    for (const auto& l : lines)
        if (l.event.rfind("paid_", 0) && l.event != "ad_impression" &&
            l.event != "ad_revenue_with_threshold" && l.event.rfind("OnRewarded", 0))
            story.push_back(l.event);
    EXPECT_EQ(story, (std::vector<std::string>{"(user id)", "level_status", "ad_status", "session1_fullads_1",
                                               "day1_fullads_1", "watch_ads_force_ads_d0_1", "ad_status",
                                               "session1_rewardads_1", "day1_rewardads_1", "level_status"}));
    using P = std::vector<std::pair<std::string, std::string>>;
    std::vector<P> status, level;
    for (const auto& l : lines) {
        if (l.event == "ad_status") status.push_back(l.params);
        if (l.event == "level_status") level.push_back(l.params);
    }
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0], (P{{"action_name", "_force_ads"},
                            {"status_Ad_position", "win_replay"},
                            {"status_result", "_succeed"},
                            {"status_internet", "_yes"}}));
    EXPECT_EQ(status[1], (P{{"action_name", "_ads_reward"},
                            {"status_Ad_position", "get_cash_win"},
                            {"status_result", "_succeed"},
                            {"status_internet", "_yes"}}));
    ASSERT_EQ(level.size(), 2u);
    EXPECT_EQ(level[0],
              (P{{"action_name", "_start"}, {"game_mode", "Track"}, {"level", "1"}, {"duration", "0"}}));
    EXPECT_EQ(level[1], (P{{"action_name", "_finish"},
                           {"game_mode", "Track"},
                           {"level", "1"},
                           {"duration", "42.5"},
                           {"result", "_win"}}));

    // Revenue: each paid impression of the interstitial, the video and the banner, with the threshold event
    // whenever 0.005 US dollars have gathered.
    int paid = 0, general = 0, threshold = 0;
    for (const auto& l : lines) {
        if (l.event == "paid_ad_impression") {
            ++paid;
            std::vector<std::string> keys;
            for (const auto& [k, v] : l.params) keys.push_back(k);
            EXPECT_EQ(keys,
                      (std::vector<std::string>{"ad_unit", "ad_format", "ad_network", "currency", "value"}));
            EXPECT_EQ(l.params[0].second.front(), '<');  // the unit is named by its setting, not written out
            EXPECT_EQ(l.params[2].second, "AppLovin");
        }
        general += l.event == "ad_impression";
        threshold += l.event == "ad_revenue_with_threshold";
    }
    EXPECT_GE(paid, 3);  // interstitial, video, at least one banner refresh
    EXPECT_EQ(general, paid);
    EXPECT_GE(threshold, 1);
    EXPECT_EQ(sims_->attribution->records().size(), static_cast<size_t>(paid));
}
