// The economy screens of the home scene, built from content/economy/economy.json: the daily reward popup (seven
// day frames, the plain and the doubled claim, a close button), the shop (three tabs over one wide content of
// three sections: the free diamonds and the car offer, the cash offers, the diamond offers), the cash offer and
// the car offer; and their entries: the home panel's reward button (with its marker), shop button and car
// offer button, and the garage's car offer button. Each popup covers the screen with a dimmed background that
// takes every touch, so nothing beneath it can be pressed while it is up.
//
// A data file that cannot be read is logged with its file, field and what was expected; the built-in aspect
// table, free diamonds and car offer are used then, and the cash and diamond sections stay empty.
#pragma once

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/button.h"

namespace game {

class MainMenuManager;
class GarageController;
class DailyRewardPopup;
class ShopUIController;
class PopupOfferCash;
class CarOfferPopup;

struct EconomyBuild {
    DailyRewardPopup* daily = nullptr;
    ShopUIController* shop = nullptr;
    PopupOfferCash* offerCash = nullptr;
    CarOfferPopup* carOffer = nullptr;
    // Home panel and garage
    engine::Button* dailyButton = nullptr;
    engine::GameObject* dailyMarker = nullptr;
    engine::Button* shopButton = nullptr;
    engine::Button* carOfferButton = nullptr;
    engine::Button* garageCarOfferButton = nullptr;
    // Daily reward
    engine::Button* dailyClaim = nullptr;
    engine::Button* dailyDouble = nullptr;
    engine::Button* dailyClose = nullptr;
    // Shop
    engine::Button* shopRewardTab = nullptr;
    engine::Button* shopCashTab = nullptr;
    engine::Button* shopDiamondTab = nullptr;
    engine::Button* shopFreeDiamonds = nullptr;
    engine::Button* shopCarOffer = nullptr;
    std::vector<engine::Button*> shopOfferButtons;  // by index of ShopUIController::offers
    engine::Button* shopClose = nullptr;
    // Offers
    engine::Button* offerCashGet = nullptr;
    engine::Button* offerCashClose = nullptr;
    engine::Button* carOfferWatch = nullptr;
    engine::Button* carOfferClose = nullptr;
    std::string configError;  // why economy.json was not used, empty when it was
};

// Builds the screens under `root` (the home canvas; they are drawn above what is already there) and wires them
// to the main menu and the garage.
EconomyBuild BuildEconomyScreens(const std::string& contentDir, engine::GameObject* root, MainMenuManager* menu,
                                 engine::GameObject* homePanel, engine::GameObject* garagePanel);

}  // namespace game
