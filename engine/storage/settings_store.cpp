/*
 * Keeps settings in a cached map together with a record of what changed, and chooses which store
 * the game talks to. Setters alter only the cache; a successful save clears the record, and a
 * failed one leaves it for the next try. The store sits in a slot owned by the current engine, or
 * in a static one when no engine exists, and the static functions of Settings go through that
 * slot.
 */
#include "engine/storage/settings_store.h"

#include <fmt/ranges.h>

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/log/log.h"

namespace engine {

// The pointer refers into the map, so it is valid only until that key is erased or the map is
// cleared.
const SettingValue* CachedSettings::Find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void CachedSettings::Set(const std::string& key, SettingValue value) {
    // The key counts as changed even when the new value equals the old one.
    values_[key] = std::move(value);
    dirty_.insert(key);
}

void CachedSettings::Erase(const std::string& key) {
    // After an unsaved EraseAll, deleting a key that is not there adds nothing, since the pending
    // clear already covers it. Without that clear the key is recorded even when absent from the
    // map.
    if (values_.erase(key) != 0 || !clearedAll_) dirty_.insert(key);
}

void CachedSettings::EraseAll() {
    values_.clear();
    // The clear replaces all earlier changes. Keys set afterwards become dirty again, so a save
    // has to apply the clear first and the dirty keys second.
    dirty_.clear();
    clearedAll_ = true;
}

std::vector<std::string> CachedSettings::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_) keys.push_back(key);
    return keys;
}

std::optional<SettingValue> CachedSettingsStore::Get(const std::string& key) const {
    const SettingValue* v = cache_.Find(key);
    if (!v) return std::nullopt;
    return *v;
}

int CachedSettingsStore::GetInt(const std::string& key, int defaultValue) const {
    const SettingValue* v = cache_.Find(key);
    // There is no conversion: a key holding the float 3.0 answers defaultValue here.
    return v && std::holds_alternative<int>(*v) ? std::get<int>(*v) : defaultValue;
}

float CachedSettingsStore::GetFloat(const std::string& key, float defaultValue) const {
    const SettingValue* v = cache_.Find(key);
    return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : defaultValue;
}

std::string CachedSettingsStore::GetString(const std::string& key, const std::string& defaultValue) const {
    const SettingValue* v = cache_.Find(key);
    return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : defaultValue;
}

std::vector<std::string> CachedSettingsStore::unsavedKeys() const {
    std::vector<std::string> keys;
    if (cache_.clearedAll()) keys.push_back("*");
    keys.insert(keys.end(), cache_.dirtyKeys().begin(), cache_.dirtyKeys().end());
    return keys;
}

bool MemorySettingsStore::Save() {
    ++saveCount_;
    if (failSaves_ != 0) {
        // A positive count runs down (2 fails twice, then saves work), while a negative one stays
        // put and keeps failing. The early return skips MarkSaved, so the changes remain pending.
        if (failSaves_ > 0) --failSaves_;
        lastSaveError_ = "disk full (simulated)";
        Log::Error("settings: saving the in-memory store failed ({})", lastSaveError_);
        return false;
    }
    lastSaveError_.clear();
    cache_.MarkSaved();
    return true;
}

namespace {
// The slot in use: the current engine's, or the one for code that runs with no engine.
std::unique_ptr<SettingsStore>& Slot() {
    // Looked up on every call, so the store in use changes as soon as an engine comes or goes.
    if (Engine* e = Engine::CurrentOrNull()) return e->settingsStore();
    static std::unique_ptr<SettingsStore> withoutEngine;
    return withoutEngine;
}
}  // namespace

SettingsStore& Settings::Current() {
    auto& store = Slot();
    if (!store) {
        Log::Warn("settings: no settings store installed; using one in memory, nothing will be kept on disk");
        store = std::make_unique<MemorySettingsStore>();
    }
    return *store;
}

void Settings::Install(std::unique_ptr<SettingsStore> store) {
    // The old store goes before the new one takes its place: both may be the same file.
    Slot().reset();
    Slot() = std::move(store);
}

Settings::FinalSave Settings::SaveBeforeExit(const RetryPlan& plan, const std::function<void(double)>& pause) {
    FinalSave result;
    // Reads the slot directly, because Current() would create an in-memory store just to find
    // nothing to save.
    std::unique_ptr<SettingsStore>& slot = Slot();
    if (!slot || !slot->hasUnsavedChanges()) return result;
    SettingsStore& store = *slot;
    double wait = plan.firstPauseSeconds;
    // With the default plan there are 4 saves with pauses of 0.25, 0.5 and 1 second between them,
    // 1.75 in all. A plan of 0 or fewer attempts still saves once.
    for (int attempt = 1; attempt <= std::max(plan.attempts, 1); ++attempt) {
        if (attempt > 1) {
            if (pause) pause(wait);
            wait *= 2;
        }
        result.attempts = attempt;
        if (store.Save()) return result;
        Log::Warn("settings: save {} of {} before exit failed", attempt, std::max(plan.attempts, 1));
    }
    // Reached only when every attempt failed; the keys and the error are read from the store while
    // it still exists.
    result.saved = false;
    result.unsavedKeys = store.unsavedKeys();
    result.error = store.lastSaveError();
    Log::Error("settings: NOT SAVED after {} attempts ({}): the changes to {} since the last successful save are "
               "lost when the game ends",
               result.attempts, result.error, fmt::join(result.unsavedKeys, ", "));
    return result;
}

}  // namespace engine
