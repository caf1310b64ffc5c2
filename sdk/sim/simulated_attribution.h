// The simulated attribution SDK: every ad revenue record is appended to `attribution.jsonl` in the data folder
// as one JSON line, flushed at once, and kept in memory for tests:
//     {"t":12.5,"utc":"...","ad_revenue":{"source":"applovin_max_sdk","revenue":0.002,"currency":"USD",
//      "network":"AppLovin","ad_unit":"...","placement":"..."}}
// Fields that were not set are left out; an ad unit id of the installed deployment is written as the name of
// its field ("<mediation.interstitial_ad_unit_id>"), not in the clear.
#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

#include "sdk/attribution_sdk.h"
#include "sdk/sim/jsonl_file.h"

namespace engine::sdk {

class SimulatedAttribution final : public AttributionSdk {
public:
    explicit SimulatedAttribution(std::filesystem::path file);
    void TrackAdRevenue(const AdRevenueRecord& record) override;
    std::vector<AdRevenueRecord> records() const;
    const std::filesystem::path& path() const { return file_.path(); }

private:
    mutable std::mutex mutex_;
    std::vector<AdRevenueRecord> records_;
    JsonLinesFile file_;
};

}  // namespace engine::sdk
