// The ad revenue totals both revenue reporters keep in the settings store (single-precision floats, 0 when
// absent): the accumulator since the last threshold event, the grand total and the four per-format totals of
// the direct network.
#pragma once

#include <optional>

namespace game {

struct RevenueStore {
    static constexpr const char* kAccumulator = "RodiruTroasCache";
    static constexpr const char* kTotal = "Total_Revenue";
    static constexpr const char* kTotalFullAd = "Total_Revenue_FullAd";
    static constexpr const char* kTotalRewardAd = "Total_Revenue_RewardAd";
    static constexpr const char* kTotalBannerAd = "Total_Revenue_BannerAd";
    static constexpr const char* kTotalOpenAd = "Total_Revenue_OpenAd";

    // key += amount (the amount converted to float first).
    static void Add(const char* key, double amount);
    // Adds to the accumulator. When the sum reaches `threshold` the accumulator empties and the sum is returned
    // (the caller sends the threshold event with it); otherwise the sum is stored and nothing is returned.
    static std::optional<float> Accumulate(double amount, float threshold);
    static float Get(const char* key);
};

}  // namespace game
