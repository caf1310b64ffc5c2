/*
 * Records ad revenue by sending each record from one tracking call to a JSON lines file and to an
 * in-memory list, whose snapshot can be read back.
 */
#include "sdk/sim/simulated_attribution.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/app/wall_clock.h"
#include "engine/core/engine.h"
#include "sdk/deployment.h"

namespace engine::sdk {

SimulatedAttribution::SimulatedAttribution(std::filesystem::path file) : file_(std::move(file)) {}

void SimulatedAttribution::TrackAdRevenue(const AdRevenueRecord& record) {
    nlohmann::ordered_json j;
    Engine* e = Engine::CurrentOrNull();
    // Seconds are rounded to milliseconds, so 12.34567 is written as 12.346; without a current
    // engine the time is 0.
    j["t"] = std::round((e ? e->time().realtimeSinceStartup : 0.0) * 1000.0) / 1000.0;
    CivilTime t = CurrentWallClock()->UtcNow();
    j["utc"] = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year, t.month, t.day, t.hour, t.minute, t.second);
    nlohmann::ordered_json r;
    r["source"] = record.source;
    r["revenue"] = record.revenue;
    r["currency"] = record.currency;
    if (record.network) r["network"] = *record.network;
    if (record.adUnit) r["ad_unit"] = RedactSecrets(*record.adUnit);  // not written in the clear
    if (record.placement) r["placement"] = *record.placement;
    j["ad_revenue"] = std::move(r);
    file_.Append(j);
    // The mutex guards the in-memory list, which records() copies under the same lock, so callers
    // get a snapshot and never a reference.
    std::lock_guard lock(mutex_);
    records_.push_back(record);
}

std::vector<AdRevenueRecord> SimulatedAttribution::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

}  // namespace engine::sdk
