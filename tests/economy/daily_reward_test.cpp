// The daily reward through the home scene: seven days claimed in order over several "processes", the doubled
// claim through a rewarded ad, the eighth claim giving nothing, and what a misbehaving ad pays.
#include <algorithm>
#include <thread>

#include "economy_fixture.h"
#include "game/profile/utility.h"
#include "sdk/toast.h"
#include "vehicle/vehicle_system.h"

namespace economy_test {
namespace {

using game::DailyRewardPopup;

class DailyReward : public EconomyFixture {
protected:
    DailyRewardPopup* daily() { return eco().daily; }
    int Owned(const std::string& id) {
        const auto& ids = profile().carData.carIds;
        return static_cast<int>(std::count(ids.begin(), ids.end(), id));
    }
    std::string OfferText(int child) {
        engine::Transform* c = daily()->buttonOffer->transform()->GetChild(child);
        return c->gameObject()->activeSelf() ? c->GetChild(0)->GetComponent<engine::Text>()->text : "<hidden>";
    }
    // Which frames are ticked and which one is highlighted, as "xx.....": x ticked, o highlighted, . neither.
    std::string Calendar() {
        std::string s;
        for (const auto& f : daily()->frames) s += f->check ? (f->checkObject->activeSelf() ? 'x' : '?') : f->selected ? 'o' : '.';
        return s;
    }
};

TEST_F(DailyReward, SevenDaysAreClaimedInOrderThenAClaimGivesNothingButIsRecorded) {
    Start();
    // The first session: the popup does not open by itself, although a reward is due (the marker says so).
    Step(1.0);
    EXPECT_FALSE(Shown(daily()));
    EXPECT_TRUE(eco().dailyMarker->activeSelf());
    Tap(eco().dailyButton);
    ASSERT_TRUE(Shown(daily()));
    Step(1.2);
    EXPECT_EQ(Calendar(), "o......");
    EXPECT_EQ(OfferText(2), "2000");
    EXPECT_EQ(OfferText(3), "<hidden>");
    const int savesBefore = store_->saveCount();
    Tap(eco().dailyClaim);
    EXPECT_EQ(profile().cash, 1000);
    EXPECT_EQ(menu()->textCash->text, game::Utility::Convert(1000));
    EXPECT_EQ(profile().tempData.receiveRewardIndex, 0);
    EXPECT_GT(store_->saveCount(), savesBefore);
    EXPECT_TRUE(Saved("\"cash\":1000")) << "the claim is saved at once";
    EXPECT_FALSE(eco().dailyMarker->activeSelf());
    EXPECT_EQ(Count("daily_reward_claim"), 1u);
    Step(1.5);
    EXPECT_FALSE(Shown(daily())) << "the claim closes the popup";
    // The same day again: the calendar only, no way to claim.
    Tap(eco().dailyButton);
    Step(1.2);
    EXPECT_EQ(Calendar(), "x......");
    EXPECT_FALSE(Shown(daily()->buttonClaim.get()));
    EXPECT_FALSE(Shown(daily()->buttonOffer.get()));
    EXPECT_FALSE(Shown(daily()->buttonOfferHand.get()));
    Tap(eco().dailyClose);
    Step(1.5);
    EXPECT_FALSE(Shown(daily()));

    struct Day {
        int daysLater;
        bool doubled;
        int cash, diamond;
        const char* car;
        const char* offerLabel;  // the doubled amount on the ad button
    } days[] = {
        {1, true, 0, 100, "", "100"},         {1, false, 5000, 0, "", "10000"}, {1, true, 0, 200, "Vantrex", "200"},
        {4, false, 10000, 0, "", "20000"},    // three days missed: the next day of the sequence, not a later one
        {1, false, 0, 150, "", "300"},        {1, false, 0, 250, "Vidide", "500"},
    };
    for (size_t i = 0; i < std::size(days); ++i) {
        const Day& d = days[i];
        SCOPED_TRACE("day " + std::to_string(i + 2));
        NextProcess(d.daysLater);
        ASSERT_TRUE(RunUntil([this] { return Shown(daily()); }, 1)) << "a due reward opens the popup by itself";
        EXPECT_TRUE(eco().dailyMarker->activeSelf());
        Step(1.2);
        EXPECT_EQ(Calendar(), std::string(i + 1, 'x') + "o" + std::string(5 - i, '.'));
        EXPECT_EQ(OfferText(d.cash > 0 ? 2 : 3), d.offerLabel);
        if (i == 3) daily()->carIndex = 11;  // a locked car: a day without a car must not unlock it
        const int cash = profile().cash, diamond = profile().diamond;
        if (d.doubled) {
            ReadyRewarded();
            Tap(eco().dailyDouble);
            WatchRewarded();
        } else {
            Tap(eco().dailyClaim);
        }
        EXPECT_EQ(profile().cash - cash, d.cash);
        EXPECT_EQ(profile().diamond - diamond, d.diamond);
        EXPECT_EQ(profile().tempData.receiveRewardIndex, static_cast<int>(i) + 1);
        if (*d.car) {
            EXPECT_EQ(Owned(d.car), 1) << "a car is given once, never doubled";
            const int index = DailyRewardPopup::GarageIndexOf(d.car);
            ASSERT_GE(index, 0);
            EXPECT_FALSE(garage()->listCarUIFrames[static_cast<size_t>(index)]->isLock)
                << "the garage shows the car unlocked at once";
        }
        EXPECT_TRUE(garage()->listCarUIFrames[11]->isLock);
        EXPECT_TRUE(Saved("\"diamond\":" + std::to_string(profile().diamond)));
        Step(1.5);
        EXPECT_FALSE(Shown(daily()));
    }
    EXPECT_EQ(profile().cash, 16000);
    EXPECT_EQ(profile().diamond, 700);
    EXPECT_EQ(AdStatusCount("x2_daily_reward"), 2u);

    // After seven claims the popup no longer opens by itself; from its button it shows every day ticked, and a
    // claim gives nothing but is still recorded.
    NextProcess(1);
    Step(2.0);
    EXPECT_FALSE(Shown(daily()));
    EXPECT_TRUE(eco().dailyMarker->activeSelf());
    Tap(eco().dailyButton);
    Step(1.2);
    EXPECT_EQ(Calendar(), "xxxxxxx");
    ASSERT_TRUE(Shown(daily()->buttonClaim.get()));
    Tap(eco().dailyClaim);
    EXPECT_EQ(profile().cash, 16000);
    EXPECT_EQ(profile().diamond, 700);
    EXPECT_EQ(profile().tempData.receiveRewardIndex, 7);
    EXPECT_FALSE(profile().tempData.IsDailyRewardAvailable());
}

// The doubled claim pays only for an earned reward, and exactly once, whatever the ad does.
TEST_F(DailyReward, TheDoubledClaimPaysOnceWhateverTheAdDoes) {
    Start();
    Tap(eco().dailyButton);
    Step(1.2);
    // No ad ready: the player is told, nothing is claimed, the popup stays open.
    Tap(eco().dailyDouble);
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "No Ads Available");
    // Shown, then closed before the reward; then one that fails to display.
    ReadyRewarded();
    Tap(eco().dailyDouble);
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
    ASSERT_TRUE(max().Close());
    Step(0.5);
    ReadyRewarded();
    Tap(eco().dailyDouble);
    ASSERT_TRUE(max().FailDisplay(SimAdFormat::Rewarded));
    Step(0.5);
    EXPECT_EQ(profile().cash, 0);
    EXPECT_EQ(profile().tempData.receiveRewardIndex, -1);
    EXPECT_TRUE(Shown(daily()));
    EXPECT_TRUE(Shown(daily()->buttonClaim.get()));

