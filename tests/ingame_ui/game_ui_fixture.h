// Shared set-up of the game-scene interface tests: a hand-driven engine with its event system, an in-memory
// settings store with a fresh profile, the simulated SDKs in scripted mode (every ad load, show, reward and close
// is settled by the test), the analytics module ready, the ad manager started, and two scenes:
//
//   0 "Home"  an empty scene (where home buttons lead)
//   1 "Game"  the game scene's interface as the game builds it (HUD, popups, transition) and, when
//             `checkpointCount` > 0, a level checkpoint controller with that many checkpoints
//
// The loading manager is built as the game builds it, before the first load, and survives loads. Buttons are
// pressed the way a player presses them: a touch down and up at the button's centre through the event system.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/game_scene/ui_builder.h"
#include "engine/app/wall_clock.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "game/ads/ad_manager.h"
#include "game/ads/ads_manager_admob.h"
#include "game/frontend/loading_manager.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/profile/user_data.h"
#include "game/services/game_seams.h"
#include "game/services/remote_config_control.h"
#include "game/services/tracker.h"
#include "game/session/game_manager.h"
#include "game/session/car_volumes.h"
#include "game/session/track_controller.h"
#include "sdk/deployment.h"
#include "sdk/sdk_registry.h"
#include "sdk/sim/simulated_ad_network.h"
#include "sdk/sim/simulated_attribution.h"
#include "sdk/sim/simulated_firebase.h"
#include "sdk/sim/simulated_mediation.h"
#include "support/simulated_services.h"
#include "support/test_engine.h"

namespace gameui_test {

// A game session manager for rules and buttons that use it, kept inactive so that it builds no level.
inline game::GameManager* InertGameManager() {
    auto* go = engine::GameObject::Create("GameManager");
    go->SetActive(false);
    auto* gm = go->AddComponent<game::GameManager>();
    game::GameManager::Instance = gm;
    return gm;
}

using engine::sdk::SimAdFormat;

class GameUiTest : public testing_support::EngineTest {
protected:
    GameUiTest() {
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
        game::UserData::Unload();
        game::UserData::Load(true);
        engine::Debug::SetLogEnabled(true);
        sims_.Install(dir_.path(), /*scripted=*/true);
        game::RemoteConfigControl::ResetToDefaults();
        game::AdManager::ResetStatics();
        game::AdsManagerAdmob::ResetStatics();
        game::GameSeams::Reset();
        game::Analytics::Tracker::OnFirebaseReady().clear();
        events_ = engine().EmplaceSubsystem<engine::EventSystem>();

        engine().scenes().Register(0, "Home", [this](engine::Scene&) { ++homeLoads_; });
        engine().scenes().Register(1, "Game", [this](engine::Scene&) {
            ++gameLoads_;
            ui_ = game::BuildGameSceneUI();
            if (checkpointCount > 0) BuildCheckpoints();
        });
    }
    ~GameUiTest() override {
        engine::Time::set_timeScale(1);
        sims_.Reset();
        game::UserData::Unload();
        engine::SetWallClock(nullptr);
    }

    game::UserData& profile() { return *game::UserData::current; }
    game::LoadingManager* loading() { return loading_; }
    engine::sdk::ScriptedAdController& max() { return sims_->mediation->script(); }

    // Boot: the loading manager, the ad managers (SDKs initialised), analytics ready. The first interstitial
    // and rewarded loads are then pending; the interstitial gate is closed for one pacing interval.
    void Boot() {
        {
            engine::ConstructionBatch batch;
            loading_ = game::BuildLoadingManager();
        }
        ads_ = engine::GameObject::Create("AdManager")->AddComponent<game::AdManager>();
        engine::GameObject::Create("AdsManagerAdmob")->AddComponent<game::AdsManagerAdmob>();
        engine::GameObject::Create("TrackerController")->AddComponent<game::Analytics::TrackerController>();
        Frames(1);
        EXPECT_TRUE(max().CompleteInitialization());
        EXPECT_TRUE(sims_->adNetwork->script().CompleteInitialization());
        EXPECT_TRUE(sims_->dependencies->Answer());
        Frames(1);
        ASSERT_TRUE(game::Analytics::Tracker::IsReady());
    }

