// Ad revenue reporting of both networks: the threshold accumulator, the totals, the events and their
// parameters in order, the attribution records.
#include "ads_fixture.h"

#include "game/ads/revenue_store.h"

using namespace ads_test;
using game::RemoteConfigControl;
using game::RevenueStore;

namespace {

using PList = std::vector<std::pair<std::string, std::string>>;

// Both managers sit on their own game objects, and each test calls their handlers directly, as the
// ad SDKs would. Max feeds the mediation side; the ad network side is driven through
// admobManager_.
class RevenueTest : public AdsFixture {
  protected:
    RevenueTest() {
        ads_ = engine::GameObject::Create("AdManager")->AddComponent<game::AdManager>();
        admobManager_ = engine::GameObject::Create("AdsManagerAdmob")->AddComponent<game::AdsManagerAdmob>();
        Frames(1);
    }
    // Unit, format and placement stay fixed, so tests vary just the amount and the network name.
    // The record lives on the stack and is passed by pointer for the length of the call.
    void Max(double usd, const std::string& network = "AppLovin") {
        engine::sdk::MediationAdInfo info;
        info.adUnitIdentifier = deployment().mediation.interstitialAdUnitId;
        info.adFormat = "INTER";
        info.networkName = network;
        info.placement = "win_replay";
        info.revenue = usd;
        ads_->ImpressionSuccessEvent(&info);
    }
    // std::to_string prints six digits after the point, so D(0.0025) is "double:0.002500".
    // Differences below a millionth vanish in this text; tests that need them compare the number
    // through DoubleParam.
    static std::string D(double v) { return "double:" + std::to_string(v); }
};

}  // namespace

TEST_F(RevenueTest, ThresholdEventCarriesTheWholeAccumulatedAmountAndEmptiesTheAccumulator) {
    // Two impressions of 0.004 add up to 0.008 and stay below 0.01; the third brings 0.012 and
    // fires the event.
    RemoteConfigControl::rodiru_Threshold = 0.01f;
    Max(0.004);
    Max(0.004);
    EXPECT_EQ(Count("ad_revenue_with_threshold"), 0u);
    // The sum is kept in single precision, so it is compared with a tolerance.
    EXPECT_NEAR(RevenueStore::Get(RevenueStore::kAccumulator), 0.008, 1e-6);
    Max(0.004);
    ASSERT_EQ(Count("ad_revenue_with_threshold"), 1u);
    auto e = *sims_->analytics->lastEvent("ad_revenue_with_threshold");
    EXPECT_NEAR(DoubleParam(e, "value"), 0.012, 1e-6);
    EXPECT_EQ(Params("ad_revenue_with_threshold").front(),
              (std::pair<std::string, std::string>{"currency", "usd"}));
    // An exact comparison works here because the value is reset, not subtracted: carrying over the
    // excess would leave 0.002.
    EXPECT_EQ(RevenueStore::Get(RevenueStore::kAccumulator), 0.0f);  // restarts from 0, no remainder
    EXPECT_NEAR(RevenueStore::Get(RevenueStore::kTotal), 0.012, 1e-6);
    // The event comes before the impression events of the same impression.
    auto names = Events();
    // The first two impressions have already logged their own events, so just the last three names
    // belong to the impression that crossed the threshold.
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"ad_revenue_with_threshold", "paid_ad_impression", "ad_impression"}));

    // Threshold 0: every impression sends its own revenue. The sums live in the settings store.
    RemoteConfigControl::rodiru_Threshold = 0.0f;
    // The accumulator is empty at this point. If 0.0005 were not cleared after its own event, the
    // next one would report 0.0012 instead of 0.0007.
    Max(0.0005);
    Max(0.0007);
    EXPECT_EQ(Count("ad_revenue_with_threshold"), 3u);
    EXPECT_NEAR(DoubleParam(*sims_->analytics->lastEvent("ad_revenue_with_threshold"), "value"), 0.0007, 1e-7);
    // The total is never emptied by the threshold event: 0.012 + 0.0005 + 0.0007 = 0.0132. Reading
    // it by its literal key also pins the name under which existing saves hold it.
    EXPECT_NEAR(store_->GetFloat("Total_Revenue"), 0.0132, 1e-6);
}

