/*
 * Turns a run into three parallel logs that share one index, the step count: inputs, player resets
 * and ghost poses. Awake finds out which level is driven and subscribes to session events;
 * FixedUpdate waits until the car can be driven, calls Begin once, then logs or feeds one step per
 * call. Session events end the clock or mark resets, after which FixedUpdate does nothing more.
 * OnWinScreen turns the frozen time into a record and texts, and SaveReplay packs the logs into a
 * file.
 */
#include "game/records/run_recorder.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/app/wall_clock.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/time/time.h"
#include "game/cameras/level_intro.h"
#include "game/frontend/loading_manager.h"
#include "game/profile/user_data.h"
#include "game/records/ghost_car.h"
#include "game/session/game_manager.h"
#include "game/session/session_events.h"
#include "game/session/track_data.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace game {

engine::Ref<RunRecorder> RunRecorder::Instance;

namespace {

// None shares the grey default; OnWinScreen hides the badge in that case, so the colour only fills
// the field.
engine::Color MedalColor(Medal m) {
    switch (m) {
        case Medal::Gold: return {1.0f, 0.8f, 0.2f, 1};
        case Medal::Silver: return {0.78f, 0.8f, 0.85f, 1};
        case Medal::Bronze: return {0.8f, 0.5f, 0.25f, 1};
        default: return {0.35f, 0.38f, 0.45f, 1};
    }
}

engine::CarController* PlayerCar() {
    engine::VehicleSystem* v = engine::VehicleSystem::Find();
    return v ? v->activePlayerCar() : nullptr;
}

}  // namespace

void RunRecorder::Awake() {
    Instance = this;
    if (UserData* p = UserData::current) {
        level_.mode = p->currentModeSelected;
        level_.index = p->currentTrackSelected;
    }
    // A run that starts at a checkpoint (a retry inside the run) is not a lap of the level.
    if (LoadingManager::IsInstanceExisting()) {
        LoadingManager* l = LoadingManager::Instance();
        // Checkpoint index 0 already counts as a checkpoint; only a negative index means the
        // level's start. The flag later blocks the stored ghost, the record and the saved replay.
        fromCheckpoint_ = l->isIngame && l->checkpointIndex >= 0;
    }
    // Read before the run, so the HUD shows the best as it stood at the start.
    if (keepRecords) bestBefore_ = LoadLevelRecord(level_);
    if (hudBest) hudBest->text = bestBefore_ ? "BEST " + FormatRunTime(bestBefore_->bestSeconds(), 2) : "";
    if (hudTime) hudTime->text = FormatRunTime(0, 2);
    engine::Ref<RunRecorder> self = this;
    // The listener holds a Ref and tests it at each event instead of using a bare this, so an
    // event that finds no recorder does nothing.
    SessionEvents::listeners.push_back([self](const std::string& kind, const std::string&) {
        if (RunRecorder* r = self.get()) r->OnSessionEvent(kind);
    });
    ShowGhostState();
}

void RunRecorder::OnDestroy() {
    // Cleared only if it still points here: another recorder may already have put itself in
    // Instance in its own Awake.
    if (Instance.get() == this) Instance = nullptr;
}

void RunRecorder::OnSessionEvent(const std::string& kind) {
    // Events before the first driven step or after the landing are ignored, so the finish time is
    // set once and later resets cannot enter the log.
    if (!started_ || finished()) return;
    if (kind == "landing") {
        finishSteps_ = steps_;
    } else if (kind == "stall") {
        // A stall marks the next reset as the rule's own. That reset consumes the mark, so the one
        // after it counts as the player's again.
        stallPending_ = true;
    } else if (kind == "reset") {
        // The stall rule's own resets are made again by a re-run; only the player's are kept.
        if (!stallPending_ && !replay) resets_.push_back(steps_);
        stallPending_ = false;
    }
}

