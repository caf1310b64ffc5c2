// Remote configuration: the cache, the one fetch, bad values, the rating list.
#include <fstream>

#include "ads_fixture.h"

using namespace ads_test;
using engine::sdk::FetchOutcome;
using game::RemoteConfigControl;

namespace {

// Fixture that plays the server by writing the file the simulated service reads, then completes
// the fetch by hand. The configuration values are static members, so Current() can take them
// without an instance.
class RemoteConfigTest : public AdsFixture {
protected:
    void WriteServer(const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is fully on
        // disk before a fetch is completed.
        std::ofstream(sims_->remoteConfig->path(), std::ios::binary) << text;
    }
    // The analytics module becomes ready, which starts the one fetch; the test then answers it.
    RemoteConfigControl* FetchWith(FetchOutcome outcome) {
        // Chosen before readiness starts the fetch, so that the fetch cannot end with an outcome
        // left from earlier.
        sims_->remoteConfig->nextOutcome = outcome;
        MakeAnalyticsReady();
        EXPECT_TRUE(sims_->remoteConfig->hasPendingFetch());
        EXPECT_TRUE(sims_->remoteConfig->CompleteFetch());
        return RemoteConfigControl::Instance();
    }
    // One snapshot of all the values, so that a test also notices a change to a value it did not
    // mean to touch. The threshold is compared exactly, which works because the expected numbers
    // are written as float literals too.
    struct Values {
        int interval, minLevel, unlock;
        float threshold;
        std::string rateData;
        std::vector<int32_t> rates;
        bool operator==(const Values&) const = default;
    };
    static Values Current() {
        // Filled by position: the order must match the members of Values. The first three are all
        // int, so the compiler would not notice if two were swapped.
        return {RemoteConfigControl::interstitialAds_Interval, RemoteConfigControl::interstitialAds_MinLevel,
                RemoteConfigControl::levelUnlock_vizuRivoz,    RemoteConfigControl::rodiru_Threshold,
                RemoteConfigControl::levelRateData,           RemoteConfigControl::rateLevels};
    }
};

}  // namespace

TEST_F(RemoteConfigTest, RateLevelParsing) {
    // One bad entry rejects the whole list and gives 3, 10, 20; the good entries are not kept. An
    // empty entry, as in "3||20" or after the last bar of "8|9|", is bad, as are a fraction and a
    // number too large for int32_t. Spaces around an entry, a plus sign and negative numbers are
    // accepted, and the list may have any length from one.
    const std::vector<std::pair<std::string, std::vector<int32_t>>> cases{
        {"3|10|20", {3, 10, 20}}, {"5|12", {5, 12}},       {"3|x|20", {3, 10, 20}}, {"", {3, 10, 20}},
        {"3||20", {3, 10, 20}},   {" 4 | +6 |-2", {4, 6, -2}}, {"7", {7}},           {"1|99999999999", {3, 10, 20}},
        {"8|9|", {3, 10, 20}},    {"2.5", {3, 10, 20}},
    };
    for (const auto& [text, expected] : cases) {
        RemoteConfigControl::rateLevels = {42};  // an old list never survives a parse
        RemoteConfigControl::levelRateData = text;
        RemoteConfigControl::ParseRateLevelData();
        EXPECT_EQ(RemoteConfigControl::rateLevels, expected) << '"' << text << '"';
    }
}

