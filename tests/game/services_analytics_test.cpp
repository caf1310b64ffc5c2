// The analytics module and the facade: readiness gates, records turned into events with their parameters in
// order, user properties, milestones.
#include "ads_fixture.h"

#include "game/services/app_event_tracker.h"

using namespace ads_test;
using game::AppEventTracker;
using game::GameMode;
using game::UserData;
using game::Analytics::Feature_CLICK_BUTTON;
using game::Analytics::ML_EVENT_TYPE;
using game::Analytics::Tracker;
using game::Analytics::TrackerController;

namespace {

using PList = std::vector<std::pair<std::string, std::string>>;

// Fixture for tests that drive the static event calls and then read back what the simulated
// analytics service recorded. Events() gives the names in order, and Params() the parameters of
// the latest event of a name.
class AnalyticsTest : public AdsFixture {
  protected:
    // The tests write mode, track and active day through UserData::current, so the data has to be
    // loaded before a test body runs.
    AnalyticsTest() { UserData::Load(false); }
    // Every gated operation once, with the milestone last.
    static void SendOneOfEach() {
        AppEventTracker::PushEvent_Level(GameMode::Track, 1, 0, true, false);
        AppEventTracker::PushEvent_Force_Ads("win_replay", true);
        AppEventTracker::PushEvent_ClickButton(1, Feature_CLICK_BUTTON::BUTTON_NAME::_retry_click);
        AppEventTracker::PushEvent_FullAds_Session(1, 1);
        AppEventTracker::PushEvent_EntryClick("retry");
        AppEventTracker::PushEvent_UnlockCar(0, "car_02");
        // Sets a user property and so adds no name to Events(): the eight calls here yield seven
        // event names once analytics is ready.
        AppEventTracker::PushEventProperty_Level(2, "Track");
        AppEventTracker::LogEventML(ML_EVENT_TYPE::start_level_d0_6);
    }
};

}  // namespace

// Events pushed too early are lost, not queued, while LogEventML does not wait for readiness. The
// same eight calls are made on both sides of the change, so the two lists can be compared
// directly.
TEST_F(AnalyticsTest, BeforeReadinessRecordsAreDroppedForGoodAndMilestonesAreSent) {
    auto* t = engine::GameObject::Create("TrackerController")->AddComponent<TrackerController>();
    // The module needs this frame to ask for its dependency check; Answer() below then has a check
    // to answer.
    Frames(1);
    ASSERT_FALSE(Tracker::IsReady());
    SendOneOfEach();
    EXPECT_EQ(Events(), (std::vector<std::string>{"start_level_d0_6"}));

    int readyActions = 0;
    // An action added before readiness is run once when it comes, and the list is emptied with it,
    // so the action cannot run a second time from there.
    Tracker::OnFirebaseReady().push_back([&] { ++readyActions; });
    ASSERT_TRUE(sims_->dependencies->Answer());
    ASSERT_TRUE(Tracker::IsReady());
    EXPECT_EQ(readyActions, 1);
    EXPECT_TRUE(Tracker::OnFirebaseReady().empty());
    // Nothing of the earlier time is sent now; readiness also started the one remote configuration fetch.
    EXPECT_EQ(Events(), (std::vector<std::string>{"start_level_d0_6"}));
    EXPECT_TRUE(sims_->remoteConfig->hasPendingFetch());

    SendOneOfEach();
    EXPECT_EQ(Events(), (std::vector<std::string>{"start_level_d0_6", "level_status", "ad_status",
                                                  "click_button", "session1_fullads_1", "retry_click",
                                                  "unlock_car_cash_play", "start_level_d0_6"}));
    // The user id is the very first record, ahead of the milestone that went out before readiness.
    // It is therefore set while the module starts up, not when the dependency check is answered.
    auto records = sims_->analytics->records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().kind, engine::sdk::SimulatedAnalytics::Record::Kind::UserId);
    EXPECT_EQ(records.front().name, engine().facts().deviceUniqueIdentifier);
    EXPECT_TRUE(t->firebaseIsReady);
}

TEST_F(AnalyticsTest, FailedDependencyCheckLeavesAnalyticsOffForTheProcess) {
    sims_->dependencies->dependencyStatus = engine::sdk::DependencyStatus::UnavailableMissing;
    engine::LogCapture log;
    engine::GameObject::Create("TrackerController")->AddComponent<TrackerController>();
    Frames(1);
    // A true result says that a check was waiting and has been answered, not that it went well;
    // the status chosen above decides that. With a failed status the remote configuration fetch is
    // not started either, hence zero fetches below.
    ASSERT_TRUE(sims_->dependencies->Answer());
    EXPECT_FALSE(Tracker::IsReady());
    EXPECT_TRUE(log.Contains("Could not resolve all Firebase dependencies: UnavailableMissing"));
    EXPECT_TRUE(log.Contains("google rc failed"));
    EXPECT_EQ(sims_->remoteConfig->fetches(), 0);
    // The outcome matches the time before readiness: the gated calls leave no event and the
    // milestone still gets through.
    SendOneOfEach();
    EXPECT_EQ(Events(), (std::vector<std::string>{"start_level_d0_6"}));
}

