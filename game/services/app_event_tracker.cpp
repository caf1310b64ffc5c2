/*
 * Translates moments of the game into analytics calls along two paths. Status, click and property
 * operations fill a typed record and give it to Tracker; the others build an event name, with
 * parameters where needed, and send it straight to the analytics module after checking
 * Tracker::IsReady themselves. The profile supplies the current level and mode where the caller
 * does not pass them, and its active day decides whether milestones go out. Nothing is kept
 * between calls.
 */
#include "game/services/app_event_tracker.h"

#include <fmt/format.h>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "game/profile/user_data.h"
#include "game/services/game_seams.h"
#include "sdk/sdk_registry.h"

namespace game {

using Analytics::Feature_AD_STATUS;
using Analytics::Feature_CLICK_BUTTON;
using Analytics::Feature_LEVEL_STATUS;
using Analytics::ML_EVENT_TYPE;
using Analytics::Tracker;
using engine::sdk::Sdks;

namespace {

// Without a loaded profile, events report track 0 and the Track mode instead of failing.
int CurrentTrack() { return UserData::current ? UserData::current->currentTrackSelected : 0; }
GameMode CurrentMode() { return UserData::current ? UserData::current->currentModeSelected : GameMode::Track; }

// The direct path to the module does not pass through Tracker's record handling, so readiness is
// checked here; an event that comes too early is dropped, not queued.
void LogIfReady(const std::string& name) {
    if (Tracker::IsReady()) Sdks::Analytics().LogEvent(name);
}

}  // namespace

// Reads reachability at the moment of the call. Any kind of connection counts as "_yes"; it does
// not show that a server answered.
Feature_AD_STATUS::STATUS_INTERNET AppEventTracker::InternetStatus() {
    return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable
               ? Feature_AD_STATUS::STATUS_INTERNET::_yes
               : Feature_AD_STATUS::STATUS_INTERNET::_no;
}

void AppEventTracker::PushEvent_Force_Ads(const std::string& position, bool succeeded) {
    Feature_AD_STATUS r;
    r.action_name = Feature_AD_STATUS::ACTION_NAME::_force_ads;
    r.status_Ad_position = position;
    r.status_result = succeeded ? Feature_AD_STATUS::STATUS_RESULT::_succeed : Feature_AD_STATUS::STATUS_RESULT::_fail;
    // Sampled when the event is pushed, so it describes the network after the ad's outcome, not
    // when the ad was requested.
    r.status_internet = InternetStatus();
    Tracker::LogEvent(r);
}

void AppEventTracker::PushEvent_Rewarded_Ads(const std::string& position) {
    Feature_AD_STATUS r;
    r.action_name = Feature_AD_STATUS::ACTION_NAME::_ads_reward;
    r.status_Ad_position = position;
    // There is no failure argument: call this only once the reward has been earned.
    r.status_result = Feature_AD_STATUS::STATUS_RESULT::_succeed;
    r.status_internet = InternetStatus();
    Tracker::LogEvent(r);
}

void AppEventTracker::PushEvent_FullAds_Session(int session, int adsCount) {
    // The numbers are part of the event name, so session 3 with 2 ads sends "session3_fullads_2",
    // and each pair of numbers is an event of its own.
    LogIfReady(fmt::format("session{}_fullads_{}", session, adsCount));
}

void AppEventTracker::PushEvent_FullAds_DayActive(int day, int adsCount) {
    LogIfReady(fmt::format("day{}_fullads_{}", day, adsCount));
}

void AppEventTracker::PushEvent_RewardedAds_Session(int session, int adsCount) {
    LogIfReady(fmt::format("session{}_rewardads_{}", session, adsCount));
}

void AppEventTracker::PushEvent_RewardedAds_DayActive(int day, int adsCount) {
    LogIfReady(fmt::format("day{}_rewardads_{}", day, adsCount));
}

// One operation serves both ends of a level. With start true the result argument is ignored, so a
// caller may pass either value.
void AppEventTracker::PushEvent_Level(GameMode gameMode, int level, float duration, bool start, bool result) {
    Feature_LEVEL_STATUS r;
    r.action_name = start ? Feature_LEVEL_STATUS::ACTION_NAME::_start : Feature_LEVEL_STATUS::ACTION_NAME::_finish;
    r.use_help = Feature_LEVEL_STATUS::USE_HELP::NONE;
    r.game_mode = ToString(gameMode);
    r.level = std::to_string(level);
    // Sent as text in the shortest form that keeps the float's value: 12.5f becomes "12.5".
    r.duration = fmt::format("{}", duration);
    r.result = start ? Feature_LEVEL_STATUS::RESULT::NONE
                     : (result ? Feature_LEVEL_STATUS::RESULT::_win : Feature_LEVEL_STATUS::RESULT::_lose);
    // Logged before the tracker is called, so the line appears even when the event itself is
    // dropped.
    engine::Debug::Log("_PushEvent_Level {} {} {}", level, start ? "True" : "False", *r.duration);
    Tracker::LogEvent(r);
}

void AppEventTracker::PushEvent_ClickButton(int level, Feature_CLICK_BUTTON::BUTTON_NAME buttonName) {
    Feature_CLICK_BUTTON r;
    r.button_name = buttonName;
    r.level = std::to_string(level);
    // The mode comes from the profile while the level comes from the caller, so the two agree only
    // if the button belongs to the selected mode.
    r.game_mode = ToString(CurrentMode());
    Tracker::LogEvent(r);
}

void AppEventTracker::PushEvent_EntryClick(const std::string& position) {
    if (!Tracker::IsReady()) return;
    // The position becomes part of the event name: "shop" is sent as "shop_click".
    Sdks::Analytics().LogEvent(position + "_click",
                               {{"level", CurrentTrack()}, {"game_mode", std::string(ToString(CurrentMode()))}});
}

void AppEventTracker::PushEvent_UnlockCar(int currencyType, const std::string& carId) {
    if (!Tracker::IsReady()) return;
    // Every value other than 0 and 1 is reported as "ads", so a new currency type needs its own
    // case here.
    const char* currency = currencyType == 0 ? "cash" : currencyType == 1 ? "diamond" : "ads";
    // The place is looked up now, so call this before leaving the screen where the car was
    // unlocked. Type 1 in the garage gives "unlock_car_diamond_garage".
    const char* place = GameSeams::IsInGarageHome() ? "garage" : "play";
    Sdks::Analytics().LogEvent(fmt::format("unlock_car_{}_{}", currency, place),
                               {{"car_id", carId}, {"level", CurrentTrack()}});
}

void AppEventTracker::PushEvent_DailyReward(int day, int multiplier) {
    if (!Tracker::IsReady()) return;
    Sdks::Analytics().LogEvent("daily_reward_claim",
                               {{"day", static_cast<int64_t>(day)}, {"multiplier", static_cast<int64_t>(multiplier)}});
}

void AppEventTracker::PushEvent_ShopPurchase(const std::string& offerId, const std::string& currency, int price) {
    if (!Tracker::IsReady()) return;
    Sdks::Analytics().LogEvent("shop_purchase",
                               {{"offer_id", offerId}, {"currency", currency}, {"price", static_cast<int64_t>(price)}});
}

void AppEventTracker::PushEventProperty_Level(int value, const std::string& gameMode) {
    Analytics::USER_PROPERTIES r;
    r.user_properties = Analytics::USER_PROPERTIES_TYPE::unlock_level;
    r.value = std::to_string(value);
    // Taken from the caller, not from the selected mode as in the click event, so value and mode
    // must describe the same progress.
    r.game_mode = gameMode;
    Tracker::SetUserProperties(r);
}

void AppEventTracker::LogEventML(ML_EVENT_TYPE eventType) { Tracker::LogEventML(eventType); }

// The cases use the zero-based index while the milestone names end in the level's number, so index
// 5 maps to the name ending in 6. Keep that offset when adding a case.
std::optional<ML_EVENT_TYPE> AppEventTracker::LevelStartMilestone(int levelIndex) {
    switch (levelIndex) {
        case 5: return ML_EVENT_TYPE::start_level_d0_6;
        case 7: return ML_EVENT_TYPE::start_level_d0_8;
        case 14: return ML_EVENT_TYPE::start_level_d0_15;
        case 18: return ML_EVENT_TYPE::start_level_d0_19;
        case 24: return ML_EVENT_TYPE::start_level_d0_25;  // the level numbered 25
        default: return std::nullopt;
    }
}

// The set differs from the start milestones: only index 14 appears in both, so a level may report
// its start but not its win.
std::optional<ML_EVENT_TYPE> AppEventTracker::LevelWinMilestone(int levelIndex) {
    switch (levelIndex) {
        case 2: return ML_EVENT_TYPE::finish_level_d0_3;
        case 6: return ML_EVENT_TYPE::finish_level_d0_7;
        case 14: return ML_EVENT_TYPE::finish_level_d0_15;
        case 20: return ML_EVENT_TYPE::finish_level_d0_21;
        default: return std::nullopt;
    }
}

void AppEventTracker::LogLevelStartMilestone(int levelIndex) {
    // Without a profile the active day is unknown and nothing is sent. On the first day, an index
    // without a milestone is also silent.
    if (!UserData::current || UserData::current->dayActive != 1) return;
    if (auto m = LevelStartMilestone(levelIndex)) LogEventML(*m);
}

void AppEventTracker::LogLevelWinMilestone(int levelIndex) {
    // The day is read at the win, so a level started on day 1 and won on day 2 sends no win
    // milestone.
    if (!UserData::current || UserData::current->dayActive != 1) return;
    if (auto m = LevelWinMilestone(levelIndex)) LogEventML(*m);
}

}  // namespace game
