// Unlocking cars in the real garage of the home scene with rewarded ads (k/N) and with diamonds, the simulated ad
// SDKs scripted by the test; every step is a tap through the event system.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "content/home_scene/home_scene.h"
#include "game/frontend/main_menu_manager.h"
#include "game/economy/shop_ui_controller.h"
#include "game/garage/garage_controller.h"
#include "ingame_ui/game_ui_fixture.h"
#include "support/test_engine.h"
#include "vehicle/vehicle_system.h"

namespace {

using game::GarageController;

// Unlocks cars in the home scene's garage and compares the profile, the button labels and the
// visible buttons after each tap. OpenGarage has to come first, since the garage and its car
// frames are reached through objects that exist only once the scene is loaded. ShowCar then brings
// a car to the front, because the unlock buttons belong to the car being shown. From there one
// test repeats rewarded ads until the car is owned, and the other pays with diamonds, first with
// too few and then with enough.
class GarageUnlock : public gameui_test::GameUiTest {
protected:
    void OpenGarage() {
        Boot();
        // The flag is static and would carry its value over from an earlier test, so it is cleared
        // before the scene loads.
        game::MainMenuManager::playSceneLoaded = false;
        game::RegisterHomeScene(engine().scenes(), {(testing_support::SourceDir() / "content").string()});
        engine().scenes().LoadScene(0);
        // The menu is null until the scene has come up, hence the null check before loadingDone.
        // The limit of 600 frames turns a stuck loading into a failure instead of a hang.
        for (int i = 0; i < 600 && !(menu() && menu()->loadingDone); ++i) Frames(1);
        ASSERT_TRUE(menu() && menu()->loadingDone);
        Step(0.6);
        Press(game::LastHomeSceneBuild().garageButton);
        Step(1.2);
        ASSERT_NE(garage(), nullptr);
    }
    game::MainMenuManager* menu() { return game::MainMenuManager::Instance.get(); }
    GarageController* garage() { return GarageController::Instance.get(); }
    // Returns null for an unknown id; ShowCar asserts on that before it uses the frame.
    game::CarUIFrame* Frame(const std::string& id) {
        for (auto& f : garage()->listCarUIFrames)
            if (f->id == id) return f.get();
        return nullptr;
    }
    // Shows the car as a player does: taps frames towards it along the strip until it is the shown one.
    void ShowCar(const std::string& id) {
        game::CarUIFrame* target = Frame(id);
        ASSERT_NE(target, nullptr);
        // Twenty taps at most, so a strip that stops responding ends in the assertion below.
        for (int guard = 0; guard < 20 && garage()->selectedIndex() != target->index; ++guard) {
            const int step = target->index > garage()->selectedIndex() ? 1 : -1;
            const int next = std::clamp(garage()->selectedIndex() + 2 * step, 0, garage()->carCount() - 1);
            // A target at most two places away is tapped directly, otherwise the frame two places
            // towards it. From car 0 to car 5 the taps are 2, 4 and 5. The clamp keeps the index
            // inside the list.
            const int pick = std::abs(target->index - garage()->selectedIndex()) <= 2 ? target->index : next;
            Press(garage()->listCarUIFrames[static_cast<size_t>(pick)].get()->gameObject());
            Step(0.4);
        }
        ASSERT_EQ(garage()->selectedIndex(), target->index);
    }
    std::string LabelOf(engine::Button* b) {
        return b->transform()->GetChild(0)->GetComponent<engine::Text>()->text;
    }
    bool Owned(const std::string& id) {
        const auto& ids = profile().carData.carIds;
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
};

TEST_F(GarageUnlock, RewardedAdsCountUpToTheCarsNumberAndUnlockIt) {
    OpenGarage();
    ShowCar("car_2");  // 3 ads
    GarageController* g = garage();
    ASSERT_TRUE(g->buttonUnlockCarAds->gameObject()->activeInHierarchy());
    EXPECT_FALSE(g->buttonUnlockCarCash->gameObject()->activeInHierarchy());
    EXPECT_FALSE(g->buttonUnlockCarDiamond->gameObject()->activeInHierarchy());
    EXPECT_EQ(LabelOf(g->buttonUnlockCarAds.get()), "0/3");
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        MakeRewardedReady();
        Press(g->buttonUnlockCarAds.get());
        WatchRewarded();
        EXPECT_EQ(profile().adsData.GetRewardedAdsCount("car_2"), k);
        // The third ad unlocks the car and hides the button, so its label is compared only after
        // the first two.
        if (k < 3) {
            EXPECT_EQ(LabelOf(g->buttonUnlockCarAds.get()), std::to_string(k) + "/3");
            EXPECT_FALSE(Owned("car_2"));
        }
    }
    EXPECT_TRUE(Owned("car_2"));
    EXPECT_FALSE(g->buttonUnlockCarAds->gameObject()->activeInHierarchy());
    EXPECT_EQ(Count("unlock_car_ads_garage"), 1u) << "one unlock event, from the home garage";
    EXPECT_EQ(profile().currentCarSelected, 0) << "unlocking does not select";
}

TEST_F(GarageUnlock, DiamondsPayForADiamondCarAndTooFewSpendNothing) {
    OpenGarage();
    ShowCar("car_6");  // 60 diamonds
    GarageController* g = garage();
    ASSERT_TRUE(g->buttonUnlockCarDiamond->gameObject()->activeInHierarchy());
    EXPECT_EQ(LabelOf(g->buttonUnlockCarDiamond.get()), "60");
    // One diamond below the price of 60, the closest balance that must still be refused.
    profile().diamond = 59;
    Press(g->buttonUnlockCarDiamond.get());
    EXPECT_EQ(profile().diamond, 59);
    EXPECT_FALSE(Owned("car_6"));
    // Too few diamonds open the shop; closed again, the garage is as it was.
    ASSERT_TRUE(menu()->popupShop && menu()->popupShop->gameObject()->activeInHierarchy());
    menu()->popupShop->Hide();
    // The shop has to be gone before the next press, or it would still lie over the garage button.
    Step(1.5);
    ASSERT_FALSE(menu()->popupShop->gameObject()->activeInHierarchy());
    profile().diamond = 100;
    Press(g->buttonUnlockCarDiamond.get());
    EXPECT_EQ(profile().diamond, 40);
    EXPECT_TRUE(Owned("car_6"));
    // 100 - 60 leaves 40, and the menu's counter must follow the profile without a reload.
    EXPECT_EQ(menu()->textDiamond->text, "40");
    EXPECT_FALSE(g->buttonUnlockCarDiamond->gameObject()->activeInHierarchy());
}

}  // namespace
