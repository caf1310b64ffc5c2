/*
 * Builds the driving overlay as a tree of UI objects and refreshes its readouts every frame.
 * Create makes the canvas and its three groups, hands the touch widgets to CarControls and keeps
 * references that Update and the visibility setters use later. The helpers build on each other:
 * Child and Group place objects, Panel and Label add graphics to them, and Pedal combines these
 * into a button. Round shapes are rasterised from coverage functions into white sprites, cached by
 * name for the whole process and coloured by the images that show them.
 */
#include "vehicle/car_dashboard.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/math/mathf.h"
#include "engine/render/sprite.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_controls.h"
#include "vehicle/vehicle_system.h"

namespace engine {

namespace {

// The cast is unchecked, so go must be an object whose transform is a RectTransform, such as one
// made by GameObject::CreateUI.
RectTransform* Rt(GameObject* go) { return static_cast<RectTransform*>(go->transform()); }

// Both anchors are the same point, so sizeDelta is the full size and position is an offset from
// that point. With anchor {1, 0} and position {-165, 265} the widget sits 165 units left of and
// 265 above the parent's bottom-right corner.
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
GameObject* Centred(GameObject* parent, const std::string& name, Vector2 position, Vector2 size) {
    return Child(parent, name, {0.5f, 0.5f}, position, size);
}

// A group that covers the whole screen (or a strip of it).
GameObject* Group(GameObject* parent, const std::string& name, Vector2 anchorMin, Vector2 anchorMax) {
    // A zero sizeDelta makes the rectangle fill exactly the region between its anchors and follow
    // the parent's size. When both anchors have the same y, as in the top strip, the height is
    // zero until the caller sets one.
    GameObject* go = GameObject::CreateUI(name);
    RectTransform* rt = Rt(go);
    rt->SetParent(parent->transform(), false);
    rt->set_anchorMin(anchorMin);
    rt->set_anchorMax(anchorMax);
    rt->set_sizeDelta(Vector2::zero());
    rt->set_anchoredPosition(Vector2::zero());
    return go;
}

// Touches are off by default, so decoration does not take them from the touch area it is drawn
// over.
Image* Panel(GameObject* go, Color c, std::shared_ptr<Sprite> sprite = nullptr, bool raycast = false) {
    auto* img = go->AddComponent<Image>();
    img->color = c;
    img->sprite = std::move(sprite);
    img->raycastTarget = raycast;
    return img;
}

Text* Label(GameObject* go, const std::string& text, int size, TextAnchor align, const char* font = "DejaVuSans-Bold",
            Color color = Color::white()) {
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontName = font;
    t->fontSize = size;
    t->alignment = align;
    t->color = color;
    t->raycastTarget = false;
    return t;
}

// ---- pictures drawn in code: white shapes with soft (one pixel) edges, tinted by their images ----

using Coverage = std::function<float(float x, float y)>;  // 0..1 for a pixel centre, y up

std::shared_ptr<Sprite> Shape(const std::string& name, int w, int h, const Coverage& cover) {
    // Process-wide on purpose: a drawn sprite never changes once made, so every engine may share it.
    static std::map<std::string, std::shared_ptr<Sprite>> cache;
    // The name is the whole cache key: a second call with the same name returns the first sprite,
    // whatever size or cover it passes. Names must therefore encode every parameter that changes
    // the picture.
    auto& slot = cache[name];
    if (slot) return slot;
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Row 0 is the top of the picture while cover expects y to grow upwards, so the row is
            // flipped: with h = 128, row 0 samples y = 127.5 and row 127 samples y = 0.5.
            const float a = Mathf::Clamp01(cover(static_cast<float>(x) + 0.5f, static_cast<float>(h - y) - 0.5f));
            uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            p[0] = p[1] = p[2] = 255;
            // Only alpha carries the shape, which leaves the colour to the tint. Adding 0.5 rounds
            // to the nearest step, so a coverage of 0.5 becomes 128.
            p[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
        }
    }
    slot = Sprite::FromPixels(name, w, h, std::move(px));
    return slot;
}

// A filled circle.
std::shared_ptr<Sprite> Disc() {
    constexpr int n = 128;
    // The result is 64 minus the distance from the centre, so a pixel is opaque up to 63, half
    // covered at 63.5 and clear from 64 on.
    return Shape("DashDisc", n, n, [](float x, float y) {
        const float r = n * 0.5f;
        return r - 0.5f - std::hypot(x - r, y - r) + 0.5f;
    });
}

// A ring whose band is `band` of the radius wide.
std::shared_ptr<Sprite> Ring(float band) {
    constexpr int n = 256;
    // The band is named in hundredths (0.2 gives 20), so bands that round to the same hundredth
    // share one sprite.
    const int key = static_cast<int>(std::lround(band * 100));
    return Shape("DashRing" + std::to_string(key), n, n, [band](float x, float y) {
        const float r = n * 0.5f;
        const float d = std::hypot(x - r, y - r);
        // The smaller of the two edge distances keeps only what lies inside the outer circle and
        // outside the inner one. For band 0.2 the radius is 128 and the inner edge lies at 102.4,
        // so pixels are fully opaque from about 102.9 to 126.5.
        const float outer = r - 1.0f - d + 0.5f;
        const float inner = d - r * (1.0f - band) + 0.5f;
        return std::min(outer, inner);
    });
}

// A rectangle with round corners, made for a widget of `size` reference units (drawn at half that resolution,
// so the corners stay round when it is stretched onto the widget).
std::shared_ptr<Sprite> RoundedRect(Vector2 size, float cornerRadius) {
    // The minimum of 4 pixels keeps tiny widgets drawable, and the radius is capped at half the
    // shorter side. A 190 x 290 face with radius 40 becomes 95 x 145 pixels with radius 20.
    const int w = std::max(4, static_cast<int>(size.x * 0.5f)), h = std::max(4, static_cast<int>(size.y * 0.5f));
    const float r = std::min(cornerRadius * 0.5f, 0.5f * static_cast<float>(std::min(w, h)));
    return Shape("DashRoundRect" + std::to_string(w) + "x" + std::to_string(h) + "r" + std::to_string(static_cast<int>(r)),
                 w, h, [w, h, r](float x, float y) {
                     // qx and qy measure how far the pixel lies outside the rectangle shrunk by r
                     // on each side. Along a straight edge one of them is zero; in a corner both
                     // count, which rounds it. With w = 95 and r = 20 the inner half width is
                     // 27.5, so at x = 95 qx is 20 and the coverage 0.5.
                     const float qx = std::max(0.0f, std::abs(x - w * 0.5f) - (w * 0.5f - r));
                     const float qy = std::max(0.0f, std::abs(y - h * 0.5f) - (h * 0.5f - r));
                     return r - std::hypot(qx, qy) + 0.5f;
                 });
}

// UTF-8 of one Font Awesome code point.
std::string Icon(char32_t cp) {
    // Writes two bytes below 0x800 and three from there on, so cp must lie between 0x80 and
    // 0xFFFF. 0xF053 becomes EF 81 93.
    std::string s;
    if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (cp & 0x3F));
    return s;
}
constexpr char32_t kChevronLeft = 0xF053, kChevronRight = 0xF054, kDoubleUp = 0xF102, kDoubleDown = 0xF103;
constexpr char32_t kCaretUp = 0xF0D8, kCaretDown = 0xF0D7, kCaretLeft = 0xF0D9, kCaretRight = 0xF0DA;
constexpr char32_t kHand = 0xF256, kMobile = 0xF10B, kUndo = 0xF0E2, kRepeat = 0xF01E;

