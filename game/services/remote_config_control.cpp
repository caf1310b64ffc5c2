/*
 * Fills the tuning fields from the settings cache and then from Firebase remote configuration, and
 * writes accepted values back to the cache. LoadCachedData has to run before InitializeFirebase if
 * cached values are to serve as the service's defaults. The fetch answer returns through the main
 * thread to FetchComplete, which activates it and calls RefrectProperties. Cached and fetched
 * numbers pass the same ApplyInt and ApplyFloat checks, so a rejected one leaves its field alone.
 */
#include "game/services/remote_config_control.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "sdk/main_thread.h"
#include "sdk/sdk_registry.h"

namespace game {

namespace {

using engine::sdk::Sdks;

// Each key names a value both in the remote service and in the settings store, so changing one
// here also abandons what was cached under the old text.
constexpr const char* kInterval = "interstitialAds_Interval";
constexpr const char* kMinLevel = "interstitialAds_MinLevel";
constexpr const char* kUnlock = "levelUnlock_vizuRivoz";
constexpr const char* kThreshold = "rodiru_Threshold";
constexpr const char* kRateData = "levelRateData";

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n\v\f");
    return s.substr(b, e - b + 1);
}

// A decimal int32 with surrounding blanks and a leading sign allowed.
std::optional<int32_t> ParseInt32(const std::string& text) {
    std::string t = Trim(text);
    // std::from_chars accepts a minus sign but no plus, so a leading plus is taken off by hand.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || t[0] == '+') return std::nullopt;
    int32_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Both tests are needed: "3000000000" overflows and sets ec, while "12abc" reads as 12 without
    // an error and is caught only because end stops short of the text's end.
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// What a value looked like, for a warning (kept short: the text came from outside).
std::string Shown(const std::string& text) {
    std::string t = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    return "\"" + t + "\"";
}

// The value arrives as 64 bits so that one too large for the field is recognised before narrowing:
// 3000000000 gets the range warning instead of wrapping. An empty optional means the source held
// no whole number.
void ApplyInt(const char* key, std::optional<int64_t> value, const std::string& shown, int32_t& field) {
    if (!value) {
        engine::Log::Warn("remote config: \"{}\" = {} is not a whole number; keeping {}", key, shown, field);
    } else if (*value < 0 || *value > std::numeric_limits<int32_t>::max()) {
        engine::Log::Warn("remote config: \"{}\" = {} is out of range (0 to {}); keeping {}", key, shown,
                          std::numeric_limits<int32_t>::max(), field);
    } else {
        field = static_cast<int32_t>(*value);
    }
}

void ApplyFloat(const char* key, std::optional<double> value, const std::string& shown, float& field) {
    if (!value) {
        // NaN is not below 0, so it passes the first test and is caught by isfinite. The check is
        // made on the float, the type that will be stored.
        engine::Log::Warn("remote config: \"{}\" = {} is not a number; keeping {}", key, shown, field);
    } else if (*value < 0 || !std::isfinite(static_cast<float>(*value))) {
        engine::Log::Warn("remote config: \"{}\" = {} is out of range (0 or more); keeping {}", key, shown, field);
    } else {
        field = static_cast<float>(*value);
    }
}

// A cached int, validated like a fetched one; a key of another type keeps the current value with a warning.
void LoadCachedInt(engine::SettingsStore& store, const char* key, int32_t& field) {
    auto v = store.Get(key);
    if (!v) return;
    if (auto* i = std::get_if<int>(&*v)) {
        ApplyInt(key, *i, std::to_string(*i), field);
    } else {
        engine::Log::Warn("remote config cache: \"{}\" is not stored as a whole number; keeping {}", key, field);
    }
}

}  // namespace

void RemoteConfigControl::LoadCachedData() {
    engine::SettingsStore& store = engine::Settings::Current();
    LoadCachedInt(store, kInterval, interstitialAds_Interval);
    LoadCachedInt(store, kMinLevel, interstitialAds_MinLevel);
    LoadCachedInt(store, kUnlock, levelUnlock_vizuRivoz);
    if (auto v = store.Get(kThreshold)) {
        // Only a stored float is accepted, which is how SaveData writes the threshold; an int
        // under this key gets the warning.
        if (auto* f = std::get_if<float>(&*v))
            ApplyFloat(kThreshold, static_cast<double>(*f), fmt::format("{}", *f), rodiru_Threshold);
        else
            engine::Log::Warn("remote config cache: \"{}\" is not stored as a number; keeping {}", kThreshold,
                              rodiru_Threshold);
    }
    if (auto v = store.Get(kRateData)) {
        if (auto* s = std::get_if<std::string>(&*v))
            levelRateData = *s;
        else
            engine::Log::Warn("remote config cache: \"{}\" is not stored as text; keeping \"{}\"", kRateData,
                              levelRateData);
    }
    // Runs even when no text was cached, since rateLevels starts empty and is filled only by this
    // parse.
    ParseRateLevelData();
}

void RemoteConfigControl::InitializeFirebase() {
    // The defaults are the fields as they stand now, so a key without a remote value reads back as
    // the value already in force.
    std::map<std::string, engine::sdk::ConfigDefault> defaults{
        {kInterval, int64_t{interstitialAds_Interval}},
        {kMinLevel, int64_t{interstitialAds_MinLevel}},
        {kUnlock, int64_t{levelUnlock_vizuRivoz}},
        {kThreshold, static_cast<double>(rodiru_Threshold)},
        {kRateData, levelRateData},
    };
    Sdks::RemoteConfig().SetDefaults(defaults);
    engine::Debug::Log("RemoteConfig configured and ready!");
    FetchDataAsync();
}

void RemoteConfigControl::FetchDataAsync() {
    engine::Debug::Log("Fetching data...");
    engine::Ref<RemoteConfigControl> self(this);
    Sdks::RemoteConfig().Fetch(0.0, [self](engine::sdk::TaskStatus task) {
        engine::sdk::MainThread::RunOrPost([self, task] {
            // The values belong to the process, not to this object: if it is gone, the live instance applies them.
            RemoteConfigControl* target = self.get() ? self.get() : Instance();
            if (target) target->FetchComplete(task);
        });
    });
}

void RemoteConfigControl::FetchComplete(engine::sdk::TaskStatus task) {
    using engine::sdk::FetchFailureReason;
    using engine::sdk::LastFetchStatus;
    using engine::sdk::TaskStatus;
    // The task status only chooses a log line; whether values are applied depends on
    // lastFetchStatus below.
    if (task == TaskStatus::Canceled)
        engine::Debug::Log("Fetch canceled.");
    else if (task == TaskStatus::Faulted)
        engine::Debug::Log("Fetch encountered an error.");
    else
        engine::Debug::Log("Fetch completed successfully!");

    engine::sdk::RemoteConfigSdk& rc = Sdks::RemoteConfig();
    engine::sdk::ConfigInfo info = rc.Info();
    switch (info.lastFetchStatus) {
        case LastFetchStatus::Pending: engine::Debug::Log("Latest Fetch call still pending."); break;
        case LastFetchStatus::Failure:
            if (info.lastFetchFailureReason == FetchFailureReason::Throttled)
                engine::Debug::Log("Fetch throttled until {}", info.throttledEndTime);
            else if (info.lastFetchFailureReason == FetchFailureReason::Error)
                engine::Debug::Log("Fetch failed for unknown reason");
            break;
        case LastFetchStatus::Success:
            // Firebase serves fetched values only after activation, so this has to come before
            // RefrectProperties reads them.
            rc.Activate();
            engine::Debug::Log("Remote data loaded and ready (last fetch time {0}).", info.fetchTime);
            RefrectProperties();
            break;
    }
    // Called after failures too, so a listener has to look at isDataFetched to learn whether
    // fetched values have been applied. The copy keeps the function alive if the listener replaces
    // or clears OnFetchDone while it runs.
    if (auto done = OnFetchDone) done();
}

void RemoteConfigControl::RefrectProperties() {
    engine::sdk::RemoteConfigSdk& rc = Sdks::RemoteConfig();
    auto readInt = [&](const char* key, int32_t& field) {
        engine::sdk::ConfigValue v = rc.GetValue(key);
        ApplyInt(key, v.LongValue(), Shown(v.StringValue()), field);
    };
    readInt(kInterval, interstitialAds_Interval);
    readInt(kMinLevel, interstitialAds_MinLevel);
    readInt(kUnlock, levelUnlock_vizuRivoz);
    {
        engine::sdk::ConfigValue v = rc.GetValue(kThreshold);
        ApplyFloat(kThreshold, v.DoubleValue(), Shown(v.StringValue()), rodiru_Threshold);
    }
    levelRateData = rc.GetValue(kRateData).StringValue();
    ParseRateLevelData();

    engine::Debug::LogWarning("Fetch Values: ");
    engine::Debug::LogWarning("interstitialAds_Interval: {}", interstitialAds_Interval);
    engine::Debug::LogWarning("interstitialAds_MinLevel: {}", interstitialAds_MinLevel);
    engine::Debug::LogWarning("levelUnlock_vizuRivoz: {}", levelUnlock_vizuRivoz);
    engine::Debug::LogWarning("rodiru_Threshold: {}", rodiru_Threshold);
    engine::Debug::LogWarning("levelRateData: {}", levelRateData);
    // Saves the fields, not the raw answers, so when a number was rejected the cache gets the
    // value still in force.
    SaveData();
    isDataFetched = true;
}

void RemoteConfigControl::SaveData() {
    engine::SettingsStore& store = engine::Settings::Current();
    store.SetInt(kInterval, interstitialAds_Interval);
    store.SetInt(kMinLevel, interstitialAds_MinLevel);
    store.SetInt(kUnlock, levelUnlock_vizuRivoz);
    store.SetFloat(kThreshold, rodiru_Threshold);
    store.SetString(kRateData, levelRateData);
    store.Save();
}

void RemoteConfigControl::ParseRateLevelData() {
    rateLevels.clear();
    // Pieces gather in a local list, so one bad piece discards the earlier ones too: "5|x" gives
    // 3, 10, 20.
    std::vector<int32_t> parsed;
    size_t start = 0;
    for (;;) {
        size_t bar = levelRateData.find('|', start);
        // With "5|12" the first bar is at 1, giving "5" and a new start of 2; the second search
        // finds no bar and takes the rest, "12". Empty text or a trailing bar yields an empty
        // piece, which does not parse and selects the fallback.
        std::string piece = levelRateData.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        std::optional<int32_t> v = ParseInt32(piece);
        if (!v) {
            rateLevels = {3, 10, 20};
            return;
        }
        parsed.push_back(*v);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    rateLevels = std::move(parsed);
}

// These literals repeat the initialisers in the class and must be changed together with them.
// rateLevels stays empty until ParseRateLevelData runs again.
void RemoteConfigControl::ResetToDefaults() {
    interstitialAds_Interval = 30;
    interstitialAds_MinLevel = 1;
    levelUnlock_vizuRivoz = 15;
    levelRateData = "3|10|20";
    rodiru_Threshold = 0.01f;
    rateLevels.clear();
}

}  // namespace game