    // Loads the game scene and runs it until every component of the interface has started.
    void LoadGame() {
        engine().scenes().LoadScene(1);
        Frames(2);
        ASSERT_TRUE(ui_.uiManager);
        ASSERT_EQ(game::UIManager::Instance.get(), ui_.uiManager);
    }

    // Boot, then the game scene.
    void StartLevel() {
        Boot();
        LoadGame();
    }

    // An interstitial ready and the pacing gate open, so the next interstitial request shows an ad.
    void MakeInterstitialDue() {
        ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Interstitial));
        ads_->doneAdsInterval = true;
    }
    void MakeRewardedReady() { ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Rewarded)); }
    // The rewarded ad on screen is watched to the end and closed; the grant comes 0.25 s of real time later.
    void WatchRewarded() {
        ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
        ASSERT_TRUE(max().EarnReward());
        ASSERT_TRUE(max().Close());
        Step(0.3);
    }

    // A player's tap on the button: it must be the top-most thing at its centre.
    void Press(engine::Button* b) {
        ASSERT_TRUE(b);
        Press(b->gameObject());
    }
    void Press(engine::GameObject* go) {
        ASSERT_TRUE(go);
        EXPECT_TRUE(events_->ClickWidget(go)) << "'" << go->name() << "' is covered or not on screen";
    }

    // Runs frames until the pending scene load (if any) completed.
    void FinishLoad() { Frames(3); }

    std::vector<std::string> Events() const { return sims_->analytics->eventNames(); }
    size_t Count(const std::string& event) const { return sims_->analytics->eventCount(event); }
    void ClearEvents() { sims_->analytics->ClearRecords(); }
    // The parameters of the last event of that name as "name=value" texts (ints as "int:<n>").
    std::vector<std::string> Params(const std::string& event) const {
        std::vector<std::string> out;
        auto r = sims_->analytics->lastEvent(event);
        if (!r) return out;
        for (const auto& p : r->parameters) {
            std::string v;
            if (auto* s = std::get_if<std::string>(&p.value)) v = *s;
            if (auto* i = std::get_if<int64_t>(&p.value)) v = "int:" + std::to_string(*i);
            if (auto* d = std::get_if<double>(&p.value)) v = "double:" + std::to_string(*d);
            out.push_back(p.name + "=" + v);
        }
        return out;
    }
    // Every parameter value of every event of that name, one text per event ("v1,v2,...").
    std::vector<std::string> AllValues(const std::string& event) const {
        std::vector<std::string> out;
        for (const auto& r : sims_->analytics->records()) {
            if (r.name != event) continue;
            std::string line;
            for (const auto& p : r.parameters) {
                if (!line.empty()) line += ",";
                if (auto* s = std::get_if<std::string>(&p.value)) line += *s;
                if (auto* i = std::get_if<int64_t>(&p.value)) line += std::to_string(*i);
            }
            out.push_back(line);
        }
        return out;
    }

    int checkpointCount = 0;
    game::GameSceneUI ui_;
    int homeLoads_ = 0;
    int gameLoads_ = 0;

private:
    void BuildCheckpoints() {
        auto* level = engine::GameObject::Create("Level");
        auto* track = level->AddComponent<game::TrackController>();
        auto* parent = engine::GameObject::Create("Checkpoints");
        parent->transform()->SetParent(level->transform(), false);
        for (int i = 0; i < checkpointCount; ++i) {
            auto* cp = engine::GameObject::Create("Checkpoint" + std::to_string(i));
            cp->transform()->SetParent(parent->transform(), false);
            cp->AddComponent<game::CarVolumeCheckPoint>();
        }
        track->checkpoint = parent->transform();
    }

    testing_support::TempDir dir_;
    engine::EventSystem* events_ = nullptr;
    game::LoadingManager* loading_ = nullptr;

protected:
    testing_support::SimulatedServices sims_;
    game::AdManager* ads_ = nullptr;
};

}  // namespace gameui_test
