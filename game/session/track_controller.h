// TrackController: the checkpoint controller of a level object. At creation it numbers the level's checkpoint
// volumes (the children of `checkpoint`, in driving order), hides the ones at or before the checkpoint the run
// starts from, and listens to each; the furthest checkpoint reached is recorded in the loading manager, which
// survives the reload of a retry or a skip.
//
// It replaces the scene singleton's creation step and never registers itself, so Instance() always finds the
// level's controller by searching the scene.
#pragma once

#include <vector>

#include "engine/core/transform.h"
#include "game/session/scene_singleton.h"

namespace engine {
class CarController;
}

namespace game {

class CarVolumeCheckPoint;

class TrackController : public SceneSingleton<TrackController> {
    STL_COMPONENT(TrackController)
public:
    TrackController() { dontDestroyOnLoad = false; }

    engine::Ref<engine::Transform> checkpoint;
    std::vector<engine::Ref<CarVolumeCheckPoint>> listCheckpoints;
    engine::Ref<CarVolumeCheckPoint> currentCheckPoint;

    void Awake() override;
    void OnCheckPointActivated(CarVolumeCheckPoint* checkPoint, engine::CarController* car);
    void LoadCheckpoint();
};

}  // namespace game
