// A whole headless autoplay run of Track 1 (game scene, rules, interface, cameras, autopilot) against the same
// run's physics alone: the same level world and car, the car inputs the autopilot gave replayed frame by frame,
// nothing else in the scene. Prints simulated seconds per wall second for both and their ratio (target ≤ 1.5).
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "content/game_scene/game_scene.h"
#include "content/levels/level_loader.h"
#include "engine/app/wall_clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/math/quaternion.h"
#include "engine/physics/physics_world.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "game/profile/user_data.h"
#include "game/session/autopilot.h"
#include "game/session/session_events.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60.0;

struct Run {
    double simSeconds = 0, wallSeconds = 0;
    bool won = false;
};

Run WholeGame(std::vector<engine::CarInputs>& inputs, std::vector<bool>& driving) {
    engine::Engine eng;
    engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
    game::UserData::Unload();
    game::UserData::Load(false);
    game::UserData::current->currentModeSelected = game::GameMode::Track;
    game::UserData::current->currentTrackSelected = 0;
    bool won = false;
    game::SessionEvents::Clear();
    game::SessionEvents::listeners.push_back([&](const std::string& k, const std::string&) { won = won || k == "win"; });
    game::GameSceneOptions o;
    o.contentDir = std::string(STL_SOURCE_DIR) + "/content";
    o.autoplay = true;
    game::RegisterGameScene(eng.scenes(), o);
    eng.scenes().LoadImmediately(game::kGameSceneIndex);
    game::Autopilot* ap = game::LastGameSceneBuild().autopilot;
    Run r;
    const auto t0 = Clock::now();
    for (int f = 0; f < 60 * 150 && !won; ++f) {
        eng.RunFrame(kFrame);
        engine::CarController* car = engine::VehicleSystem::Get().activePlayerCar();
        const bool d = car && car->canControl();
        inputs.push_back(d && ap ? ap->lastInputs : engine::CarInputs{});
        driving.push_back(d);
        r.simSeconds += kFrame;
    }
    r.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.won = won;
    game::SessionEvents::Clear();
    return r;
}

Run PhysicsAlone(const std::vector<engine::CarInputs>& inputs, const std::vector<bool>& driving) {
    engine::Engine eng;
    engine::PhysicsWorld::Ensure();
    auto& vehicles = engine::VehicleSystem::Get();
    vehicles.createDashboard = false;
    vehicles.LoadCatalogue(std::string(STL_SOURCE_DIR) + "/content/cars");
    auto def = game::LoadLevelFile(std::string(STL_SOURCE_DIR) + "/content/levels/track_01.json");
    if (!def.ok()) {
        std::fprintf(stderr, "%s\n", def.error.c_str());
        return {};
    }
    engine::CarController* car = nullptr;
    {
        engine::ConstructionBatch batch;
        engine::GameObject* level = game::BuildLevelTemplate(*def);
        engine::Instantiate(level);
        car = vehicles.Spawn(0, def->spawn, engine::Quaternion::Euler(0, 90, 0));
    }
    Run r;
    const auto t0 = Clock::now();
    for (size_t f = 0; f < inputs.size(); ++f) {
        if (car) {
            car->SetCanControl(driving[f]);
            if (driving[f]) car->SetInputs(inputs[f]);
        }
        eng.RunFrame(kFrame);
        r.simSeconds += kFrame;
    }
    r.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return r;
}

}  // namespace

int main() {
    engine::Debug::SetLogEnabled(false);
    engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
    std::vector<engine::CarInputs> inputs;
    std::vector<bool> driving;
    const Run game = WholeGame(inputs, driving);
    const Run physics = PhysicsAlone(inputs, driving);
    const double g = game.simSeconds / game.wallSeconds, p = physics.simSeconds / physics.wallSeconds;
    std::printf("Track 1 autoplay: %s after %.1f s of game time\n", game.won ? "won" : "NOT won", game.simSeconds);
    std::printf("whole game:    %.1f simulated s per wall s (%.3f s wall)\n", g, game.wallSeconds);
    std::printf("physics alone: %.1f simulated s per wall s (%.3f s wall)\n", p, physics.wallSeconds);
    std::printf("ratio whole game / physics alone (wall time): %.2f (target <= 1.5)\n",
                game.wallSeconds / physics.wallSeconds);
    return game.won ? 0 : 1;
}
