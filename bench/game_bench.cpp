// A whole headless autoplay run of a Track level (Track 1, or the level number given as the first argument: 20 is
// the longest) (game scene, rules, interface, cameras, autopilot) against the same
// run's physics alone: the same level world and car (with the game's rules at its simulation points, which set
// the brake drag), the car's inputs and control flag as the wheel step used them recorded at every fixed step
// and replayed step by step, nothing else in the scene. The replayed car's position is compared with the game
// run's after every step, so a replay that left the game's path says so. Prints simulated seconds per wall
// second for both over the steady frames (from the second frame on) and their ratio (target <= 1.3), and apart
// from them the level load (collision data included) and the first frame.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "backends/common/desktop_platform.h"
#include "content/game_scene/game_scene.h"
#include "content/levels/level_loader.h"
#include "engine/app/wall_clock.h"
#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/math/quaternion.h"
#include "engine/physics/physics_world.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "game/profile/user_data.h"
#include "game/session/game_vehicle_rules.h"
#include "game/session/session_events.h"
#include "sdk/deployment.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace {

int gLevel = 1;  // the Track level played

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60.0;

// What the player car had at one fixed step: the inputs the wheel step used, whether it was under control, and
// where it was at the end of the step.
struct StepRecord {
    engine::CarInputs inputs;
    bool canControl = false;
    engine::Vector3 position;
};

// Records the player car at every fixed step of the game run.
class StepRecorder : public engine::Component {
    STL_COMPONENT(StepRecorder)
public:
    std::vector<StepRecord>* out = nullptr;
    void FixedUpdate() override {
        engine::CarController* car = engine::VehicleSystem::Get().activePlayerCar();
        if (!car || !out) return;
        if (!out->empty()) out->back().position = car->transform()->position();  // after the previous step
        out->push_back({car->inputs(), car->canControl(), {}});
    }
};

