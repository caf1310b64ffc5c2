/*
 * Runs whole game sessions without a player and judges them: a level file is driven by the
 * autopilot to see whether it can be won, and a recorded run is simulated again and compared with
 * its recording. Both checks fill a SessionPlan and give it to RunSessionInFreshEngine, which sets
 * up an engine and profile and calls RunSession. That loads the game scene, steps fixed frames and
 * gathers the outcome from session events. The engine, the profile, the event listeners and the
 * autopilot's start style are shared state, so sessions run one after another and each puts back
 * or clears what it set.
 */
#include "content/records/level_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "content/game_scene/game_scene.h"
#include "content/levels/level_loader.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/platform/platform.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "game/frontend/loading_manager.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/profile/user_data.h"
#include "game/records/byte_codec.h"
#include "game/records/run_recorder.h"
#include "game/records/run_time.h"
#include "game/session/session_events.h"
#include "sdk/deployment.h"

namespace game {

// Steps are stored only once a landing is reported, so without one this converts the default step
// count.
double SessionOutcome::seconds() const { return StepsToSeconds(steps); }

// Needs a current engine. The plan's replay is passed on as a pointer, so it must stay alive until
// this returns.
SessionOutcome RunSession(const SessionPlan& plan) {
    SessionOutcome out;
    engine::Engine& eng = engine::Engine::Current();
    // A profile that is already loaded is kept, and its mode, track and car selections are
    // overwritten by the plan's.
    if (!UserData::current) UserData::Load(false);
    UserData& profile = *UserData::current;
    profile.currentModeSelected = plan.mode;
    profile.currentTrackSelected = plan.levelIndex;
    profile.currentCarSelected = plan.car;
    {
        engine::ConstructionBatch batch;
        LoadingManager* loading = LoadingManager::Instance();
        loading->isIngame = false;
        loading->checkpointIndex = -1;
    }
    // Home is where a run ends: nothing is built there.
    if (!eng.scenes().HasScene(kHomeSceneIndex)) eng.scenes().Register(kHomeSceneIndex, "Home", [](engine::Scene&) {});
    GameSceneOptions o;
    o.contentDir = plan.contentDir;
    // A session has one driver: the recorded input if there is a replay, otherwise the autopilot.
    o.autoplay = plan.replay == nullptr;
    o.levelFile = plan.levelFile;
    o.replay = plan.replay;
    // The start style is static and would leak into the next session, so both ways out of this
    // function restore it.
    const AutopilotStyle styleBefore = Autopilot::startStyle;
    Autopilot::startStyle = plan.style;
    RegisterGameScene(eng.scenes(), o);

    SessionEvents::Clear();
    RunRecorder* recorder = nullptr;
    // The listener holds references to locals of this function, so every return below must clear
    // the listeners first. It is added before the scene loads so that a level_error raised during
    // the build is caught.
    SessionEvents::listeners.push_back([&](const std::string& kind, const std::string& detail) {
        if (kind == "landing") {
            out.landed = true;
            // The recorder is still null while the scene is being built; it is set only after the
            // build has succeeded.
            if (recorder) out.steps = recorder->steps();
        } else if (kind == "win") {
            out.won = true;
        } else if (kind == "lose" && !out.lost) {
            // Only the first loss counts, so a later lose event cannot replace its title.
            out.lost = true;
            out.loseTitle = detail;
        } else if (kind == "level_error") {
            out.error = detail;
        }
    });
    eng.scenes().LoadImmediately(kGameSceneIndex);
    const GameSceneBuild& build = LastGameSceneBuild();
    if (!build.error.empty() || !build.recorder) {
        // A message from a level_error event is kept in preference to the build's own error, and
        // the fixed text is used when neither gave one.
        if (out.error.empty()) out.error = build.error.empty() ? "the level could not be built" : build.error;
        SessionEvents::Clear();
        Autopilot::startStyle = styleBefore;
        return out;
    }
    recorder = build.recorder;
    // The loop tests this reference after each frame and stops once the recorder is gone, as the
    // ghost and replay below are read from it.
    engine::Ref<RunRecorder> keep = recorder;
    // Simulated time, not wall time: a limit of 600 s is 36000 frames of 1/60 s, run as fast as
    // the machine allows.
    const int frames = static_cast<int>(plan.timeLimitSeconds * 60);
    for (int i = 0; i < frames && !out.won && !out.lost; ++i) {
        eng.RunFrame(1.0 / 60.0);
        if (!keep) break;
    }
    if (keep) {
        if (out.landed) out.steps = keep->steps();
        out.ghost = keep->ghost();
        out.replay = keep->MakeReplay();
        out.replay.won = out.won;
    }
    SessionEvents::Clear();
    Autopilot::startStyle = styleBefore;
    return out;
}

// The engine comes first because the settings, files and profile that follow are used through it.
// On a deployment error no session is run and only the error is filled in.
SessionOutcome RunSessionInFreshEngine(const SessionPlan& plan) {
    auto eng = std::make_unique<engine::Engine>();
    engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
    // The shipped deployment settings, as the game runs with them (the simulated ads show nothing headless).
    const auto deployment = engine::sdk::InstallDeploymentFile(engine::Io().configDir() / "deployment.json");
    if (!deployment.ok()) {
        SessionOutcome failed;
        failed.error = deployment.error;
        return failed;
    }
    // Drops any profile left by an earlier session, so that this one starts from the settings
    // store just installed.
    UserData::Unload();
    UserData::Load(false);
    SessionOutcome out = RunSession(plan);
    // The profile goes before the engine it was loaded under.
    UserData::Unload();
    eng.reset();
    return out;
}

// Five percent above the slower lap, rounded up to a whole second: 41.3 s gives 43.365, so 44. The
// tiny subtraction keeps a product that should be whole, such as 40 * 1.05 = 42, from being pushed
// up a second by floating-point error.
float SuggestedGold(double slowerLapSeconds) { return static_cast<float>(std::ceil(slowerLapSeconds * 1.05 - 1e-9)); }
// A quarter above gold, rounded up the same way: 44 gives exactly 55, and 63 gives 78.75, so 79.
float SuggestedSilver(float gold) { return static_cast<float>(std::ceil(gold * 1.25 - 1e-9)); }

// Returns 0 if at least one autopilot style wins, and 1 if the file does not load, a session
// reports an error or no style wins.
int CheckLevelFile(const std::string& path, const std::string& contentDir, std::FILE* out, std::FILE* err) {
    auto def = LoadLevelFile(path);
    if (!def.ok()) {
        std::fprintf(err, "check-level: %s cannot be played:\n", path.c_str());
        for (const std::string& e : def.errors) std::fprintf(err, "  %s\n", e.c_str());
        return 1;
    }
    std::fprintf(out, "check-level: %s: \"%s\", %s, %zu pieces, %zu checkpoints: the file is good\n", path.c_str(),
                 def->name.c_str(), ToString(def->mode), def->pieces.size(), def->checkpoints.size());
    std::fflush(out);
    double slowest = 0;
    int wins = 0;
    const bool vizu = def->mode == GameMode::VizuRivoz;
    for (AutopilotStyle style : {AutopilotStyle::Smooth, AutopilotStyle::Keyboard}) {
        const char* who = style == AutopilotStyle::Smooth ? "autopilot" : "keyboard autopilot";
        SessionPlan plan;
        plan.contentDir = contentDir;
        plan.mode = def->mode;
        plan.levelFile = path;
        plan.style = style;
        const SessionOutcome o = RunSessionInFreshEngine(plan);
        if (!o.error.empty()) {
            std::fprintf(err, "check-level: %s\n", o.error.c_str());
            return 1;
        }
        if (o.won) {
            ++wins;
            // Only winning laps count, so the suggested times rest on the slower style that
            // actually finished.
            slowest = std::max(slowest, o.seconds());
            std::fprintf(out, "%s: won, lap %s (%.1f s)\n", who, FormatRunTime(o.seconds()).c_str(), o.seconds());
        } else if (o.lost) {
            std::fprintf(out, "%s: lost: \"%s\"\n", who, o.loseTitle.c_str());
        } else {
            // The 600 here is only text: the plan leaves timeLimitSeconds at its default, so the
            // two have to be changed together.
            std::fprintf(out, "%s: no result within 600 s\n", who);
        }
        std::fflush(out);
        if (vizu) break;  // VizuRivoz levels are driven by the smooth autopilot only
    }
    if (wins == 0) {
        std::fprintf(out, "can be won: no\n");
        return 1;
    }
    const float gold = SuggestedGold(slowest), silver = SuggestedSilver(gold);
    std::fprintf(out, "can be won: yes\nsuggested times: \"timeGold\": %.0f, \"timeSilver\": %.0f\n", gold, silver);
    return 0;
}

// Returns 0 when the run is reproduced, 1 when the result differs, and 2 when no comparison could
// be made (unreadable file, wrong level file, session error).
int CheckReplayFile(const std::string& replayPath, const std::string& levelFile, const std::string& contentDir,
                    std::FILE* out, std::FILE* err) {
    auto text = engine::Io().ReadFile(replayPath);
    if (!text.ok()) {
        std::fprintf(err, "replay: %s\n", text.error.c_str());
        return 2;
    }
    // A replay of an hour of driving is a few megabytes: anything far larger is not one.
    constexpr size_t kMaxReplayBytes = 16u << 20;
    if (text->size() > kMaxReplayBytes) {
        std::fprintf(err, "replay: %s: %zu bytes, expected at most %zu (not a replay file)\n", replayPath.c_str(),
                     text->size(), kMaxReplayBytes);
        return 2;
    }
    auto replay = ParseReplay(*text, replayPath);
    if (!replay.ok()) {
        std::fprintf(err, "replay: %s cannot be read:\n", replayPath.c_str());
        for (const std::string& e : replay.errors) std::fprintf(err, "  %s\n", e.c_str());
        return 2;
    }
    SessionPlan plan;
    plan.contentDir = contentDir;
    plan.mode = replay->mode;
    // Level numbers in a replay count from 1, the plan's index from 0.
    plan.levelIndex = replay->levelNumber - 1;
    plan.car = replay->car;
    plan.replay = &*replay;
    std::string levelName = fmt::format("{} {}", ToString(replay->mode), replay->levelNumber);
    if (!replay->levelFile.empty()) {
        if (levelFile.empty()) {
            std::fprintf(err, "replay: %s is a run of the level file \"%s\": give it with --level-file PATH\n",
                         replayPath.c_str(), replay->levelFile.c_str());
            return 2;
        }
        auto bytes = engine::Io().ReadFile(levelFile);
        if (!bytes.ok()) {
            std::fprintf(err, "replay: %s\n", bytes.error.c_str());
            return 2;
        }
        // The same inputs on different track data would lead to a different run, so the contents
        // must match; the file's name and place may differ.
        if (ContentHash(*bytes) != replay->levelHash) {
            std::fprintf(err, "replay: %s is not the level file the run was driven on (its contents differ)\n",
                         levelFile.c_str());
            return 2;
        }
        plan.levelFile = levelFile;
        levelName = replay->levelFile;
        plan.levelIndex = 0;
    }
    const SessionOutcome o = RunSessionInFreshEngine(plan);
    if (!o.error.empty()) {
        std::fprintf(err, "replay: %s\n", o.error.c_str());
        return 2;
    }
    // How far the re-run strayed from the recorded poses, sample by sample.
    double stray = 0;
    // Only samples that both runs have are compared, so a run that ended earlier shortens the
    // comparison; with no common samples the stray stays 0.
    const size_t n = std::min(o.ghost.samples.size(), replay->ghost.samples.size());
    for (size_t i = 0; i < n; ++i)
        stray = std::max(stray, static_cast<double>(
                                    (o.ghost.samples[i].position - replay->ghost.samples[i].position).magnitude()));
    const auto result = [](bool won, double s) {
        return won ? fmt::format("win in {}", FormatRunTime(s)) : std::string("lose");
    };
    const std::string recorded = result(replay->won, StepsToSeconds(replay->steps));
    const std::string rerun = o.won ? result(true, o.seconds()) : o.lost ? "lose \"" + o.loseTitle + "\"" : "no result";
    // Both runs must agree on winning, and two wins must also take exactly the same number of
    // steps. Without a win the steps are not compared, and the pose distance is only reported,
    // never part of the verdict.
    const bool same = o.won == replay->won && (!o.won || o.steps == replay->steps);
    std::fprintf(out, "replay: %s, car %d, recorded %s\n", levelName.c_str(), replay->car, recorded.c_str());
    std::fprintf(out, "replay: re-simulated %s; poses within %.3f m of the recording over %zu samples\n",
                 rerun.c_str(), stray, n);
    std::fprintf(out, "replay: %s\n", same ? "REPRODUCED" : "NOT REPRODUCED");
    return same ? 0 : 1;
}

}  // namespace game
