// The shop and the offers through the home scene and the garage: tabs, the free diamonds, offers paid with the
// other currency or an ad, the close rule, the cash offer from "too little cash" and the car offer.
#include <algorithm>

#include "content/economy/economy_config.h"
#include "economy_fixture.h"
#include "game/profile/utility.h"
#include "sdk/toast.h"

namespace economy_test {
namespace {

using game::ShopUIController;

class ShopAndOffers : public EconomyFixture {
protected:
    ShopUIController* shop() { return eco().shop; }
    float ContentX() { return shop()->scrollContent->anchoredPosition().x; }
    int OfferIndex(const std::string& id) {
        const auto& o = shop()->offers;
        auto it = std::find_if(o.begin(), o.end(), [&](const game::ShopOffer& x) { return x.id == id; });
        EXPECT_NE(it, o.end()) << id;
        return static_cast<int>(it - o.begin());
    }
    void Buy(const std::string& id) { Tap(eco().shopOfferButtons[static_cast<size_t>(OfferIndex(id))]); }
    // The first locked car the garage offers for cash, or (diamonds) for diamonds only.
    int LockedCar(bool cash) {
        for (const auto& f : garage()->listCarUIFrames)
            if (f->isLock && (cash ? f->costCash > 0 : f->costCash <= 0 && f->costAds <= 0 && f->costDiamond > 0))
                return f->index;
        ADD_FAILURE() << "no such car";
        return 0;
    }
};

TEST_F(ShopAndOffers, ShopTabsFreeDiamondsPurchasesAndTheCloseRule) {
    Start();
    Tap(eco().shopButton);
    ASSERT_TRUE(Shown(shop()));
    Step(1.2);
    EXPECT_TRUE(shop()->rewardToggleButton->isSelected);
    EXPECT_FALSE(shop()->cashToggleButton->isSelected);
    EXPECT_FLOAT_EQ(ContentX(), 0);
    // A 16:9 screen sits just below the table's 1.78 entry.
    EXPECT_NEAR(shop()->contentScale, 0.9995f, 0.001f);
    const float scroll = shop()->scrollSizeDeltaCanvasSize;
    EXPECT_NEAR(scroll, 5760 * shop()->contentScale - 1920, 0.5f);
    // Tabs slide the content; the cash tab pressed again mid-slide ends where the first would have.
    Tap(eco().shopCashTab);
    EXPECT_TRUE(shop()->cashToggleButton->isSelected);
    EXPECT_FALSE(shop()->rewardToggleButton->isSelected);
    Tap(eco().shopCashTab);
    Step(0.3);
    EXPECT_NEAR(ContentX(), -0.5f * scroll, 0.01f);
    Tap(eco().shopDiamondTab);
    Step(0.3);
    EXPECT_NEAR(ContentX(), -scroll, 0.01f);
    EXPECT_TRUE(shop()->diamondToggleButton->isSelected);
    Tap(eco().shopRewardTab);
    Step(0.3);
    EXPECT_NEAR(ContentX(), 0, 0.01f);

    // Free diamonds: 40 per completed ad, nothing for one closed early.
    for (bool complete : {true, false, true}) {
        ReadyRewarded();
        Tap(eco().shopFreeDiamonds);
        if (complete) {
            WatchRewarded();
        } else {
            ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
            ASSERT_TRUE(max().Close());
            Step(0.5);
        }
    }
    EXPECT_EQ(AdStatusCount("free_rewards_shop"), 2u);
    // A reward the network reports once more pays nothing more.
    ads_->OnRewardedReceivedReward(ads_->RewardedAdUnitId, {}, {});
    Step(0.5);
    EXPECT_EQ(profile().diamond, 80);
    EXPECT_EQ(menu()->textDiamond->text, game::Utility::Convert(80));
    EXPECT_TRUE(Saved("\"diamond\":80"));

    // Cash for diamonds, diamonds for cash, and an offer paid with an ad; what cannot be paid spends nothing.
    Tap(eco().shopCashTab);
    Step(0.3);
    Buy("cash_small");  // 5000 cash for 50 diamonds
    EXPECT_EQ(profile().cash, 5000);
    EXPECT_EQ(profile().diamond, 30);
    EXPECT_TRUE(Saved("\"cash\":5000"));
    Buy("cash_medium");  // 100 diamonds
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "Not enough diamonds");
    EXPECT_EQ(profile().cash, 5000);
    EXPECT_EQ(profile().diamond, 30);
    Tap(eco().shopDiamondTab);
    Step(0.3);
    Buy("diamond_small");  // 30 diamonds for 4800 cash
    EXPECT_EQ(profile().cash, 200);
    EXPECT_EQ(profile().diamond, 60);
    ReadyRewarded();
    Buy("diamond_ad");
    WatchRewarded();
    EXPECT_EQ(profile().diamond, 80);
    EXPECT_EQ(Count("shop_purchase"), 5u);  // two free diamonds, three offers