// Gives the replayed car the recorded inputs, fixed step by fixed step.
class StepReplayer : public engine::Component {
    STL_COMPONENT(StepReplayer)
public:
    const std::vector<StepRecord>* in = nullptr;
    engine::Ref<engine::CarController> car;
    size_t step = 0;
    std::vector<engine::Vector3> positions;
    void FixedUpdate() override {
        if (!car || !in || step >= in->size()) return;
        if (step > 0) positions.push_back(car->transform()->position());
        const StepRecord& r = (*in)[step++];
        car->SetCanControl(true);
        car->SetInputs(r.inputs);
        car->SetCanControl(r.canControl);
    }
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Run {
    double simSeconds = 0, wallSeconds = 0;  // steady frames: from the second frame on
    double loadSeconds = 0;                  // building the level, its collision data included
    double firstFrameSeconds = 0;
    bool won = false;
    int steps = 0;
};

Run WholeGame(std::vector<StepRecord>& record) {
    engine::Engine eng;
    // As the headless game runs: no window, so no frame is drawn (and nothing that only shows is posed).
    eng.facts().framesDrawn = false;
    engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
    // As the game starts: with the deployment settings, so the simulated ads run as they do in play.
    if (auto d = engine::sdk::InstallDeploymentFile(engine::Io().configDir() / "deployment.json"); !d.ok())
        std::fprintf(stderr, "%s\n", d.error.c_str());
    game::UserData::Unload();
    game::UserData::Load(false);
    game::UserData::current->currentModeSelected = game::GameMode::Track;
    game::UserData::current->currentTrackSelected = gLevel - 1;
    bool won = false;
    game::SessionEvents::Clear();
    game::SessionEvents::listeners.push_back([&](const std::string& k, const std::string&) { won = won || k == "win"; });
    game::GameSceneOptions o;
    o.contentDir = engine::Io().contentRoot().string();
    o.autoplay = true;
    game::RegisterGameScene(eng.scenes(), o);
    Run r;
    const auto tLoad = Clock::now();
    eng.scenes().LoadImmediately(game::kGameSceneIndex);
    engine::GameObject::Create("StepRecorder")->AddComponent<StepRecorder>()->out = &record;
    engine::PhysicsWorld* world = engine::PhysicsWorld::Find();
    // A load inside a frame ends with this (the physics world's end of frame); here it is called by hand.
    if (world) world->SyncTransforms();
    r.loadSeconds = Seconds(tLoad);
    const uint64_t steps0 = world ? world->stepCount() : 0;
    const auto tFirst = Clock::now();
    eng.RunFrame(kFrame);
    r.firstFrameSeconds = Seconds(tFirst);
    const auto t0 = Clock::now();
    for (int f = 1; f < 60 * 400 && !won; ++f) {
        eng.RunFrame(kFrame);
        r.simSeconds += kFrame;
    }
    r.wallSeconds = Seconds(t0);
    if (engine::CarController* car = engine::VehicleSystem::Get().activePlayerCar())
        if (!record.empty()) record.back().position = car->transform()->position();
    r.steps = world ? static_cast<int>(world->stepCount() - steps0) : 0;
    r.won = won;
    game::SessionEvents::Clear();
    return r;
}

// The same level world (track pieces with their volumes, out-of-range zones) and the same car with the same
// rules at its simulation points, nothing else: no interface, cameras, autopilot or session manager.
Run PhysicsAlone(const std::vector<StepRecord>& record, int frames, std::vector<engine::Vector3>& positions) {
    engine::Engine eng;
    engine::PhysicsWorld::Ensure();
    auto& vehicles = engine::VehicleSystem::Get();
    vehicles.createDashboard = false;
    vehicles.LoadCatalogue((engine::Io().contentRoot() / "cars").string());
    vehicles.playerRules = std::make_shared<game::GameVehicleRules>();
    auto def = game::LoadLevelFile(
        (engine::Io().contentRoot() / "levels" / fmt::format("track_{:02d}.json", gLevel)).string());
    if (!def.ok()) {
        std::fprintf(stderr, "%s\n", def.error.c_str());
        return {};
    }
    StepReplayer* replay = nullptr;
    Run r;
    const auto tLoad = Clock::now();
    {
        engine::ConstructionBatch batch;
        engine::GameObject* level = game::BuildLevelTemplate(*def);
        engine::Instantiate(level);
        game::BuildOutZones(*def, engine::GameObject::Create("OutZoneTrack")->transform());
        replay = engine::GameObject::Create("StepReplayer")->AddComponent<StepReplayer>();
        replay->in = &record;
        replay->car = vehicles.Spawn(0, def->spawn, engine::Quaternion::Euler(0, 90, 0), true, true, true);
    }
    engine::PhysicsWorld::Ensure().SyncTransforms();
    r.loadSeconds = Seconds(tLoad);
    const auto tFirst = Clock::now();
    eng.RunFrame(kFrame);
    r.firstFrameSeconds = Seconds(tFirst);
    const auto t0 = Clock::now();
    for (int f = 1; f < frames; ++f) {
        eng.RunFrame(kFrame);
        r.simSeconds += kFrame;
    }
    r.wallSeconds = Seconds(t0);
    if (replay->car) replay->positions.push_back(replay->car->transform()->position());
    positions = replay->positions;
    r.steps = static_cast<int>(replay->step);
    return r;
}

void KeepBest(Run& best, const Run& r) {
    best.wallSeconds = std::min(best.wallSeconds, r.wallSeconds);
    best.loadSeconds = std::min(best.loadSeconds, r.loadSeconds);
    best.firstFrameSeconds = std::min(best.firstFrameSeconds, r.firstFrameSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) gLevel = std::max(1, std::min(20, std::atoi(argv[1])));
    engine::InstallPlatformIO(std::make_shared<engine::DesktopPlatform>());
    engine::Debug::SetLogEnabled(false);
    engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
    // The machine is shared: each side runs kRepeats times and keeps its fastest run.
    constexpr int kRepeats = 5;
    std::vector<StepRecord> record;
    Run game = WholeGame(record);
    for (int i = 1; i < kRepeats; ++i) {
        std::vector<StepRecord> again;
        const Run r = WholeGame(again);
        KeepBest(game, r);
    }
    std::vector<engine::Vector3> replayed;
    // As many frames as the game ran (its recorder, like the replayer, starts with the second fixed step).
    Run physics = PhysicsAlone(record, game.steps, replayed);
    for (int i = 1; i < kRepeats; ++i) {
        std::vector<engine::Vector3> again;
        const Run r = PhysicsAlone(record, game.steps, again);
        KeepBest(physics, r);
    }

    // Did the replay drive the same path? Compare the car's position after every fixed step.
    double worst = 0;
    int firstOff = -1;
    const size_t n = std::min(record.size(), replayed.size());
    for (size_t i = 0; i < n; ++i) {
        const double d = (record[i].position - replayed[i]).magnitude();
        if (d > worst) worst = d;
        if (firstOff < 0 && d > 0.5) firstOff = static_cast<int>(i);
    }
    const double endDrift = n ? (record[n - 1].position - replayed[n - 1]).magnitude() : -1;

    const double g = game.simSeconds / game.wallSeconds, p = physics.simSeconds / physics.wallSeconds;
    std::printf("Track %d autoplay: %s after %.1f s of game time (%d fixed steps recorded, %d replayed)\n", gLevel,
                game.won ? "won" : "NOT won", game.simSeconds, static_cast<int>(record.size()), physics.steps);
    std::printf("replay path: end drift %.3f m, largest %.3f m", endDrift, worst);
    if (firstOff >= 0)
        std::printf(", first off by > 0.5 m at step %d (%.1f s): the physics-alone figure is for a different path",
                    firstOff, firstOff * kFrame);
    std::printf("\n");
    std::printf("whole game:    %.1f simulated s per wall s (%.3f s wall, best of %d)\n", g, game.wallSeconds, kRepeats);
    std::printf("physics alone: %.1f simulated s per wall s (%.3f s wall, best of %d)\n", p, physics.wallSeconds,
                kRepeats);
    std::printf("ratio whole game / physics alone (wall time, steady frames): %.2f (target <= 1.3)\n",
                game.wallSeconds / physics.wallSeconds);
    std::printf("level load: whole game %.1f ms, physics alone %.1f ms; first frame: whole game %.2f ms, physics "
                "alone %.2f ms (best of %d)\n",
                game.loadSeconds * 1e3, physics.loadSeconds * 1e3, game.firstFrameSeconds * 1e3,
                physics.firstFrameSeconds * 1e3, kRepeats);
    return game.won ? 0 : 1;
}