// Palette of the controls: dark glass faces with a light rim; gas green, brake red.
const Color kRim{1, 1, 1, 0.5f};
const Color kFace{0.06f, 0.08f, 0.12f, 0.5f};
const Color kFaceHeld{0.3f, 0.36f, 0.46f, 0.85f};
const Color kGasFace{0.1f, 0.55f, 0.25f, 0.6f};
const Color kGasHeld{0.25f, 0.85f, 0.4f, 0.9f};
const Color kBrakeFace{0.65f, 0.12f, 0.12f, 0.6f};
const Color kBrakeHeld{0.95f, 0.3f, 0.25f, 0.9f};
const Color kOrange{1.0f, 0.58f, 0.12f, 1.0f};
constexpr float kHeldScale = 0.9f;

// A touch button: an invisible touch area of `area` holding the drawn face (`face` big, round or with round
// corners) with an icon and an optional caption.
TouchPedal* Pedal(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 pos, Vector2 area, Vector2 face,
                  bool round, Color idle, Color held, char32_t icon, int iconSize, const std::string& caption) {
    GameObject* go = Child(parent, name, anchor, pos, area);
    // Alpha 0 draws nothing, but this image is the one part of the button that accepts touches.
    Panel(go, Color(0, 0, 0, 0), nullptr, true);  // the touch area
    auto* pedal = go->AddComponent<TouchPedal>();
    // Rim, fill, icon and caption all hang under Face, so scaling look.face shrinks them together
    // and leaves the touch area its full size.
    GameObject* faceGo = Centred(go, "Face", {0, 0}, face);
    // The rim is 8 units larger and added before the fill, which leaves a border of 4 units around
    // it. Its corner radius of 44 is the fill's 40 plus those 4, so the border stays even round
    // the corners.
    const Vector2 rimSize = face + Vector2(8, 8);
    Panel(Centred(faceGo, "Rim", {0, 0}, rimSize), kRim, round ? Disc() : RoundedRect(rimSize, 44));
    Image* fill = Panel(Centred(faceGo, "Fill", {0, 0}, face), idle, round ? Disc() : RoundedRect(face, 40));
    // A caption pushes the icon up by a tenth of the face height: 29 units on the 290-unit gas
    // face, whose caption is centred 30 units above the bottom edge, at y = -115.
    const float iconY = caption.empty() ? 0.0f : face.y * 0.1f;
    Label(Centred(faceGo, "Icon", {0, iconY}, face), Icon(icon), iconSize, TextAnchor::MiddleCenter, "FontAwesome");
    if (!caption.empty()) {
        const float captionY = -face.y * 0.5f + 30.0f;
        Label(Centred(faceGo, "Caption", {0, captionY}, {face.x, 40}), caption, 24, TextAnchor::MiddleCenter);
    }
    pedal->look.face = Rt(faceGo);
    pedal->look.tint = fill;
    pedal->look.idleColor = idle;
    pedal->look.heldColor = held;
    pedal->look.heldScale = kHeldScale;
    return pedal;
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

// Without a vehicle system or an active player car the dials read 0, N and an empty arc instead of
// keeping the last car's values.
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
        const float maxRpm = car ? car->params.engine.maxRpm : 1.0f;
        // The fill is a share of the full circle, so the rev ratio is scaled by kRpmArc: 6000 of
        // 8000 rpm gives 0.75 * 0.75 = 0.5625. Clamping stops an over-revving engine from filling
        // the gap at the bottom.
        bar->set_fillAmount(kRpmArc * Mathf::Clamp01(rpm / maxRpm));
    }
}