    // A brand-new player's first session closes the shop without an interstitial, even with one ready.
    ReadyInterstitial();
    const int shows = maxCore().showRequests(SimAdFormat::Interstitial);
    Tap(eco().shopClose);
    Step(0.5);
    EXPECT_FALSE(Shown(shop()));
    EXPECT_EQ(maxCore().showRequests(SimAdFormat::Interstitial), shows);
    // Later sessions pass through the "exit_shop" interstitial; the shop closes once it is dismissed.
    profile().session = 2;
    Tap(eco().shopButton);
    Step(1.2);
    EXPECT_FLOAT_EQ(ContentX(), 0) << "each show starts at the rewards";
    Tap(eco().shopClose);
    EXPECT_EQ(maxCore().showRequests(SimAdFormat::Interstitial), shows + 1);
    ASSERT_TRUE(max().Display(SimAdFormat::Interstitial));
    Step(0.5);
    EXPECT_TRUE(Shown(shop()));
    ASSERT_TRUE(max().Close());
    Step(0.5);
    EXPECT_FALSE(Shown(shop()));
    EXPECT_EQ(AdStatusCount("exit_shop"), 1u);
}

TEST_F(ShopAndOffers, TheGarageOpensTheShopAndTheCashOfferWhenMoneyIsShort) {
    Start();
    Tap(game::LastHomeSceneBuild().garageButton);
    Step(1.2);
    // Too few diamonds: the shop. (The car is brought into view as a swipe along the strip would.)
    garage()->ShowSelectedCar(LockedCar(false));
    Step(0.5);
    ASSERT_TRUE(Shown(garage()->buttonUnlockCarDiamond.get()));
    Tap(garage()->buttonUnlockCarDiamond.get());
    EXPECT_TRUE(Shown(shop()));
    Step(1.2);
    Tap(eco().shopClose);
    Step(1.0);
    EXPECT_FALSE(Shown(shop()));

    // Too little cash: the cash offer, 2000 for each completed ad; it stays open until closed.
    const int car = LockedCar(true);
    garage()->ShowSelectedCar(car);
    Step(0.5);
    Tap(garage()->buttonUnlockCarCash.get());
    ASSERT_TRUE(Shown(eco().offerCash));
    EXPECT_TRUE(garage()->listCarUIFrames[static_cast<size_t>(car)]->isLock);
    Tap(eco().offerCashGet);  // no ad ready
    EXPECT_EQ(profile().cash, 0);
    EXPECT_TRUE(Shown(eco().offerCash));
    ReadyRewarded();
    Tap(eco().offerCashGet);
    WatchRewarded();
    EXPECT_EQ(profile().cash, 2000);
    EXPECT_EQ(menu()->textCash->text, game::Utility::Convert(2000));
    EXPECT_TRUE(Saved("\"cash\":2000"));
    EXPECT_TRUE(Shown(eco().offerCash));
    EXPECT_EQ(AdStatusCount("get_cash_offer"), 1u);
    Tap(eco().offerCashClose);
    EXPECT_FALSE(Shown(eco().offerCash));
    EXPECT_TRUE(Shown(menu()->popupGarage.get()));
}

TEST_F(ShopAndOffers, TheCarOfferShowsItsCloseButtonLateAndUnlocksTheCarForItsAds) {
    Start();
    game::CarOfferPopup* offer = eco().carOffer;
    ASSERT_EQ(offer->unlockCarId, "car_10");
    ASSERT_TRUE(Shown(eco().carOfferButton));
    Tap(eco().carOfferButton);
    ASSERT_TRUE(Shown(offer));
    Step(2.0);
    EXPECT_FALSE(Shown(offer->closeButton.get())) << "the close button waits 2.2 s";
    EXPECT_TRUE(Shown(offer->main.get()));
    EXPECT_EQ(offer->main->anchoredPosition(), offer->mainAnchoredPos);
    Step(0.3);
    EXPECT_TRUE(Shown(offer->closeButton.get()));
    EXPECT_EQ(offer->textProgress->text, "0/3");
    const int index = game::DailyRewardPopup::GarageIndexOf("car_10");
    for (int ad = 1; ad <= 3; ++ad) {
        ReadyRewarded();
        Tap(eco().carOfferWatch);
        WatchRewarded();
        if (ad < 3) {
            EXPECT_EQ(offer->textProgress->text, std::to_string(ad) + "/3");
        }
    }
    const auto& ids = profile().carData.carIds;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "car_10"), 1);
    EXPECT_FALSE(garage()->listCarUIFrames[static_cast<size_t>(index)]->isLock);
    EXPECT_FALSE(Shown(offer)) << "the offer closes once the car is the player's";
    EXPECT_FALSE(Shown(eco().carOfferButton));
    EXPECT_TRUE(Saved("car_10"));
}

