// The attribution SDK: ad revenue records sent to the attribution service.
#pragma once

#include <optional>
#include <string>

namespace engine::sdk {

struct AdRevenueRecord {
    std::string source;    // "applovin_max_sdk", "admob_sdk"
    double revenue = 0.0;
    std::string currency;  // "USD"
    std::optional<std::string> network;
    std::optional<std::string> adUnit;
    std::optional<std::string> placement;
};

class AttributionSdk {
public:
    virtual ~AttributionSdk() = default;
    virtual void TrackAdRevenue(const AdRevenueRecord& record) = 0;
};

}  // namespace engine::sdk
