// Building the cameras of the game scene.
//
// CreateDriveCameraRig makes the chase rig at the scene root:
//   "<name>"            DriveCameraController
//     "Pivot"           CameraCollision (its volume of radius `volumeRadius` is a query, not a body in the
//                       physics world), on the "Ignore Raycast" layer
//       "Main Camera"   Camera, tagged "MainCamera" (the camera the level intro flies)
//   "<name> Wind"       the wind streaks (ParticleSystem, not playing), also at the root
// Its Awake runs when the enclosing construction batch ends (a scene build), or at once otherwise; spawn the
// car first (or call SetTarget later, which places the rig then).
//
// AddLevelIntro puts the intro components on a level's intro chain (child 0 marker, children 1..n-2 camera
// points each with an end marker as first child, child n-1 zoom point) and returns the LevelIntro. The camera
// points and the zoom point keep their default timings; set them on the returned chain's components.
#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "game/cameras/drive_camera_controller.h"
#include "game/cameras/level_intro.h"

namespace game {

struct DriveCameraRigOptions {
    std::string name = "DriveCamera";
    float volumeRadius = 0.6f;  // CameraCollision::radius
    float offset = 0.3f;        // CameraCollision::offset (smaller than volumeRadius)
    FloatRange onAirClampPitch{-30, 30};
    bool wind = true;
};

DriveCameraController* CreateDriveCameraRig(const DriveCameraRigOptions& options = {});

LevelIntro* AddLevelIntro(engine::GameObject* introObject);

}  // namespace game
