// RunRecorder: the run's clock, its ghost and its replay, in the game scene (one per scene, made by the scene
// builder).
//
// Clock: it counts fixed physics steps from the first step in which the player can drive (the level intro has
// ended and handed over the controls) until the landing deck's win contact; the HUD timer shows it (and the
// level's best under it), so the time is the same at any frame rate and stops while the game is paused.
//
// While the clock runs it keeps, per fixed step, the inputs the car is driven with (what a replay feeds back),
// the steps after which the player put the car back on the track (the stall rule's own resets are left out: a
// re-run makes them itself), the game's random generator state at the start, and every
// kGhostStepsPerSample-th step the car's pose (the ghost).
//
// At the win screen (OnWinScreen, called just before the screen saves the profile) a finish on a shipped level
// from its start is recorded (level_records.h): the time, this run's medal and the best; a new best keeps this
// run's ghost. A run that began at a checkpoint (a retry) shows its time but sets no record. The screen's
// SAVE REPLAY button (SaveReplay) writes this run as a replay file into the data folder, under a name made of
// the level and the time of day only.
//
// Ghost: at the start of a fresh run of a level with a stored ghost, a translucent copy of the car (GhostCar)
// drives the best run beside the player, on the same clock; the pause popup's ghost switch (ToggleGhost) shows
// or hides it and is kept in the settings store.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/random.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/records/ghost.h"
#include "game/records/level_records.h"
#include "game/records/replay.h"

namespace engine {
class CarController;
}

namespace game {

class GhostCar;
class LevelIntro;

class RunRecorder : public engine::Component {
    STL_COMPONENT(RunRecorder)
public:
    static engine::Ref<RunRecorder> Instance;

    // Set by the scene builder.
    bool keepRecords = true;      // a shipped level (a player's level file keeps none)
    std::string levelFile;        // a player's level file: its name and content hash go into replays
    std::string levelHash;
    std::string gameVersion;      // written into replays
    // Replaying: the inputs and resets are fed to the car instead of recorded from it.
    const ReplayData* replay = nullptr;

    // Interface (optional; built by the records interface builder).
    engine::Ref<engine::Text> hudTime, hudBest;
    engine::Ref<engine::Text> winTime, winBest, winMedal;
    engine::Ref<engine::Image> winMedalBadge;
    engine::Ref<engine::Button> winSaveReplay;
    engine::Ref<engine::Text> winSaveReplayCaption;
    engine::Ref<engine::Text> pauseGhostState;
    engine::Ref<GhostCar> ghostCar;

    // Run before everything that reads or feeds the car in a fixed step.
    int ExecutionOrder() const override { return -450; }
    void Awake() override;
    void OnDestroy() override;
    void FixedUpdate() override;
    void Update() override;

    // The level of this run and its medal times.
    LevelId level() const { return level_; }
    bool started() const { return started_; }
    bool finished() const { return finishSteps_ >= 0; }
    bool fromCheckpoint() const { return fromCheckpoint_; }
    // Steps driven so far (to the landing once finished).
    int64_t steps() const { return finishSteps_ >= 0 ? finishSteps_ : steps_; }
    double seconds() const { return StepsToSeconds(steps()); }
    const GhostTrack& ghost() const { return ghost_; }
    const std::vector<engine::CarInputs>& inputs() const { return inputs_; }
    const std::optional<FinishOutcome>& outcome() const { return outcome_; }
    // The run as a replay (result: a win when the win screen showed).
    ReplayData MakeReplay() const;

    // The win screen is about to show (and save): the finish is recorded and the screen's texts filled.
    void OnWinScreen();
    // Writes the replay file into the data folder; the file's path, or empty (the caption says why).
    std::string SaveReplay();
    // The pause popup's switch.
    void ToggleGhost();
    void ShowGhostState();

    // What the win screen shows (exposed for tests): "0:44.317", "BEST 0:44.317", "GOLD".
    std::string winTimeText, winBestText, winMedalText;

private:
    void Begin(engine::CarController& car);
    void Sample(engine::CarController& car);
    void OnSessionEvent(const std::string& kind);

    LevelId level_;
    float timeGold_ = 0, timeSilver_ = 0;
    bool started_ = false, won_ = false, fromCheckpoint_ = false, stallPending_ = false;
    int64_t steps_ = 0, finishSteps_ = -1;
    size_t nextReset_ = 0;
    std::vector<engine::CarInputs> inputs_;
    std::vector<int64_t> resets_;
    GhostTrack ghost_;
    engine::Random::State random_{};
    std::optional<FinishOutcome> outcome_;
    std::optional<LevelRecord> bestBefore_;
    engine::Ref<LevelIntro> intro_;
    bool replaySaved_ = false;
};

}  // namespace game