void RunRecorder::Begin(engine::CarController& car) {
    started_ = true;
    steps_ = 0;
    if (replay) {
        const auto& r = replay->random;
        // The stored state must be set before the state is read below, so that random_ holds the
        // one this run really starts from.
        engine::Random::setState({r[0], r[1], r[2], r[3]});
    }
    random_ = engine::Random::state();
    if (GameManager* gm = GameManager::Instance.get())
        if (gm->currentLevel)
            if (auto* data = gm->currentLevel->GetComponent<TrackCommonData>()) {
                // Without this component both times stay 0, and MedalFor then gives bronze for any
                // finish.
                timeGold_ = data->timeGold;
                timeSilver_ = data->timeSilver;
            }
    if (keepRecords && !fromCheckpoint_ && !replay)
        if (auto g = LoadGhost(level_)) {
            GhostCar* gc = GhostCar::Create(car, std::move(*g));
            // The ghost is created even when switched off, so ToggleGhost can show it in the
            // middle of a run.
            gc->visible = GhostVisible();
            ghostCar = gc;
        }
}

void RunRecorder::Sample(engine::CarController& car) {
    // A full ghost only stops the poses; the clock and the input log go on.
    if (ghost_.samples.size() >= kMaxGhostSamples) return;
    GhostPose p;
    p.position = car.transform()->position();
    p.rotation = car.transform()->rotation();
    p.wheelTurn = car.steerAngle();
    ghost_.samples.push_back(p);
}

void RunRecorder::FixedUpdate() {
    engine::CarController* car = PlayerCar();
    if (!car || finished()) return;
    if (!started_) {
        if (!intro_) intro_ = engine::FindObjectOfType<LevelIntro>();
        // A scene with no intro counts as one whose intro is over. The lookup is repeated each
        // step until an intro is found or the run begins.
        const bool introOver = !intro_ || intro_->endCount() > 0;
        GameManager* gm = GameManager::Instance.get();
        if (!introOver || !car->canControl() || (gm && gm->isGameEnd)) return;
        // Begin falls through to the code below, so the step in which control is first seen is
        // already step 0 of the run.
        Begin(*car);
    }
    // At 216000 steps (60 * 3600) the clock and the logs stop, which keeps the inputs within what
    // a replay may hold.
    if (steps_ >= kMaxReplaySteps) return;
    if (replay) {
        // The player's resets fall between two steps, as they did in the run.
        while (nextReset_ < replay->resets.size() && replay->resets[nextReset_] <= steps_) {
            // A reset logged as 812 came after inputs 0 to 811, so it is made here before input
            // 812 is fed. Entries below the current step are passed over without a reset, and
            // equal entries each cause one.
            if (replay->resets[nextReset_] == steps_)
                if (GameManager* gm = GameManager::Instance.get()) gm->ResetCar();
            ++nextReset_;
        }
        const size_t i = static_cast<size_t>(steps_);
        // Once the recorded inputs run out, the car gets default inputs instead of keeping the
        // last ones.
        car->SetInputs(i < replay->inputs.size() ? replay->inputs[i] : engine::CarInputs{});
    }
    // Tested before the count goes up, so sample 0 is the pose at the start and sample n belongs
    // to step n * kGhostStepsPerSample.
    if (steps_ % kGhostStepsPerSample == 0) Sample(*car);
    // Inputs and count grow together, so inputs_.size() equals steps_. Reading back from the car
    // logs fed inputs and the player's own in the same way.
    inputs_.push_back(car->inputs());
    ++steps_;
}

void RunRecorder::Update() {
    if (hudTime) hudTime->text = FormatRunTime(seconds(), 2);
    if (ghostCar && started_) {
        // Between two fixed steps the ghost moves on with the game clock, so it glides at any frame rate.
        const double since = engine::Time::time() - engine::Time::fixedTime();
        const double step = engine::Time::fixedDeltaTime();
        // The clamp keeps the ghost within one step of the clock, and a zero step avoids the
        // division. With 120 steps done and 5 ms passed since, frac is 0.3 and the ghost is shown
        // at 2.005 s.
        const double frac = step > 0 ? std::clamp(since / step, 0.0, 1.0) : 0.0;
        ghostCar->ShowAt(StepsToSeconds(steps_) + (finished() ? 0.0 : frac * step));
    }
}

