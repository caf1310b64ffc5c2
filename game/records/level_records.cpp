/*
 * Keeps the best run of a level in the settings store and decides whether a finish replaces it.
 * Nothing is cached here: each call reads the current store, and RecordFinish compares the new run
 * with what LoadLevelRecord returns before it writes. A value that fails its checks is logged and
 * then handled like a missing one, so callers have a single empty case to deal with.
 */
#include "game/records/level_records.h"

#include <fmt/format.h>

#include "engine/json/json_reader.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "game/records/byte_codec.h"

namespace game {

namespace {

// Levels count from 0 in code but from 01 in keys: index 4 ends in "_05". Changing this form would
// cut players off from the records and ghosts they have stored.
std::string Suffix(const LevelId& level) { return fmt::format("{}_{:02d}", ToString(level.mode), level.index + 1); }

// Widened to 64 bits before multiplying. At 60 steps a second this is 5,184,000, so the cast to
// int in LoadLevelRecord loses nothing.
constexpr int64_t kMaxSteps = int64_t{kStepsPerSecond} * 3600 * 24;  // a day

}  // namespace

std::string RecordKey(const LevelId& level) { return "record_" + Suffix(level); }
std::string GhostKey(const LevelId& level) { return "ghost_" + Suffix(level); }

std::optional<LevelRecord> LoadLevelRecord(const LevelId& level) {
    engine::SettingsStore& store = engine::Settings::Current();
    const std::string key = RecordKey(level);
    if (!store.HasKey(key)) return std::nullopt;
    const std::string text = store.GetString(key);
    engine::JsonReader r("settings " + key);
    std::optional<engine::Json> doc = r.Parse(text);
    LevelRecord rec;
    if (doc) {
        if (!doc->is_object()) {
            r.Fail("", "expected an object");
        } else {
            r.Keys(*doc, "", {"version", "bestSteps", "medal"});
            r.Integer(*doc, "", "version", 1, 1);
            rec.bestSteps = r.Integer(*doc, "", "bestSteps", 1, static_cast<int>(kMaxSteps));
            const std::string medal = r.String(*doc, "", "medal");
            // A stored medal of None is refused too. The r.ok() test below avoids a second message
            // when the medal or an earlier field has already failed.
            if (auto m = ParseMedalKey(medal); m && *m != Medal::None)
                rec.medal = *m;
            else if (r.ok())
                r.Fail("medal", "expected one of gold, silver, bronze");
        }
    }
    // One bad field discards the whole record, so a half-filled one never gets out; each problem
    // gets its own log line.
    if (!r.ok()) {
        for (const std::string& e : r.errors()) engine::Log::Error("records: {}", e);
        return std::nullopt;
    }
    return rec;
}

FinishOutcome RecordFinish(const LevelId& level, int64_t steps, float timeGold, float timeSilver,
                           const GhostTrack* ghost) {
    FinishOutcome out;
    out.steps = steps;
    out.medal = MedalFor(StepsToSeconds(steps), timeGold, timeSilver);
    const std::optional<LevelRecord> old = LoadLevelRecord(level);
    // An equal time is not a new best, so the earlier record and ghost stay: against 2659 steps,
    // 2658 wins and 2659 does not.
    out.newBest = !old || steps < old->bestSteps;
    if (!out.newBest) {
        // `old` has a value here, since a level without a record makes newBest true.
        out.best = *old;
        return out;
    }
    out.best.bestSteps = steps;
    // The best time earns the best medal; one kept from before (the medal times were stricter then) stays.
    out.best.medal = old && old->medal > out.medal ? old->medal : out.medal;
    engine::SettingsStore& store = engine::Settings::Current();
    engine::Json doc = {{"version", 1}, {"bestSteps", steps}, {"medal", MedalKey(out.best.medal)}};
    store.SetString(RecordKey(level), doc.dump());
    // LoadGhost undoes these two steps in reverse order. An empty track is not written.
    if (ghost && !ghost->samples.empty()) store.SetString(GhostKey(level), Base64Encode(EncodeGhost(*ghost)));
    return out;
}

std::optional<GhostTrack> LoadGhost(const LevelId& level) {
    engine::SettingsStore& store = engine::Settings::Current();
    const std::string key = GhostKey(level);
    if (!store.HasKey(key)) return std::nullopt;
    const auto bytes = Base64Decode(store.GetString(key));
    if (!bytes) {
        engine::Log::Error("records: settings {}: not base64 text", key);
        return std::nullopt;
    }
    auto g = DecodeGhost(*bytes, "settings " + key);
    if (!g.ok()) {
        engine::Log::Error("records: {}", g.error);
        return std::nullopt;
    }
    // Moves the samples out instead of copying what may be a long vector.
    return std::move(*g);
}

// Until the switch is first set, the default of 1 shows the ghost; any value but 0 counts as on.
bool GhostVisible() { return engine::Settings::Current().GetInt(kGhostVisibleKey, 1) != 0; }

void SetGhostVisible(bool on) { engine::Settings::Current().SetInt(kGhostVisibleKey, on ? 1 : 0); }

std::string LevelRecordText(GameMode mode, int index) {
    const auto rec = LoadLevelRecord({mode, index});
    if (!rec) return "";
    return fmt::format("{} {}", MedalName(rec->medal), FormatRunTime(rec->bestSeconds()));
}

}  // namespace game
