/*
 * Runs one level scene: builds the level picked in the profile, spawns the car, watches for a
 * stalled car and handles reset, explosion and restart. Awake loads the map before it spawns,
 * since the spawn point may be a checkpoint from the track's list. LoadingManager's isIngame and
 * checkpointIndex decide where a car starts, and RestartScene sets the first just before the scene
 * loads again. isGameEnd and isShowWin mark a run as over, which turns off both the stall watch
 * and ResetCar.
 */
#include "game/session/game_manager.h"

#include <fmt/format.h>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/math/quaternion.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/quality_settings.h"
#include "engine/time/time.h"
#include "game/ads/ad_manager.h"
#include "game/cameras/drive_camera_controller.h"
#include "game/cameras/level_intro.h"
#include "game/customize/car_customize.h"
#include "game/frontend/loading_manager.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/profile/user_data.h"
#include "game/profile/utility.h"
#include "game/services/app_event_tracker.h"
#include "game/session/hazards.h"
#include "game/session/session_events.h"
#include "game/session/track_controller.h"
#include "game/session/track_path.h"
#include "game/session/car_volumes.h"
#include "vehicle/car_audio.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_dashboard.h"
#include "vehicle/vehicle_system.h"

namespace game {

engine::Ref<GameManager> GameManager::Instance;

namespace {

// Loads the profile on first use, so callers get a reference without testing for null; this relies
// on Load leaving UserData::current set.
UserData& Profile() {
    if (!UserData::current) UserData::Load(false);
    return *UserData::current;
}

// Moves the effect before activating it, so nothing plays at its old place.
void ShowAt(engine::GameObject* fx, const engine::Vector3& at) {
    if (!fx) return;
    fx->transform()->set_position(at);
    fx->SetActive(true);
    for (auto* ps : fx->GetComponentsInChildren<engine::ParticleSystem>()) ps->Play();
}

}  // namespace

void GameManager::Awake() {
    Instance = this;
    UserData& profile = Profile();
    if (AdManager* ads = AdManager::Instance()) ads->SetBannerVisibility(true);
    if (!arSkyboxMat.empty()) {
        const int n = static_cast<int>(arSkyboxMat.size());
        // Cycles through at most the first four skies. The added n keeps the index in range for a
        // negative track too: with 3 materials, track 7 gives 3, then 0, and track -1 gives -1,
        // then 2.
        const int sky = ((profile.currentTrackSelected % 4) % n + n) % n;
        engine::RenderSettings::set_skybox(arSkyboxMat[static_cast<size_t>(sky)]);
    }
    engine::AudioListener::set_volume(profile.soundVolume);
    isGameEnd = false;
    if (LoadingManager::IsInstanceExisting()) LoadingManager::Instance()->FadeOut();
    LoadMap();
    // Must be set before Spawn, which reads it to choose the car.
    selectedVehicleIndex = profile.currentCarSelected;
    Spawn();
    // The level's intro hands the controls to the player when it ends; until its start step runs, the first frame
    // would otherwise draw every control scheme's widgets at once (a joystick over the steering buttons).
    if (engine::FindObjectOfType<LevelIntro>())
        if (engine::VehicleSystem* vs = engine::VehicleSystem::Find())
            if (engine::CarDashboard* dash = vs->playerDashboard()) {
                dash->SetDrivingButtonsVisible(false);
                dash->SetTopButtonsVisible(false);
                dash->SetGaugesVisible(false);
            }
    // Has to follow Spawn, because both the deformation and the friction material go on the
    // spawned car.
    if (profile.currentModeSelected == GameMode::VizuRivoz) {
        if (engine::CarController* car = playerCar()) {
            car->SetDeformation(engine::DeformationMode::Fast, 50);
            // Every collider the car has (its body and cabin boxes): the car has no mesh colliders.
            for (auto* c : car->gameObject()->GetComponentsInChildren<engine::Collider>(true))
                if (!c->isTrigger) c->sharedMaterial = matVizuRivoz;
        }
    }
}

void GameManager::OnDestroy() {
    // Another manager may already have registered itself by the time this one is destroyed; its
    // entry must stay.
    if (Instance.get() == this) Instance = nullptr;
}

void GameManager::LoadMap() {
    UserData& profile = Profile();
    const GameMode mode = profile.currentModeSelected;
    const int track = profile.currentTrackSelected;
    // Wraps the track number into the list: with 5 templates, track 7 picks index 2 and track -1
    // picks index 4. An empty list is logged and gives null, which leaves currentLevel as it was.
    auto pick = [&](const std::vector<engine::Ref<engine::GameObject>>& list) -> engine::GameObject* {
        if (list.empty()) {
            engine::Log::Error("GameManager: no level templates for mode {}", ToString(mode));
            return nullptr;
        }
        const int n = static_cast<int>(list.size());
        return list[static_cast<size_t>(((track % n) + n) % n)].get();
    };
    if (mode == GameMode::VizuRivoz) {
        if (engine::GameObject* t = pick(arFallTracks)) {
            currentLevel = engine::Instantiate(t, tfTrack.get());
            engine::Ref<engine::GameObject> level = currentLevel;
            // The UI manager is looked up when the action runs, so one that registers after this
            // Awake is still found. The level is held by a Ref and tested, as it may be gone by
            // then.
            DelayDoFunction(1.0f, [level] {
                UIManager* ui = UIManager::Instance.get();
                if (!level || !ui) return;
                auto* vr = level->GetComponent<VizuRivozLevelController>();
                if (!vr) return;
                ui->scoreVizuRivozRequire = vr->scoreRequire;
                if (ui->textScoreRequire) ui->textScoreRequire->text = "Reach " + FormatGrouped(vr->scoreRequire);
                // In this mode the score panel takes the place of the repair panel.
                if (ui->goRepair) ui->goRepair->SetActive(false);
                if (ui->goScore) ui->goScore->SetActive(true);
            });
        }
    } else if (mode == GameMode::Track) {
        if (engine::GameObject* t = pick(arTracks)) currentLevel = engine::Instantiate(t, tfTrack.get());
    }
    if (goOutZoneTrack) goOutZoneTrack->SetActive(mode == GameMode::Track);
    if (goOutZoneVizuRivoz) goOutZoneVizuRivoz->SetActive(mode == GameMode::VizuRivoz);
    AppEventTracker::PushEvent_Level(mode, track + 1, 0, true, false);
    // Stamped after the level is built, so the run time in the level-end event leaves out the
    // building.
    timeForLastPlay = static_cast<float>(engine::Time::realtimeSinceStartup());
    AppEventTracker::LogLevelStartMilestone(track);
}

void GameManager::Spawn() {
    engine::VehicleSystem& vehicles = engine::VehicleSystem::Get();
    if (engine::CarController* old = vehicles.activePlayerCar()) engine::Destroy(old->gameObject());
    LoadingManager* loading = LoadingManager::Instance();
    // After a restart the car starts from the last checkpoint reached; on first entry it starts at
    // posSpawn, or at the origin when that is unset.
    const engine::Vector3 at = loading && loading->isIngame ? RespawnPoint()
                                                            : (posSpawn ? posSpawn->position() : engine::Vector3{});
    engine::CarController* car =
        vehicles.Spawn(selectedVehicleIndex, at, engine::Quaternion::Euler(0, 90, 0), true, true, true);
    // An unknown car index leaves the level without a player car, which is why the other methods
    // test playerCar() for null.
    if (!car) {
        engine::Log::Error("GameManager: car {} is not in the car catalogue", selectedVehicleIndex);
        return;
    }
    ApplyStoredLook(car->gameObject(), car->params.name);
    SessionEvents::Emit("spawn", fmt::format("{} at ({:.1f}, {:.1f}, {:.1f})", car->params.name, at.x, at.y, at.z));
    if (driveCamera) driveCamera->SetTarget(car->body());
}

// A negative checkpointIndex means no checkpoint and gives the spawn point. An index past the list
// or an empty entry is logged and gives the spawn point as well, so callers always get a usable
// place.
engine::Vector3 GameManager::RespawnPoint() const {
    const engine::Vector3 spawn = posSpawn ? posSpawn->position() : engine::Vector3{};
    LoadingManager* loading = LoadingManager::Instance();
    if (!loading || loading->checkpointIndex < 0) return spawn;
    TrackController* tc = TrackController::Instance();
    const int i = loading->checkpointIndex;
    if (tc && i < static_cast<int>(tc->listCheckpoints.size()) && tc->listCheckpoints[static_cast<size_t>(i)])
        return tc->listCheckpoints[static_cast<size_t>(i)]->transform()->position();
    engine::Log::Error("GameManager: checkpoint {} is not in the level's checkpoint list", i);
    return spawn;
}

// Puts the car back at the respawn point. Returns false and changes nothing when there is no car,
// the run is over, the driver has no control or the lose popup is up.
bool GameManager::ResetCar() {
    engine::CarController* car = playerCar();
    UIManager* ui = UIManager::Instance.get();
    if (!car || isGameEnd || isShowWin || !car->canControl() || (ui && ui->IsLoseShowing())) return false;
    engine::Rigidbody* body = car->body();
    const engine::Vector3 at = RespawnPoint();
    // Spawned cars face +X, and every checkpoint sits on a stretch that runs along +X.
    const engine::Quaternion facing = engine::Quaternion::Euler(0, 90, 0);
    car->transform()->SetPositionAndRotation(at, facing);
    if (body) {
        // Without this the car would carry its old speed and spin to the new place.
        body->set_velocity({});
        body->set_angularVelocity({});
    }
    car->resetTime = 0;
    stallTime = 0;
    stallIdle = 0;
    // -1 makes the next stall check take the first distance it measures as the new best, and drops
    // the old place on the line, which no longer fits the moved car. stallResetAt_ is kept on
    // purpose, so a second stall before the next checkpoint is recognised.
    stallBest = -1;
    stallHint = -1;
    if (driveCamera) {
        driveCamera->ResetState();
        driveCamera->Blend(car->transform()->forward());
    }
    SessionEvents::Emit("reset", fmt::format("({:.1f}, {:.1f}, {:.1f})", at.x, at.y, at.z));
    return true;
}

// Stall watch: while a pedal is held, the car's distance along the driving line must beat its best
// by more than kStallGain before kStallSeconds of pedal time run out. The first failure at a
// checkpoint resets the car, the second ends the run.
void GameManager::FixedUpdate() {
    engine::CarController* car = playerCar();
    // Restarts the measurement but keeps stallHint, since the car is still near the same place on
    // the line.
    const auto clear = [this] {
        stallTime = 0;
        stallIdle = 0;
        stallBest = -1;
    };
    if (!car || isGameEnd || isShowWin || !car->canControl()) return clear();
    if (UIManager* ui = UIManager::Instance.get(); ui && ui->IsLoseShowing()) return clear();
    const engine::Vector3 pos = car->position();
    if (car->isVizuRivozMode && pos.y < car->posStartY) return clear();
    // Gas or reverse held: the driver is trying (backing up and trying again counts: a car rocking in a corner
    // it cannot leave is stalled). Both let go of for kStallIdleSeconds clears the count: a parked car is left
    // alone, but a driver who lifts off for a moment between tries is not.
    const engine::CarInputs& in = car->drivenInputs();
    if (in.throttle <= 0.1f && in.brake <= 0.1f) {
        // A short lift neither adds to stallTime nor clears it.
        stallIdle += engine::Time::fixedDeltaTime();
        if (stallIdle > kStallIdleSeconds) clear();
        return;
    }
    stallIdle = 0;
    if (!drivingLine) drivingLine = engine::FindObjectOfType<TrackPath>();
    TrackPath* line = drivingLine.get();
    if (!line || line->points.empty()) return;
    const size_t at = line->Nearest(pos, stallHint);
    stallHint = static_cast<int>(at);
    const float gained = line->DistanceAt(at);
    // Only a new best counts as progress: with a best of 50, rocking between 45 and 50 lets the
    // stall time run on.
    if (stallBest < 0 || gained > stallBest + kStallGain) {
        stallBest = gained;
        stallTime = 0;
        return;
    }
    stallTime += engine::Time::fixedDeltaTime();
    if (stallTime > kStallSeconds) {
        SessionEvents::Emit("stall");
        // With no loading manager this is -1, the same as before the first checkpoint.
        const int checkpoint = LoadingManager::Instance() ? LoadingManager::Instance()->checkpointIndex : -1;
        if (stallResetAt_ == checkpoint) {
            // Put back once already and stalled again before the next checkpoint: the car cannot go on from
            // here (a lost wheel, a wreck that no longer makes the loop). The run ends as stuck.
            clear();
            // From the next step on, the check for the lose popup above returns early, so this
            // does not fire again.
            ShowLose("YOUR CAR IS STUCK!");
            return;
        }
        // Stalling at checkpoint 2 gives one reset and a second stall there loses; after reaching
        // checkpoint 3 a reset is granted again.
        stallResetAt_ = checkpoint;
        // The result can be ignored: the conditions that make ResetCar refuse were ruled out at
        // the top of this step.
        ResetCar();
    }
}

// Ends the run first, so neither the stall watch nor ResetCar can move the wreck. The raised drag
// then kills what motion is left. It shows no lose popup itself.
void GameManager::DestroyCar() {
    isGameEnd = true;
    engine::CarController* car = playerCar();
    if (car) {
        car->SetCanControl(false);
        car->Stop();
        if (car->body()) car->body()->drag = 10;
    }
    if (driveCamera && driveCamera->windParticleSystem)
        driveCamera->windParticleSystem->gameObject()->SetActive(false);
    if (car) {
        ShowAt(fxExplosion.get(), car->transform()->position());
        ShowAt(fxFire.get(), car->transform()->position());
        if (auto* audio = car->GetComponent<engine::CarAudio>()) audio->PlayExplosion();
    }
    SessionEvents::Emit("explosion");
}

// Counts game time, so the landing and win steps wait while the time scale is 0. An empty action
// is ignored.
void GameManager::DelayDoFunction(float delay, std::function<void()> action) {
    Delay(delay, engine::Clock::Game, [action = std::move(action)] {
        if (action) action();
    });
}

void GameManager::RestartScene() {
    // One restart per scene: a second tap while the interstitial shows does not queue a second ad and load.
    if (restartRequested_) return;
    // Not cleared again here; the manager of the reloaded scene starts with its own flag.
    restartRequested_ = true;
    // The level holds still behind the interstitial (a car left running could crash and lose meanwhile); game
    // time runs again for the reloaded scene.
    engine::Time::set_timeScale(0);
    const int track = Profile().currentTrackSelected;
    // Captures nothing from this manager, which belongs to the scene being replaced. Setting
    // isIngame makes the next Spawn use the last checkpoint.
    auto closed = [] {
        engine::Time::set_timeScale(1);
        if (LoadingManager* l = LoadingManager::Instance()) l->isIngame = true;
        engine::SceneManager& scenes = engine::Engine::Current().scenes();
        scenes.LoadScene(scenes.GetActiveScene() ? scenes.GetActiveScene()->buildIndex() : 1);
    };
    AdManager::Instance()->ShowInterstitialAd(closed, [] { AppEventTracker::PushEvent_Force_Ads("replay_instant", true); },
                                              [] { AppEventTracker::PushEvent_Force_Ads("replay_instant", false); });
    AppEventTracker::PushEvent_ClickButton(track + 1, Analytics::Feature_CLICK_BUTTON::BUTTON_NAME::_reset_click);
}

void GameManager::LoadGraphicQuality() {
    engine::VehicleSystem::Get().SetCollisionParticles(Profile().graphicQuality != 0);
}

void GameManager::SetQuality(int index) { engine::QualitySettings::SetQualityLevel(index); }

void GameManager::InitBehavior() { engine::VehicleSystem::Get().SetHandlingPreset(selectedBehaviorIndex); }

// An index outside 0 to 3 is ignored and the current scheme stays.
void GameManager::SetMobileController(int index) {
    if (index < 0 || index > 3) return;
    engine::VehicleSystem::Get().SetControlScheme(index);
}

// Only switches the entries of arTracks on and off; an id outside the list turns them all off.
void GameManager::OnClickLoadMap(int id) {
    for (size_t i = 0; i < arTracks.size(); ++i)
        if (arTracks[i]) arTracks[i]->SetActive(static_cast<int>(i) == id);
}

void GameManager::Quit() { engine::Application::Quit(); }

// Emits "lose" only when this call really opened the popup: its state is read before and after. A
// call while it is already up passes the new title on but adds no second event.
void ShowLose(const std::string& title) {
    UIManager* ui = UIManager::Instance.get();
    if (!ui) return;
    const bool opens = !ui->IsLoseShowing();
    ui->ShowPopupLose(title);
    if (opens && ui->IsLoseShowing()) SessionEvents::Emit("lose", title);
}

// Looked up on each call rather than stored, because Spawn replaces the car.
engine::CarController* GameManager::playerCar() const {
    engine::VehicleSystem* v = engine::VehicleSystem::Find();
    return v ? v->activePlayerCar() : nullptr;
}

}  // namespace game