TEST_F(RevenueTest, MediationImpressionEventsAndAttributionRecord) {
    // The impressions of this test add up to 0.0075, so a threshold of 1.0 keeps the threshold
    // event out of the exact event lists.
    RemoteConfigControl::rodiru_Threshold = 1.0f;
    const std::string unit = deployment().mediation.interstitialAdUnitId;
    Max(0.0025, "AdMob");  // AdMob through mediation: the general impression event is not sent
    EXPECT_EQ(Events(), (std::vector<std::string>{"paid_ad_impression"}));
    const PList expected{{"ad_unit", unit},
                         {"ad_format", "INTER"},
                         {"ad_network", "AdMob"},
                         {"currency", "usd"},
                         {"value", D(0.0025)}};
    EXPECT_EQ(Params("paid_ad_impression"), expected);
    // Each of these names also suppresses the general impression event, but still yields a paid
    // event and an attribution record.
    for (const char* network : {"Google AdMob", "Google AdMob Native", "AdMob Native"}) Max(0.001, network);
    EXPECT_EQ(Count("ad_impression"), 0u);
    Max(0.001, "admob");  // the comparison is exact
    Max(0.001, "Unity Ads");
    EXPECT_EQ(Count("ad_impression"), 2u);
    // Params returns the latest event of that name, here the "Unity Ads" one. The index is part of
    // the check, since parameter order is fixed.
    EXPECT_EQ(Params("ad_impression").at(2),
              (std::pair<std::string, std::string>{"ad_network", "Unity Ads"}));

    auto records = sims_->attribution->records();
    // One impression, then three, then two: attribution gets a record for each, including those
    // whose general impression event was held back.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].source, "applovin_max_sdk");
    // Attribution gets the currency in capitals here, while the analytics events of the same
    // impression carry "usd".
    EXPECT_EQ(records[0].currency, "USD");
    EXPECT_DOUBLE_EQ(records[0].revenue, 0.0025);
    EXPECT_EQ(records[0].network, "AdMob");
    EXPECT_EQ(records[0].adUnit, unit);
    EXPECT_EQ(records[0].placement, "win_replay");

    // No record, nothing at all.
    sims_->analytics->ClearRecords();
    ads_->ImpressionSuccessEvent(nullptr);
    admobManager_->InterstitialAdOnPaidEvent(nullptr);
    EXPECT_TRUE(Events().empty());
    // ClearRecords emptied the analytics side only, so six means that the two null calls added
    // nothing.
    EXPECT_EQ(sims_->attribution->records().size(), 6u);
}

