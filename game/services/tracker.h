// The in-house analytics module: typed records turned into analytics events and user properties.
//
//   TrackerController  a component that survives scene loads. At creation it becomes the one instance (a second
//                      one removes its object), sets the analytics user id to the device id and keeps its object
//                      across loads; when it starts it asks the app services to check their dependencies. When
//                      they are available it becomes ready (for the rest of the process), runs the
//                      OnFirebaseReady actions once and starts the remote configuration fetch; when they are not,
//                      it logs why and stays not ready.
//   Tracker            the static entry everything else uses.
//
// Records: plain structs whose fields, in declaration order, become the event. Every field is listed once in the
// record's Fields(visitor); the first field is the event name. Fields whose value is absent or whose text is
// "NONE" are left out, the others are sent as text parameters named after the field, in order; an enumerator's
// text is its name ("_force_ads"). While the module is not ready records are dropped, not queued.
// Milestone events (LogEventML) are sent at once, ready or not.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace game::Analytics {

// ---- records ----

struct Feature_AD_STATUS {
    enum class EVENT_NAME { ad_status };
    enum class ACTION_NAME { NONE = 0, _ads_reward = 1, _force_ads = 2, _ = 3 };
    enum class STATUS_RESULT { NONE = 0, _fail = 1, _succeed = 2 };
    enum class STATUS_INTERNET { NONE = 0, _yes = 1, _no = 2 };

    EVENT_NAME eventName = EVENT_NAME::ad_status;
    ACTION_NAME action_name = ACTION_NAME::NONE;
    std::optional<std::string> status_Ad_position;
    STATUS_RESULT status_result = STATUS_RESULT::NONE;
    STATUS_INTERNET status_internet = STATUS_INTERNET::NONE;

    template <class V>
    void Fields(V&& v) const {
        v("eventName", eventName);
        v("action_name", action_name);
        v("status_Ad_position", status_Ad_position);
        v("status_result", status_result);
        v("status_internet", status_internet);
    }
};

struct Feature_LEVEL_STATUS {
    enum class EVENT_NAME { level_status };
    enum class ACTION_NAME { NONE = 0, _start = 1, _finish = 2 };
    enum class USE_HELP { NONE = 0, _yes = 1, _no = 2 };
    enum class RESULT { NONE = 0, _win = 1, _lose = 2 };

    EVENT_NAME eventName = EVENT_NAME::level_status;
    ACTION_NAME action_name = ACTION_NAME::NONE;
    USE_HELP use_help = USE_HELP::NONE;
    std::optional<std::string> game_mode;
    std::optional<std::string> level;
    std::optional<std::string> duration;
    RESULT result = RESULT::NONE;

    template <class V>
    void Fields(V&& v) const {
        v("eventName", eventName);
        v("action_name", action_name);
        v("use_help", use_help);
        v("game_mode", game_mode);
        v("level", level);
        v("duration", duration);
        v("result", result);
    }
};

struct Feature_CLICK_BUTTON {
    enum class EVENT_NAME { click_button };
    enum class BUTTON_NAME {
        NONE = 0,
        _next_level_click = 1,
        _reset_click = 2,
        _replay_click = 3,
        _retry_click = 4,
        _home_lose_click = 5,
        _home_win_click = 6,
        _unlock_car_cash_play = 7,
        _unlock_car_diamond_play = 8,
        _unlock_car_ads_play = 9,
        _unlock_car_cash_garage = 10,
        _unlock_car_diamond_garage = 11,
        _unlock_car_ads_garage = 12,
    };

    EVENT_NAME eventName = EVENT_NAME::click_button;
    BUTTON_NAME button_name = BUTTON_NAME::NONE;
    std::optional<std::string> level;
    std::optional<std::string> game_mode;

    template <class V>
    void Fields(V&& v) const {
        v("eventName", eventName);
        v("button_name", button_name);
        v("level", level);
        v("game_mode", game_mode);
    }
};

enum class USER_PROPERTIES_TYPE { unlock_level = 0 };

struct USER_PROPERTIES {
    USER_PROPERTIES_TYPE user_properties = USER_PROPERTIES_TYPE::unlock_level;
    std::optional<std::string> value;
    std::optional<std::string> game_mode;

