// CarDashboard: the player's driving interface, an overlay canvas with three groups the game shows and hides
// (the intro, the win and the lose flow do), and the speed readout.
//
//   drivingButtons  the touch controls (CarControls with pedals, left / right, steering wheel, joystick,
//                   handbrake: only the active scheme's widgets are shown)
//   topButtons      a strip along the top for the game's own buttons (pause, camera, ...)
//   gauges          speed readout (km/h), gear and an engine-speed bar
//   speedReadout    the object holding the speed text (the lose flow hides it on its own)
//
// The readouts follow the active player car every frame.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "vehicle/car_controls.h"

namespace engine {


class CarDashboard : public Component {
    STL_COMPONENT(CarDashboard)
public:
    Ref<GameObject> drivingButtons;
    Ref<GameObject> topButtons;
    Ref<GameObject> gauges;
    Ref<GameObject> speedReadout;
    Ref<Text> speedText;
    Ref<Text> gearText;
    Ref<Image> rpmBar;
    Ref<CarControls> controls;

    void SetDrivingButtonsVisible(bool v);
    void SetTopButtonsVisible(bool v);
    void SetGaugesVisible(bool v);
    // All three groups at once.
    void SetVisible(bool v);

    void Update() override;

    // Builds a dashboard under a new overlay canvas in the active scene.
    static CarDashboard* Create();
};

}  // namespace engine
