// RemoteConfigControl: the five tuning values the publisher can change without an update.
//
// Each value is a static field with a compiled default, cached in the settings store under its own key and
// refreshed from the remote configuration service once per process (when the analytics module reports the app
// services ready). Every reader uses the static fields directly; the instance only runs the fetch.
//
//   interstitialAds_Interval   seconds of the interstitial pacing waits (30)
//   interstitialAds_MinLevel   fetched, cached and logged; no rule reads it (1)
//   levelUnlock_vizuRivoz      VizuRivoz unlocks once more Track levels than this are open (15)
//   levelRateData / rateLevels levels at which the rating popup may appear, "3|10|20" and its parsed list
//   rodiru_Threshold           ad revenue (US dollars) per threshold event (0.01)
//
// Bad values never replace good ones: a remote or cached value that is not of its type, does not fit, or is
// negative leaves the current value in force, with a warning naming the key (an engine warning, always
// printed). A rating list with a piece that is not a whole number becomes 3, 10, 20.
//
// The cache is written, and the settings store saved, after each successful fetch, so the next process starts
// from the fetched values even if this one is killed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/session/scene_singleton.h"
#include "sdk/firebase_sdk.h"

namespace game {

class RemoteConfigControl : public SceneSingleton<RemoteConfigControl> {
    STL_COMPONENT(RemoteConfigControl)
public:
    std::function<void()> OnFetchDone;
    bool isDataFetched = false;

    static inline int32_t interstitialAds_Interval = 30;
    static inline int32_t interstitialAds_MinLevel = 1;
    static inline int32_t levelUnlock_vizuRivoz = 15;
    static inline std::string levelRateData = "3|10|20";
    static inline float rodiru_Threshold = 0.01f;
    static inline std::vector<int32_t> rateLevels;

    // Replaces each value by its cached one (a missing or unusable key keeps the current value), then parses
    // the rating list. Called once per process by the home scene.
    static void LoadCachedData();
    // Registers the current values as the defaults and starts the one fetch of the process.
    void InitializeFirebase();
    void FetchDataAsync();
    void FetchComplete(engine::sdk::TaskStatus task);
    // Reads the five values from the service, applies, logs and caches them.
    void RefrectProperties();
    static void SaveData();
    static void ParseRateLevelData();

    // Back to the values of a fresh process (compiled defaults, empty rating list).
    static void ResetToDefaults();
};

}  // namespace game