    // The network reports the reward twice: paid once.
    ReadyRewarded();
    Tap(eco().dailyDouble);
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
    ASSERT_TRUE(max().EarnReward());
    ads_->OnRewardedReceivedReward(ads_->RewardedAdUnitId, {}, {});
    ASSERT_TRUE(max().Close());
    Step(0.5);
    EXPECT_EQ(profile().cash, 2000);
    EXPECT_EQ(profile().tempData.receiveRewardIndex, 0);
    EXPECT_EQ(Count("daily_reward_claim"), 1u);
    EXPECT_TRUE(Saved("\"cash\":2000"));
    // Another reward report later (the stored success action is still the daily claim's): nothing more.
    ads_->OnRewardedReceivedReward(ads_->RewardedAdUnitId, {}, {});
    Step(0.5);
    EXPECT_EQ(profile().cash, 2000);

    // The next day the network calls back from its own thread: the claim is paid on the main thread, once.
    Step(1.5);
    NextProcess(1);
    ASSERT_TRUE(RunUntil([this] { return Shown(daily()); }, 1));
    Step(1.2);
    ReadyRewarded();
    max().DeliverOnWorkerThread(true);
    Tap(eco().dailyDouble);
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
    ASSERT_TRUE(max().EarnReward());
    ASSERT_TRUE(max().Close());
    Step(0.5);
    max().DeliverOnWorkerThread(false);
    EXPECT_EQ(profile().diamond, 100);
    EXPECT_EQ(profile().tempData.receiveRewardIndex, 1);
}

TEST(DailyRewardTable, DaysOneToSevenThenNothing) {
    struct Case {
        int day, cash, diamond;
        const char* car;
    } cases[] = {{1, 1000, 0, ""},  {2, 0, 50, ""},   {3, 5000, 0, ""},   {4, 0, 100, "Vantrex"}, {5, 10000, 0, ""},
                 {6, 0, 150, ""},   {7, 0, 250, "Vidide"}, {8, 0, 0, ""}, {0, 0, 0, ""},      {-3, 0, 0, ""}};
    for (const Case& c : cases) {
        const game::DailyReward r = DailyRewardPopup::RewardOfDay(c.day);
        EXPECT_EQ(r.cash, c.cash) << c.day;
        EXPECT_EQ(r.diamond, c.diamond) << c.day;
        EXPECT_EQ(r.carId, c.car) << c.day;
    }
}

}  // namespace
}  // namespace economy_test
