// The player profile: one tree of plain records rooted in UserData, shared by every part of the game.
//
// Exactly one profile exists per process, `UserData::current`, created by the first Load() and changed in
// place by everyone; nobody copies it. The pointer stays the same for the life of the process (a forced
// reload replaces the contents, not the object), until Unload().
//
// Storage: one compact JSON document under the settings key "user_data". Keys appear in field order; ints and
// enums are JSON integers, floats are JSON numbers with a decimal point (the shortest text that reads back as
// the same float: 0.3f -> 0.3, 1.0f -> 1.0), bools, strings, nested records as objects, lists as arrays. Each
// record lists its stored fields once, in `Fields()`, which both the writer and the reader walk.
//
// Reading is tolerant: it starts from a freshly constructed profile and takes every key that is present with
// the right JSON type; unknown keys are ignored, missing keys keep the constructor default. A key present
// with the wrong type (or an int out of range) keeps the default and is named in a warning.
//
// Bad saves lose nothing:
//   - Text that is not JSON, or JSON that is not an object, starts a new profile. The text is moved to its
//   own
//     settings key "user_data_corrupt_<UTC yyyymmddThhmmss>" (with "_2", "_3" ... if that key is taken), the
//     store is saved at once so the copy is durable, and a warning names the key.
//   - A document that loads but had keys of the wrong type is copied to such a key as well before its values
//     are replaced by defaults, with a warning naming the keys.
//
// Dates come from engine::CurrentWallClock() (UTC for the active-day count and the save stamp, local time for
// the daily reward); tests install a ManualWallClock.
//
// Daily reward across a new year: the day of the year alone cannot tell a claim on Dec 31 from one later in
// the same year, so TempData also stores `dailyRewardLastYear` (the local year of the last claim, -1 when
// unknown; the last key of tempData, so older documents simply lack it). The reward is available when today's
// year is later than that year, or it is the same year and the stored day is earlier than today. For a
// document without the year (-1), only the day is known: the reward is available when the stored day is
// earlier than today, and also when it is later than today, since that claim must have been made in an
// earlier year.
#pragma once

#include "game/profile/constants.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
struct CivilTime;
}

namespace game {

struct RewardedAdCounter {
    std::string id;
    int count = 0;

    template <class Self, class Visitor>
    static void Fields(Self& s, Visitor& v) {
        v("id", s.id);
        v("count", s.count);
    }
};

struct AdsData {
    bool removedAds = false;
    int interstitialImpression = 0;
    int rewardedImpression = 0;
    int bannerImpression = 0;
    std::vector<RewardedAdCounter> rewardedAdCounters;

    // Count of the first counter with this id, 0 when there is none.
    int GetRewardedAdsCount(const std::string& id) const;
    // Adds to the first counter with this id, or appends a new counter.
    void AddRewardedAdsCount(const std::string& id, int count);
    void RemoveRewardedAdsCount(const std::string& id);

    template <class Self, class Visitor>
    static void Fields(Self& s, Visitor& v) {
        v("removedAds", s.removedAds);
        v("interstitialImpression", s.interstitialImpression);
        v("rewardedImpression", s.rewardedImpression);
        v("bannerImpression", s.bannerImpression);
        v("rewardedAdCounters", s.rewardedAdCounters);
    }
};

struct CarData {
    int currentCarShownIndex = 0;
    std::vector<std::string>
        selectedCarIds;               // most recently added, oldest first, at most maxSelectedCarCount
    std::vector<std::string> carIds;  // every owned car, in the order acquired

    static constexpr int defaultSelectedCarCount = 1;
    static constexpr int maxSelectedCarCount = 6;
    static const std::vector<std::string> defaultCarIds;
    // Old car id -> new car id; filled on first use by AfterLoad().
    static std::vector<std::pair<std::string, std::string>> backupCarIds;

    void AddCar(const std::string& carId);
    void AfterLoad();

    template <class Self, class Visitor>
    static void Fields(Self& s, Visitor& v) {
        v("currentCarShownIndex", s.currentCarShownIndex);
        v("selectedCarIds", s.selectedCarIds);
        v("carIds", s.carIds);
    }
};

struct ActorData {
    int currentActorShownIndex = 0;
    std::vector<std::string> selectedActorIds;
    std::vector<std::string> actorIds;

    static constexpr int defaultSelectedActorCount = 1;
    static constexpr int maxSelectedActorCount = 4;
    static const std::vector<std::string> defaultActorIds;

    void AddActor(const std::string& actorId);
    void AfterLoad();

    template <class Self, class Visitor>
    static void Fields(Self& s, Visitor& v) {
        v("currentActorShownIndex", s.currentActorShownIndex);
        v("selectedActorIds", s.selectedActorIds);
        v("actorIds", s.actorIds);
    }
};

struct TempData {
    int musicGarageIndex = 0;
    int musicTrackIndex = 0;
    bool forceBackHomeFromFirstSession = false;
    int receiveRewardIndex = -1;  // last daily-reward day claimed, -1 before the first claim
    int dailyRewardLastDay = -1;  // local day of the year (1..366) of the last claim, -1 before the first
    bool logEvent_FirstSessionLoadingCompleted = false;
    bool logEvent_FirstSessionPlayHomeClicked = false;
    bool logEvent_FirstSessionMapClicked = false;
    bool logEvent_FirstSessionPlayGarageClicked = false;
    bool showPopupRampModeUnlock = false;
    bool showPopupFlyModeUnlock = false;
    int startLevelCount = 0;
    int finishLevelCount = 0;
    int dailyRewardLastYear = -1;  // local year of the last claim, -1 when unknown (see the top of this file)

