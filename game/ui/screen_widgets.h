// Small widgets that follow the screen or the frame.
//
//   ScreenScalerMatch  picks the layout for phone or tablet proportions when it becomes active: with the main
//                      camera's aspect ratio (width / height) at least 0.65 every scaler in `arAanvasScaler` fits
//                      the screen height (match 1, logged "man may tinh bang"), below it the width (match 0,
//                      logged "man dien thoai"). Without a main camera the screen's own proportions count.
//   ClampScore         every frame, pins the label `goScore` to the screen point where the main camera sees this
//                      object's position + `offset`. The label keeps its own depth (z), so a point far in front of
//                      the camera cannot push it out of the interface's depth range. Nothing happens without a
//                      main camera or a label.
//   AutoRound          a spinner: every frame, with d = velocity x speed x the frame's game seconds, turns the
//                      object by the Euler angles d about its own axes (isRound) and then adds d to its world
//                      Euler angles (isRotate). With both on, an object under an unrotated parent turns twice as
//                      far. Game time: it stands still while the game is paused.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector.h"
#include "engine/ui/canvas.h"

namespace engine {
class GameObject;
}

namespace game {

class ScreenScalerMatch : public engine::Component {
    STL_COMPONENT(ScreenScalerMatch)
public:
    static constexpr float kTabletAspect = 0.65f;

    std::vector<engine::Ref<engine::CanvasScaler>> arAanvasScaler;

    void OnEnable() override;
};

class ClampScore : public engine::Component {
    STL_COMPONENT(ClampScore)
public:
    engine::Ref<engine::GameObject> goScore;
    engine::Vector3 offset;

    void Update() override;
};

class AutoRound : public engine::Component {
    STL_COMPONENT(AutoRound)
public:
    bool isRound = false;
    bool isRotate = false;
    float speed = 0;
    engine::Vector3 velocity{0, -1, 0};

    void Update() override;
};

}  // namespace game