TEST_F(RevenueTest, AdNetworkPaidEventsPerFormat) {
    RemoteConfigControl::rodiru_Threshold = 1.0f;
    const engine::sdk::Deployment& d = deployment();
    // The amount is in millionths of the currency unit: 1234 stands for 0.001234.
    engine::sdk::AdValue v{1234, engine::sdk::AdValuePrecision::Precise, "USD"};
    admobManager_->InterstitialAdOnPaidEvent(&v);
    EXPECT_EQ(Events(), (std::vector<std::string>{"paid_ad_impression", "rev_full_ad"}));
    EXPECT_EQ(Params("paid_ad_impression"), (PList{{"currency", "usd"},
                                                   {"value", D(0.001234)},
                                                   {"ad_platform", "admob"},
                                                   {"ad_format", "Interstitial"},
                                                   {"precision", "Precise"},
                                                   {"ad_unit_name", d.adNetwork.interstitialAdUnitId}}));
    // The same values as in the paid event, but in another order: the platform and format come
    // first here, the currency and value there.
    EXPECT_EQ(Params("rev_full_ad"), (PList{{"ad_platform", "admob"},
                                            {"ad_format", "Interstitial"},
                                            {"currency", "usd"},
                                            {"value", D(0.001234)},
                                            {"precision", "Precise"},
                                            {"ad_unit_name", d.adNetwork.interstitialAdUnitId}}));
    // "paid_ad_impression" carries the double amount, "rev_full_ad" the single-precision one.
    auto paid = *sims_->analytics->lastEvent("paid_ad_impression");
    auto full = *sims_->analytics->lastEvent("rev_full_ad");
    EXPECT_EQ(DoubleParam(paid, "value"), 0.001234);
    // Dividing by a float literal rounds the quotient to single precision, and widening it to
    // double keeps that rounding error. The printed parameters look equal at six digits, so the
    // raw numbers are compared.
    EXPECT_EQ(DoubleParam(full, "value"), static_cast<double>(1234 / 1'000'000.0f));
    EXPECT_NE(DoubleParam(full, "value"), 0.001234);

    // One row for each remaining format. singlePrecision says whether the format's own event
    // carries the amount rounded to float, as the interstitial one does, or the full double.
    struct Case {
        std::function<void(game::AdsManagerAdmob&, const engine::sdk::AdValue*)> handler;
        const char* event;
        const char* format;
        const char* totalKey;
        bool singlePrecision;
    };
    const std::vector<Case> cases{
        {[](auto& m, auto* value) { m.RewardedOnAdRevenuePaidEvent(value); }, "rev_reward_ad",
         "Rewarded_Video", "Total_Revenue_RewardAd", true},
        {[](auto& m, auto* value) { m.BannerOnAdRevenuePaidEvent(value); }, "rev_banner_ad", "Banner",
         "Total_Revenue_BannerAd", false},
        {[](auto& m, auto* value) { m.OnAppOpenAdPaid(value); }, "rev_open_ad", "Open_Ad",
         "Total_Revenue_OpenAd", false},
    };
    // Amount and precision differ from the interstitial record above, so values left over from
    // that one cannot satisfy the checks below.
    engine::sdk::AdValue w{4321, engine::sdk::AdValuePrecision::Estimated, "USD"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        c.handler(*admobManager_, &w);
        auto e = *sims_->analytics->lastEvent(c.event);
        EXPECT_EQ(DoubleParam(e, "value"),
                  c.singlePrecision ? static_cast<double>(4321 / 1'000'000.0f) : 0.004321);
        EXPECT_EQ(Params(c.event).at(1), (std::pair<std::string, std::string>{"ad_format", c.format}));
        EXPECT_EQ(Params(c.event).at(4), (std::pair<std::string, std::string>{"precision", "Estimated"}));
        // Each format has its own total, and one impression per format makes it equal to that
        // single amount.
        EXPECT_FLOAT_EQ(store_->GetFloat(c.totalKey), 0.004321f);
        EXPECT_EQ(Params("paid_ad_impression").at(3),
                  (std::pair<std::string, std::string>{"ad_format", c.format}));
    }
    EXPECT_FLOAT_EQ(store_->GetFloat("Total_Revenue_FullAd"), 0.001234f);
    // The common total takes in the interstitial and the three other formats: 0.001234 + 0.012963
    // = 0.014197.
    EXPECT_NEAR(store_->GetFloat("Total_Revenue"), 0.001234 + 3 * 0.004321, 1e-6);

    // Attribution: source and revenue only.
    auto records = sims_->attribution->records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].source, "admob_sdk");
    EXPECT_EQ(records[0].currency, "usd");
    EXPECT_DOUBLE_EQ(records[0].revenue, 0.001234);
    // These fields are optional and stay unset for this network, whereas a mediation record fills
    // them.
    EXPECT_FALSE(records[0].network || records[0].adUnit || records[0].placement);

    // The threshold event of this network names the platform; both networks share the accumulator.
    RemoteConfigControl::rodiru_Threshold = 0.02f;
    engine::sdk::AdValue big{10'000, engine::sdk::AdValuePrecision::Precise, "USD"};
    // The accumulator already holds 0.014197 from the four impressions above. Another 10,000
    // millionths, or 0.01, lifts it to 0.024197, past the new threshold of 0.02, and the whole sum
    // is sent.
    admobManager_->BannerOnAdRevenuePaidEvent(&big);
    ASSERT_EQ(Count("ad_revenue_with_threshold"), 1u);
    EXPECT_EQ(Params("ad_revenue_with_threshold").front(),
              (std::pair<std::string, std::string>{"ad_platform", "admob"}));
    EXPECT_NEAR(DoubleParam(*sims_->analytics->lastEvent("ad_revenue_with_threshold"), "value"), 0.024197,
                1e-6);
}