TEST_F(AnalyticsTest, ASecondModuleRemovesItself) {
    auto* first = engine::GameObject::Create("TrackerController")->AddComponent<TrackerController>();
    Frames(1);
    auto* second = engine::GameObject::Create("TrackerController")->AddComponent<TrackerController>();
    engine::GameObject* secondObject = second->gameObject();
    // Taken before the frames in which the duplicate removes its whole object, since secondObject
    // may dangle afterwards.
    engine::Ref<engine::GameObject> secondRef(secondObject);
    Frames(2);
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(TrackerController::_instance.get(), first);
    // The count stays at the one check of the first module, so a duplicate must give way before it
    // asks for a check of its own.
    EXPECT_EQ(sims_->dependencies->checks(), 1);
}

TEST_F(AnalyticsTest, RecordsBecomeEventsWithTheirParametersInOrder) {
    MakeAnalyticsReady();
    // Some events take mode and level from here instead of from their arguments: retry_click below
    // reports game_mode "Track" and level 0 because of these two lines.
    UserData::current->currentModeSelected = GameMode::Track;
    UserData::current->currentTrackSelected = 0;

    AppEventTracker::PushEvent_Force_Ads("win_replay", true);
    EXPECT_EQ(Params("ad_status"), (PList{{"action_name", "_force_ads"},
                                          {"status_Ad_position", "win_replay"},
                                          {"status_result", "_succeed"},
                                          {"status_internet", "_yes"}}));
    // Reachability is read when the event is built, so the same session can report "_yes" and then
    // "_no". It affects status_internet alone; status_result stays "_succeed" for the rewarded
    // video.
    engine().facts().reachability = engine::NetworkReachability::NotReachable;
    AppEventTracker::PushEvent_Rewarded_Ads("get_cash_offer");
    EXPECT_EQ(Params("ad_status"), (PList{{"action_name", "_ads_reward"},
                                          {"status_Ad_position", "get_cash_offer"},
                                          {"status_result", "_succeed"},
                                          {"status_internet", "_no"}}));
    engine().facts().reachability = engine::NetworkReachability::ReachableViaCarrierDataNetwork;

    engine::LogCapture log;
    // The fourth argument selects start or finish and the last one the result. A start carries no
    // result parameter, whatever the last argument is, while a finish adds "_win" or "_lose" as
    // its fifth entry.
    AppEventTracker::PushEvent_Level(GameMode::VizuRivoz, 3, 0, true, false);
    EXPECT_EQ(
        Params("level_status"),
        (PList{{"action_name", "_start"}, {"game_mode", "VizuRivoz"}, {"level", "3"}, {"duration", "0"}}));
    EXPECT_TRUE(log.Contains("_PushEvent_Level 3 True 0"));
    AppEventTracker::PushEvent_Level(GameMode::Track, 7, 42.5f, false, true);
    EXPECT_EQ(Params("level_status"), (PList{{"action_name", "_finish"},
                                             {"game_mode", "Track"},
                                             {"level", "7"},
                                             {"duration", "42.5"},
                                             {"result", "_win"}}));
    AppEventTracker::PushEvent_Level(GameMode::Track, 7, 3.25f, false, false);
    EXPECT_EQ(Params("level_status").back(), (std::pair<std::string, std::string>{"result", "_lose"}));

    // One tap on "retry" of the first Track level: the entry event carries the index, the button event the
    // number.
    AppEventTracker::PushEvent_EntryClick("retry");
    AppEventTracker::PushEvent_ClickButton(1, Feature_CLICK_BUTTON::BUTTON_NAME::_retry_click);
    // The "int:" prefix marks a parameter sent as a number. The entry event sends its level as the
    // number 0, whereas click_button sends the text "1", so the two must not be compared as they
    // stand.
    EXPECT_EQ(Params("retry_click"), (PList{{"level", "int:0"}, {"game_mode", "Track"}}));
    EXPECT_EQ(Params("click_button"),
              (PList{{"button_name", "_retry_click"}, {"level", "1"}, {"game_mode", "Track"}}));

    UserData::current->currentTrackSelected = 4;
    // Replacing this seam chooses the ending of the event name, "_garage" when it returns true and
    // "_play" when it returns false. The first argument chooses the middle: 0 is cash, 1 diamond,
    // 2 ads, and the unlisted 9 falls to ads too. The level parameter is the selected track, 4
    // here.
    game::GameSeams::isInGarageHome = [] { return true; };
    AppEventTracker::PushEvent_UnlockCar(2, "car_07");
    EXPECT_EQ(Params("unlock_car_ads_garage"), (PList{{"car_id", "car_07"}, {"level", "int:4"}}));
    game::GameSeams::isInGarageHome = [] { return false; };
    AppEventTracker::PushEvent_UnlockCar(0, "car_03");
    AppEventTracker::PushEvent_UnlockCar(1, "car_04");
    AppEventTracker::PushEvent_UnlockCar(9, "car_05");
    // Events() holds everything sent since the test began, so just the last three names are
    // compared.
    const auto names = Events();
    EXPECT_EQ(
        std::vector<std::string>(names.end() - 3, names.end()),
        (std::vector<std::string>{"unlock_car_cash_play", "unlock_car_diamond_play", "unlock_car_ads_play"}));

    // These names are put together from the arguments: 1 and 10 become day1_fullads_10. The
    // numbers travel in the name, and the event has no parameters.
    AppEventTracker::PushEvent_FullAds_DayActive(1, 10);
    AppEventTracker::PushEvent_RewardedAds_Session(1, 3);
    AppEventTracker::PushEvent_RewardedAds_DayActive(1, 4);
    const auto counts = Events();
    EXPECT_EQ(std::vector<std::string>(counts.end() - 3, counts.end()),
              (std::vector<std::string>{"day1_fullads_10", "session1_rewardads_3", "day1_rewardads_4"}));
    EXPECT_TRUE(Params("day1_fullads_10").empty());

    // The user property: named by the first field, set to the second; the mode is not sent.
    AppEventTracker::PushEventProperty_Level(5, "Track");
    // Kept in a local because prop below refers into it.
    auto records = sims_->analytics->records();
    const auto& prop = records.back();
    EXPECT_EQ(prop.kind, engine::sdk::SimulatedAnalytics::Record::Kind::UserProperty);
    EXPECT_EQ(prop.name, "unlock_level");
    EXPECT_EQ(prop.value, "5");
}