void RunRecorder::OnWinScreen() {
    won_ = true;
    winTimeText = FormatRunTime(seconds());
    Medal medal = Medal::None;
    if (keepRecords && !fromCheckpoint_ && finished()) {
        // Passes the whole ghost along with the time; the outcome brings back both this run's
        // medal and the best to show.
        outcome_ = RecordFinish(level_, steps(), timeGold_, timeSilver_, &ghost_);
        medal = outcome_->medal;
        winMedalText = MedalName(medal);
        winBestText = outcome_->newBest ? "NEW BEST!" : "BEST " + FormatRunTime(outcome_->best.bestSeconds());
    } else if (fromCheckpoint_) {
        winMedalText = "";
        winBestText = "FROM A CHECKPOINT: NO MEDAL";
    } else {
        // The medal is worked out for display only; nothing is stored on this path.
        medal = MedalFor(seconds(), timeGold_, timeSilver_);
        winMedalText = MedalName(medal);
        winBestText = "PLAYER LEVEL";
    }
    if (winTime) winTime->text = winTimeText;
    if (winBest) winBest->text = winBestText;
    if (winMedal) winMedal->text = winMedalText;
    if (winMedalBadge) {
        winMedalBadge->color = MedalColor(medal);
        winMedalBadge->gameObject()->SetActive(medal != Medal::None);
    }
    replaySaved_ = false;
    if (winSaveReplayCaption) winSaveReplayCaption->text = "SAVE REPLAY";
}

ReplayData RunRecorder::MakeReplay() const {
    ReplayData d;
    d.gameVersion = gameVersion;
    d.mode = level_.mode;
    // Replays count levels from 1, the profile from 0: index 2 is written as 3.
    d.levelNumber = level_.index + 1;
    d.levelFile = levelFile;
    d.levelHash = levelHash;
    d.car = UserData::current ? UserData::current->currentCarSelected : 0;
    d.random = {random_.s0, random_.s1, random_.s2, random_.s3};
    d.won = won_;
    d.steps = steps();
    d.inputs = inputs_;
    d.resets = resets_;
    d.ghost = ghost_;
    return d;
}

std::string RunRecorder::SaveReplay() {
    auto say = [this](const std::string& caption) {
        if (winSaveReplayCaption) winSaveReplayCaption->text = caption;
    };
    if (replaySaved_) return "";
    // ReplayData has no field for a checkpoint, so a run that began at one could not be driven
    // again from its start.
    if (!started_ || fromCheckpoint_) {
        say("NO REPLAY");
        return "";
    }
    const engine::DataDirResult dir = engine::Io().DataDir();
    if (!dir.ok()) {
        engine::Log::Error("replay: {}", dir.error);
        say("NOT SAVED");
        return "";
    }
    // The name comes from the level and the clock only.
    const auto clock = engine::CurrentWallClock();
    const engine::CivilTime t = clock ? clock->LocalNow() : engine::CivilTime{};
    // A player's level becomes "custom", which keeps its file name out of the path. A shipped
    // level gets two digits: index 2 gives "03".
    const std::string what =
        levelFile.empty() ? fmt::format("{}-{:02d}", ToString(level_.mode), level_.index + 1) : "custom";
    const std::string name = fmt::format("replay-{}-{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}.json", what, t.year, t.month,
                                         t.day, t.hour, t.minute, t.second);
    const std::filesystem::path path = dir.path / name;
    const std::string err = engine::Io().WriteFileAtomic(path, WriteReplay(MakeReplay()));
    if (!err.empty()) {
        engine::Log::Error("replay: {}", err);
        say("NOT SAVED");
        return "";
    }
    engine::Log::Info("replay saved: {}", path.string());
    // Set only after a successful write, so a failed save can be tried again while a second press
    // after success writes no second file.
    replaySaved_ = true;
    say("REPLAY SAVED");
    return path.string();
}

void RunRecorder::ToggleGhost() {
    // The setting is flipped first and then read back, so car and label both follow it. With no
    // ghost car, the choice takes effect at the next Begin.
    SetGhostVisible(!GhostVisible());
    if (ghostCar) ghostCar->visible = GhostVisible();
    ShowGhostState();
}

void RunRecorder::ShowGhostState() {
    if (pauseGhostState) pauseGhostState->text = GhostVisible() ? "ON" : "OFF";
}

}  // namespace game