TEST(ShopFitting, TheAspectTableInterpolatesAndClamps) {
    const std::vector<game::AspectScalation> table{{1.33f, 0.8f}, {1.78f, 1.0f}, {2.17f, 1.1f}};
    struct Case {
        float aspect, scale;
    } cases[] = {{2340.0f / 1080, 1.0994f}, {4.0f / 3, 0.8013f}, {1.0f, 0.8f}, {2.5f, 1.1f}, {1.78f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(ShopUIController::ScaleForAspect(table, c.aspect), c.scale, 0.0005f) << c.aspect;
    // One entry serves every aspect; no table leaves the content as laid out.
    for (float aspect : {1.0f, 1.5f, 3.0f}) EXPECT_FLOAT_EQ(ShopUIController::ScaleForAspect({{1.5f, 0.9f}}, aspect), 0.9f);
    EXPECT_FLOAT_EQ(ShopUIController::ScaleForAspect({}, 1.7f), 1.0f);
}

TEST(EconomyFile, TheShippedFileLoadsAndABrokenOneNamesWhatIsWrong) {
    auto good = game::LoadEconomyConfig((testing_support::SourceDir() / "content").string());
    ASSERT_TRUE(good.ok()) << good.error;
    EXPECT_EQ(good->freeDiamonds, 40);
    EXPECT_EQ(good->carOffer.carId, "car_10");
    EXPECT_EQ(good->aspects.size(), 3u);
    struct Case {
        const char* shop;
        const char* error;
    } cases[] = {
        {R"("cash": [{"id": "c", "amount": 5, "pay": "cash", "price": 3}])",
         "economy.json: shop.cash[0].pay: a cash offer is paid with the other currency or an ad"},
        {R"("cash": [{"id": "c", "amount": 5, "pay": "ad"}])", "economy.json: shop.cash[0].placement: missing field"},
        {R"("cash": [{"id": "c", "amount": 5, "pay": "gold", "price": 3}])", "shop.cash[0].pay: expected one of ad, cash, diamond"},
        {R"("cash": [{"id": "d", "amount": 5, "pay": "diamond", "price": 3}])", "shop.diamond[0].id: the offer id \"d\" is used twice"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(R"({"shop": {"aspects": [{"aspect": 1.5, "scale": 1}], "freeDiamonds": 40, )") +
                                 c.shop + R"(, "diamond": [{"id": "d", "amount": 5, "pay": "cash", "price": 9}]},
            "carOffer": {"carId": "car_10", "placement": "car_offer", "adsToUnlock": 3, "dropDuration": 0.5,
                         "dropDelay": 0.1, "closeButtonDelay": 2.2}})";
        auto r = game::ParseEconomyConfig(text, "economy.json");
        ASSERT_FALSE(r.ok()) << c.shop;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    auto unordered = game::ParseEconomyConfig(
        R"({"shop": {"aspects": [{"aspect": 2, "scale": 1}, {"aspect": 1.5, "scale": 1}], "freeDiamonds": 40,
            "cash": [], "diamond": []}, "carOffer": {}})",
        "economy.json");
    ASSERT_FALSE(unordered.ok());
    EXPECT_NE(unordered.error.find("shop.aspects[1].aspect: aspects must rise"), std::string::npos) << unordered.error;
}

}  // namespace
}  // namespace economy_test