TEST_F(AnalyticsTest, RecordWithOnlyItsNameSendsTheEventWithoutParameters) {
    MakeAnalyticsReady();
    game::Analytics::Feature_AD_STATUS r;  // every other field "NONE" or absent
    Tracker::LogEvent(r);
    // Leaving out every field must not suppress the event itself: it is sent once, with an empty
    // parameter list.
    ASSERT_EQ(Count("ad_status"), 1u);
    EXPECT_TRUE(Params("ad_status").empty());
    r.status_Ad_position = "NONE";  // a text "NONE" is left out like the enumerators
    // The enumerator _ is a real value and is sent as "_", unlike "NONE", which drops the
    // parameter.
    r.action_name = game::Analytics::Feature_AD_STATUS::ACTION_NAME::_;
    Tracker::LogEvent(r);
    EXPECT_EQ(Params("ad_status"), (PList{{"action_name", "_"}}));
}

TEST_F(AnalyticsTest, LevelMilestonesOnlyOnTheFirstActiveDay) {
    MakeAnalyticsReady();
    UserData::current->dayActive = 1;
    // The index counts from zero and the name carries index + 1: 5 gives start_level_d0_6 and 24
    // gives start_level_d0_25. Indexes 0 and 19 are no milestones and send nothing.
    for (int index : {0, 5, 7, 14, 18, 19, 24}) AppEventTracker::LogLevelStartMilestone(index);
    // The win milestones have a list of their own: 2, 6, 14 and 20 give 3, 7, 15 and 21, while 1
    // gives nothing.
    for (int index : {1, 2, 6, 14, 20}) AppEventTracker::LogLevelWinMilestone(index);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"start_level_d0_6", "start_level_d0_8", "start_level_d0_15",
                                        "start_level_d0_19", "start_level_d0_25", "finish_level_d0_3",
                                        "finish_level_d0_7", "finish_level_d0_15", "finish_level_d0_21"}));
    sims_->analytics->ClearRecords();
    // Indexes 5 and 2 both sent a milestone on day 1, so the empty list can come from the day
    // alone. The records were cleared first to keep the earlier names out of it.
    UserData::current->dayActive = 2;
    AppEventTracker::LogLevelStartMilestone(5);
    AppEventTracker::LogLevelWinMilestone(2);
    EXPECT_TRUE(Events().empty());
}
