// Shared set-up of the ads and analytics tests: a hand-driven engine, an in-memory settings store, a fixed wall
// clock, the shipped deployment settings and the simulated SDKs in scripted mode (every load, show, callback,
// dependency answer and fetch is settled by the test), with their files in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/wall_clock.h"
#include "engine/audio/audio_source.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "game/ads/ad_manager.h"
#include "game/ads/ads_manager_admob.h"
#include "game/profile/user_data.h"
#include "game/services/game_seams.h"
#include "game/services/remote_config_control.h"
#include "game/services/tracker.h"
#include "sdk/deployment.h"
#include "sdk/sdk_registry.h"
#include "sdk/sim/simulated_ad_network.h"
#include "sdk/sim/simulated_attribution.h"
#include "sdk/sim/simulated_firebase.h"
#include "sdk/sim/simulated_mediation.h"
#include "support/simulated_services.h"
#include "support/test_engine.h"

namespace ads_test {

using engine::sdk::SimAdFormat;

class AdsFixture : public testing_support::EngineTest {
protected:
    AdsFixture() {
        auto store = std::make_unique<engine::MemorySettingsStore>();
        store_ = store.get();
        engine::Settings::Install(std::move(store));
        engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
        game::UserData::Unload();
        engine::Debug::SetLogEnabled(true);
        sims_.Install(dir_.path(), /*scripted=*/true);
        game::RemoteConfigControl::ResetToDefaults();
        game::AdManager::ResetStatics();
        game::AdsManagerAdmob::ResetStatics();
        game::GameSeams::Reset();
        game::Analytics::Tracker::OnFirebaseReady().clear();
        mainThread_ = std::this_thread::get_id();
    }
    ~AdsFixture() override {
        sims_.Reset();
        game::UserData::Unload();
        engine::SetWallClock(nullptr);
    }

    engine::sdk::ScriptedAdController& max() { return sims_->mediation->script(); }
    engine::sdk::ScriptedAdController& admob() { return sims_->adNetwork->script(); }
    engine::sdk::SimAdCore& maxCore() { return sims_->mediation->core(); }
    engine::sdk::SimAdCore& admobCore() { return sims_->adNetwork->core(); }
    const engine::sdk::Deployment& deployment() const { return *engine::sdk::Deployment::Current(); }

    // Creates both ad managers, runs their start and completes both SDK initializations; the first interstitial
    // and rewarded loads of each network are then pending.
    game::AdManager* StartAds() {
        ads_ = engine::GameObject::Create("AdManager")->AddComponent<game::AdManager>();
        admobManager_ = engine::GameObject::Create("AdsManagerAdmob")->AddComponent<game::AdsManagerAdmob>();
        Frames(1);
        EXPECT_TRUE(max().CompleteInitialization());
        EXPECT_TRUE(admob().CompleteInitialization());
        Frames(1);  // the direct network's completion was forwarded to this frame
        return ads_;
    }

    // Lets the start-up pacing wait run out, with an interstitial loaded.
    void OpenGateWithInterstitialLoaded() {
        ASSERT_TRUE(max().SucceedLoad(SimAdFormat::Interstitial));
        Step(game::RemoteConfigControl::interstitialAds_Interval + 0.1);
        ASSERT_TRUE(ads_->doneAdsInterval);
    }

    // Makes the analytics module ready (dependency check answered "available").
    game::Analytics::TrackerController* MakeAnalyticsReady() {
        auto* t = engine::GameObject::Create("TrackerController")->AddComponent<game::Analytics::TrackerController>();
        Frames(1);
        EXPECT_TRUE(sims_->dependencies->Answer());
        EXPECT_TRUE(game::Analytics::Tracker::IsReady());
        return t;
    }

    std::vector<std::string> Events() const { return sims_->analytics->eventNames(); }
    size_t Count(const std::string& event) const { return sims_->analytics->eventCount(event); }
    bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }

    // The value of a parameter of the last event of that name (the empty variant text when absent).
    std::vector<std::pair<std::string, std::string>> Params(const std::string& event) const {
        std::vector<std::pair<std::string, std::string>> out;
        auto r = sims_->analytics->lastEvent(event);
        if (!r) return out;
        for (const auto& p : r->parameters) {
            std::string v;
            if (auto* s = std::get_if<std::string>(&p.value)) v = *s;
            if (auto* i = std::get_if<int64_t>(&p.value)) v = "int:" + std::to_string(*i);
            if (auto* d = std::get_if<double>(&p.value)) v = "double:" + std::to_string(*d);
            out.emplace_back(p.name, v);
        }
        return out;
    }
    static double DoubleParam(const engine::sdk::SimulatedAnalytics::Record& r, const std::string& name) {
        for (const auto& p : r.parameters)
            if (p.name == name)
                if (auto* d = std::get_if<double>(&p.value)) return *d;
        ADD_FAILURE() << "no floating-point parameter " << name;
        return 0;
    }

    testing_support::TempDir dir_;
    engine::MemorySettingsStore* store_ = nullptr;
    testing_support::SimulatedServices sims_;
    game::AdManager* ads_ = nullptr;
    game::AdsManagerAdmob* admobManager_ = nullptr;
    std::thread::id mainThread_;
};

}  // namespace ads_test
