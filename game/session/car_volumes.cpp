/*
 * Turns the car's trigger contacts into checkpoint activation, a lost run or a staged win. The win
 * runs on delays held by the GameManager: the touch takes the controls away and brakes,
 * LandingStep two seconds later decides between win and lose, and WinPopupStep three seconds after
 * that shows the popup and unlocks the next track. GameManager::isGameEnd is set at the touch and
 * isShowWin at the last step; the second keeps out-of-range zones and repeated steps from acting
 * on a finished run.
 */
#include "game/session/car_volumes.h"

#include "game/session/hazards.h"

#include <algorithm>

#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/time/time.h"
#include "engine/tween/transform_tweens.h"
#include "engine/tween/tween.h"
#include "game/cameras/drive_camera_controller.h"
#include "game/frontend/rate_game_popup.h"
#include "game/frontend/track_complete_ui_controller.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/profile/user_data.h"
#include "game/services/app_event_tracker.h"
#include "game/services/remote_config_control.h"
#include "game/session/game_manager.h"
#include "game/session/session_events.h"
#include "vehicle/car_audio.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_dashboard.h"
#include "vehicle/vehicle_system.h"

namespace game {

namespace {

// Only the tag of the collider's own object counts, not that of its parents.
bool IsPlayer(engine::Collider* c) { return c && c->gameObject() && c->gameObject()->CompareTag("Player"); }

// Real seconds since LoadMap stamped timeForLastPlay: stamped at 40 and asked at 100, the run
// lasted 60. With no game manager it is the time since startup.
float RunDuration() {
    GameManager* gm = GameManager::Instance.get();
    return static_cast<float>(engine::Time::realtimeSinceStartup()) - (gm ? gm->timeForLastPlay : 0.0f);
}

// Tracks are stored from 0 and reported from 1, so track 0 goes out as 1. Nothing is sent without
// a profile.
void ReportLevelEnd(bool won) {
    if (!UserData::current) return;
    AppEventTracker::PushEvent_Level(UserData::current->currentModeSelected,
                                     UserData::current->currentTrackSelected + 1, RunDuration(), false, won);
}

engine::CarController* PlayerCar() {
    engine::VehicleSystem* v = engine::VehicleSystem::Find();
    return v ? v->activePlayerCar() : nullptr;
}

// Flashes white at the resting alpha for 0.15 s, then fades to fully transparent in 0.25 s. `rest`
// supplies only the alpha; the resting colour comes back through ResetState.
void FadeMaterial(const std::shared_ptr<engine::Material>& m, const engine::Color& rest) {
    if (!m) return;
    // The tween holds the material: a scene reloaded while it runs (a restart right after a checkpoint) frees
    // the checkpoint, not the material under the running tween.
    engine::Material* mat = m.get();
    auto get = [m] { return m->color(); };
    auto set = [m](engine::Color c) { m->set_color(c); };
    engine::Sequence s = engine::Tween::Sequence();
    s.Append(engine::Tween::To(get, set, engine::Color(1, 1, 1, rest.a), 0.15f))
        .Append(engine::Tween::To(get, set, engine::Color(0, 0, 0, 0), 0.25f));
    s.SetTarget(mat);
}

}  // namespace

// ---- checkpoint ----

void CarVolumeCheckPoint::Awake() {
    // The colours are remembered before any fade, because a fade leaves the material transparent
    // black and ResetState needs the original to restore.
    if (ringRenderer) {
        ringMaterial = ringRenderer->material();
        if (ringMaterial) ringColor = ringMaterial->color();
    }
    if (signRenderer) {
        signMaterial = signRenderer->material();
        if (signMaterial) signColor = signMaterial->color();
    }
}

void CarVolumeCheckPoint::OnTriggerEnter(engine::Collider* other) {
    // The car carries several colliders, so the flag makes the first one count and the rest do
    // nothing.
    if (isTriggered || !IsPlayer(other)) return;
    isTriggered = true;
    if (auto* own = GetComponent<engine::Collider>()) own->set_enabled(false);
    FadeMaterial(ringMaterial, ringColor);
    FadeMaterial(signMaterial, signColor);
    // The car is looked up on the collider's rigidbody and may stay null; listeners are called all
    // the same and must cope with that.
    engine::CarController* car = nullptr;
    if (engine::Rigidbody* rb = other->attachedRigidbody()) car = rb->gameObject()->GetComponent<engine::CarController>();
    if (auto* audio = car ? car->GetComponent<engine::CarAudio>() : nullptr) audio->PlayCheckpoint();
    // Iterates over a copy, so a listener may add or remove listeners without upsetting this loop.
    const auto listeners = OnActivated;
    for (const auto& l : listeners)
        if (l) l(this, car);
}

// Makes the checkpoint usable again by undoing each change of OnTriggerEnter: the collider, both
// colours and the flag.
void CarVolumeCheckPoint::ResetState() {
    if (auto* own = GetComponent<engine::Collider>()) own->set_enabled(true);
    if (ringMaterial) ringMaterial->set_color(ringColor);
    if (signMaterial) signMaterial->set_color(signColor);
    isTriggered = false;
}

// ---- slow-down ----

void CarVolumeSlowdown::OnTriggerEnter(engine::Collider* other) {
    // Only entry is handled, so the object stays active after the car has left the zone.
    if (other && other->gameObject()->CompareTag("Vehicle") && go) go->SetActive(true);
}

// ---- finish ----

void FinishVolume::OnTriggerEnter(engine::Collider* other) {
    if (!IsPlayer(other)) return;
    engine::Debug::Log("finish");
    // The car the collider belongs to (its body's object; the collider's parent when it has no body): the grip
    // goes on every collider the car really has (its body and cabin boxes), not on mesh colliders alone.
    engine::Rigidbody* body = other->attachedRigidbody();
    engine::Transform* parent = other->transform()->parent();
    engine::GameObject* target = body ? body->gameObject() : parent ? parent->gameObject() : other->gameObject();
    // The huge mass makes the car hard to shove once it is on the platform; the friction material
    // below gives it the grip. Trigger colliders are left out because they make no solid contact.
    if (auto* rb = target->GetComponent<engine::Rigidbody>()) rb->mass = 100000;
    for (auto* c : target->GetComponentsInChildren<engine::Collider>(true))
        if (!c->isTrigger) c->sharedMaterial = matMaxFriction;
}

// ---- out of range ----

void OutZoneController::OnTriggerEnter(engine::Collider* other) {
    // Any part of the car: a car lying on the ground below the track may reach the zone with its cabin only.
    if (!IsCarPartTagged(other, "Player")) return;
    GameManager* gm = GameManager::Instance.get();
    // Once the win is on screen, a car that drops off the platform no longer loses.
    if (gm && gm->isShowWin) return;
    SessionEvents::Emit("out_of_range");
    ShowLose("YOUR CAR IS OUT OF RANGE!");
    ReportLevelEnd(false);
}

// ---- landing platform ----

void LandingPlatform::PlayVFX() {
    for (auto& p : particleFXs)
        if (p) p->Play();
}

void LandingPlatform::StopVFX() {
    for (auto& p : particleFXs)
        if (p) p->Stop();
}

// ---- win ----

void CarVolumeWin::OnTriggerEnter(engine::Collider* other) {
    if (!IsPlayer(other)) return;
    UIManager* ui = UIManager::Instance.get();
    // A run already lost cannot be won by a wreck that slides onto the platform.
    if (ui && ui->IsLoseShowing()) return;
    GameManager* gm = GameManager::Instance.get();
    if (ui) {
        ui->ClearRepairPrompts();
        if (ui->uiWarningExplosion) ui->uiWarningExplosion->SetActive(false);
    }
    engine::Transform* p = transform()->parent();
    engine::Transform* pp = p ? p->parent() : nullptr;
    if (pp)
        if (auto* platform = pp->gameObject()->GetComponent<LandingPlatform>()) platform->PlayVFX();
    // The driver's hands come off and the car brakes to a stop on the deck (coasting, it rolled on past the
    // target and off the far end of the platform while the win screen came up).
    if (engine::CarController* car = PlayerCar()) {
        car->SetCanControl(false);
        car->BrakeToStop();
    }
    if (gm) {
        // Also switches off the stall watch and ResetCar, which would otherwise treat the braked
        // car as one to be put back at a checkpoint.
        gm->isGameEnd = true;
        if (gm->uiWarningExplosion) gm->uiWarningExplosion->SetActive(false);
        // The volume may be destroyed before the delay ends, so the action holds a Ref and tests
        // it instead of using `this`.
        engine::Ref<CarVolumeWin> self(this);
        gm->DelayDoFunction(2.0f, [self] {
            if (self) self->LandingStep();
        });
    }
    SessionEvents::Emit("landing");
}

// Stops the drive camera before the tween moves the main camera, then stops the car and settles
// the result.
void CarVolumeWin::LandingStep() {
    GameManager* gm = GameManager::Instance.get();
    if (!gm) return;
    if (gm->driveCamera) gm->driveCamera->set_enabled(false);
    if (engine::Camera* cam = engine::Camera::main()) engine::DOLocalMove(cam->transform(), {0, 10, -30}, 2.0f);
    if (engine::CarController* car = PlayerCar()) car->Stop();
    const bool vizu = UserData::current && UserData::current->currentModeSelected == GameMode::VizuRivoz;
    // In the other modes landing is enough; VizuRivoz also needs isVizuRivozWin to be set by now.
    if (!vizu || gm->isVizuRivozWin) {
        ShowPopupWin();
        return;
    }
    ShowLose("YOUR CAR IS NOT DESTRUCTIVE ENOUGH!");
    ReportLevelEnd(false);
}

// Plays the effects and reports the win; the popup itself follows in WinPopupStep. The reported
// duration therefore includes the two seconds of landing but not the three seconds of waiting
// here.
void CarVolumeWin::ShowPopupWin() {
    GameManager* gm = GameManager::Instance.get();
    if (!gm) return;
    if (gm->driveCamera && gm->driveCamera->windParticleSystem)
        gm->driveCamera->windParticleSystem->gameObject()->SetActive(false);
    if (engine::CarController* car = PlayerCar()) {
        const engine::Vector3 at = car->transform()->position();
        for (engine::GameObject* fx : {gm->fxExplosion.get(), gm->fxFire.get()}) {
            if (!fx) continue;
            fx->transform()->set_position(at);
            fx->SetActive(true);
            for (auto* ps : fx->GetComponentsInChildren<engine::ParticleSystem>()) ps->Play();
        }
    }
    engine::Ref<CarVolumeWin> self(this);
    gm->DelayDoFunction(3.0f, [self] {
        if (self) self->WinPopupStep();
    });
    ReportLevelEnd(true);
    if (UserData::current) AppEventTracker::LogLevelWinMilestone(UserData::current->currentTrackSelected);
}

void CarVolumeWin::WinPopupStep() {
    GameManager* gm = GameManager::Instance.get();
    // Several car colliders can each start a landing sequence; the first to arrive here sets
    // isShowWin and the later ones stop.
    if (!gm || gm->isShowWin) return;
    if (engine::VehicleSystem* v = engine::VehicleSystem::Find())
        if (engine::CarDashboard* d = v->playerDashboard()) d->SetVisible(false);
    UIManager* ui = UIManager::Instance.get();
    if (ui && ui->popupWin) ui->popupWin->Show();
    SessionEvents::Emit("win");
    if (UserData* profile = UserData::current) {
        const int track = profile->currentTrackSelected;
        if (profile->currentModeSelected == GameMode::VizuRivoz) {
            // The count equals track + 1 only when the newest unlocked track was won: index 2 with
            // 3 unlocked gives 4, while replaying index 0 changes nothing. The bound stops the
            // count at 4.
            if (profile->numTrackVizuRivozUnlocked <= 3 && profile->numTrackVizuRivozUnlocked == track + 1) {
                profile->numTrackVizuRivozUnlocked += 1;
                AppEventTracker::PushEventProperty_Level(profile->numTrackVizuRivozUnlocked, ToString(GameMode::VizuRivoz));
            }
        } else if (profile->currentModeSelected == GameMode::Track) {
            // Same rule as above, with the count stopping at 20.
            if (profile->numTrackUnlocked < 20 && profile->numTrackUnlocked == track + 1) {
                // Tested before the count goes up, so rateLevels is matched against the number of
                // the track just won, counted from 1. A replay never gets here and so never asks
                // for a rating.
                const auto& rate = RemoteConfigControl::rateLevels;
                const bool rateIt = !profile->rated &&
                                    std::find(rate.begin(), rate.end(), profile->numTrackUnlocked) != rate.end();
                if (rateIt && ui && ui->popupRate) ui->popupRate->Show();
                profile->numTrackUnlocked += 1;
                AppEventTracker::PushEventProperty_Level(profile->numTrackUnlocked, ToString(GameMode::Track));
            }
        }
    }
    gm->isShowWin = true;
}

}  // namespace game
