/*
 * Flies the main camera past a chain of points, drops it into the chase view and gives the player
 * the car. The picture and the controls run on separate tracks: coroutines and tweens move the
 * camera frame by frame until EndStep, while StepEnded compares the physics clock with controlAt_
 * and calls HandOver. Start chooses between the whole flight and a short drop, and Skip cuts the
 * flight short by moving both tracks forward together. Zoom is a separate sequence, run on
 * request, that ends at the pose and callback last given to Play.
 */
#include "game/cameras/level_intro.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/time/time.h"
#include "engine/tween/transform_tweens.h"
#include "engine/tween/tween.h"
#include "game/cameras/drive_camera_controller.h"
#include "game/frontend/loading_manager.h"
#include "game/ingame_ui/track_screens.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/session/game_manager.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_dashboard.h"
#include "vehicle/vehicle_system.h"

namespace game {

namespace {

using engine::Quaternion;
using engine::Vector3;

// Moves and turns `camera` from its current pose to (endPos, endRot); `done` runs when the longer of the two ends
// (the move when it is strictly longer, else the turn).
void MoveAndTurn(engine::Transform* camera, const Vector3& endPos, const Quaternion& endRot, float translateDuration,
                 float rotateDuration, engine::Ease easePosition, engine::Ease easeRotation, std::function<void()> done) {
    engine::Tweener move = engine::DOMove(camera, endPos, translateDuration).SetEase(easePosition);
    engine::Tweener turn = engine::DORotateQuaternion(camera, endRot, rotateDuration).SetEase(easeRotation);
    (translateDuration > rotateDuration ? move : turn).OnComplete(std::move(done));
}

// Null when there is no game manager or it holds no camera; SetChaseCameraEnabled then does
// nothing.
DriveCameraController* ChaseCamera() {
    GameManager* gm = GameManager::Instance.get();
    return gm ? gm->driveCamera.get() : nullptr;
}

void SetChaseCameraEnabled(bool on) {
    if (DriveCameraController* cam = ChaseCamera()) cam->set_enabled(on);
}

void SetIntroOverlay(bool visible) {
    if (UIManager* ui = UIManager::Instance.get())
        if (engine::GameObject* overlay = ui->popupIntro.get()) overlay->SetActive(visible);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Camera points

void LevelIntroCameraPoint::PlayAnimation(engine::Transform* cameraTransform) {
    // Cleared before the tweens start, because Flight polls it right after this call. A point
    // without an end marker reports completion at once, or the flight would wait on it forever.
    isCompleted = false;
    engine::Transform* own = transform();
    if (own->childCount() == 0 || !cameraTransform) {
        isCompleted = true;
        return;
    }
    engine::Transform* end = own->GetChild(0);
    // The tweens start from the camera's current pose, so it has to be put on the point first.
    cameraTransform->SetPositionAndRotation(own->position(), own->rotation());
    engine::Ref<LevelIntroCameraPoint> self(this);
    MoveAndTurn(cameraTransform, end->position(), end->rotation(), translateDuration, rotateDuration, easePosition,
                easeRotation, [self] {
                    if (self) self->isCompleted = true;
                });
}

// Unlike a camera point, the zoom point has no end marker: the caller supplies the end pose.
void LevelIntroCameraZoomPoint::PlayAnimation(engine::Transform* cameraTransform, const Vector3& targetPos,
                                              const Quaternion& targetRotation) {
    isCompleted = false;
    if (!cameraTransform) {
        isCompleted = true;
        return;
    }
    engine::Transform* own = transform();
    cameraTransform->SetPositionAndRotation(own->position(), own->rotation());
    engine::Ref<LevelIntroCameraZoomPoint> self(this);
    MoveAndTurn(cameraTransform, targetPos, targetRotation, translateDuration, rotateDuration, easePosition,
                easeRotation, [self] {
                    if (self) self->isCompleted = true;
                });
}

// ---------------------------------------------------------------------------------------------------------------
// The intro

void LevelIntro::SetPlayerControl(bool on) {
    engine::VehicleSystem* vehicles = engine::VehicleSystem::Find();
    if (!vehicles) return;
    // Car and dashboard are checked separately, so the buttons and gauges still switch when there
    // is no active car.
    if (engine::CarController* car = vehicles->activePlayerCar()) car->SetCanControl(on);
    if (engine::CarDashboard* dash = vehicles->playerDashboard()) {
        dash->SetDrivingButtonsVisible(on);
        dash->SetTopButtonsVisible(on);
        dash->SetGaugesVisible(on);
    }
}

void LevelIntro::Awake() {
    // Both clocks are noted because controlAt_ counts seconds from the load: Play and Skip measure
    // with the frame clock, StepEnded with the physics clock.
    loadTime_ = engine::Time::time();
    loadFixedTime_ = engine::Time::fixedTime();
}

double LevelIntro::SecondsSinceLoad() const { return engine::Time::time() - loadTime_; }

// Predicts how long Flight will take, so it has to visit the same children and count the same
// waits. A point with a move of 2 s, a turn of 3 s and an end delay of 0.5 s adds 3.5 s; without
// an end marker it adds only the 0.5 s.
float LevelIntro::FlightSeconds() const {
    const engine::Transform* self = transform();
    const int n = self->childCount();
    float total = 0;
    for (int i = 1; i <= n - 2; ++i) {
        const LevelIntroCameraPoint* point = self->GetChild(i)->GetComponent<LevelIntroCameraPoint>();
        if (!point) continue;  // left out of the flight
        if (point->transform()->childCount() > 0)
            total += std::max(0.0f, std::max(point->translateDuration, point->rotateDuration));
        total += std::max(0.0f, point->endDelayTime);
    }
    return total;
}

void LevelIntro::Start() {
    engine::Camera* main = engine::Camera::main();
    target = main ? main->transform() : nullptr;
    if (!target) engine::Log::Error("LevelIntro on '{}': no main camera to fly; the level starts at once", gameObject()->name());

    // The chase camera moves the parents of the main camera every frame, so it is off before the
    // flight begins.
    SetChaseCameraEnabled(false);
    SetPlayerControl(false);

    LoadingManager* loading = LoadingManager::Instance();
    if (loading->isIngame) {
        state_ = State::Dropping;
        // When restarting at a checkpoint the chase camera runs during the drop: it moves the rig
        // and pivot while the drop changes only the camera's local position.
        if (loading->checkpointIndex >= 0) SetChaseCameraEnabled(true);
        controlAt_ = kReloadDropSeconds;
        Drop({0, 10, -2.5f}, kReloadDropSeconds);
    } else {
        SetIntroOverlay(true);
        Play(Vector3::zero(), Quaternion::identity(), nullptr);
        // Counted from the load, not from this start step: which frame runs it (and how many physics steps ran
        // before it in that frame) depends on the frame rate.
        controlAt_ = FlightSeconds() + kDropSeconds;
        loading->checkpointIndex = -1;
    }
    if (!target) controlAt_ = 0;  // nothing to watch: the first step hands over
    // Cleared only after the branch above has read it, so a later intro plays the whole flight
    // unless the flag is set again.
    loading->isIngame = false;
    engine::Ref<LevelIntro> self(this);
    stepHook_ = engine::PhysicsWorld::Ensure().AddPostStep([self](float) {
        if (self) self->StepEnded();
    });
}

void LevelIntro::OnDestroy() {
    // HandOver normally removes the hook; this covers an intro destroyed before that. The world
    // may already be gone, hence the null check.
    if (stepHook_)
        if (engine::PhysicsWorld* world = engine::PhysicsWorld::Find()) world->RemoveHook(stepHook_);
    stepHook_ = 0;
}

void LevelIntro::StepEnded() {
    // A negative controlAt_ means that no hand-over time has been set.
    if (endCount_ > 0 || controlAt_ < 0 || !isActiveAndEnabled()) return;
    // The fixed clock still reads the start of the step that just ran. (The tolerance is far below a step: it
    // only absorbs the rounding of the summed durations.)
    const double ends = engine::Time::fixedTime() + engine::Time::fixedDeltaTime() - loadFixedTime_;
    // With a load at 10 s, controlAt_ at 3.5 and steps of 0.02 s, the step that starts at 13.48
    // ends at 3.5 and hands over.
    if (ends < controlAt_ - 1e-4) return;
    HandOver();
}

void LevelIntro::Play(const Vector3& position, const Quaternion& rotation, std::function<void()> onComplete) {
    finalPosition = position;
    finalRotation = rotation;
    OnComplete = std::move(onComplete);
    if (flightRoutine) StopCoroutine(flightRoutine);
    state_ = State::Flying;
    // After the hand-over a replay moves only the camera; the controls stay with the player.
    if (endCount_ == 0) controlAt_ = SecondsSinceLoad() + FlightSeconds() + kDropSeconds;
    flightRoutine = StartCoroutine(Flight());
}

// The routines wait frame by frame with plain loops over NextFrame. (A WaitUntil predicate that holds handles
// would have to be a named lambda: GCC 12 destroys a lambda temporary built inside a co_await expression twice;
// see engine/time/scheduler.h.)
engine::Routine LevelIntro::Flight() {
    engine::Transform* self = transform();
    const int n = self->childCount();
    for (int i = 1; i <= n - 2; ++i) {
        // Held as a Ref and tested again after every wait, since the point may be destroyed while
        // the routine is suspended.
        engine::Ref<LevelIntroCameraPoint> point = self->GetChild(i)->GetComponent<LevelIntroCameraPoint>();
        if (!point) {
            engine::Log::Error("LevelIntro on '{}': child {} ('{}') has no camera point; it is left out",
                               gameObject()->name(), i, self->GetChild(i)->gameObject()->name());
            continue;
        }
        point->PlayAnimation(target.get());
        while (point && !point->isCompleted) co_await engine::NextFrame();
        if (!point) continue;
        co_await engine::WaitForSeconds(point->endDelayTime);
    }
    // The routine is about to end by itself, so its handle is cleared to keep a later Play from
    // stopping a finished routine.
    flightRoutine = 0;
    Drop({0, 20, -6.5f}, kDropSeconds);
}

void LevelIntro::Skip() {
    if (state_ != State::Flying) return;
    // The routine stops before the tweens are killed, so it cannot start the next point; the
    // tweens have to go because they would pull against the drop. Drop changes the state, which
    // makes a second skip do nothing.
    if (flightRoutine) StopCoroutine(flightRoutine);
    flightRoutine = 0;
    if (target) engine::Tween::Kill(target.get());
    // A skip 4 s after the load gives control at 4 s plus kDropSeconds, in place of the end of the
    // full flight.
    if (endCount_ == 0) controlAt_ = SecondsSinceLoad() + kDropSeconds;
    Drop({0, 20, -6.5f}, kDropSeconds);
}

// Works in local space, so the camera comes down on the pivot's origin, which is the chase view,
// even if the pivot moves meanwhile. Without a camera it goes straight to EndStep.
void LevelIntro::Drop(const Vector3& from, float duration) {
    state_ = State::Dropping;
    engine::Transform* cam = target.get();
    if (!cam) {
        EndStep();
        return;
    }
    cam->set_localPosition(from);
    cam->set_localEulerAngles(Vector3::zero());
    engine::Ref<LevelIntro> self(this);
    engine::DOLocalMove(cam, Vector3::zero(), duration).SetEase(engine::Ease::Linear).OnComplete([self] {
        if (self) self->EndStep();
    });
}

void LevelIntro::EndStep() {
    // Ends the picture only, and only once per run; the controls are left to HandOver, which may
    // come in an earlier or later frame.
    if (state_ == State::Ended) return;
    state_ = State::Ended;
    SetChaseCameraEnabled(true);
    if (engine::Transform* cam = target.get()) {
        // The chase controller poses the pivot and not the camera, so any local offset left here
        // would stay in the driving view.
        cam->set_localPosition(Vector3::zero());
        cam->set_localEulerAngles(Vector3::zero());
    }
    SetIntroOverlay(false);
}

void LevelIntro::HandOver() {
    if (endCount_ > 0) return;
    // Counted before the controls are switched, and never reset here, so the controls are handed
    // over once in the life of this intro.
    ++endCount_;
    SetPlayerControl(true);
    SetIntroOverlay(false);  // its skip is over, and the interface's buttons come with the controls
    if (stepHook_)
        if (engine::PhysicsWorld* world = engine::PhysicsWorld::Find()) world->RemoveHook(stepHook_);
    stepHook_ = 0;
}

void LevelIntro::Zoom() {
    // A new request replaces a running one, so two routines never wait on the same fade and zoom
    // point.
    if (zoomRoutine_) StopCoroutine(zoomRoutine_);
    zoomRoutine_ = StartCoroutine(ZoomRoutine());
}

engine::Routine LevelIntro::ZoomRoutine() {
    engine::Ref<TrackTransitionUIController> fade = transitionUI;
    // The camera jumps to the zoom point only after the fade-in has completed, which keeps the cut
    // out of sight. The fade is tested again in each wait because its screen can be destroyed
    // meanwhile.
    if (fade) {
        fade->SetDurations(0.3f, 0.3f, 0.1f);
        fade->PlayFade();
        while (fade && !fade->fadeInCompleted) co_await engine::NextFrame();
    } else {
        engine::Log::Error("LevelIntro on '{}': no transition screen set; the zoom plays without the fade",
                           gameObject()->name());
    }
    engine::Transform* self = transform();
    engine::Ref<LevelIntroCameraZoomPoint> zoom =
        self->childCount() > 0 ? self->GetChild(self->childCount() - 1)->GetComponent<LevelIntroCameraZoomPoint>()
                               : nullptr;
    // The end pose is the one from the latest Play; the flight begun by Start sets it to zero and
    // identity.
    if (zoom)
        zoom->PlayAnimation(target.get(), finalPosition, finalRotation);
    else
        engine::Log::Error("LevelIntro on '{}': the last child has no zoom point", gameObject()->name());
    while (fade && !fade->fadeOutCompleted) co_await engine::NextFrame();
    while (zoom && !zoom->isCompleted) co_await engine::NextFrame();
    // Cleared before the callback, which may call Zoom again: that call would otherwise stop the
    // routine it is running in.
    zoomRoutine_ = 0;
    if (OnComplete) OnComplete();
}

void LevelIntro::FixZoomPosition(const engine::Transform* anchor) {
    engine::Transform* self = transform();
    if (!anchor || self->childCount() == 0) return;
    engine::Transform* zoom = self->GetChild(self->childCount() - 1);
    // Sits 5 units above the anchor and faces the other way: an anchor with a yaw of 30 degrees
    // gives -150. The half turn is about world up, so the anchor's pitch is kept.
    zoom->SetPositionAndRotation(anchor->position() + Vector3::up() * 5.0f,
                                 Quaternion::AngleAxis(-180.0f, Vector3::up()) * anchor->rotation());
}

}  // namespace game
