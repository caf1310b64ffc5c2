/*
 * Checks how the player profile is read, repaired, changed and written back. The tests run against
 * an in-memory settings store and a hand-set clock, both installed globally before a test and
 * removed after it, so day counts and key names built from the time come out exact. Most tests put
 * a JSON text under the profile's key, force a load, and then look at UserData::current and at
 * what the store holds; others work on a UserData or TempData object directly. Loading already
 * counts the session and the active day in memory, but writing the profile back takes a Save.
 */
#include "engine/app/wall_clock.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "game/profile/user_data.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::CivilTime;
using game::GameMode;
using game::TempData;
using game::UserData;
using Ids = std::vector<std::string>;

// The store belongs to Settings and the raw pointer only borrows it, so it is dead after TearDown.
// One test calls SetUp and TearDown again inside its own loop, so both must stay repeatable.
class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto owned = std::make_unique<engine::MemorySettingsStore>();
        store = owned.get();
        engine::Settings::Install(std::move(owned));
        // 7 March 2025 is day 66 of the year (31 + 28 + 7), and the time appears in the expected
        // stamps and key names.
        clock = std::make_shared<engine::ManualWallClock>(CivilTime{2025, 3, 7, 18, 4, 59});
        engine::SetWallClock(clock);
        engine::Debug::SetLogEnabled(true);
        UserData::Unload();
    }
    void TearDown() override {
        UserData::Unload();
        engine::Settings::Install(nullptr);
        engine::SetWallClock(nullptr);
        // Some tests switch the debug log off, and the switch is global.
        engine::Debug::SetLogEnabled(true);
    }
    // The load is forced because a test may call this several times. A forced load refills the
    // same object, so a reference returned earlier then shows the new document.
    UserData& LoadDocument(const std::string& text) {
        store->SetString(UserData::kSettingsKey, text);
        EXPECT_TRUE(UserData::Load(true));
        return *UserData::current;
    }

    engine::MemorySettingsStore* store = nullptr;
    std::shared_ptr<engine::ManualWallClock> clock;
};

// A complete document as a save on 6 March 2025 wrote it.
const std::string kFullDocument =
    R"json({"name":"Ana \"Ace\" é","level":3,"levelTrack":7,"levelRamp":2,"cash":123456,"diamond":42,)json"
    R"json("dayActive":9,"session":15,"rated":true,"lastActiveTime":"03/06/2025 23:59:59","soundVolume":0.3,)json"
    R"json("musicVolume":1.0,"graphicQuality":0,"currentTrackSelected":4,"currentModeSelected":1,)json"
    R"json("numTrackUnlocked":8,"numTrackVizuRivozUnlocked":2,"currentCarSelected":3,"firstSkipCheckpoint":1,)json"
    R"json("adsData":{"removedAds":false,"interstitialImpression":11,"rewardedImpression":5,"bannerImpression":300,)json"
    R"json("rewardedAdCounters":[{"id":"car_3","count":2},{"id":"car_9","count":1}]},)json"
    R"json("carData":{"currentCarShownIndex":2,"selectedCarIds":["Sedan","car_3"],"carIds":["Sedan","car_3","car_1"]},)json"
    R"json("actorData":{"currentActorShownIndex":0,"selectedActorIds":["TPS_Korvane"],"actorIds":["TPS_Korvane"]},)json"
    R"json("tempData":{"musicGarageIndex":1,"musicTrackIndex":2,"forceBackHomeFromFirstSession":false,)json"
    R"json("receiveRewardIndex":3,"dailyRewardLastDay":65,"logEvent_FirstSessionLoadingCompleted":true,)json"
    R"json("logEvent_FirstSessionPlayHomeClicked":false,"logEvent_FirstSessionMapClicked":true,)json"
    R"json("logEvent_FirstSessionPlayGarageClicked":false,"showPopupRampModeUnlock":false,)json"
    R"json("showPopupFlyModeUnlock":true,"startLevelCount":20,"finishLevelCount":12,"dailyRewardLastYear":2025},)json"
    R"json("progressData":{"recordedHighestHeight":-12.75}})json";

