// The simulated app services and attribution: readable JSON lines flushed one by one, the remote
// configuration file and its fetch outcomes, the dependency check, the toast, work forwarded to the main
// thread.
#include "sdk_fixture.h"

#include "engine/ui/text.h"
#include "sdk/main_thread.h"
#include "sdk/sim/jsonl_file.h"
#include "sdk/toast.h"

using namespace sdk_test;
using engine::sdk::FetchOutcome;
using engine::sdk::LastFetchStatus;
using engine::sdk::TaskStatus;

namespace {

// Adds two helpers to the SDK fixture for the remote configuration tests, in which a local file
// plays the server: WriteServer sets what the server holds, and Fetch runs one complete request
// against it.
class SimulatedServicesTest : public SdkTest {
  protected:
    // The stream opens without append mode, so each call replaces the whole file. The temporary
    // stream closes at the end of the statement, which puts the text on disk before the next fetch
    // can read it.
    void WriteServer(const std::string& text) {
        std::ofstream(sims_->remoteConfig->path(), std::ios::binary) << text;
    }
    // Starts a fetch and lets it answer; returns how the task ended.
    TaskStatus Fetch(double cacheExpiration = 0) {
        // Stays empty until the callback runs, so a fetch without an answer can be told from one
        // that ended with some status. The callback writes to this local by reference, so the
        // answer has to come within the Step below.
        std::optional<TaskStatus> status;
        sims_->remoteConfig->Fetch(cacheExpiration, [&](TaskStatus s) {
            EXPECT_TRUE(engine::sdk::MainThread::IsMainThread());
            status = s;
        });
        // The extra 0.05 s carries the clock past the moment the answer is due. Stepping exactly
        // the latency could leave the answer for the next frame.
        Step(sims_->remoteConfig->fetchLatency + 0.05);
        EXPECT_TRUE(status.has_value());
        // Canceled stands in for a missing answer. No test in this class expects it, so the
        // caller's comparison fails as well as the check above.
        return status.value_or(TaskStatus::Canceled);
    }
};

}  // namespace

TEST_F(SimulatedServicesTest, AnalyticsLinesAreReadableFlushedAtOnceAndKeepParameterOrder) {
    auto& a = *sims_->analytics;
    ASSERT_EQ(a.path(), dir_.path() / "analytics.jsonl");
    // Moves engine time to 1.5 s, which is the "t" expected in the ad_status line below.
    Step(1.5);
    a.SetUserId("device-1");
    a.LogEvent("ad_status", {{"action_name", "_force_ads"}, {"status_Ad_position", "win_replay"}});
    // Read while the SDK still has the file open: the line is on disk already.
    auto lines = ReadLines(a.path());
    // An assertion rather than an expectation, as lines[1] is read further down and a shorter list
    // would be indexed out of bounds.
    ASSERT_EQ(lines.size(), 2u);
    a.LogEvent("paid_ad_impression",
               {{"currency", "usd"},
                {"value", 0.001234},
                {"level", 3},
                {"ad_unit_name", engine::sdk::Deployment::Current()->adNetwork.rewardedAdUnitId}});
    a.SetUserProperty("unlock_level", "4");
    a.LogEvent("watch_ads_banner_ads_17");
    lines = ReadLines(a.path());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(
        lines[1],
        R"({"t":1.5,"utc":"2026-12-22T10:00:00Z","event":"ad_status","params":{"action_name":"_force_ads","status_Ad_position":"win_replay"}})");
    // ordered_json keeps the keys in the order they have in the text. The plain json type sorts
    // them, which would put ad_unit_name first and hide a wrong order in the file.
    auto paid = nlohmann::ordered_json::parse(lines[2]);
    std::vector<std::string> keys;
    for (auto it = paid["params"].begin(); it != paid["params"].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"currency", "value", "level", "ad_unit_name"}));
    EXPECT_EQ(paid["params"]["value"], 0.001234);
    EXPECT_EQ(paid["params"]["level"], 3);
    // An ad unit id is written as the name of its setting, never in the clear.
    EXPECT_EQ(paid["params"]["ad_unit_name"], "<ad_network.rewarded_ad_unit_id>");
    // Searches the raw text of the whole file, so the id would also be found if it had slipped
    // into another line or another field.
    EXPECT_EQ(ReadAll(a.path()).find(engine::sdk::Deployment::Current()->adNetwork.rewardedAdUnitId),
              std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(lines[3])["user_property"], "unlock_level");
    // An event logged without parameters still gets an empty "params" object. A key left out would
    // read as null here and fail the comparison.
    EXPECT_EQ(nlohmann::json::parse(lines[4])["params"], nlohmann::json::object());

    // A second run appends to the same file.
    engine::sdk::SimulatedAnalytics again(a.path());
    again.LogEvent("session1_fullads_1");
    EXPECT_EQ(ReadLines(a.path()).size(), 6u);
}