    template <class V>
    void Fields(V&& v) const {
        v("user_properties", user_properties);
        v("value", value);
        v("game_mode", game_mode);
    }
};

// Milestone events, sent by name.
enum class ML_EVENT_TYPE {
    finish_level_d0_3 = 3,
    finish_level_d0_7 = 4,
    finish_level_d0_15 = 5,
    finish_level_d0_21 = 6,
    start_level_d0_6 = 7,
    start_level_d0_8 = 8,
    start_level_d0_15 = 9,
    start_level_d0_19 = 10,
    start_level_d0_25 = 11,
    watch_ads_force_ads_d0_1 = 12,
    watch_ads_force_ads_d0_2 = 13,
    watch_ads_force_ads_d0_4 = 14,
    watch_ads_force_ads_d0_5 = 15,
    watch_ads_force_ads_d0_10 = 16,
    watch_ads_force_ads_d0_17 = 17,
    watch_ads_banner_ads_17 = 18,
    watch_ads_banner_ads_18 = 19,
    watch_ads_banner_ads_21 = 20,
};

// Enumerator names, as they are sent.
const char* ToString(Feature_AD_STATUS::EVENT_NAME v);
const char* ToString(Feature_AD_STATUS::ACTION_NAME v);
const char* ToString(Feature_AD_STATUS::STATUS_RESULT v);
const char* ToString(Feature_AD_STATUS::STATUS_INTERNET v);
const char* ToString(Feature_LEVEL_STATUS::EVENT_NAME v);
const char* ToString(Feature_LEVEL_STATUS::ACTION_NAME v);
const char* ToString(Feature_LEVEL_STATUS::USE_HELP v);
const char* ToString(Feature_LEVEL_STATUS::RESULT v);
const char* ToString(Feature_CLICK_BUTTON::EVENT_NAME v);
const char* ToString(Feature_CLICK_BUTTON::BUTTON_NAME v);
const char* ToString(USER_PROPERTIES_TYPE v);
const char* ToString(ML_EVENT_TYPE v);

// The text of a field value: an enumerator's name, a string, or nothing when absent.
template <class E>
    requires std::is_enum_v<E>
std::optional<std::string> FieldText(E v) {
    return std::string(ToString(v));
}
inline std::optional<std::string> FieldText(const std::optional<std::string>& v) { return v; }
inline std::optional<std::string> FieldText(const std::string& v) { return v; }

// ---- the module ----

class TrackerController : public engine::Component {
    STL_COMPONENT(TrackerController)
public:
    static inline engine::Ref<TrackerController> _instance;

    std::vector<std::string> parameterName;
    std::vector<std::string> parameterValue;
    bool firebaseIsReady = false;
    bool dependenciesAnswered = false;  // the dependency check has answered (ready or not)
    std::string _null = "NONE";
    bool isDuplicate = false;

    void Awake() override;
    void Start() override;

    // Handles the dependency answer (the app services deliver it on the main thread).
    void OnDependencies(int status);

    template <class R>
    void LogEvent(const R& record) {
        if (!firebaseIsReady) return;
        parameterName.clear();
        parameterValue.clear();
        record.Fields([this](const char* name, const auto& value) {
            std::optional<std::string> text = FieldText(value);
            if (!text || *text == _null) return;
            parameterName.emplace_back(name);
            parameterValue.push_back(std::move(*text));
        });
        SendCollected();
    }
    void SetUserProperties(const USER_PROPERTIES& record);
    void LogEventML(ML_EVENT_TYPE type);

private:
    void SendCollected();
};

struct Tracker {
    static bool IsReady();
    // Dropped while not ready.
    template <class R>
    static void LogEvent(const R& record) {
        if (TrackerController* c = TrackerController::_instance.get()) c->LogEvent(record);
    }
    static void SetUserProperties(const USER_PROPERTIES& record);
    // Sent at once, ready or not.
    static void LogEventML(ML_EVENT_TYPE type);
    // Actions run once when the module becomes ready.
    static std::vector<std::function<void()>>& OnFirebaseReady();
};

}  // namespace game::Analytics