// Swaps the first occurrence only. A missing text is reported as a failure, because an unchanged
// copy would otherwise pass for the expected document.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(ProfileTest, FirstStartCreatesTheNewProfile) {
    EXPECT_FALSE(UserData::IsLoaded());
    EXPECT_EQ(UserData::current, nullptr);
    ASSERT_TRUE(UserData::Load(false));
    const UserData& p = *UserData::current;
    EXPECT_TRUE(UserData::IsLoaded());
    EXPECT_EQ(p.dayActive, 1);
    EXPECT_EQ(p.session, 1);
    EXPECT_EQ(p.numTrackUnlocked, 1);
    EXPECT_EQ(p.numTrackVizuRivozUnlocked, 0);
    EXPECT_EQ(p.carData.carIds, Ids{"Sedan"});
    EXPECT_EQ(p.carData.selectedCarIds, Ids{"Sedan"});
    EXPECT_EQ(p.actorData.actorIds, Ids{"TPS_Korvane"});
    EXPECT_EQ(p.actorData.selectedActorIds, Ids{"TPS_Korvane"});
    EXPECT_EQ(p.tempData.receiveRewardIndex, -1);
    EXPECT_EQ(p.tempData.dailyRewardLastDay, -1);
    EXPECT_EQ(p.tempData.todayDayOfYear, 66);
    // The last claimed day of -1 means that no reward was ever claimed.
    EXPECT_TRUE(p.tempData.IsDailyRewardAvailable());
    EXPECT_TRUE(p.IsFirstLevel());

    // A second load is refused and changes nothing; a forced one keeps the same object.
    UserData* before = UserData::current;
    UserData::current->cash = 77;
    EXPECT_FALSE(UserData::Load(false));
    EXPECT_EQ(UserData::current->cash, 77);
    EXPECT_TRUE(UserData::Load(true));
    EXPECT_EQ(UserData::current, before);
    // The 77 was never saved, so the forced load, which starts again from the still empty store,
    // drops it.
    EXPECT_EQ(UserData::current->cash, 0);
}

TEST_F(ProfileTest, FullDocumentRoundTripsByteForByte) {
    // ReadJson on a plain object only parses: session and active day stay as written, which is
    // what allows the byte comparison with ToJson below.
    UserData read;
    const auto result = read.ReadJson(kFullDocument);
    ASSERT_TRUE(result.isObject) << result.error;
    EXPECT_TRUE(result.rejected.empty());
    EXPECT_EQ(read.name, "Ana \"Ace\" é");
    EXPECT_EQ(read.soundVolume, 0.3f);
    EXPECT_EQ(read.currentModeSelected, GameMode::VizuRivoz);
    EXPECT_EQ(read.adsData.GetRewardedAdsCount("car_3"), 2);
    EXPECT_EQ(read.tempData.dailyRewardLastYear, 2025);
    EXPECT_EQ(read.progressData.recordedHighestHeight, -12.75f);
    // Comparing the text pins key order, the lack of spaces, escaped quotes, the unescaped é and
    // the form of the floats.
    EXPECT_EQ(read.ToJson(), kFullDocument);

    // Through the store: a load on the next day and a save write the same document with the day, the session
    // and the time stamp moved on.
    LoadDocument(kFullDocument);
    ASSERT_TRUE(UserData::Save());
    // Save also commits the store; the document is not left as a pending change.
    EXPECT_FALSE(store->hasUnsavedChanges());
    std::string expected =
        Replace(kFullDocument, R"("dayActive":9,"session":15)", R"("dayActive":10,"session":16)");
    // The stamp is the clock's UTC time written as month/day/year. It moved from 6 to 7 March,
    // which is also why the active days went from 9 to 10.
    expected = Replace(expected, "03/06/2025 23:59:59", "03/07/2025 18:04:59");
    EXPECT_EQ(store->GetString(UserData::kSettingsKey), expected);
}

