// The economy's data file, content/economy/economy.json: the shop's aspect table (ascending aspects, width /
// height, each with its content scale), the free-diamonds amount, the offers of the cash and diamond sections
// (each an id, the amount it gives, what it is paid with, "ad", "cash" or "diamond", and the price, or for an ad
// the rewarded placement it is reported under), and the car offer (the offered car's catalogue id, the
// offer's placement, the ads that unlock the car through it, and its drop and close-button timings). Every field
// is required; read by the strict reader.
//
// The game takes no real money, so no offer sells a currency for itself: cash is paid with diamonds or an ad,
// diamonds with cash or an ad.
#pragma once

#include <string>
#include <vector>

#include "engine/json/load_result.h"
#include "game/economy/shop_ui_controller.h"

namespace game {

struct CarOfferConfig {
    std::string carId = "car_10";
    std::string placement = "car_offer";
    int adsToUnlock = 3;
    float dropDuration = 0.5f, dropDelay = 0.15f, closeButtonDelay = 2.2f;
};

struct EconomyConfig {
    std::vector<AspectScalation> aspects{{1.33f, 0.8f}, {1.78f, 1.0f}, {2.17f, 1.1f}};
    int freeDiamonds = 40;
    std::vector<ShopOffer> cashOffers, diamondOffers;
    CarOfferConfig carOffer;
};

engine::LoadResult<EconomyConfig> ParseEconomyConfig(const std::string& text, const std::string& file);
// Reads `<contentDir>/economy/economy.json`.
engine::LoadResult<EconomyConfig> LoadEconomyConfig(const std::string& contentDir);

}  // namespace game
