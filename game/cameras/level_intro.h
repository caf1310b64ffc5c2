// The camera flight that opens a level.
//
// LevelIntro sits on the level's "Intro" object. Its children, in order: child 0 is a marker the flight does not
// use; children 1 .. n-2 are camera points (LevelIntroCameraPoint, each with a child marking where the camera
// goes); child n-1 is the zoom point (LevelIntroCameraZoomPoint). AddLevelIntro (level_intro_setup.h) puts the
// components on such a chain.
//
// When the level starts from its beginning the main camera (the chase rig's camera) flies from point to point,
// then drops onto the car from (0, 20, -6.5) over 2 s, and only then does the player get control. When the level
// is reloaded inside a run (restart, retry, next checkpoint) the flight is replaced by a 1 s drop from
// (0, 10, -2.5); with a checkpoint reached the chase camera already follows during that drop. The intro
// overlay's skip button ends the flight at once with the 2 s drop. During the intro the chase camera is
// disabled, the car cannot be driven and the dashboard is hidden; the end step hands all of them back, exactly
// once per intro.
//
// Two clocks: the camera flies on the frame clock (smooth at any frame rate), but the controls (the car, its
// dashboard, and with them the autopilot and the run's timer) come between two physics steps: at the end of
// the step that reaches the intro's own length, counted on the fixed clock from the level's load (the flight's
// points, their pauses and the drop; 1 s for the reload's drop; the skip's moment plus 2 s), so every
// component sees them from the next step on, the first that begins at or after that length. So the car sets
// off on the same step at every frame rate, while the camera lands on whichever frame its drop ends; the two
// meet within a frame or two. The camera's end (chase camera, overlay) and the hand-over each happen once.
//
// A skip only acts while the camera flies: once the drop has begun, or the intro has ended, it does nothing (a
// late skip must not hand control back to a car that has since won or exploded).
//
// Start order: the interface manager's start step reads the loading manager's `isIngame`, which this start step
// clears, so this class starts after it (execution order).
#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/time/scheduler.h"
#include "engine/tween/ease.h"
#include "game/ingame_ui/track_screens.h"

namespace game {

// A camera point of the flight: the camera starts at the point's own pose and moves and turns to the pose of
// the point's first child.
class LevelIntroCameraPoint : public engine::Component {
    STL_COMPONENT(LevelIntroCameraPoint)
public:
    engine::Ease easePosition = engine::Ease::InOutCubic;
    engine::Ease easeRotation = engine::Ease::InOutCubic;
    float translateDuration = 4;
    float rotateDuration = 4;
    float endDelayTime = 0.5f;  // pause after this point before the next one
    float t = 0;                // not used by the flight
    engine::Ref<engine::Transform> previewCamera;  // a preview aid for level designers
    bool isCompleted = false;

    void PlayAnimation(engine::Transform* cameraTransform);
};

// The zoom point: the camera starts at the point's pose and moves and turns to a given pose.
class LevelIntroCameraZoomPoint : public engine::Component {
    STL_COMPONENT(LevelIntroCameraZoomPoint)
public:
    engine::Ease easePosition = engine::Ease::InOutCubic;
    engine::Ease easeRotation = engine::Ease::InOutCubic;
    float translateDuration = 4;
    float rotateDuration = 4;
    engine::Ref<engine::Transform> previewCamera;
    bool isCompleted = false;

    void PlayAnimation(engine::Transform* cameraTransform, const engine::Vector3& targetPos,
                       const engine::Quaternion& targetRotation);
};

class LevelIntro : public engine::Component {
    STL_COMPONENT(LevelIntro)
public:
    enum class State { NotStarted, Flying, Dropping, Ended };

    engine::Ref<engine::Transform> target;  // the main camera; taken at start
    engine::Ref<TrackTransitionUIController> transitionUI;  // fade used by Zoom
    engine::TaskId flightRoutine = 0;
    engine::Vector3 finalPosition;
    engine::Quaternion finalRotation;
    std::function<void()> OnComplete;

    // After the interface manager's start step (-400).
    int ExecutionOrder() const override { return -300; }
    void Awake() override;  // the level's load: the hand-over is counted from here on the fixed clock
    void Start() override;
    void OnDestroy() override;

    // Stores the three values and starts the flight along the camera points.
    void Play(const engine::Vector3& position, const engine::Quaternion& rotation, std::function<void()> onComplete);
    // Ends the flight at once with the 2 s drop onto the car.
    void Skip();
    // Fades to dark and back while the camera flies from the zoom point to (finalPosition, finalRotation), then
    // calls OnComplete.
    void Zoom();
    // Puts the zoom point 5 m above the anchor, turned half round about world up from the anchor's rotation.
    void FixZoomPosition(const engine::Transform* anchor);

    // The camera's part: Ended once the camera has landed on the car.
    State state() const { return state_; }
    // How many times the controls were handed over (0 or 1).
    int endCount() const { return endCount_; }
    // Seconds after the level's load at which the controls come: the first physics step that begins then or
    // later hands them over. Negative until the intro has started.
    double controlAt() const { return controlAt_; }

    static constexpr float kDropSeconds = 2.0f;       // the drop after the flight or a skip
    static constexpr float kReloadDropSeconds = 1.0f;  // the drop of a reload inside the run

private:
    engine::Routine Flight();
    engine::Routine ZoomRoutine();
    void Drop(const engine::Vector3& from, float duration);
    void EndStep();   // the camera's end (frame clock)
    void HandOver();  // the controls (fixed clock)
    void StepEnded();  // after each physics step until the hand-over
    void SetPlayerControl(bool on);
    // The flight's nominal length: each camera point's move or turn (the longer) and its pause.
    float FlightSeconds() const;
    // Game seconds since the level's load.
    double SecondsSinceLoad() const;

    State state_ = State::NotStarted;
    int endCount_ = 0;
    engine::TaskId zoomRoutine_ = 0;
    double loadTime_ = 0;       // game clock at the load
    double loadFixedTime_ = 0;  // fixed clock at the load
    double controlAt_ = -1;
    uint64_t stepHook_ = 0;  // the physics world's post-step hook, while waiting for the hand-over
};

}  // namespace game