CarDashboard* CarDashboard::Create() {
    ConstructionBatch batch;
    GameObject* root = GameObject::CreateUI("CarDashboard");
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = 10;
    root->AddComponent<CanvasScaler>();
    auto* dash = root->AddComponent<CarDashboard>();

    // Driving buttons: every scheme's widgets; CarControls shows the active scheme's.
    GameObject* driving = Group(root, "DrivingButtons", {0, 0}, {1, 1});
    // CarControls sits on the group itself, so hiding the driving buttons deactivates its object
    // together with the widgets.
    auto* controls = driving->AddComponent<CarControls>();
    const Vector2 bl{0, 0}, br{1, 0};

    // Left thumb, button scheme: steer left / right.
    controls->left = Pedal(driving, "Left", bl, {175, 240}, {250, 250}, {210, 210}, true, kFace, kFaceHeld,
                           kChevronLeft, 96, "");
    // The 250-unit touch areas span x from 50 to 300 and from 320 to 570, so the two steering
    // buttons do not overlap.
    controls->right = Pedal(driving, "Right", bl, {445, 240}, {250, 250}, {210, 210}, true, kFace, kFaceHeld,
                            kChevronRight, 96, "");
    // Right thumb: gas tall in the corner, brake beside it, handbrake above the brake.
    controls->gas = Pedal(driving, "Gas", br, {-165, 265}, {230, 330}, {190, 290}, false, kGasFace, kGasHeld,
                          kDoubleUp, 110, "GAS");
    // Its touch area starts at y = 115, just above the 110-unit strip kept free at the bottom.
    // That height matters: on a 1920-wide screen the area begins at x = 1385, while the strip
    // reaches 1440.
    controls->brake = Pedal(driving, "Brake", br, {-415, 230}, {240, 230}, {200, 200}, false, kBrakeFace, kBrakeHeld,
                            kDoubleDown, 96, "BRAKE");
    // The touch area starts at y = 365, 20 units above the top of the brake's.
    controls->handbrake = Pedal(driving, "Handbrake", br, {-415, 450}, {240, 170}, {200, 130}, false, kFace, kFaceHeld,
                                kHand, 54, "HANDBRAKE");
    // These lists read the objects through the pedals, so they must be filled after the pedals are
    // made. The handbrake goes into neither.
    controls->buttonsOnly = {controls->left->gameObject(), controls->right->gameObject()};
    controls->pedals = {controls->gas->gameObject(), controls->brake->gameObject()};

    // Steering wheel scheme: a wheel with three spokes and a top mark, turned by the finger.
    GameObject* wheel = Child(driving, "SteeringWheel", bl, {300, 330}, {420, 420});
    Panel(wheel, Color(0, 0, 0, 0), nullptr, true);
    // Everything drawn hangs under Face, so turning it carries the spokes and the top mark round
    // while the touch square on the parent stays still.
    GameObject* wheelFace = Centred(wheel, "Face", {0, 0}, {420, 420});
    Panel(Centred(wheelFace, "Glass", {0, 0}, {400, 400}), Color(0.06f, 0.08f, 0.12f, 0.25f), Disc());
    // A band of 0.2 on a radius of 210 is 42 units wide, from 168 to 210. The spokes reach 170 to
    // meet it, and the top mark, 42 high and centred at 189, fills it exactly; resize them
    // together.
    Image* rim = Panel(Centred(wheelFace, "Rim", {0, 0}, {420, 420}), kFace, Ring(0.2f));
    Panel(Centred(wheelFace, "RimEdge", {0, 0}, {428, 428}), kRim, Ring(0.04f));
    Panel(Centred(wheelFace, "SpokeAcross", {0, 0}, {340, 34}), kFace);
    Panel(Centred(wheelFace, "SpokeDown", {0, -85}, {34, 170}), kFace);
    Panel(Centred(wheelFace, "Hub", {0, 0}, {120, 120}), kFace, Disc());
    Panel(Centred(wheelFace, "TopMark", {0, 189}, {26, 42}), kOrange);
    controls->wheel = wheel->AddComponent<TouchSteeringWheel>();
    // The tinted image is the rim, so the spokes and hub keep their colour while the wheel is
    // held.
    controls->wheel->look = {Rt(wheelFace), rim, kFace, kFaceHeld, 0.97f};
    controls->wheelObject = wheel;

    // Joystick scheme: a base with four arrows and a knob that follows the finger.
    GameObject* stick = Child(driving, "Joystick", bl, {300, 320}, {400, 400});
    // Here the visible base is itself the touch area, so no separate invisible panel is needed.
    Panel(stick, Color(0.06f, 0.08f, 0.12f, 0.3f), Disc(), true);
    Panel(Centred(stick, "Rim", {0, 0}, {400, 400}), kRim, Ring(0.03f));
    // Each arrow box spans 110 to 190 units from the centre, outside the resting knob's rim at 84
    // and inside the base's 200.
    const struct {
        const char* name;
        Vector2 at;
        char32_t icon;
    } arrows[] = {{"Up", {0, 150}, kCaretUp}, {"Down", {0, -150}, kCaretDown},
                  {"Left", {-150, 0}, kCaretLeft}, {"Right", {150, 0}, kCaretRight}};
    for (const auto& a : arrows)
        Label(Centred(stick, a.name, a.at, {80, 80}), Icon(a.icon), 60, TextAnchor::MiddleCenter, "FontAwesome",
              Color(1, 1, 1, 0.6f));
    auto* joystick = stick->AddComponent<TouchJoystick>();
    GameObject* knob = Centred(stick, "Knob", {0, 0}, {160, 160});
    Panel(Centred(knob, "Rim", {0, 0}, {168, 168}), kRim, Disc());
    Image* knobFill = Panel(Centred(knob, "Fill", {0, 0}, {160, 160}), kFaceHeld, Disc());
    joystick->knob = Rt(knob);
    joystick->look = {Rt(knob), knobFill, Color(0.3f, 0.36f, 0.46f, 0.9f), Color(0.55f, 0.65f, 0.8f, 0.95f), 0.92f};
    controls->joystick = joystick;
    controls->joystickObject = stick;

    // Tilt scheme: nothing to hold on the left, only a hint how to steer.
    GameObject* tilt = Child(driving, "TiltHint", bl, {300, 260}, {420, 200});
    Text* phone = Label(Centred(tilt, "Phone", {0, 20}, {120, 120}), Icon(kMobile), 110, TextAnchor::MiddleCenter,
                        "FontAwesome", Color(1, 1, 1, 0.55f));
    // Turns the upright phone icon on its side, the way the device is held; the arrows are
    // siblings, so they do not turn with it.
    phone->transform()->set_localEulerAngles(Vector3(0, 0, 90));
    Label(Centred(tilt, "TurnLeft", {-120, 30}, {80, 80}), Icon(kUndo), 54, TextAnchor::MiddleCenter, "FontAwesome",
          Color(1, 1, 1, 0.45f));
    Label(Centred(tilt, "TurnRight", {120, 30}, {80, 80}), Icon(kRepeat), 54, TextAnchor::MiddleCenter, "FontAwesome",
          Color(1, 1, 1, 0.45f));
    Label(Centred(tilt, "Caption", {0, -70}, {420, 40}), "TILT TO STEER", 26, TextAnchor::MiddleCenter,
          "DejaVuSans-Bold", Color(1, 1, 1, 0.55f));
    tilt->SetActive(false);
    controls->tiltHint = tilt;

    // Top strip for the game's buttons.
    GameObject* top = Group(root, "TopButtons", {0, 1}, {1, 1});
    // A width of 0 keeps the full span between the anchors. With a height of 160, the offset of
    // -80 puts the strip's top edge on the screen's top edge.
    Rt(top)->set_sizeDelta({0, 160});
    Rt(top)->set_anchoredPosition({0, -80});

    // Gauges: a round speedometer standing on the banner's strip: speed and km/h in the middle, the gear in the
    // gap at the bottom of the engine-speed arc (which sweeps clockwise from the lower left).
    GameObject* gauges = Group(root, "Gauges", {0, 0}, {1, 1});
    constexpr float kDial = 250;
    // The centre lies at 110 + 14 + 125 = 249, so the dial's lower edge stands 14 units above the
    // strip kept free.
    GameObject* meter = Child(gauges, "Speedometer", {0.5f, 0}, {0, kBannerKeepClearHeight + 14 + kDial * 0.5f},
                              {kDial, kDial});
    Panel(meter, Color(0.04f, 0.05f, 0.08f, 0.62f), Disc());
    Panel(Centred(meter, "Rim", {0, 0}, {kDial + 6, kDial + 6}), Color(1, 1, 1, 0.35f), Ring(0.03f));
    // Track and bar share this setup so that they line up exactly. The fill starts at the left
    // (180 degrees), the rotation moves that to 225, and three quarters of a turn clockwise ends
    // at the lower right, leaving a 90-degree gap at the bottom.
    auto arc = [&](const std::string& name, Color c) {
        Image* img = Panel(Centred(meter, name, {0, 0}, {kDial - 16, kDial - 16}), c, Ring(0.12f));
        img->type = Image::Type::Filled;
        img->fillMethod = Image::FillMethod::Radial360;
        img->fillOrigin = static_cast<int>(Image::Origin360::Left);
        img->fillClockwise = true;
        // Turned a quarter of a right angle anticlockwise, the arc starts at the lower left.
        img->transform()->set_localEulerAngles(Vector3(0, 0, 45));
        return img;
    };
    arc("RpmTrack", Color(1, 1, 1, 0.18f))->set_fillAmount(kRpmArc);
    // Made after the track so that it is drawn over it.
    Image* bar = arc("Rpm", kOrange);
    bar->set_fillAmount(0);
    // The digits here and in the gear label are placeholders that Update overwrites.
    dash->speedText = Label(Centred(meter, "Speed", {0, 18}, {kDial, 100}), "0", 84, TextAnchor::MiddleCenter);
    Label(Centred(meter, "Unit", {0, -38}, {kDial, 40}), "km/h", 28, TextAnchor::MiddleCenter, "DejaVuSans",
          Color(0.8f, 0.84f, 0.9f, 1));
    dash->gearText = Label(Centred(meter, "Gear", {0, -92}, {80, 50}), "1", 38, TextAnchor::MiddleCenter,
                           "DejaVuSans-Bold", kOrange);

    dash->drivingButtons = driving;
    dash->topButtons = top;
    dash->gauges = gauges;
    // The meter is a child of gauges, so showing that group does not bring back a meter that was
    // hidden on its own.
    dash->speedReadout = meter;
    dash->rpmBar = bar;
    dash->controls = controls;
    return dash;
}

}  // namespace engine
