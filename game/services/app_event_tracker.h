// AppEventTracker: the analytics operations named after moments of the game. Callers name the moment and its
// arguments; this is the game's whole event vocabulary.
//
// Gates: operations that build a record (ad status, level status, button click, unlock-level property) hand it
// to the tracker, which drops it until the analytics module is ready; the count events (session / day ad
// counts, entry clicks, car unlocks) send nothing unless the module is ready; milestone events are sent at once.
//
// Levels: PushEvent_Level and PushEvent_ClickButton take the level number the player sees (index + 1);
// PushEvent_EntryClick and PushEvent_UnlockCar send the profile's zero-based `currentTrackSelected`.
#pragma once

#include <optional>
#include <string>

#include "game/profile/constants.h"
#include "game/services/tracker.h"

namespace game {

class AppEventTracker {
public:
    // Interstitial and start-ad outcome: "ad_status" {_force_ads, position, _succeed/_fail, _yes/_no}.
    static void PushEvent_Force_Ads(const std::string& position, bool succeeded);
    // Earned reward: "ad_status" {_ads_reward, position, _succeed, _yes/_no}.
    static void PushEvent_Rewarded_Ads(const std::string& position);
    // "session<session>_fullads_<count>" and the like, no parameters.
    static void PushEvent_FullAds_Session(int session, int adsCount);
    static void PushEvent_FullAds_DayActive(int day, int adsCount);
    static void PushEvent_RewardedAds_Session(int session, int adsCount);
    static void PushEvent_RewardedAds_DayActive(int day, int adsCount);
    // "level_status" for a level start (result left out) or finish (win / lose).
    static void PushEvent_Level(GameMode gameMode, int level, float duration, bool start, bool result);
    // "click_button" with the button, the level and the selected mode.
    static void PushEvent_ClickButton(int level, Analytics::Feature_CLICK_BUTTON::BUTTON_NAME buttonName);
    // "<position>_click" with "level" (zero-based, integer) and "game_mode".
    static void PushEvent_EntryClick(const std::string& position);
    // "unlock_car_<cash|diamond|ads>_<garage|play>" with "car_id" and "level" (zero-based, integer).
    static void PushEvent_UnlockCar(int currencyType, const std::string& carId);
    // A claimed day of the daily reward: "daily_reward_claim" with "day" (1-based) and "multiplier" (1, or 2 for
    // the doubled claim), both integers.
    static void PushEvent_DailyReward(int day, int multiplier);
    // A shop offer bought: "shop_purchase" with "offer_id", "currency" (what was paid: "cash", "diamond" or
    // "ads") and "price" (integer; 1 for an ad).
    static void PushEvent_ShopPurchase(const std::string& offerId, const std::string& currency, int price);
    // The "unlock_level" user property.
    static void PushEventProperty_Level(int value, const std::string& gameMode);
    static void LogEventML(Analytics::ML_EVENT_TYPE eventType);

    // Milestones of a first-day player (only while the profile's dayActive is 1), for the session manager and
    // the win rule: the milestone of a level start or win by zero-based level index, if it has one.
    static std::optional<Analytics::ML_EVENT_TYPE> LevelStartMilestone(int levelIndex);
    static std::optional<Analytics::ML_EVENT_TYPE> LevelWinMilestone(int levelIndex);
    // Sends that milestone when the profile is on its first active day.
    static void LogLevelStartMilestone(int levelIndex);
    static void LogLevelWinMilestone(int levelIndex);

    // "_yes" when the device reports network reachability, else "_no".
    static Analytics::Feature_AD_STATUS::STATUS_INTERNET InternetStatus();
};

}  // namespace game
