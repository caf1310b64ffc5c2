// Shared set-up of the game session tests: a hand-driven engine, an in-memory settings store with a fresh
// profile, a fixed wall clock, the shipped content (levels and cars), and helpers that load the real game scene
// and drive it frame by frame: with the autopilot, through the event system (taps on buttons), or by hand.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/game_scene/game_scene.h"
#include "content/levels/level_loader.h"
#include "engine/app/wall_clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "game/frontend/loading_manager.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/profile/user_data.h"
#include "game/services/remote_config_control.h"
#include "game/session/game_manager.h"
#include "game/session/session_events.h"
#include "support/test_engine.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace session_test {

class SessionFixture : public testing_support::EngineTest {
protected:
    SessionFixture() {
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
        game::UserData::Unload();
        game::UserData::Load(false);
        game::RemoteConfigControl::ResetToDefaults();
        game::SessionEvents::Clear();
        game::SessionEvents::listeners.push_back([this](const std::string& kind, const std::string& detail) {
            events.push_back(detail.empty() ? kind : kind + " " + detail);
        });
        engine::Time::set_timeScale(1);
    }
    ~SessionFixture() override {
        game::SessionEvents::Clear();
        game::UserData::Unload();
        engine::SetWallClock(nullptr);
    }

    static std::string ContentDir() { return (testing_support::SourceDir() / "content").string(); }
    game::UserData& profile() { return *game::UserData::current; }

    // Registers the game scene (and a bare home scene) and loads the game scene for this mode and level index.
    void LoadLevel(game::GameMode mode, int trackIndex, bool autoplay = true, std::string contentDir = {}) {
        profile().currentModeSelected = mode;
        profile().currentTrackSelected = trackIndex;
        if (!engine().scenes().HasScene(game::kHomeSceneIndex))
            engine().scenes().Register(game::kHomeSceneIndex, "Home", [this](engine::Scene&) { ++homeLoads; });
        game::GameSceneOptions o;
        o.contentDir = contentDir.empty() ? ContentDir() : contentDir;
        o.autoplay = autoplay;
        game::RegisterGameScene(engine().scenes(), o);
        engine().scenes().LoadImmediately(game::kGameSceneIndex);
    }

    game::GameManager* gm() { return game::GameManager::Instance.get(); }
    game::UIManager* ui() { return game::UIManager::Instance.get(); }
    engine::CarController* car() {
        engine::VehicleSystem* v = engine::VehicleSystem::Find();
        return v ? v->activePlayerCar() : nullptr;
    }
    const game::GameSceneBuild& build() { return game::LastGameSceneBuild(); }
    int activeScene() {
        auto* s = engine().scenes().GetActiveScene();
        return s ? s->buildIndex() : -1;
    }

    // Runs frames until `until` holds or `seconds` of game time pass; true when it held.
    bool RunUntil(const std::function<bool()>& until, double seconds) {
        const int frames = static_cast<int>(seconds * 60.0 + 0.5);
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            if (until()) return true;
        }
        return until();
    }
    bool Happened(const std::string& event) const {
        for (const auto& e : events)
            if (e == event) return true;
        return false;
    }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    // A tap on a widget through the event system: finger down on its centre, one frame, finger up.
    void Tap(engine::GameObject* widget) {
        testing_support::TapWidget(engine(), widget);
    }
    void Tap(engine::Button* b) {
        ASSERT_NE(b, nullptr);
        Tap(b->gameObject());
    }

    std::vector<std::string> events;
    int homeLoads = 0;
};

// One edit of a good level file and the refusal it must give: `from` is replaced by `to`, and the error must
// contain `expect`.
struct LevelEdit {
    std::string what, from, to, expect;
};

inline void ExpectEditsRefused(const std::string& good, const std::vector<LevelEdit>& edits) {
    for (const LevelEdit& c : edits) {
        SCOPED_TRACE(c.what);
        std::string text = good;
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        auto r = game::ParseLevel(text, "t.json");
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.expect), std::string::npos) << r.error;
    }
}

}  // namespace session_test
