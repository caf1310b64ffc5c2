/*
 * Holds the player's profile in memory and stores it as one JSON text in the settings store. Load
 * reads that text into a fresh UserData, uses defaults for what it cannot read, keeps a copy of a
 * text it could not fully use, and then runs the AfterLoad steps. Save stamps the time and writes
 * the whole document again. Both directions go through each record's Fields function, which hands
 * key and member pairs to a JsonWriter or a JsonReader, so the overload chosen by a member's type
 * decides its format and its check. Save refuses to write until a Load has finished.
 */
#include "game/profile/user_data.h"

#include "engine/app/wall_clock.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "game/profile/date_text.h"
#include "game/profile/number_text.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>

namespace game {

const char* ToString(GameMode mode) {
    switch (mode) {
        case GameMode::Track:
            return "Track";
        case GameMode::VizuRivoz:
            return "VizuRivoz";
    }
    return "Unknown";
}

namespace {

using Json = nlohmann::json;

// Counters never wrap around, whatever a stored document holds.
int SaturatingAdd(int a, int b) {
    // Two ints cannot overflow a 64-bit sum, so the exact result is there to clamp: INT_MAX plus 1
    // stays INT_MAX.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

// ---- writing ----------------------------------------------------------------------------------------------

void AppendInt(std::string& out, long long v) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The shortest text that reads back as the same float, always with a decimal point.
void AppendFloat(std::string& out, float v, const char* key) {
    // JSON has no notation for infinity or NaN. On the next load the float reader rejects the
    // null, so the field keeps its default and is named in the log.
    if (!std::isfinite(v)) {
        engine::Log::Warn("profile: field '{}' holds {}, which a save cannot hold; written as null", key, v);
        out += "null";
        return;
    }
    out += ShortestFixedText(v, true);
}

// Plain ASCII needs no escaping; anything else goes through the JSON library's escaping (bytes that are not
// UTF-8 become U+FFFD rather than making the save fail).
void AppendString(std::string& out, const std::string& s) {
    // Bytes from 0x80 up fail this test whether char is signed or not: they are either negative or
    // above 0x7f.
    const bool plain = std::all_of(s.begin(), s.end(),
                                   [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (plain) {
        out += '"';
        out += s;
        out += '"';
        return;
    }
    out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Declared ahead because JsonWriter and WriteRecord call each other for nested records.
template <class R>
void WriteRecord(std::string& out, const R& record);

// Visitor for a record's Fields: each call appends one key with its value to the shared text.
// WriteRecord makes a new writer for every object, so `first` starts again and the commas come out
// right at each nesting level.
struct JsonWriter {
    std::string& out;
    bool first = true;

    // The key is written without escaping, so it must be plain text without quotes or backslashes.
    void Key(const char* key) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += key;
        out += "\":";
    }
    void operator()(const char* key, const int& v) {
        Key(key);
        AppendInt(out, v);
    }
    void operator()(const char* key, const bool& v) {
        Key(key);
        out += v ? "true" : "false";
    }
    void operator()(const char* key, const float& v) {
        Key(key);
        AppendFloat(out, v, key);
    }
    void operator()(const char* key, const std::string& v) {
        Key(key);
        AppendString(out, v);
    }
    void operator()(const char* key, const GameMode& v) {
        Key(key);
        AppendInt(out, static_cast<int>(v));
    }
    // A list of strings also fits the record-list template below, but a non-template overload wins
    // an equal match, so the strings are quoted here and never reach WriteRecord.
    void operator()(const char* key, const std::vector<std::string>& list) {
        Key(key);
        out += '[';
        for (size_t i = 0; i < list.size(); ++i) {
            if (i) out += ',';
            AppendString(out, list[i]);
        }
        out += ']';
    }
    template <class R>
    void operator()(const char* key, const std::vector<R>& list) {
        Key(key);
        out += '[';
        for (size_t i = 0; i < list.size(); ++i) {
            if (i) out += ',';
            WriteRecord(out, list[i]);
        }
        out += ']';
    }
    // Catches nested records. A member of an arithmetic type without its own overload, such as a
    // double, would land here too and fail to compile, because it has no Fields.
    template <class R>
    void operator()(const char* key, const R& record) {
        Key(key);
        WriteRecord(out, record);
    }
};

template <class R>
void WriteRecord(std::string& out, const R& record) {
    out += '{';
    JsonWriter writer{out};
    R::Fields(record, writer);
    out += '}';
}

// ---- reading ----------------------------------------------------------------------------------------------

std::optional<int> ReadInt(const Json& j) {
    // Tested first because the library counts unsigned numbers as integers too. Read as long long,
    // 18446744073709551615 would turn into -1 and pass the range check below.
    if (j.is_number_unsigned()) {
        const auto v = j.get<unsigned long long>();
        if (v > static_cast<unsigned long long>(INT_MAX)) return std::nullopt;
        return static_cast<int>(v);
    }
    if (j.is_number_integer()) {
        const auto v = j.get<long long>();
        if (v < INT_MIN || v > INT_MAX) return std::nullopt;
        return static_cast<int>(v);
    }
    // Floating-point numbers end here as well: 3.0 is refused, not truncated to 3.
    return std::nullopt;
}

// Counterpart of JsonWriter. A missing key leaves the member as it was, so a document saved
// without a field keeps that field's default. A value of the wrong type does the same, but its
// path is also added to `rejected`, the one list that all nested readers share.
struct JsonReader {
    const Json& object;
    // Path of this object with its trailing dot, empty at the top. A bad field x in element 2 of a
    // list y is reported as "y[2].x".
    std::string prefix;
    std::vector<std::string>& rejected;

    const Json* Find(const char* key) const {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }
    void Reject(const char* key) { rejected.push_back(prefix + key); }

    void operator()(const char* key, int& out) {
        const Json* j = Find(key);
        if (!j) return;
        if (auto v = ReadInt(*j))
            out = *v;
        else
            Reject(key);
    }
    void operator()(const char* key, bool& out) {
        const Json* j = Find(key);
        if (!j) return;
        if (j->is_boolean())
            out = j->get<bool>();
        else
            Reject(key);
    }
    void operator()(const char* key, float& out) {
        const Json* j = Find(key);
        if (!j) return;
        // NAN stands in for anything that is not a number, so one test covers wrong types and
        // values out of range.
        const double d = j->is_number() ? j->get<double>() : NAN;
        // Anything below FLT_MAX + half a step rounds to a finite float.
        if (std::isfinite(d) && std::fabs(d) < 0x1.ffffffp127)
            out = static_cast<float>(d);
        else
            Reject(key);
    }
    void operator()(const char* key, std::string& out) {
        const Json* j = Find(key);
        if (!j) return;
        if (j->is_string())
            out = j->get<std::string>();
        else
            Reject(key);
    }
    void operator()(const char* key, GameMode& out) {
        const Json* j = Find(key);
        if (!j) return;
        auto v = ReadInt(*j);
        // Casting an unlisted integer would create a mode that matches neither enumerator; a
        // stored 2 is rejected and the member keeps its mode.
        if (v && (*v == static_cast<int>(GameMode::Track) || *v == static_cast<int>(GameMode::VizuRivoz)))
            out = static_cast<GameMode>(*v);
        else
            Reject(key);
    }
    void operator()(const char* key, std::vector<std::string>& out) {
        const Json* j = Find(key);
        if (!j) return;
        // All elements are checked before the list is cleared, so one wrong element leaves the
        // previous content whole instead of a half-read list.
        if (!j->is_array() ||
            !std::all_of(j->begin(), j->end(), [](const Json& e) { return e.is_string(); })) {
            Reject(key);
            return;
        }
        out.clear();
        for (const Json& e : *j) out.push_back(e.get<std::string>());
    }
    template <class R>
    void operator()(const char* key, std::vector<R>& out) {
        const Json* j = Find(key);
        if (!j) return;
        if (!j->is_array() ||
            !std::all_of(j->begin(), j->end(), [](const Json& e) { return e.is_object(); })) {
            Reject(key);
            return;
        }
        out.clear();
        for (size_t i = 0; i < j->size(); ++i) {
            // Each element starts from its type's own defaults. A bad field inside it is rejected
            // alone, and the element stays in the list.
            R record{};
            JsonReader sub{(*j)[i], fmt::format("{}{}[{}].", prefix, key, i), rejected};
            R::Fields(record, sub);
            out.push_back(std::move(record));
        }
    }
    template <class R>
    void operator()(const char* key, R& record) {
        const Json* j = Find(key);
        if (!j) return;
        if (!j->is_object()) {
            Reject(key);
            return;
        }
        JsonReader sub{*j, prefix + key + ".", rejected};
        R::Fields(record, sub);
    }
};

// ---- keeping what could not be read -----------------------------------------------------------------------

std::string ValueText(const engine::SettingValue& value) {
    if (const int* i = std::get_if<int>(&value)) return std::to_string(*i);
    if (const float* f = std::get_if<float>(&value)) return fmt::format("{}", *f);
    return std::get<std::string>(value);
}

// Copies `text` to a fresh "user_data_corrupt_<stamp>" key and saves the store. Returns the key.
std::string KeepCopy(engine::SettingsStore& store, const std::string& text, const engine::CivilTime& utc,
                     bool removeOriginal) {
    const std::string base = fmt::format("{}{:04}{:02}{:02}T{:02}{:02}{:02}", UserData::kCorruptKeyPrefix,
                                         utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second);
    std::string key = base;
    // Two copies made in the same second get separate keys, the base and then the base with "_2",
    // "_3" and so on, so an earlier copy is not overwritten.
    for (int n = 2; store.HasKey(key); ++n) key = fmt::format("{}_{}", base, n);
    // The copy goes in before the original is deleted, and one Save covers both changes, so the
    // store holds the text at every step.
    store.SetString(key, text);
    // Load asks for this when nothing in the value was usable. A partly readable profile stays
    // under its own key until the next save replaces it.
    if (removeOriginal) store.DeleteKey(UserData::kSettingsKey);
    if (!store.Save())
        engine::Log::Error(
            "profile: the copy under settings key '{}' is not on disk yet; it is saved with the "
            "next successful save",
            key);
    return key;
}

}  // namespace

// ---- records ----------------------------------------------------------------------------------------------

int AdsData::GetRewardedAdsCount(const std::string& id) const {
    engine::Debug::Log("GetRewardedAdsCount {}", id);
    for (const RewardedAdCounter& c : rewardedAdCounters)
        if (c.id == id) return c.count;
    return 0;
}

void AdsData::AddRewardedAdsCount(const std::string& id, int count) {
    // Keeps one entry per id: a known id has its count raised, and only an unknown one reaches the
    // push_back below. RemoveRewardedAdsCount relies on this, since it erases just the first
    // match.
    for (RewardedAdCounter& c : rewardedAdCounters) {
        if (c.id == id) {
            c.count = SaturatingAdd(c.count, count);
            return;
        }
    }
    engine::Debug::Log("null reward");
    rewardedAdCounters.push_back({id, count});
}

void AdsData::RemoveRewardedAdsCount(const std::string& id) {
    auto it = std::find_if(rewardedAdCounters.begin(), rewardedAdCounters.end(),
                           [&](const RewardedAdCounter& c) { return c.id == id; });
    if (it != rewardedAdCounters.end()) rewardedAdCounters.erase(it);
}

namespace {
// Appends an id to the owned list and the recent list, keeping at most `maxRecent` recent ids.
void AddOwned(const std::string& id, std::vector<std::string>& owned, std::vector<std::string>& recent,
              size_t maxRecent) {
    // An id already owned changes neither list, so adding it again does not move it to the end of
    // the recent ones.
    if (id.empty() || std::find(owned.begin(), owned.end(), id) != owned.end()) return;
    owned.push_back(id);
    // The newest id is last and trimming takes from the front: with a limit of 3, A B C plus D
    // leaves B C D. A dropped id remains in the owned list.
    recent.push_back(id);
    while (recent.size() > maxRecent) recent.erase(recent.begin());
}
}  // namespace

const std::vector<std::string> CarData::defaultCarIds = {"Sedan"};
std::vector<std::pair<std::string, std::string>> CarData::backupCarIds;

void CarData::AddCar(const std::string& carId) {
    AddOwned(carId, carIds, selectedCarIds, maxSelectedCarCount);
}

void CarData::AfterLoad() {
    // The table is static, so it is filled by the first load and reused by later ones.
    if (backupCarIds.empty()) {
        backupCarIds = {{"C-220", "car_1"},  {"C_010", "car_2"},  {"C-240", "car_3"},  {"C-230", "car_4"},
                        {"C_075", "car_5"},  {"C-210", "car_6"},  {"C_155", "car_7"},  {"C_090", "car_8"},
                        {"C_140", "car_9"},  {"C_190", "car_10"}, {"C_195", "car_11"}, {"C_150", "car_12"},
                        {"C_100", "car_13"}, {"C_070", "car_14"}};
    }
    auto migrate = [](std::vector<std::string>& ids) {
        for (std::string& id : ids) {
            // A stored "C_010" becomes "car_2". The break ends the search after one match, so a
            // renamed id is not compared with the rest of the table. Ids not in the table stay as
            // they are.
            for (const auto& [oldId, newId] : backupCarIds) {
                if (id == oldId) {
                    id = newId;
                    break;
                }
            }
        }
    };
    migrate(carIds);
    migrate(selectedCarIds);
    // The two lists are filled by separate tests: the selection when it is shorter than its
    // default count, the owned list only when it is empty. After this the player owns at least one
    // car.
    if (selectedCarIds.size() < static_cast<size_t>(defaultSelectedCarCount))
        selectedCarIds.insert(selectedCarIds.end(), defaultCarIds.begin(), defaultCarIds.end());
    if (carIds.size() < 1) carIds.insert(carIds.end(), defaultCarIds.begin(), defaultCarIds.end());
}

const std::vector<std::string> ActorData::defaultActorIds = {"TPS_Korvane"};

void ActorData::AddActor(const std::string& actorId) {
    AddOwned(actorId, actorIds, selectedActorIds, maxSelectedActorCount);
}

void ActorData::AfterLoad() {
    if (selectedActorIds.size() < static_cast<size_t>(defaultSelectedActorCount))
        selectedActorIds.insert(selectedActorIds.end(), defaultActorIds.begin(), defaultActorIds.end());
    if (actorIds.size() < static_cast<size_t>(defaultSelectedActorCount))
        actorIds.insert(actorIds.end(), defaultActorIds.begin(), defaultActorIds.end());
}

// Compares the last claim with the date that TempData::AfterLoad stored, so that step must have
// run before.
bool TempData::IsDailyRewardAvailable() const {
    if (dailyRewardLastYear >= 0) {
        // A claim on day 365 of 2025 and a load on day 1 of 2026 are decided by the year alone,
        // where the day numbers would say no. A clock set back to an earlier year gives no reward.
        if (todayYear != dailyRewardLastYear) return todayYear > dailyRewardLastYear;
        return dailyRewardLastDay < todayDayOfYear;
    }
    // Year unknown (a claim saved before the year was kept, or no claim yet): a stored day later than today
    // can only be from an earlier year.
    return dailyRewardLastDay != todayDayOfYear;
}

void TempData::OnReceiveDailyReward() {
    receiveRewardIndex = SaturatingAdd(receiveRewardIndex, 1);
    // With the year stored next to the day, the next check can use the exact comparison and no
    // longer needs the fallback for an unknown year.
    dailyRewardLastDay = todayDayOfYear;
    dailyRewardLastYear = todayYear;
}

// The daily reward follows the player's local date, while the active days in UserData::AfterLoad
// go by UTC.
void TempData::AfterLoad(const engine::CivilTime& localNow) {
    todayDayOfYear = localNow.DayOfYear();
    todayYear = localNow.year;
}

// ---- the profile ------------------------------------------------------------------------------------------

UserData* UserData::current = nullptr;
bool UserData::isLoaded = false;

// Owns the profile object that `current` points to. A function-local static is created at its
// first use, so it does not depend on the order in which other files' statics are set up.
std::unique_ptr<UserData>& UserData::Owner() {
    static std::unique_ptr<UserData> owner;
    return owner;
}

// Sets only these members and leaves the others alone, so it has to be called on a fresh UserData
// to give a complete default profile.
void UserData::CreateDefaultData() {
    diamond = 0;
    soundVolume = 1.0f;
    musicVolume = 1.0f;
    level = 1;
    levelTrack = 1;
    levelRamp = 1;
    cash = 0;
    numTrackUnlocked = 1;
    numTrackVizuRivozUnlocked = 0;
    firstSkipCheckpoint = 0;
}

bool UserData::IsFirstLevel() const {
    // Both counters start at 1: 1 + 1 = 2 is still the first level, 2 + 1 = 3 no longer. The sum
    // is widened because a stored counter may be as large as INT_MAX.
    return static_cast<long long>(levelTrack) + levelRamp < 3;
}

// Meant to run once per load, because every call counts a session and may count an active day.
void UserData::AfterLoad(const engine::CivilTime& utcNow, const engine::CivilTime& localNow) {
    // 1. Active days: one more whenever the UTC date differs from the last save's, however far apart.
    if (auto last = ParseDateText(lastActiveTime)) {
        if (!last->SameDate(utcNow)) dayActive = SaturatingAdd(dayActive, 1);
    } else if (dayActive == 0) {
        // Without a readable stamp, a new profile gets its first day, while a profile that already
        // has days keeps its count.
        dayActive = 1;
    }
    // 2..6.
    levelTrack = std::max(level, levelTrack);
    session = SaturatingAdd(session, 1);
    carData.AfterLoad();
    actorData.AfterLoad();
    tempData.AfterLoad(localNow);
}

void UserData::BeforeSave(const engine::CivilTime& utcNow) {
    lastActiveTime = FormatDateText(utcNow);
}

std::string UserData::ToJson() const {
    std::string out;
    out.reserve(1024);
    WriteRecord(out, *this);
    return out;
}

UserData::ParseResult UserData::ReadJson(const std::string& text) {
    ParseResult result;
    Json doc;
    try {
        // parse throws on malformed text. Catching it here, before any field is read, leaves this
        // object untouched and turns the failure into a message for Load's warning.
        doc = Json::parse(text);
    } catch (const Json::exception& e) {
        result.error = fmt::format("not valid JSON ({})", e.what());
        return result;
    }
    if (!doc.is_object()) {
        result.error = fmt::format("not a JSON object (it is a JSON {})", doc.type_name());
        return result;
    }
    result.isObject = true;
    // From here on, errors concern single fields: readable ones are stored in this object, the
    // others are listed in result.rejected.
    JsonReader reader{doc, "", result.rejected};
    Fields(*this, reader);
    return result;
}

bool UserData::Load(bool forceReload) {
    // False means that nothing was read because a profile is already in memory, not that loading
    // failed. A forced reload replaces the profile in memory, including changes not yet saved.
    if (isLoaded && !forceReload) return false;

    engine::SettingsStore& store = engine::Settings::Current();
    const auto clock = engine::CurrentWallClock();
    const engine::CivilTime utcNow = clock->UtcNow();
    const engine::CivilTime localNow = clock->LocalNow();

    // Filled as a separate object and moved into place at the end, so `current` never shows a
    // half-read profile.
    UserData loaded;
    const std::optional<engine::SettingValue> stored = store.Get(kSettingsKey);
    if (stored && !std::holds_alternative<std::string>(*stored)) {
        const std::string key = KeepCopy(store, ValueText(*stored), utcNow, true);
        engine::Log::Warn(
            "profile: settings key '{}' does not hold a text; a new profile was started and the old "
            "value is kept under settings key '{}'",
            kSettingsKey, key);
        loaded.CreateDefaultData();
    } else if (!stored || std::get<std::string>(*stored).empty()) {
        // Nothing stored, or an empty text: there is no old content to keep, so no copy is made.
        loaded.CreateDefaultData();
    } else {
        // Refers into `stored`, a local copy, so it stays valid when KeepCopy deletes the key.
        const std::string& text = std::get<std::string>(*stored);
        ParseResult parsed = loaded.ReadJson(text);
        if (!parsed.isObject) {
            loaded = UserData{};
            loaded.CreateDefaultData();
            const std::string key = KeepCopy(store, text, utcNow, true);
            engine::Log::Warn(
                "profile: the saved profile is {}; a new profile was started and the unreadable text "
                "is kept under settings key '{}'",
                parsed.error, key);
        } else if (!parsed.rejected.empty()) {
            const std::string key = KeepCopy(store, text, utcNow, false);
            engine::Log::Warn(
                "profile: the saved profile has values of the wrong type for {}; those keep their "
                "defaults, and the saved text is kept under settings key '{}'",
                fmt::join(parsed.rejected, ", "), key);
        }
    }

    // A reload assigns into the existing object and keeps its address, so pointers taken earlier,
    // such as SerializeEventHandler's userData, remain usable.
    if (current) {
        *current = std::move(loaded);
    } else {
        Owner() = std::make_unique<UserData>(std::move(loaded));
        current = Owner().get();
    }
    current->AfterLoad(utcNow, localNow);
    isLoaded = true;
    return true;
}

bool UserData::Save() {
    // Without a finished load there is no profile to write, and the stored one is left as it is.
    if (!current || !isLoaded) return false;
    // The stamp has to be set before ToJson, since the next load compares its date with the
    // current one to count active days.
    current->BeforeSave(engine::CurrentWallClock()->UtcNow());
    engine::SettingsStore& store = engine::Settings::Current();
    store.SetString(kSettingsKey, current->ToJson());
    return store.Save();
}

void UserData::Unload() {
    // `current` is cleared before its object is destroyed. Nothing is saved here, and raw pointers
    // held elsewhere must not be used afterwards.
    current = nullptr;
    isLoaded = false;
    Owner().reset();
}

}  // namespace game
