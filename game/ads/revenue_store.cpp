/*
 * Keeps running totals in the current settings store: each update reads the old float, adds and
 * writes back, caching nothing here.
 */
#include "game/ads/revenue_store.h"

#include "engine/storage/settings_store.h"

namespace game {

void RevenueStore::Add(const char* key, double amount) {
    engine::SettingsStore& store = engine::Settings::Current();
    store.SetFloat(key, store.GetFloat(key, 0.0f) + static_cast<float>(amount));
}

std::optional<float> RevenueStore::Accumulate(double amount, float threshold) {
    engine::SettingsStore& store = engine::Settings::Current();
    float acc = store.GetFloat(kAccumulator, 0.0f) + static_cast<float>(amount);
    std::optional<float> reached;
    // With threshold 0.01, a stored 0.008 plus 0.005 returns the whole 0.013; no excess carries
    // over.
    if (acc >= threshold) {
        reached = acc;
        acc = 0.0f;
    }
    // Runs on both paths, so the reset is stored too.
    store.SetFloat(kAccumulator, acc);
    return reached;
}

float RevenueStore::Get(const char* key) { return engine::Settings::Current().GetFloat(key, 0.0f); }

}  // namespace game