TEST_F(RemoteConfigTest, SuccessfulFetchAppliesParsesLogsAndCachesTheValues) {
    // The minimum level arrives as the text "3" and still counts as a whole number. The unknown
    // key is ignored and does not disturb the others.
    WriteServer(R"({"interstitialAds_Interval": 45, "interstitialAds_MinLevel": "3", "levelUnlock_vizuRivoz": 12,
                    "rodiru_Threshold": 0.05, "levelRateData": "4|8", "unrelated_key": true})");
    engine::LogCapture log;
    int done = 0;
    sims_->remoteConfig->nextOutcome = FetchOutcome::Success;
    MakeAnalyticsReady();
    // Set after readiness has started the fetch but before CompleteFetch(), which is what runs the
    // callback.
    RemoteConfigControl::Instance()->OnFetchDone = [&] { ++done; };
    // Defaults handed to the service are the values in force when the fetch started.
    EXPECT_EQ(sims_->remoteConfig->defaults().at("interstitialAds_Interval"), "30");
    EXPECT_EQ(sims_->remoteConfig->defaults().at("levelRateData"), "3|10|20");
    ASSERT_TRUE(sims_->remoteConfig->CompleteFetch());

    EXPECT_EQ(Current(), (Values{45, 3, 12, 0.05f, "4|8", {4, 8}}));
    EXPECT_TRUE(RemoteConfigControl::Instance()->isDataFetched);
    EXPECT_EQ(done, 1);
    // The cache uses the same key names as the server file. The level that came as text is stored
    // as the integer 3.
    EXPECT_EQ(store_->GetInt("interstitialAds_Interval"), 45);
    EXPECT_EQ(store_->GetInt("interstitialAds_MinLevel"), 3);
    EXPECT_EQ(store_->GetInt("levelUnlock_vizuRivoz"), 12);
    EXPECT_FLOAT_EQ(store_->GetFloat("rodiru_Threshold"), 0.05f);
    EXPECT_EQ(store_->GetString("levelRateData"), "4|8");
    EXPECT_FALSE(store_->hasUnsavedChanges());  // the cache is durable at once
    for (const char* line : {"RemoteConfig configured and ready!", "Fetching data...", "Fetch completed successfully!",
                             "Remote data loaded and ready (last fetch time 12/22/2026 10:00:00).",
                             "interstitialAds_Interval: 45", "rodiru_Threshold: 0.05", "levelRateData: 4|8"})
        EXPECT_TRUE(log.Contains(line)) << line;
    EXPECT_EQ(sims_->remoteConfig->fetches(), 1);  // one fetch per process; nothing retries
}

TEST_F(RemoteConfigTest, FailedThrottledPendingOrCanceledFetchesLeaveTheValuesInForce) {
    struct Case {
        FetchOutcome outcome;
        std::vector<std::string> lines;
    };
    // Pending is the odd one: the log reports a completed fetch, yet no values are applied. Code
    // that waits for new values should therefore look at isDataFetched, not at the log or the
    // callback.
    const std::vector<Case> cases{
        {FetchOutcome::Failure, {"Fetch encountered an error.", "Fetch failed for unknown reason"}},
        {FetchOutcome::Throttled, {"Fetch encountered an error.", "Fetch throttled until 12/22/2026 11:00:00"}},
        {FetchOutcome::Pending, {"Fetch completed successfully!", "Latest Fetch call still pending."}},
        {FetchOutcome::Canceled, {"Fetch canceled."}},
    };
    WriteServer(R"({"interstitialAds_Interval": 99})");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        // Set again for each case. The file offers 99, so a value of 40 afterwards shows that
        // nothing was taken from it.
        RemoteConfigControl::interstitialAds_Interval = 40;  // the cached value of an earlier process
        engine::LogCapture log;
        int done = 0;
        sims_->remoteConfig->nextOutcome = c.outcome;
        RemoteConfigControl* rc = RemoteConfigControl::Instance();
        rc->OnFetchDone = [&] { ++done; };
        // Called directly, so that each pass starts a fetch of its own without going through the
        // analytics module.
        rc->InitializeFirebase();
        ASSERT_TRUE(sims_->remoteConfig->CompleteFetch());
        EXPECT_EQ(RemoteConfigControl::interstitialAds_Interval, 40);
        EXPECT_FALSE(rc->isDataFetched);
        // The callback runs once for each of these outcomes, so it means that the fetch has ended,
        // not that it succeeded.
        EXPECT_EQ(done, 1);
        for (const auto& line : c.lines) EXPECT_TRUE(log.Contains(line)) << line;
        EXPECT_FALSE(log.Contains("Remote data loaded"));
    }
}

TEST_F(RemoteConfigTest, WithoutNetworkTheCachedValuesStay) {
    store_->SetInt("interstitialAds_Interval", 50);
    store_->SetString("levelRateData", "2|9");
    // Copies the stored values into the static ones before the fetch, as the starting point that
    // has to survive.
    RemoteConfigControl::LoadCachedData();
    engine().facts().reachability = engine::NetworkReachability::NotReachable;
    WriteServer(R"({"interstitialAds_Interval": 10})");
    // The fetch is still started and completed, with Success as its outcome, yet the 10 in the
    // file is not applied while the network is unreachable.
    FetchWith(FetchOutcome::Success);
    // The interval and the rating list come from the cache; 1, 15 and 0.01 are the defaults, as
    // the store has no entry for them.
    EXPECT_EQ(Current(), (Values{50, 1, 15, 0.01f, "2|9", {2, 9}}));
}