// Covers the difference between an optional field that was set to an empty string and one that was
// not set at all.
TEST_F(SimulatedServicesTest, AttributionRecordsLeaveOutUnsetFieldsAndHideUnitIds) {
    engine::sdk::AdRevenueRecord r;
    r.source = "applovin_max_sdk";
    r.revenue = 0.002;
    r.currency = "USD";
    r.network = "AppLovin";
    r.adUnit = engine::sdk::Deployment::Current()->mediation.interstitialAdUnitId;
    // Set, though empty: the record must show "placement":"" instead of dropping the key.
    r.placement = "";
    sims_->attribution->TrackAdRevenue(r);
    // The three empty braces leave network, ad unit and placement unset, so the second record
    // holds just source, revenue and currency.
    sims_->attribution->TrackAdRevenue({"admob_sdk", 0.001, "usd", {}, {}, {}});
    auto lines = ReadLines(dir_.path() / "attribution.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    // Both sides are parsed first, so key order and the line breaks in the raw string do not
    // matter. The objects must still match in full: an extra key, even one holding null, would
    // fail.
    EXPECT_EQ(nlohmann::json::parse(lines[0])["ad_revenue"],
              nlohmann::json::parse(R"({"source":"applovin_max_sdk","revenue":0.002,"currency":"USD",
                "network":"AppLovin","ad_unit":"<mediation.interstitial_ad_unit_id>","placement":""})"));
    EXPECT_EQ(nlohmann::json::parse(lines[1])["ad_revenue"],
              nlohmann::json::parse(R"({"source":"admob_sdk","revenue":0.001,"currency":"usd"})"));
}

// The parent folder does not exist, so opening the file for appending fails. Both lines are
// dropped without an exception, and the second attempt adds no second warning.
TEST_F(SimulatedServicesTest, AnUnwritableFileWarnsOnceAndDropsLines) {
    engine::LogCapture log;
    engine::sdk::JsonLinesFile f(dir_.path() / "no-such-folder" / "analytics.jsonl");
    f.Append({{"event", "a"}});
    f.Append({{"event", "b"}});
    EXPECT_EQ(f.linesWritten(), 0u);
    int warnings = 0;
    // The comparison yields 0 or 1, so the sum is the number of log lines with this text.
    for (const auto& l : log.Lines())
        warnings += l.text.find("cannot be opened for appending") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

// Follows one configuration through its stages: defaults, fetched but not active, active, then a
// series of fetches that bring nothing new. The steps build on each other, and the 45 activated
// early on is what the later failures must preserve.
TEST_F(SimulatedServicesTest, RemoteConfigServesTheFileAsTextAndForgetsNothingOnAFailure) {
    // One key for each kind of JSON value. The array and the null are skipped with a log line
    // each, and the fetch still completes with the remaining keys.
    WriteServer(R"({"interstitialAds_Interval": 45, "rodiru_Threshold": 0.05, "levelRateData": "4|8",
                    "flag": true, "big": 18446744073709551615, "list": [1], "none": null})");
    sims_->remoteConfig->SetDefaults({{"interstitialAds_Interval", int64_t{30}},
                                     {"levelUnlock_vizuRivoz", int64_t{15}},
                                     {"rodiru_Threshold", 0.01}});
    EXPECT_EQ(sims_->remoteConfig->GetValue("interstitialAds_Interval").LongValue(), 30);
    engine::LogCapture log;
    EXPECT_EQ(Fetch(), TaskStatus::Completed);
    EXPECT_TRUE(log.Contains("\"list\" has a value of type array"));
    EXPECT_TRUE(log.Contains("\"none\" has a value of type null"));
    auto info = sims_->remoteConfig->Info();
    EXPECT_EQ(info.lastFetchStatus, LastFetchStatus::Success);
    EXPECT_EQ(info.fetchTime, "12/22/2026 10:00:00");
    // Fetched values count only once activated.
    EXPECT_EQ(sims_->remoteConfig->GetValue("interstitialAds_Interval").LongValue(), 30);
    // The first call puts the fetched values in force and returns true. The second has nothing new
    // to activate and returns false.
    EXPECT_TRUE(sims_->remoteConfig->Activate());
    EXPECT_FALSE(sims_->remoteConfig->Activate());
    auto& rc = *sims_->remoteConfig;
    EXPECT_EQ(rc.GetValue("interstitialAds_Interval").LongValue(), 45);
    EXPECT_EQ(rc.GetValue("interstitialAds_Interval").source(), engine::sdk::ConfigValue::Source::Remote);
    EXPECT_EQ(rc.GetValue("rodiru_Threshold").DoubleValue(), 0.05);
    EXPECT_EQ(rc.GetValue("levelRateData").StringValue(), "4|8");
    // The text starts with a digit but is not a number as a whole, so the result is empty and not
    // 4.
    EXPECT_EQ(rc.GetValue("levelRateData").LongValue(), std::nullopt);
    EXPECT_EQ(rc.GetValue("flag").StringValue(), "true");
    EXPECT_EQ(rc.GetValue("big").LongValue(), std::nullopt);          // does not fit 64 bits signed
    EXPECT_EQ(rc.GetValue("levelUnlock_vizuRivoz").LongValue(), 15);  // the default answers for a missing key
    EXPECT_EQ(rc.GetValue("levelUnlock_vizuRivoz").source(), engine::sdk::ConfigValue::Source::Default);
    // Neither the server nor the defaults know this key, which gives the third source, Static.
    EXPECT_EQ(rc.GetValue("unknown").source(), engine::sdk::ConfigValue::Source::Static);

    // A young cache answers without going to the server.
    WriteServer(R"({"interstitialAds_Interval": 60})");
    // The last fetch was moments ago, well within 3600 s, so the task completes without reading
    // the 60 just written. Activate then finds nothing new.
    EXPECT_EQ(Fetch(3600), TaskStatus::Completed);
    EXPECT_FALSE(rc.Activate());

    // One row for each outcome that delivers no values. A pending fetch completes its task but
    // leaves the status at Pending, so the two are checked separately.
    struct Case {
        FetchOutcome outcome;
        TaskStatus task;
        LastFetchStatus status;
        engine::sdk::FetchFailureReason reason;
    };
    for (const Case& c :
         std::vector<Case>{{FetchOutcome::Failure, TaskStatus::Faulted, LastFetchStatus::Failure,
                            engine::sdk::FetchFailureReason::Error},
                           {FetchOutcome::Throttled, TaskStatus::Faulted, LastFetchStatus::Failure,
                            engine::sdk::FetchFailureReason::Throttled},
                           {FetchOutcome::Pending, TaskStatus::Completed, LastFetchStatus::Pending,
                            engine::sdk::FetchFailureReason::Invalid}}) {
        rc.nextOutcome = c.outcome;
        // The default expiration of 0 keeps the cache from answering. The file still holds 60, so
        // a fetch that loaded it despite its outcome would show as a true Activate and a value of
        // 60.
        EXPECT_EQ(Fetch(), c.task);
        EXPECT_EQ(rc.Info().lastFetchStatus, c.status);
        // The reason is compared for failures alone; the Invalid in the Pending row merely fills
        // the field.
        if (c.status == LastFetchStatus::Failure) {
            EXPECT_EQ(rc.Info().lastFetchFailureReason, c.reason);
        }
        EXPECT_FALSE(rc.Activate());
        EXPECT_EQ(rc.GetValue("interstitialAds_Interval").LongValue(), 45);  // the active values stay
    }
    EXPECT_EQ(rc.Info().fetchTime, "12/22/2026 10:00:00");  // the last success

    // No network, or a file that is no JSON object: the fetch fails.
    rc.nextOutcome = FetchOutcome::Success;
    // The outcome is back on Success and the file is valid, so the missing network is the one
    // thing that can fail this fetch.
    rc.noNetwork = true;
    EXPECT_EQ(Fetch(), TaskStatus::Faulted);
    // Restored first, so that the next failure comes from the broken text and not from the
    // network.
    rc.noNetwork = false;
    WriteServer("{ broken");
    EXPECT_EQ(Fetch(), TaskStatus::Faulted);
    EXPECT_EQ(rc.GetValue("interstitialAds_Interval").LongValue(), 45);
}

TEST_F(SimulatedServicesTest, DependencyCheckAnswersOnTheMainThreadAfterItsLatency) {
    std::optional<engine::sdk::DependencyStatus> answer;
    sims_->dependencies->dependencyStatus = engine::sdk::DependencyStatus::UnavailableUpdateRequired;
    sims_->dependencies->CheckAndFixDependencies([&](engine::sdk::DependencyStatus s) {
        EXPECT_TRUE(engine::sdk::MainThread::IsMainThread());
        answer = s;
    });
    // Brackets the latency: 0.05 s before it there must be no answer, and the further 0.1 s ends
    // 0.05 s after it.
    Step(sims_->dependencies->latency - 0.05);
    EXPECT_FALSE(answer);
    Step(0.1);
    EXPECT_EQ(answer, engine::sdk::DependencyStatus::UnavailableUpdateRequired);
    EXPECT_STREQ(engine::sdk::ToString(*answer), "UnavailableUpdateRequired");
}

TEST_F(SimulatedServicesTest, WorkPostedFromAnotherThreadRunsOnTheMainThreadNextFrame) {
    // Makes the test's own thread the main thread, the one whose frames run the posted work.
    engine::sdk::MainThread::Attach();
    std::vector<std::thread::id> ran;
    std::thread other([&] {
        EXPECT_FALSE(engine::sdk::MainThread::IsMainThread());
        // Off the main thread RunOrPost queues its work just as Post does, which is why two items
        // are pending after the join.
        engine::sdk::MainThread::RunOrPost([&] { ran.push_back(std::this_thread::get_id()); });
        engine::sdk::MainThread::Post([&] { ran.push_back(std::this_thread::get_id()); });
    });
    // The join makes sure both posts have happened before the count is read, and rules out a race
    // on the vector.
    other.join();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(engine::sdk::MainThread::pendingCount(), 2u);
    Frames(1);
    // Both items ran in the single frame, on the main thread and not on the one that posted them.
    EXPECT_EQ(ran, (std::vector<std::thread::id>{mainThread_, mainThread_}));
    engine::sdk::MainThread::RunOrPost([&] { ran.push_back(std::this_thread::get_id()); });
    EXPECT_EQ(ran.size(), 3u);  // on the main thread it runs at once
}

TEST_F(SimulatedServicesTest, ToastShowsOnScreenForTwoSecondsOfRealTime) {
    engine::sdk::Toast::Show("No Ads Available");
    // The headless platform records the message too, apart from the on-screen text checked next.
    EXPECT_EQ(engine().headlessPlatform()->toasts, (std::vector<std::string>{"No Ads Available"}));
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "No Ads Available");
    ASSERT_NE(engine::sdk::Toast::root(), nullptr);
    engine::Time::set_timeScale(0);  // a paused game does not hold the message on screen
    Step(1.0);
    engine::sdk::Toast::Show("No internet connection!");  // replaces the first
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "No internet connection!");
    // 2.8 s after the first message but 1.8 s after the second: still visible, so the replacement
    // started its own two seconds. The 0.3 s below brings it to 2.1 s and the message is gone.
    Step(1.8);
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "No internet connection!");
    EXPECT_LT(engine::sdk::Toast::text()->color.a, 1.0f);  // fading out
    Step(0.3);
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "");
    engine::sdk::Toast::Show("Long one", engine::sdk::Toast::Length::Long);
    // A long message is still up at 3.3 s and gone at 3.6 s.
    Step(3.3);
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "Long one");
    Step(0.3);
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "");
}

TEST_F(SimulatedServicesTest, ANumberOutOfRangeOnTheServerFailsTheFetchInsteadOfAbortingTheGame) {
    auto& rc = *sims_->remoteConfig;
    // Puts a good value in force first, so the failed fetch below has something it could damage.
    WriteServer(R"({"interstitialAds_Interval": 45})");
    EXPECT_EQ(Fetch(), TaskStatus::Completed);
    EXPECT_TRUE(rc.Activate());
    // 1e309 is beyond a double: the parser's range error must not escape the callback thread's fetch.
    WriteServer("{\"interstitialAds_Interval\": 60,\n \"rodiru_Threshold\": 1e309}");
    engine::LogCapture log;
    EXPECT_EQ(Fetch(), TaskStatus::Faulted);
    EXPECT_TRUE(log.Contains("not valid JSON (a number too large at line 2"));
    EXPECT_EQ(rc.Info().lastFetchStatus, LastFetchStatus::Failure);
    // The valid 60 ahead of the bad number is not kept either: a file is taken whole or not at
    // all.
    EXPECT_FALSE(rc.Activate());
    EXPECT_EQ(rc.GetValue("interstitialAds_Interval").LongValue(), 45);  // the active values stay
}