TEST_F(ProfileTest, FloatsAreWrittenShortestWithADecimalPoint) {
    // Covers negative zero, a small value that must not turn into exponent form, 2^24, and the
    // largest float, whose shortest digits are padded with zeros.
    const std::pair<float, const char*> cases[] = {
        {0.3f, "0.3"},
        {1.0f, "1.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {0.1f, "0.1"},
        {1e-5f, "0.00001"},
        {123.456f, "123.456"},
        {16777216.0f, "16777216.0"},
        {3.4028235e38f, "340282350000000000000000000000000000000.0"},
    };
    for (const auto& [value, text] : cases) {
        UserData p;
        p.progressData.recordedHighestHeight = value;
        const std::string json = p.ToJson();
        // The closing brace marks the end of the number, as this is the last field of its object.
        // Without it, "0.1" would also match a longer text such as 0.10000000149.
        EXPECT_NE(json.find(std::string(R"("recordedHighestHeight":)") + text + "}"), std::string::npos)
            << text << " in " << json;
        UserData back;
        ASSERT_TRUE(back.ReadJson(json).isObject);
        EXPECT_EQ(back.progressData.recordedHighestHeight, value) << text;
        // -0.0 equals 0.0 in a comparison, so the sign has to be checked by itself.
        EXPECT_EQ(std::signbit(back.progressData.recordedHighestHeight), std::signbit(value)) << text;
    }
}

TEST_F(ProfileTest, AfterLoadFixesLevelsAndMigratesOldCarIds) {
    const UserData& p = LoadDocument(
        R"({"level":7,"levelTrack":3,"carData":{"selectedCarIds":["C_070"],"carIds":["C-220","car_1","Sedan"]},)"
        R"("actorData":{"actorIds":["TPS_Other"]}})");
    // levelTrack is raised to level when it is lower, here from 3 to 7. A higher one stays, as the
    // 7 next to level 3 in the full document does.
    EXPECT_EQ(p.levelTrack, 7);
    // "C-220" becomes "car_1" although that id is already in the list: migration replaces entries
    // in place and does not merge duplicates.
    EXPECT_EQ(p.carData.carIds, (Ids{"car_1", "car_1", "Sedan"}));
    EXPECT_EQ(p.carData.selectedCarIds, Ids{"car_14"});
    EXPECT_EQ(p.actorData.actorIds, Ids{"TPS_Other"});
    // Only actorIds was in the document, so the selection keeps its default, even though that
    // driver is not among the loaded ids.
    EXPECT_EQ(p.actorData.selectedActorIds, Ids{"TPS_Korvane"});
    // Missing keys keep the constructor defaults, which differ from a new profile's.
    EXPECT_EQ(p.numTrackUnlocked, 0);
    EXPECT_EQ(p.name, "Me");
    EXPECT_EQ(p.session, 1);
}

// Each bad value breaks a different rule: text or a bool for a number, 2^32 for an int, a mode
// with no enum value, a number inside a list of texts, a number for an object, a fraction for an
// integer, and 1e300 for a float.
TEST_F(ProfileTest, WrongTypesKeepDefaultsAreNamedAndTheTextIsKept) {
    const std::string doc =
        R"({"cash":"lots","diamond":5,"soundVolume":true,"numTrackUnlocked":4294967296,"currentModeSelected":7,)"
        R"("carData":{"carIds":["car_2",3],"currentCarShownIndex":2},"adsData":5,)"
        R"("tempData":{"receiveRewardIndex":2.5},"musicVolume":1e300,"newerField":{"x":1},"level":2})";
    engine::Debug::SetLogEnabled(false);  // the warning is not a debug line
    engine::LogCapture log;
    const UserData& p = LoadDocument(doc);
    EXPECT_EQ(p.cash, 0);
    EXPECT_EQ(p.diamond, 5);
    EXPECT_EQ(p.soundVolume, 1.0f);
    EXPECT_EQ(p.musicVolume, 1.0f);
    EXPECT_EQ(p.numTrackUnlocked, 0);
    EXPECT_EQ(p.currentModeSelected, GameMode::Track);
    // One bad element rejects the whole list, so "car_2" is not taken over either. The
    // neighbouring currentCarShownIndex is still read.
    EXPECT_EQ(p.carData.carIds, Ids{"Sedan"});
    EXPECT_EQ(p.carData.currentCarShownIndex, 2);
    EXPECT_EQ(p.tempData.receiveRewardIndex, -1);
    // The repairs after loading still run on a partly rejected document: level 2 lifts the missing
    // levelTrack to 2.
    EXPECT_EQ(p.levelTrack, 2);
    // The warning names nested fields by their dotted path.
    for (const char* key : {"cash", "soundVolume", "musicVolume", "numTrackUnlocked", "currentModeSelected",
                            "carData.carIds", "adsData", "tempData.receiveRewardIndex"})
        EXPECT_TRUE(log.Contains(engine::LogChannel::Engine, key)) << key;
    // An unknown key is not an error and is not reported.
    EXPECT_FALSE(log.Contains("newerField"));
    EXPECT_TRUE(log.Contains("user_data_corrupt_20250307T180459"));
    EXPECT_EQ(store->GetString("user_data_corrupt_20250307T180459"), doc);
    EXPECT_EQ(store->GetString(UserData::kSettingsKey), doc);  // replaced only by the next save
    // The load itself commits the copy, so it does not depend on a later save.
    EXPECT_FALSE(store->hasUnsavedChanges());
}

TEST_F(ProfileTest, UnreadableDocumentStartsANewProfileAndIsKept) {
    // Some of these are broken JSON; others parse well but are not an object, which counts as
    // unreadable too.
    const std::string texts[] = {"{not json", R"({"cash":12)", "[1,2]", "42", R"("text")", "   ", "null"};
    for (const std::string& text : texts) {
        // A fresh store for each text: with the clock standing still, a second copy in the same
        // store would get a numbered key.
        SetUp();
        engine::Debug::SetLogEnabled(false);
        engine::LogCapture log;
        const UserData& p = LoadDocument(text);
        EXPECT_EQ(p.numTrackUnlocked, 1) << text;  // a new profile, not constructor defaults
        EXPECT_EQ(p.session, 1) << text;
        EXPECT_EQ(p.cash, 0) << text;
        const std::string key = "user_data_corrupt_20250307T180459";
        // The fallback text tells a missing key from a stored one.
        EXPECT_EQ(store->GetString(key, "<missing>"), text);
        // Unlike a document with a few wrong fields, which stays in place, an unreadable one is
        // moved away from the main key.
        EXPECT_FALSE(store->HasKey(UserData::kSettingsKey)) << text;
        EXPECT_FALSE(store->hasUnsavedChanges()) << text;
        EXPECT_TRUE(log.Contains(engine::LogChannel::Engine, key)) << text;
        TearDown();
    }
}

// All three loads happen in the same second of the clock, so the time alone cannot tell the copies
// apart and a suffix _2, then _3, is added.
TEST_F(ProfileTest, KeptCopiesNeverOverwriteEachOther) {
    LoadDocument("first broken");
    LoadDocument("second broken");
    // A value of another type is kept as its text form.
    store->SetInt(UserData::kSettingsKey, 5);  // not even a text
    ASSERT_TRUE(UserData::Load(true));
    EXPECT_EQ(store->GetString("user_data_corrupt_20250307T180459"), "first broken");
    EXPECT_EQ(store->GetString("user_data_corrupt_20250307T180459_2"), "second broken");
    EXPECT_EQ(store->GetString("user_data_corrupt_20250307T180459_3"), "5");
}

TEST_F(ProfileTest, ActiveDaysCountUtcDateChanges) {
    struct Case {
        const char* lastActiveTime;
        int storedDays;
        int expected;
    };
    // What counts is whether the UTC date differs, not by how much or in which direction. A stamp
    // that cannot be read leaves the stored count alone, except that 0 becomes 1.
    const Case cases[] = {
        {"03/07/2025 00:00:01", 4, 4},  // same UTC day
        {"03/06/2025 23:59:59", 4, 5},  // the next day
        {"02/05/2025 10:00:00", 4, 5},  // a month away still counts one
        {"03/09/2025 10:00:00", 4, 5},  // the clock went back
        {"3/7/2025 1:00:00", 4, 4},     // one-digit fields read too
        {"garbage", 4, 4},
        {"13/01/2025 00:00:00", 0, 1},  // no such month: as if never saved
        {"", 0, 1},
    };
    for (const Case& c : cases) {
        // The doubled braces are fmt's escapes for the literal braces of the JSON.
        const UserData& p = LoadDocument(fmt::format(
            R"({{"dayActive":{},"lastActiveTime":"{}","session":2}})", c.storedDays, c.lastActiveTime));
        EXPECT_EQ(p.dayActive, c.expected) << c.lastActiveTime;
        // The session goes up on every load, whatever the stamp says.
        EXPECT_EQ(p.session, 3) << c.lastActiveTime;
    }

    // Saving and loading again: an hour later the same day, then past midnight UTC.
    UserData::Load(true);
    ASSERT_TRUE(UserData::Save());
    EXPECT_EQ(UserData::current->lastActiveTime, "03/07/2025 18:04:59");
    // 18:04:59 becomes 19:04:59 on the same day, so the count stays at 1.
    clock->AdvanceSeconds(3600);
    UserData::Load(true);
    EXPECT_EQ(UserData::current->dayActive, 1);
    ASSERT_TRUE(UserData::Save());
    // Five more hours lead to 00:04:59 on 8 March, a new UTC date although only six hours have
    // passed in all.
    clock->AdvanceSeconds(5 * 3600);
    UserData::Load(true);
    EXPECT_EQ(UserData::current->dayActive, 2);
}

TEST_F(ProfileTest, CarsDriversAndAdCounters) {
    ASSERT_TRUE(UserData::Load(false));
    UserData& p = *UserData::current;
    for (int i = 1; i <= 7; ++i) p.carData.AddCar("car_" + std::to_string(i));
    // At most six cars stay selected and the oldest drop out first: Sedan, then car_1. The list of
    // owned cars keeps all eight.
    EXPECT_EQ(p.carData.selectedCarIds, (Ids{"car_2", "car_3", "car_4", "car_5", "car_6", "car_7"}));
    EXPECT_EQ(p.carData.carIds.size(), 8u);
    // An id already owned and an empty one are both ignored. car_1 is not selected again either,
    // although it had dropped out of the selection.
    p.carData.AddCar("car_1");
    p.carData.AddCar("");
    EXPECT_EQ(p.carData.selectedCarIds.front(), "car_2");
    EXPECT_EQ(p.carData.carIds.size(), 8u);

    for (const char* id : {"a", "b", "c", "d", "b"}) p.actorData.AddActor(id);
    // Drivers follow the same scheme with a limit of four: TPS_Korvane drops out but stays owned,
    // and the second "b" changes neither list nor order.
    EXPECT_EQ(p.actorData.selectedActorIds, (Ids{"a", "b", "c", "d"}));
    EXPECT_EQ(p.actorData.actorIds, (Ids{"TPS_Korvane", "a", "b", "c", "d"}));

    engine::LogCapture log;
    p.adsData.AddRewardedAdsCount("car_3", 1);
    // The second call finds the counter made by the first and raises it, so there is one entry
    // with count 2.
    p.adsData.AddRewardedAdsCount("car_3", 1);
    EXPECT_EQ(p.adsData.rewardedAdCounters.size(), 1u);
    EXPECT_EQ(p.adsData.GetRewardedAdsCount("car_3"), 2);
    EXPECT_EQ(p.adsData.GetRewardedAdsCount("car_4"), 0);
    EXPECT_EQ(log.Lines().size(), 3u);  // "null reward" once, then two look-ups
    EXPECT_TRUE(log.Contains(engine::LogChannel::Debug, "null reward"));
    EXPECT_TRUE(log.Contains(engine::LogChannel::Debug, "GetRewardedAdsCount car_4"));
    p.adsData.RemoveRewardedAdsCount("car_3");
    EXPECT_TRUE(p.adsData.rewardedAdCounters.empty());

    // With the debug log off, the game's diagnostic lines are not emitted.
    engine::Debug::SetLogEnabled(false);
    log.Clear();
    p.adsData.AddRewardedAdsCount("car_5", 1);
    p.adsData.GetRewardedAdsCount("car_5");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ProfileTest, DailyRewardRules) {
    struct Case {
        int lastDay, lastYear, todayDay, todayYear;
        bool available;
    };
    const Case cases[] = {
        {-1, -1, 100, 2025, true},                                     // never claimed
        {99, 2025, 100, 2025, true},   {100, 2025, 100, 2025, false},  // claimed today
        {101, 2025, 100, 2025, false},                                 // the clock went back
        {366, 2024, 1, 2025, true},    // claimed on 31 December of a leap year
        {365, 2024, 364, 2025, true},  // a claim late last year does not block this year
        {10, 2026, 100, 2025, false},  // claimed in a later year (clock went back)
        {365, -1, 1, 2025, true},      // older save without the year: a later day means an earlier year
        {50, -1, 100, 2025, true},     {100, -1, 100, 2025, false},
    };
    // With a known year, the year is compared first and the day only within the same year. The
    // four values are set directly, so neither the clock nor a load takes part.
    for (const Case& c : cases) {
        TempData t;
        t.dailyRewardLastDay = c.lastDay;
        t.dailyRewardLastYear = c.lastYear;
        t.todayDayOfYear = c.todayDay;
        t.todayYear = c.todayYear;
        EXPECT_EQ(t.IsDailyRewardAvailable(), c.available)
            << c.lastDay << "/" << c.lastYear << " today " << c.todayDay << "/" << c.todayYear;
    }

    // A claim on 31 December (local time, here UTC+1) and the next load on 1 January.
    clock->SetUtc({2024, 12, 31, 21, 0, 0});
    // 21:00 UTC is 22:00 local time, still 31 December, day 366 of the leap year 2024.
    clock->SetLocalOffsetMinutes(60);
    ASSERT_TRUE(UserData::Load(false));
    TempData& t = UserData::current->tempData;
    EXPECT_EQ(t.todayDayOfYear, 366);
    t.OnReceiveDailyReward();
    // The index starts at -1, so the first claim moves it to 0.
    EXPECT_EQ(t.receiveRewardIndex, 0);
    EXPECT_FALSE(t.IsDailyRewardAvailable());
    ASSERT_TRUE(UserData::Save());
    // Half past midnight locally, while the UTC date is still 31 December. The reward follows the
    // local date, unlike the active days, which follow UTC.
    clock->SetUtc({2024, 12, 31, 23, 30, 0});  // already 1 January locally
    UserData::Load(true);
    EXPECT_EQ(UserData::current->tempData.todayDayOfYear, 1);
    EXPECT_EQ(UserData::current->tempData.dailyRewardLastDay, 366);
    // The stored day 366 is higher than today's 1; the reward is available only because the
    // claim's year, 2024, was saved with it.
    EXPECT_TRUE(UserData::current->tempData.IsDailyRewardAvailable());
}

// With no profile in memory there is nothing to write, and the refused save must leave the store
// untouched, without even an empty commit.
TEST_F(ProfileTest, SaveBeforeLoadDoesNothing) {
    EXPECT_FALSE(UserData::Save());
    EXPECT_FALSE(store->HasKey(UserData::kSettingsKey));
    EXPECT_EQ(store->saveCount(), 0);
}

}  // namespace
