// GameManager: the manager of the game scene, which plays one level at a time.
//
// At its creation it puts the selected level of the selected mode into the world, spawns the selected car at the
// spawn point (or, on a restart inside a run, at the recorded checkpoint), applies the mode's damage settings and
// reports the level start. During the level it holds the flags that the win and lose rules share, the wreck
// effects, and `DelayDoFunction`, the game-clock delay that level flow uses (owned by this manager, so dropped
// with the scene and frozen while the pause popup stops game time).
//
// It runs before every other component of the game scene (execution order), so the level and the car exist when
// the interface manager and the level intro start.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {
class CarController;
class Material;
class PhysicMaterial;
}  // namespace engine

namespace game {

class DriveCameraController;
class TrackPath;

class GameManager : public engine::Component {
    STL_COMPONENT(GameManager)
public:
    static engine::Ref<GameManager> Instance;

    engine::Ref<engine::Transform> posSpawn;
    std::vector<engine::Ref<engine::GameObject>> arTracks;      // level templates of Track mode, in level order
                                                                // (the scene builder fills the played slot only)
    std::vector<engine::Ref<engine::GameObject>> arFallTracks;  // level templates of VizuRivoz mode
    engine::Ref<engine::Transform> tfTrack;
    engine::Ref<engine::GameObject> goOutZoneTrack;
    engine::Ref<engine::GameObject> goOutZoneVizuRivoz;
    bool isGameEnd = false;
    engine::Ref<engine::GameObject> fxExplosion;
    engine::Ref<engine::GameObject> fxFire;
    engine::Ref<engine::GameObject> fxSmoke1;
    engine::Ref<engine::GameObject> fxSmoke2;
    engine::Ref<engine::GameObject> uiWarningExplosion;
    engine::Ref<DriveCameraController> driveCamera;
    bool isShowWin = false;
    float timeForLastPlay = 0;  // real time since start when the level started
    std::vector<std::shared_ptr<engine::Material>> arSkyboxMat;
    std::shared_ptr<engine::PhysicMaterial> matVizuRivoz;
    bool isVizuRivozWin = false;
    int countBonus = 0;
    int selectedVehicleIndex = 0;
    int selectedBehaviorIndex = 0;

    // The level object created by LoadMap (run-time).
    engine::Ref<TrackPath> drivingLine;  // the level's (found when first needed)
    float stallBest = -1;                // furthest ground gained along it since the count began (metres)
    int stallHint = -1;                  // where on the line the car was last
    engine::Ref<engine::GameObject> currentLevel;

    int ExecutionOrder() const override { return -500; }
    void Awake() override;  // the level start sequence
    void OnDestroy() override;

    void LoadMap();
    void Spawn();
    void DestroyCar();
    void DelayDoFunction(float delay, std::function<void()> action);
    void RestartScene();
    // The player's way out of a stall: the car, stopped and upright, back on the track at the last checkpoint
    // reached (the spawn before the first), facing down the track, with the chase camera behind it. Damage stays.
    // False (nothing done) before the car can be driven (intro) and after the run has ended.
    bool ResetCar();
    // Where ResetCar and a restart inside the run put the car.
    engine::Vector3 RespawnPoint() const;

    // A stall ends by itself: a car whose driver keeps trying (gas or reverse) while it gains no more than
    // kStallGain metres of ground along the level's driving line for kStallSeconds of game time is reset as by
    // ResetCar (a car rocking at the foot of a loop it is too slow for, wedged against a wall). Only time with a
    // pedal held counts; letting go of both for kStallIdleSeconds clears the count. A VizuRivoz car below its
    // stuck line is left to the stuck loss. A second stall before the car has passed another checkpoint ends the
    // run as stuck instead of putting it back again (a car that cannot go on would be put back for ever). The
    // watch runs in the physics step (its reset moves the car), so it puts the car back on the same step at any
    // frame rate.
    static constexpr float kStallGain = 3;
    static constexpr float kStallSeconds = 20;
    static constexpr float kStallIdleSeconds = 3;
    float stallTime = 0;
    float stallIdle = 0;  // both pedals let go of, so far
    void FixedUpdate() override;
    void LoadGraphicQuality();
    void SetQuality(int index);
    void SelectVehicle(int index) { selectedVehicleIndex = index; }
    void SetBehavior(int index) { selectedBehaviorIndex = index; }
    void InitBehavior();
    void SetMobileController(int index);
    void OnClickLoadMap(int id);
    void Quit();

    // The player car of this scene, or null.
    engine::CarController* playerCar() const;

private:
    bool restartRequested_ = false;
    int stallResetAt_ = -2;  // the checkpoint index of the last stall reset (-2: none yet)  // RestartScene ran: the scene is on its way to being reloaded
};

// Opens the lose popup with `title` through the interface manager (a popup already showing keeps its title) and
// tells the session listeners ("lose", title) when this request is the one that opened it.
void ShowLose(const std::string& title);

}  // namespace game