    // Not stored: today's local date, taken once per load.
    int todayDayOfYear = 0;
    int todayYear = 0;

    bool IsDailyRewardAvailable() const;
    void OnReceiveDailyReward();
    void AfterLoad(const engine::CivilTime& localNow);

    template <class Self, class Visitor>
    static void Fields(Self& s, Visitor& v) {
        v("musicGarageIndex", s.musicGarageIndex);
        v("musicTrackIndex", s.musicTrackIndex);
        v("forceBackHomeFromFirstSession", s.forceBackHomeFromFirstSession);
        v("receiveRewardIndex", s.receiveRewardIndex);
        v("dailyRewardLastDay", s.dailyRewardLastDay);
        v("logEvent_FirstSessionLoadingCompleted", s.logEvent_FirstSessionLoadingCompleted);
        v("logEvent_FirstSessionPlayHomeClicked", s.logEvent_FirstSessionPlayHomeClicked);
        v("logEvent_FirstSessionMapClicked", s.logEvent_FirstSessionMapClicked);
        v("logEvent_FirstSessionPlayGarageClicked", s.logEvent_FirstSessionPlayGarageClicked);
        v("showPopupRampModeUnlock", s.showPopupRampModeUnlock);
        v("showPopupFlyModeUnlock", s.showPopupFlyModeUnlock);
        v("startLevelCount", s.startLevelCount);
        v("finishLevelCount", s.finishLevelCount);
        v("dailyRewardLastYear", s.dailyRewardLastYear);
    }
};

struct ProgressData {
    float recordedHighestHeight = 0.0f;

    template <class Self, class Visitor>
    static void Fields(Self& s, Visitor& v) {
        v("recordedHighestHeight", s.recordedHighestHeight);
    }
};

class UserData {
  public:
    static constexpr const char* kSettingsKey = "user_data";
    static constexpr const char* kCorruptKeyPrefix = "user_data_corrupt_";

    std::string name = "Me";
    int level = 1;
    int levelTrack = 1;
    int levelRamp = 1;
    int cash = 0;
    int diamond = 0;
    int dayActive = 0;
    int session = 0;
    bool rated = false;
    std::string lastActiveTime;
    float soundVolume = 1.0f;
    float musicVolume = 1.0f;
    int graphicQuality = 1;
    int currentTrackSelected = 0;
    GameMode currentModeSelected = GameMode::Track;
    int numTrackUnlocked = 0;
    int numTrackVizuRivozUnlocked = 0;
    int currentCarSelected = 0;
    int firstSkipCheckpoint = 0;
    AdsData adsData;
    CarData carData;
    ActorData actorData;
    TempData tempData;
    ProgressData progressData;

    // The profile of this process; null before the first Load().
    static UserData* current;
    static bool isLoaded;
    static bool IsLoaded() { return isLoaded; }

    // Loads the profile from Settings::Current() (see the top of this file). Returns false, changing nothing,
    // when a profile is loaded already and forceReload is false.
    static bool Load(bool forceReload);
    // Stamps the profile, writes it under "user_data" and flushes the settings store. Does nothing before a
    // load. Returns true when the profile reached storage.
    static bool Save();
    // Drops the profile (tests, shutdown): `current` becomes null and `isLoaded` false.
    static void Unload();

    void CreateDefaultData();
    bool IsFirstLevel() const;
    void AfterLoad(const engine::CivilTime& utcNow, const engine::CivilTime& localNow);
    void BeforeSave(const engine::CivilTime& utcNow);

    // The save document.
    std::string ToJson() const;
    struct ParseResult {
        bool isObject = false;              // false: the text is not JSON, or not a JSON object
        std::string error;                  // why, when isObject is false
        std::vector<std::string> rejected;  // keys present with the wrong type (dotted paths)
    };
    // Reads a document onto this (normally freshly constructed) profile.
    ParseResult ReadJson(const std::string& text);

    template <class Self, class Visitor>
    static void Fields(Self& s, Visitor& v) {
        v("name", s.name);
        v("level", s.level);
        v("levelTrack", s.levelTrack);
        v("levelRamp", s.levelRamp);
        v("cash", s.cash);
        v("diamond", s.diamond);
        v("dayActive", s.dayActive);
        v("session", s.session);
        v("rated", s.rated);
        v("lastActiveTime", s.lastActiveTime);
        v("soundVolume", s.soundVolume);
        v("musicVolume", s.musicVolume);
        v("graphicQuality", s.graphicQuality);
        v("currentTrackSelected", s.currentTrackSelected);
        v("currentModeSelected", s.currentModeSelected);
        v("numTrackUnlocked", s.numTrackUnlocked);
        v("numTrackVizuRivozUnlocked", s.numTrackVizuRivozUnlocked);
        v("currentCarSelected", s.currentCarSelected);
        v("firstSkipCheckpoint", s.firstSkipCheckpoint);
        v("adsData", s.adsData);
        v("carData", s.carData);
        v("actorData", s.actorData);
        v("tempData", s.tempData);
        v("progressData", s.progressData);
    }

  private:
    static std::unique_ptr<UserData>& Owner();
};

}  // namespace game
