// What a process starts at boot, on the simulated SDKs in their automatic mode: the direct ad network comes up
// with the home scene (its app-open ad is loading long before the start-up ad is asked for), and a level played
// at once (`--level N`) waits for the analytics module's answer, so its level-start event is not lost, without
// waiting for ever when analytics is unavailable.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <memory>
#include <string>

#include "content/game_scene/game_runner.h"
#include "content/game_scene/game_scene.h"
#include "content/home_scene/home_scene.h"
#include "engine/app/wall_clock.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "game/ads/ad_manager.h"
#include "game/ads/ads_manager_admob.h"
#include "game/frontend/main_menu_manager.h"
#include "game/profile/user_data.h"
#include "game/services/remote_config_control.h"
#include "game/services/tracker.h"
#include "game/session/game_manager.h"
#include "game/session/session_events.h"
#include "sdk/sim/simulated_ad_network.h"
#include "sdk/sim/simulated_firebase.h"
#include "support/simulated_services.h"
#include "support/test_engine.h"

namespace {

class BootServices : public testing_support::EngineTest {
protected:
    BootServices() {
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
        game::UserData::Unload();
        sims_.Install(dir_.path(), /*scripted=*/false);
        game::RemoteConfigControl::ResetToDefaults();
        game::AdManager::ResetStatics();
        game::AdsManagerAdmob::ResetStatics();
        game::Analytics::Tracker::OnFirebaseReady().clear();
        game::MainMenuManager::loadRemoteConfigCachedData = false;
        game::MainMenuManager::playSceneLoaded = false;
        game::SessionEvents::Clear();
        engine::Time::set_timeScale(1);
    }
    ~BootServices() override {
        sims_.Reset();
        game::SessionEvents::Clear();
        game::UserData::Unload();
        engine::SetWallClock(nullptr);
    }
    static std::string ContentDir() { return (testing_support::SourceDir() / "content").string(); }
    int LevelStarts() const {
        int n = 0;
        for (const auto& r : sims_->analytics->records())
            if (r.name == "level_status")
                for (const auto& p : r.parameters)
                    if (p.name == "action_name" && std::holds_alternative<std::string>(p.value) && std::get<std::string>(p.value) == "_start") ++n;
        return n;
    }
    // Starts a run of Track level 1 and runs frames until its game scene is up; the real seconds that took.
    double PlayLevelOne(game::GameRun& run) {
        EXPECT_TRUE(run.Start()) << run.error();
        const double start = engine::Time::realtimeSinceStartup();
        for (int i = 0; i < 600 && !game::GameManager::Instance; ++i) {
            Frames(1);
            run.AfterFrame();
        }
        EXPECT_TRUE(game::GameManager::Instance) << "the level never loaded";
        Frames(2);
        return engine::Time::realtimeSinceStartup() - start;
    }
    testing_support::TempDir dir_;
    testing_support::SimulatedServices sims_;
};

game::GameRunOptions LevelOne(const std::string& content) {
    game::GameRunOptions o;
    o.level = 1;
    o.autoplay = true;
    o.contentDir = content;
    return o;
}

TEST_F(BootServices, TheDirectAdNetworkStartsWithTheHomeSceneLongBeforeTheStartUpAd) {
    game::UserData::Load(false);
    game::RegisterHomeScene(engine().scenes(), {ContentDir()});
    engine().scenes().LoadImmediately(game::kHomeSceneIndex);
    Frames(1);
    ASSERT_TRUE(game::AdsManagerAdmob::IsInstanceExisting()) << "made with the home scene";
    ASSERT_TRUE(game::AdManager::IsInstanceExisting());
    const engine::sdk::SimAdCore& network = sims_->adNetwork->core();
    EXPECT_TRUE(network.hasPendingInit()) << "the ad network SDK is initialising from the first frame";
    // Its completion comes back from the SDK's own thread: wait for it on the wall clock (at most 5 s).
    for (int i = 0; i < 1000 && network.loadRequests(engine::sdk::SimAdFormat::AppOpen) == 0; ++i) {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(network.loadRequests(engine::sdk::SimAdFormat::AppOpen), 1) << "then its app-open ad loads";
    EXPECT_FALSE(game::MainMenuManager::Instance->loadingDone) << "and the start-up ad has not been asked for yet";
}

TEST_F(BootServices, ALevelPlayedAtOnceReportsItsStartOnceAnalyticsHasAnswered) {
    std::FILE* out = std::tmpfile();
    game::GameRun run(LevelOne(ContentDir()), out);
    const double took = PlayLevelOne(run);
    EXPECT_TRUE(game::Analytics::Tracker::IsReady());
    EXPECT_EQ(LevelStarts(), 1) << "the first level start of the process is reported";
    EXPECT_LT(took, 1.0) << "the wait is the analytics answer, not a fixed delay";
    std::fclose(out);
}

TEST_F(BootServices, UnavailableAnalyticsDoesNotHoldTheLevelBack) {
    sims_->dependencies->dependencyStatus = engine::sdk::DependencyStatus::UnavailableMissing;
    std::FILE* out = std::tmpfile();
    game::GameRun run(LevelOne(ContentDir()), out);
    const double took = PlayLevelOne(run);
    EXPECT_FALSE(game::Analytics::Tracker::IsReady());
    EXPECT_LT(took, 1.0) << "the failed answer lets the level load at once";
    EXPECT_EQ(LevelStarts(), 0);
    std::fclose(out);
}

}  // namespace
