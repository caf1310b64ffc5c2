/*
 * Turns the economy JSON into an EconomyConfig, either from text in memory or from the file under
 * the content folder. Both entry points hand the same Read function to the JSON helpers, so the
 * same rules apply to both. Read walks the document from the shop to the car offer and calls
 * Offers once per currency section. One reader and one list of offer ids pass through those calls,
 * which lets problems be reported by path and ids be compared across sections.
 */
#include "content/economy/economy_config.h"

#include <algorithm>
#include <filesystem>

#include "engine/json/json_reader.h"

namespace game {

namespace {

using engine::Json;
using engine::JsonReader;

// Shared upper limit for offer amounts, prices and the free diamonds; it fits a 32-bit int.
constexpr int kMaxAmount = 10000000;

// Reads one currency section in file order. `givesCash` picks the field the amount goes to and the
// currency that may not be the payment; `ids` carries the ids already seen and grows with each
// offer.
std::vector<ShopOffer> Offers(JsonReader& r, const Json& shop, const char* key, bool givesCash,
                              std::vector<std::string>& ids) {
    std::vector<ShopOffer> out;
    const Json& list = r.Array(shop, "shop", key, 1, 12);
    const std::string path = JsonReader::Join("shop", key);
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string p = JsonReader::Index(path, i);
        const Json& o = list[i];
        ShopOffer offer;
        offer.id = r.String(o, p, "id");
        if (std::find(ids.begin(), ids.end(), offer.id) != ids.end())
            r.Fail(JsonReader::Join(p, "id"), "the offer id \"" + offer.id + "\" is used twice");
        ids.push_back(offer.id);
        const int amount = r.Integer(o, p, "amount", 1, kMaxAmount, 1);
        (givesCash ? offer.cash : offer.diamond) = amount;
        // The payment is read before the key check because it decides which keys belong: an ad
        // offer has a placement, the others a price.
        offer.payment = r.Choice(o, p, "pay",
                                 {{"ad", ShopPayment::RewardedAd}, {"cash", ShopPayment::Cash},
                                  {"diamond", ShopPayment::Diamond}},
                                 ShopPayment::RewardedAd);
        if (offer.payment == ShopPayment::RewardedAd) {
            r.Keys(o, p, {"id", "amount", "pay", "placement"});
            offer.placement = r.String(o, p, "placement");
        } else {
            r.Keys(o, p, {"id", "amount", "pay", "price"});
            offer.price = r.Integer(o, p, "price", 1, kMaxAmount, 1);
            // Only cash or diamond payment gets here, so equal sides mean a currency sold for
            // itself: cash for cash is true == true, diamonds for diamonds false == false.
            if ((offer.payment == ShopPayment::Cash) == givesCash)
                r.Fail(JsonReader::Join(p, "pay"), std::string("a ") + (givesCash ? "cash" : "diamond") +
                                                       " offer is paid with the other currency or an ad");
        }
        out.push_back(offer);
    }
    return out;
}

EconomyConfig Read(JsonReader& r, const Json& doc) {
    EconomyConfig c;
    r.Keys(doc, "", {"shop", "carOffer"});
    const Json& shop = r.Object(doc, "", "shop");
    r.Keys(shop, "shop", {"aspects", "freeDiamonds", "cash", "diamond"});
    const Json& aspects = r.Array(shop, "shop", "aspects", 1, 16);
    // The config starts with three default aspects; if they stayed, a file starting at 1.33 would
    // be compared with 2.17 and fail the rising check.
    c.aspects.clear();
    for (size_t i = 0; i < aspects.size(); ++i) {
        const std::string p = JsonReader::Index("shop.aspects", i);
        r.Keys(aspects[i], p, {"aspect", "scale"});
        AspectScalation a;
        a.aspect = r.Number(aspects[i], p, "aspect", JsonReader::Above(0, 10));
        a.scale = r.Number(aspects[i], p, "scale", JsonReader::Above(0, 10));
        // Written as "not greater" so that an equal aspect fails too: 1.78 after 1.78 is reported.
        // The first entry has no predecessor to compare with.
        if (!c.aspects.empty() && !(a.aspect > c.aspects.back().aspect))
            r.Fail(JsonReader::Join(p, "aspect"), "aspects must rise from entry to entry");
        c.aspects.push_back(a);
    }
    c.freeDiamonds = r.Integer(shop, "shop", "freeDiamonds", 1, kMaxAmount, 40);
    // One list for both sections, so an id used under cash cannot return under diamond; the repeat
    // is reported at the diamond entry.
    std::vector<std::string> ids;
    c.cashOffers = Offers(r, shop, "cash", true, ids);
    c.diamondOffers = Offers(r, shop, "diamond", false, ids);

    const Json& car = r.Object(doc, "", "carOffer");
    r.Keys(car, "carOffer", {"carId", "placement", "adsToUnlock", "dropDuration", "dropDelay", "closeButtonDelay"});
    c.carOffer.carId = r.String(car, "carOffer", "carId");
    c.carOffer.placement = r.String(car, "carOffer", "placement");
    c.carOffer.adsToUnlock = r.Integer(car, "carOffer", "adsToUnlock", 1, 100, 3);
    c.carOffer.dropDuration = r.Number(car, "carOffer", "dropDuration", 0, 10);
    c.carOffer.dropDelay = r.Number(car, "carOffer", "dropDelay", 0, 10);
    c.carOffer.closeButtonDelay = r.Number(car, "carOffer", "closeButtonDelay", 0, 60);
    return c;
}

}  // namespace

engine::LoadResult<EconomyConfig> ParseEconomyConfig(const std::string& text, const std::string& file) {
    return engine::ReadJson<EconomyConfig>(text, file, Read);
}

engine::LoadResult<EconomyConfig> LoadEconomyConfig(const std::string& contentDir) {
    return engine::LoadJsonFile<EconomyConfig>(
        (std::filesystem::path(contentDir) / "economy" / "economy.json").string(), Read);
}

}  // namespace game
