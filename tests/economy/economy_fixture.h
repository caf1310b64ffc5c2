// The home scene with its economy screens on the real engine: the shipped content, a fresh profile in an
// in-memory store, a hand-set wall clock, the simulated SDKs in scripted mode (every ad load, show, reward and
// close settled by the test), both clocks driven by the test and every step taken by tapping buttons through the
// event system. A "later day" is a new process: the profile is saved, the clock moves on, the profile is loaded
// again (a new session) and the home scene boots afresh.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "content/home_scene/home_scene.h"
#include "engine/app/wall_clock.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "engine/ui/rect_transform.h"
#include "game/ads/ad_manager.h"
#include "game/ads/ads_manager_admob.h"
#include "game/economy/daily_reward_popup.h"
#include "game/economy/offers.h"
#include "game/economy/shop_ui_controller.h"
#include "game/frontend/main_menu_manager.h"
#include "game/garage/garage_controller.h"
#include "game/profile/user_data.h"
#include "game/services/game_seams.h"
#include "game/services/remote_config_control.h"
#include "game/services/tracker.h"
#include "game/session/session_events.h"
#include "sdk/sim/simulated_ad_network.h"
#include "sdk/sim/simulated_firebase.h"
#include "sdk/sim/simulated_mediation.h"
#include "support/simulated_services.h"
#include "support/test_engine.h"

namespace economy_test {

using engine::sdk::SimAdFormat;

class EconomyFixture : public testing_support::EngineTest {
protected:
    EconomyFixture() {
        auto store = std::make_unique<engine::MemorySettingsStore>();
        store_ = store.get();
        engine::Settings::Install(std::move(store));
        clock_ = std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0});
        engine::SetWallClock(clock_);
        game::UserData::Unload();
        sims_.Install(dir_.path(), /*scripted=*/true);
        game::RemoteConfigControl::ResetToDefaults();
        game::AdManager::ResetStatics();
        game::AdsManagerAdmob::ResetStatics();
        game::GameSeams::Reset();
        game::Analytics::Tracker::OnFirebaseReady().clear();
        game::SessionEvents::Clear();
        game::MainMenuManager::loadRemoteConfigCachedData = false;
        game::MainMenuManager::playSceneLoaded = false;
        engine::Time::set_timeScale(1);
    }
    ~EconomyFixture() override {
        sims_.Reset();
        game::SessionEvents::Clear();
        game::UserData::Unload();
        engine::SetWallClock(nullptr);
    }

    static std::string ContentDir() { return (testing_support::SourceDir() / "content").string(); }
    game::UserData& profile() { return *game::UserData::current; }
    game::MainMenuManager* menu() { return game::MainMenuManager::Instance.get(); }
    game::GarageController* garage() { return game::GarageController::Instance.get(); }
    const game::EconomyBuild& eco() { return game::LastHomeSceneBuild().economy; }
    engine::sdk::ScriptedAdController& max() { return sims_->mediation->script(); }
    engine::sdk::SimAdCore& maxCore() { return sims_->mediation->core(); }

    // The ad managers and analytics up, as at the start of the process; then the home scene behind its loading
    // sequence.
    void Start() {
        ads_ = engine::GameObject::Create("AdManager")->AddComponent<game::AdManager>();
        engine::GameObject::Create("AdsManagerAdmob")->AddComponent<game::AdsManagerAdmob>();
        engine::GameObject::Create("TrackerController")->AddComponent<game::Analytics::TrackerController>();
        Frames(1);
        ASSERT_TRUE(max().CompleteInitialization());
        ASSERT_TRUE(sims_->adNetwork->script().CompleteInitialization());
        ASSERT_TRUE(sims_->dependencies->Answer());
        Frames(1);
        game::RegisterHomeScene(engine().scenes(), {ContentDir()});
        Boot();
    }
    void Boot() {
        engine().scenes().LoadImmediately(0);
        ASSERT_TRUE(RunUntil([this] { return menu() && menu()->loadingDone; }, 10)) << "the loading never ended";
        ASSERT_EQ(eco().configError, "");
    }
    // A new process `days` later: the profile saved, loaded again on the new date, the home scene booted.
    void NextProcess(int days) {
        ASSERT_TRUE(game::UserData::Save());
        clock_->AdvanceSeconds(86400LL * days);
        game::UserData::Load(true);
        game::MainMenuManager::playSceneLoaded = false;
        game::MainMenuManager::loadRemoteConfigCachedData = false;
        Boot();
    }
    bool RunUntil(const std::function<bool()>& until, double seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60); i < n; ++i) {
            Frames(1);
            if (until()) return true;
        }
        return until();
    }
    static bool Shown(const engine::GameObject* go) { return go && go->activeInHierarchy(); }
    static bool Shown(const engine::Component* c) { return c && c->gameObject()->activeInHierarchy(); }
    // A player's tap: finger down on the widget's centre, a frame, finger up, a frame.
    void Tap(engine::GameObject* widget) {
        ASSERT_NE(widget, nullptr);
        const engine::Vector2 at =
            engine::RectTransformUtility::ScreenCenter(static_cast<engine::RectTransform*>(widget->transform()));
        engine().input().QueueTouch(5, engine::TouchPhase::Began, at);
        Frames(1);
        engine().input().QueueTouch(5, engine::TouchPhase::Ended, at);
        Frames(1);
    }
    void Tap(engine::Component* c) {
        ASSERT_NE(c, nullptr);
        Tap(c->gameObject());
    }

    // Rewarded ads: one loaded and ready; the one asked for plays to its reward and closes.
    void ReadyRewarded() {
        while (max().pendingLoads(SimAdFormat::Rewarded) > 0) ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Rewarded));
    }
    void WatchRewarded() {
        ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
        ASSERT_TRUE(max().EarnReward());
        ASSERT_TRUE(max().Close());
        Step(0.4);  // the reward is handed over 0.25 s (real time) after it was earned
    }
    // The pacing gate open and an interstitial ready.
    void ReadyInterstitial() {
        while (max().pendingLoads(SimAdFormat::Interstitial) > 0)
            ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Interstitial));
        Step(game::RemoteConfigControl::interstitialAds_Interval + 0.5);
        ASSERT_TRUE(ads_->doneAdsInterval);
    }

    // Analytics: how often an event was sent, and how often "ad_status" named this position.
    size_t Count(const std::string& event) const { return sims_->analytics->eventCount(event); }
    size_t AdStatusCount(const std::string& position) const {
        size_t n = 0;
        for (const auto& r : sims_->analytics->records())
            if (r.name == "ad_status")
                for (const auto& p : r.parameters)
                    if (p.name == "status_Ad_position" && std::get<std::string>(p.value) == position) ++n;
        return n;
    }
    // The saved document holds this text ("\"cash\":1000").
    bool Saved(const std::string& part) const {
        return store_->GetString(game::UserData::kSettingsKey).find(part) != std::string::npos;
    }

    testing_support::TempDir dir_;
    engine::MemorySettingsStore* store_ = nullptr;
    std::shared_ptr<engine::ManualWallClock> clock_;
    testing_support::SimulatedServices sims_;
    game::AdManager* ads_ = nullptr;
};

}  // namespace economy_test
