/*
 * Turns typed records into Firebase Analytics events and drops them until the app services are
 * usable. Awake settles which component is the instance, Start asks for the dependency check, and
 * OnDependencies opens the gate, runs the waiting actions and starts the remote configuration.
 * From then on Tracker::LogEvent reaches the instance, which gathers names and values in two
 * parallel lists, using the ToString functions for enumerators, and SendCollected sends them.
 * Milestone events go straight to the service without an instance.
 */
#include "game/services/tracker.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "game/services/remote_config_control.h"
#include "sdk/firebase_sdk.h"
#include "sdk/main_thread.h"
#include "sdk/sdk_registry.h"

namespace game::Analytics {

using engine::sdk::Sdks;

const char* ToString(Feature_AD_STATUS::EVENT_NAME) { return "ad_status"; }
// There is no default label, so a compiler can warn about an enumerator left out. The return after
// the switch serves values outside the enumeration, and "NONE" makes LogEvent leave the field out.
const char* ToString(Feature_AD_STATUS::ACTION_NAME v) {
    switch (v) {
        case Feature_AD_STATUS::ACTION_NAME::NONE: return "NONE";
        case Feature_AD_STATUS::ACTION_NAME::_ads_reward: return "_ads_reward";
        case Feature_AD_STATUS::ACTION_NAME::_force_ads: return "_force_ads";
        case Feature_AD_STATUS::ACTION_NAME::_: return "_";
    }
    return "NONE";
}
const char* ToString(Feature_AD_STATUS::STATUS_RESULT v) {
    switch (v) {
        case Feature_AD_STATUS::STATUS_RESULT::NONE: return "NONE";
        case Feature_AD_STATUS::STATUS_RESULT::_fail: return "_fail";
        case Feature_AD_STATUS::STATUS_RESULT::_succeed: return "_succeed";
    }
    return "NONE";
}
const char* ToString(Feature_AD_STATUS::STATUS_INTERNET v) {
    switch (v) {
        case Feature_AD_STATUS::STATUS_INTERNET::NONE: return "NONE";
        case Feature_AD_STATUS::STATUS_INTERNET::_yes: return "_yes";
        case Feature_AD_STATUS::STATUS_INTERNET::_no: return "_no";
    }
    return "NONE";
}
const char* ToString(Feature_LEVEL_STATUS::EVENT_NAME) { return "level_status"; }
const char* ToString(Feature_LEVEL_STATUS::ACTION_NAME v) {
    switch (v) {
        case Feature_LEVEL_STATUS::ACTION_NAME::NONE: return "NONE";
        case Feature_LEVEL_STATUS::ACTION_NAME::_start: return "_start";
        case Feature_LEVEL_STATUS::ACTION_NAME::_finish: return "_finish";
    }
    return "NONE";
}
const char* ToString(Feature_LEVEL_STATUS::USE_HELP v) {
    switch (v) {
        case Feature_LEVEL_STATUS::USE_HELP::NONE: return "NONE";
        case Feature_LEVEL_STATUS::USE_HELP::_yes: return "_yes";
        case Feature_LEVEL_STATUS::USE_HELP::_no: return "_no";
    }
    return "NONE";
}
const char* ToString(Feature_LEVEL_STATUS::RESULT v) {
    switch (v) {
        case Feature_LEVEL_STATUS::RESULT::NONE: return "NONE";
        case Feature_LEVEL_STATUS::RESULT::_win: return "_win";
        case Feature_LEVEL_STATUS::RESULT::_lose: return "_lose";
    }
    return "NONE";
}
const char* ToString(Feature_CLICK_BUTTON::EVENT_NAME) { return "click_button"; }
const char* ToString(Feature_CLICK_BUTTON::BUTTON_NAME v) {
    using B = Feature_CLICK_BUTTON::BUTTON_NAME;
    switch (v) {
        case B::NONE: return "NONE";
        case B::_next_level_click: return "_next_level_click";
        case B::_reset_click: return "_reset_click";
        case B::_replay_click: return "_replay_click";
        case B::_retry_click: return "_retry_click";
        case B::_home_lose_click: return "_home_lose_click";
        case B::_home_win_click: return "_home_win_click";
        case B::_unlock_car_cash_play: return "_unlock_car_cash_play";
        case B::_unlock_car_diamond_play: return "_unlock_car_diamond_play";
        case B::_unlock_car_ads_play: return "_unlock_car_ads_play";
        case B::_unlock_car_cash_garage: return "_unlock_car_cash_garage";
        case B::_unlock_car_diamond_garage: return "_unlock_car_diamond_garage";
        case B::_unlock_car_ads_garage: return "_unlock_car_ads_garage";
    }
    return "NONE";
}
const char* ToString(USER_PROPERTIES_TYPE) { return "unlock_level"; }
// The number in a name is not the enumerator's value: finish_level_d0_7 has the value 4. A new
// milestone therefore needs its own case here.
const char* ToString(ML_EVENT_TYPE v) {
    using M = ML_EVENT_TYPE;
    switch (v) {
        case M::finish_level_d0_3: return "finish_level_d0_3";
        case M::finish_level_d0_7: return "finish_level_d0_7";
        case M::finish_level_d0_15: return "finish_level_d0_15";
        case M::finish_level_d0_21: return "finish_level_d0_21";
        case M::start_level_d0_6: return "start_level_d0_6";
        case M::start_level_d0_8: return "start_level_d0_8";
        case M::start_level_d0_15: return "start_level_d0_15";
        case M::start_level_d0_19: return "start_level_d0_19";
        case M::start_level_d0_25: return "start_level_d0_25";
        case M::watch_ads_force_ads_d0_1: return "watch_ads_force_ads_d0_1";
        case M::watch_ads_force_ads_d0_2: return "watch_ads_force_ads_d0_2";
        case M::watch_ads_force_ads_d0_4: return "watch_ads_force_ads_d0_4";
        case M::watch_ads_force_ads_d0_5: return "watch_ads_force_ads_d0_5";
        case M::watch_ads_force_ads_d0_10: return "watch_ads_force_ads_d0_10";
        case M::watch_ads_force_ads_d0_17: return "watch_ads_force_ads_d0_17";
        case M::watch_ads_banner_ads_17: return "watch_ads_banner_ads_17";
        case M::watch_ads_banner_ads_18: return "watch_ads_banner_ads_18";
        case M::watch_ads_banner_ads_21: return "watch_ads_banner_ads_21";
    }
    return "";
}

// ---- TrackerController ----

void TrackerController::Awake() {
    if (TrackerController* existing = _instance.get(); existing && existing != this) {
        // The mark makes Start return early if it still runs on this component, so a duplicate
        // never asks for the dependency check. Returning here also leaves _instance and the user
        // id alone.
        isDuplicate = true;
        engine::Destroy(gameObject());
        return;
    }
    _instance = this;
    parameterName.clear();
    parameterValue.clear();
    Sdks::Analytics().SetUserId(engine::Application::facts().deviceUniqueIdentifier);
    engine::DontDestroyOnLoad(gameObject());
}

void TrackerController::Start() {
    if (isDuplicate) return;
    engine::Ref<TrackerController> self(this);
    Sdks::Dependencies().CheckAndFixDependencies([self](engine::sdk::DependencyStatus status) {
        // Delivered on the main thread; forwarded there all the same should it ever arrive elsewhere.
        engine::sdk::MainThread::RunOrPost([self, status] {
            // The answer may come after the component is gone; get() then gives null and the
            // answer is dropped. The status travels as an int because OnDependencies takes one,
            // which keeps the SDK type out of the header.
            if (TrackerController* c = self.get()) c->OnDependencies(static_cast<int>(status));
        });
    });
}

void TrackerController::OnDependencies(int statusValue) {
    auto status = static_cast<engine::sdk::DependencyStatus>(statusValue);
    // Set for either answer, so false means still waiting, while true with firebaseIsReady false
    // means the services are unavailable.
    dependenciesAnswered = true;
    if (status != engine::sdk::DependencyStatus::Available) {
        engine::Debug::LogError("Could not resolve all Firebase dependencies: {0}", engine::sdk::ToString(status));
        engine::Debug::Log("google rc failed");
        return;
    }
    // Set before the actions run, so that an event they log is not dropped.
    firebaseIsReady = true;
    std::vector<std::function<void()>> ready;
    // Swapping empties the shared list first: each action runs once, and one that registers
    // another does not disturb the loop. An action added from then on is not run by this pass.
    ready.swap(Tracker::OnFirebaseReady());
    for (auto& action : ready)
        if (action) action();
    // Comes after the actions, so what they set up is in place before the fetch starts.
    RemoteConfigControl::Instance()->InitializeFirebase();
}

void TrackerController::SendCollected() {
    if (parameterValue.empty()) return;
    std::vector<engine::sdk::AnalyticsParameter> params;
    // Entry 0 is the event name, so parameters start at 1. An ad record with _force_ads, no
    // position, _succeed and _yes collects four entries and goes out as ad_status with three
    // parameters. One index fits both lists because LogEvent adds to both or to neither.
    for (size_t i = 1; i < parameterValue.size(); ++i) params.emplace_back(parameterName[i], parameterValue[i]);
    Sdks::Analytics().LogEvent(parameterValue[0], params);
}

void TrackerController::SetUserProperties(const USER_PROPERTIES& record) {
    if (!firebaseIsReady) return;
    // An absent value is sent as empty text, where LogEvent would leave the field out.
    Sdks::Analytics().SetUserProperty(ToString(record.user_properties), record.value.value_or(""));
}

void TrackerController::LogEventML(ML_EVENT_TYPE type) { Tracker::LogEventML(type); }

// ---- Tracker ----

bool Tracker::IsReady() {
    TrackerController* c = TrackerController::_instance.get();
    return c && c->firebaseIsReady;
}

void Tracker::SetUserProperties(const USER_PROPERTIES& record) {
    if (TrackerController* c = TrackerController::_instance.get()) c->SetUserProperties(record);
}

// Needs neither an instance nor readiness, so the controller's LogEventML forwards here, the
// reverse of SetUserProperties.
void Tracker::LogEventML(ML_EVENT_TYPE type) { Sdks::Analytics().LogEvent(ToString(type)); }

std::vector<std::function<void()>>& Tracker::OnFirebaseReady() {
    // Created on first use, so actions can be registered before a controller exists. The list has
    // no lock and OnDependencies empties it on the main thread, so additions belong there too.
    static std::vector<std::function<void()>> actions;
    return actions;
}

}  // namespace game::Analytics
