// CarDashboard: the player's driving interface, an overlay canvas with three groups the game shows and hides
// (the intro, the win and the lose flow do), and the speed readout.
//
//   drivingButtons  the touch controls (CarControls with pedals, left / right, steering wheel, joystick,
//                   handbrake: only the active scheme's widgets are shown)
//   topButtons      a strip along the top for the game's own buttons (pause, camera, ...)
//   gauges          the speedometer: speed in km/h, gear, and an engine-speed arc around them
//   speedReadout    the speedometer object (the lose flow hides it on its own)
//
// Layout, for the 1920 x 1080 reference screen of a phone held in landscape: the steering controls sit in the
// bottom-left corner under the left thumb, gas (tall, in the corner), brake and handbrake under the right thumb,
// each at least 200 units (about 13 mm on a phone) across. The bottom-centre strip, kBannerKeepClear wide and
// tall, is left free for the banner ad; the speedometer stands just above it. Every control draws a round or
// rounded face with a Font Awesome icon and a short caption; held, the face shrinks a little and lights up
// (HeldLook), while its touch area, a little larger than the face, stays where it is.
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
    // The strip at the bottom centre that no control covers (the banner ad's place), in reference units.
    static constexpr float kBannerKeepClearWidth = 960;
    static constexpr float kBannerKeepClearHeight = 110;
    // The share of a full turn the engine-speed arc sweeps at the rev limit.
    static constexpr float kRpmArc = 0.75f;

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