TEST_F(RemoteConfigTest, BrokenServerValuesKeepTheCurrentOnesWithAWarningNamingTheKey) {
    struct Case {
        const char* file;
        std::vector<std::string> warnings;  // each names the key (or the file)
        Values expected;
    };
    // Each key is judged on its own: -5 is refused while the 9 beside it is applied. A fraction
    // such as 12.5 is refused for a whole number, not cut to 12. If the file as a whole cannot be
    // read as one JSON object, all values stay as they were.
    const std::vector<Case> cases{
        {"this is { not json", {"remote_config.json: not valid JSON"}, {30, 1, 15, 0.01f, "3|10|20", {3, 10, 20}}},
        {"[1, 2]", {"remote_config.json: must hold one JSON object"}, {30, 1, 15, 0.01f, "3|10|20", {3, 10, 20}}},
        {R"({"interstitialAds_Interval": -5, "levelUnlock_vizuRivoz": 9})",
         {"\"interstitialAds_Interval\" = \"-5\" is out of range"},
         {30, 1, 9, 0.01f, "3|10|20", {3, 10, 20}}},
        {R"({"interstitialAds_Interval": "abc", "interstitialAds_MinLevel": true, "rodiru_Threshold": "x"})",
         {"\"interstitialAds_Interval\" = \"abc\" is not a whole number",
          "\"interstitialAds_MinLevel\" = \"true\" is not a whole number", "\"rodiru_Threshold\" = \"x\" is not a number"},
         {30, 1, 15, 0.01f, "3|10|20", {3, 10, 20}}},
        {R"({"interstitialAds_Interval": 12.5, "levelUnlock_vizuRivoz": 99999999999, "rodiru_Threshold": -0.5})",
         {"\"interstitialAds_Interval\" = \"12.5\" is not a whole number", "\"levelUnlock_vizuRivoz\"",
          "\"rodiru_Threshold\" = \"-0.5\" is out of range"},
         {30, 1, 15, 0.01f, "3|10|20", {3, 10, 20}}},
        {R"({"levelRateData": [3, 10], "interstitialAds_Interval": 20})",
         {"\"levelRateData\" has a value of type array"},
         {20, 1, 15, 0.01f, "3|10|20", {3, 10, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The values are static and would carry over: the unlock level 9 applied by one case would
        // break the 15 expected by the next. The parse then rebuilds rateLevels from the text that
        // is in force.
        RemoteConfigControl::ResetToDefaults();
        RemoteConfigControl::ParseRateLevelData();
        WriteServer(c.file);
        engine::LogCapture log;
        sims_->remoteConfig->nextOutcome = FetchOutcome::Success;
        RemoteConfigControl::Instance()->InitializeFirebase();
        ASSERT_TRUE(sims_->remoteConfig->CompleteFetch());
        EXPECT_EQ(Current(), c.expected);
        for (const auto& w : c.warnings) EXPECT_TRUE(log.Contains(engine::LogChannel::Engine, w)) << w;
    }
}

TEST_F(RemoteConfigTest, CachedValuesReplaceTheCompiledOnesAndMissingKeysKeepThem) {
    store_->SetInt("interstitialAds_Interval", 25);
    store_->SetFloat("rodiru_Threshold", 0.2f);
    // Text under a key that is read as an integer: the compiled 15 stays, a warning names the key,
    // and the two good entries are still loaded.
    store_->SetString("levelUnlock_vizuRivoz", "eleven");  // a cache written by something else
    engine::LogCapture log;
    RemoteConfigControl::LoadCachedData();
    EXPECT_EQ(Current(), (Values{25, 1, 15, 0.2f, "3|10|20", {3, 10, 20}}));
    EXPECT_TRUE(log.Contains(engine::LogChannel::Engine, "\"levelUnlock_vizuRivoz\" is not stored as a whole number"));
}

TEST_F(RemoteConfigTest, AFetchedIntervalIsUsedByTheNextPacingWaitNotTheOneRunning) {
    game::AdManager* m = StartAds();  // the start-up wait began with 30 s
    WriteServer(R"({"interstitialAds_Interval": 5})");
    FetchWith(FetchOutcome::Success);
    ASSERT_EQ(RemoteConfigControl::interstitialAds_Interval, 5);
    // Ten seconds would be enough for the new interval of 5, so a flag that is still false shows
    // the running wait kept its 30 seconds. The next step brings the total to 30.2, just past its
    // end.
    Step(10);
    EXPECT_FALSE(m->doneAdsInterval);
    Step(20.2);
    EXPECT_TRUE(m->doneAdsInterval);
    // Starts a new wait, which reads the interval now in force; 5.1 seconds are then enough.
    m->SetAdsInterval();
    Step(5.1);
    EXPECT_TRUE(m->doneAdsInterval);
}
