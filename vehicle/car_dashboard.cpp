#include "vehicle/car_dashboard.h"

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/math/mathf.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_controls.h"
#include "vehicle/vehicle_system.h"

namespace engine {

namespace {

RectTransform* Rt(GameObject* go) { return static_cast<RectTransform*>(go->transform()); }

GameObject* Child(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size) {
    GameObject* go = GameObject::CreateUI(name);
    RectTransform* rt = Rt(go);
    rt->SetParent(parent->transform(), false);
    rt->set_anchorMin(anchor);
    rt->set_anchorMax(anchor);
    rt->set_sizeDelta(size);
    rt->set_anchoredPosition(position);
    return go;
}

// A group that covers the whole screen (or a strip of it).
GameObject* Group(GameObject* parent, const std::string& name, Vector2 anchorMin, Vector2 anchorMax) {
    GameObject* go = GameObject::CreateUI(name);
    RectTransform* rt = Rt(go);
    rt->SetParent(parent->transform(), false);
    rt->set_anchorMin(anchorMin);
    rt->set_anchorMax(anchorMax);
    rt->set_sizeDelta(Vector2::zero());
    rt->set_anchoredPosition(Vector2::zero());
    return go;
}

Image* Panel(GameObject* go, Color c) {
    auto* img = go->AddComponent<Image>();
    img->color = c;
    return img;
}

Text* Label(GameObject* go, const std::string& text, int size, TextAnchor align) {
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->alignment = align;
    t->raycastTarget = false;
    return t;
}

}  // namespace

void CarDashboard::SetDrivingButtonsVisible(bool v) {
    if (drivingButtons) drivingButtons->SetActive(v);
}
void CarDashboard::SetTopButtonsVisible(bool v) {
    if (topButtons) topButtons->SetActive(v);
}
void CarDashboard::SetGaugesVisible(bool v) {
    if (gauges) gauges->SetActive(v);
}
void CarDashboard::SetVisible(bool v) {
    SetDrivingButtonsVisible(v);
    SetTopButtonsVisible(v);
    SetGaugesVisible(v);
}

void CarDashboard::Update() {
    VehicleSystem* vs = VehicleSystem::Find();
    CarController* car = vs ? vs->activePlayerCar() : nullptr;
    const float kmh = car ? car->speedKmh() : 0.0f;
    if (Text* t = speedText.get()) t->text = std::to_string(static_cast<int>(std::lround(kmh)));
    if (Text* t = gearText.get()) {
        const int g = car ? car->gear() : 0;
        t->text = g < 0 ? "R" : (g == 0 ? "N" : std::to_string(g));
    }
    if (Image* bar = rpmBar.get()) {
        const float rpm = car ? car->engineRpm() : 0.0f;
        const float maxRpm = car ? car->spec.engine.maxRpm : 1.0f;
        bar->set_fillAmount(Mathf::Clamp01(rpm / maxRpm));
    }
}

CarDashboard* CarDashboard::Create() {
    ConstructionBatch batch;
    GameObject* root = GameObject::CreateUI("CarDashboard");
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = 10;
    root->AddComponent<CanvasScaler>();
    auto* dash = root->AddComponent<CarDashboard>();

    const Color button{1, 1, 1, 0.35f};
    // Driving buttons: every scheme's widgets; CarControls shows the active scheme's.
    GameObject* driving = Group(root, "DrivingButtons", {0, 0}, {1, 1});
    auto* controls = driving->AddComponent<CarControls>();
    auto pedal = [&](const std::string& name, Vector2 anchor, Vector2 pos, Vector2 size) {
        GameObject* go = Child(driving, name, anchor, pos, size);
        Panel(go, button);
        return go->AddComponent<TouchPedal>();
    };
    controls->left = pedal("Left", {0, 0}, {160, 160}, {220, 220});
    controls->right = pedal("Right", {0, 0}, {420, 160}, {220, 220});
    controls->brake = pedal("Brake", {1, 0}, {-420, 150}, {200, 240});
    controls->gas = pedal("Gas", {1, 0}, {-170, 170}, {200, 300});
    controls->handbrake = pedal("Handbrake", {1, 0}, {-170, 440}, {180, 160});
    controls->buttonsOnly = {controls->left->gameObject(), controls->right->gameObject()};
    controls->pedals = {controls->gas->gameObject(), controls->brake->gameObject()};

    GameObject* wheel = Child(driving, "SteeringWheel", {0, 0}, {300, 280}, {420, 420});
    Panel(wheel, button);
    controls->wheel = wheel->AddComponent<TouchSteeringWheel>();
    controls->wheelObject = wheel;

    GameObject* stick = Child(driving, "Joystick", {0, 0}, {300, 280}, {380, 380});
    Panel(stick, button);
    auto* joystick = stick->AddComponent<TouchJoystick>();
    GameObject* knob = Child(stick, "Knob", {0.5f, 0.5f}, {0, 0}, {150, 150});
    Panel(knob, Color{1, 1, 1, 0.6f})->raycastTarget = false;
    joystick->knob = Rt(knob);
    controls->joystick = joystick;
    controls->joystickObject = stick;

    // Top strip for the game's buttons.
    GameObject* top = Group(root, "TopButtons", {0, 1}, {1, 1});
    Rt(top)->set_sizeDelta({0, 160});
    Rt(top)->set_anchoredPosition({0, -80});

    // Gauges: speed, gear, engine speed.
    GameObject* gauges = Child(root, "Gauges", {0.5f, 0}, {0, 110}, {420, 200});
    GameObject* speed = Child(gauges, "Speed", {0.5f, 0.5f}, {0, 20}, {300, 120});
    dash->speedText = Label(speed, "0", 96, TextAnchor::MiddleCenter);
    Child(speed, "Unit", {0.5f, 0}, {0, -10}, {200, 40})->AddComponent<Text>()->text = "km/h";
    GameObject* gear = Child(gauges, "Gear", {1, 0.5f}, {-30, 20}, {80, 80});
    dash->gearText = Label(gear, "1", 56, TextAnchor::MiddleCenter);
    GameObject* rpm = Child(gauges, "Rpm", {0.5f, 0}, {0, 12}, {380, 20});
    auto* bar = Panel(rpm, Color{1.0f, 0.55f, 0.1f, 0.9f});
    bar->type = Image::Type::Filled;
    bar->fillMethod = Image::FillMethod::Horizontal;
    bar->raycastTarget = false;
    bar->set_fillAmount(0);

    dash->drivingButtons = driving;
    dash->topButtons = top;
    dash->gauges = gauges;
    dash->speedReadout = speed;
    dash->rpmBar = bar;
    dash->controls = controls;
    return dash;
}

}  // namespace engine
