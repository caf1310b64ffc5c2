#include "engine/storage/settings_store.h"

#include "engine/log/log.h"

namespace engine {

const SettingValue* CachedSettings::Find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void CachedSettings::Set(const std::string& key, SettingValue value) {
    values_[key] = std::move(value);
    dirty_.insert(key);
}

void CachedSettings::Erase(const std::string& key) {
    if (values_.erase(key) != 0 || !clearedAll_) dirty_.insert(key);
}

void CachedSettings::EraseAll() {
    values_.clear();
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

bool MemorySettingsStore::Save() {
    ++saveCount_;
    if (failSaves_) {
        Log::Error("settings: saving the in-memory store failed (simulated)");
        return false;
    }
    cache_.MarkSaved();
    return true;
}

namespace {
std::unique_ptr<SettingsStore>& InstalledStore() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}
}  // namespace

SettingsStore& Settings::Current() {
    auto& store = InstalledStore();
    if (!store) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            Log::Warn(
                "settings: no settings store installed; using one in memory, nothing will be kept on disk");
        }
        store = std::make_unique<MemorySettingsStore>();
    }
    return *store;
}

void Settings::Install(std::unique_ptr<SettingsStore> store) {
    InstalledStore() = std::move(store);
}

}  // namespace engine
