/*
 * Builds the garage's customization panel as a tree of interface objects and connects it to the
 * car on show. BuildCustomizePanel creates the menu and the three editors first and calls Wire
 * last, because Wire reads the finished screens back from the CustomizeBuild to set their
 * callbacks. Opening an editor looks up the shown car, aims the editor at it and sets its OnHide
 * to return to the menu. Confirming copies the car's current look, changes the edited fields and
 * hands the copy to CommitLook. Listeners hold engine::Ref handles and test them first, so a call
 * for an object that is gone is skipped.
 */
#include "content/home_scene/customize_builder.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/home_scene/home_ui_kit.h"
#include "engine/core/transform.h"
#include "game/customize/car_customize.h"
#include "game/customize/customize_catalogue.h"
#include "game/customize/customize_screens.h"
#include "game/garage/garage_controller.h"
#include "game/ui/simple_slider.h"
#include "game/ui/ui_animation.h"
#include "vehicle/vehicle_system.h"

namespace game {

namespace {

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vector2;
using namespace homeui;

// Keeps the latest build in a function-local static, created on first use. The record holds plain
// pointers that own nothing, so they are good only while that scene's objects live, and the next
// build replaces the whole record.
CustomizeBuild& Last() {
    static CustomizeBuild b;
    return b;
}

// The editors stand under the BACK button and end above the banner's strip at the bottom of the screen: drawn at
// 92 % of their laid-out size, their foot buttons stay clear of it.
const Vector2 kEditorPos{330, -15};
// Children are placed in these laid-out units, before the scale applies: at 0.92 the panel covers
// 533.6 x 809.6, and a foot button at y = -370 ends up about 340 below the centre.
const Vector2 kEditorSize{580, 880};
constexpr float kEditorScale = 0.92f;

// A picture drawn in code: `shade(dx, dy)` gives the colour at a point of the unit disc (-1..1 both ways).
template <class F>
std::shared_ptr<engine::Sprite> Round(const std::string& name, int n, F shade) {
    // Four bytes per pixel, row after row, starting as transparent black; the buffer is moved into
    // the sprite at the end, so it must not be used after that.
    std::vector<uint8_t> rgba(static_cast<size_t>(n * n) * 4u, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Samples at the pixel's centre, which keeps the picture symmetric and strictly inside
            // -1..1: with n = 48, x = 0 gives about -0.979 and x = 47 gives about 0.979.
            const float dx = (static_cast<float>(x) + 0.5f) / (n * 0.5f) - 1;
            const float dy = (static_cast<float>(y) + 0.5f) / (n * 0.5f) - 1;
            const Color c = shade(dx, dy);
            uint8_t* p = &rgba[static_cast<size_t>(y * n + x) * 4u];
            // The clamp comes before the cast because converting a float outside a byte's range is
            // undefined. The cast drops the fraction, so 0.25 becomes 63 (from 63.75).
            p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255);
            p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255);
            p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255);
            p[3] = static_cast<uint8_t>(std::clamp(c.a, 0.0f, 1.0f) * 255);
        }
    return engine::Sprite::FromPixels(name, n, n, std::move(rgba));
}

// Draws a wheel from the outside in by distance from the centre. The order of the tests matters,
// since each band relies on the ones before it having returned: r = 0.8 is tyre, r = 0.63 is rim
// lip, r = 0.1 is hub, and what remains between 0.16 and 0.6 is spokes.
std::shared_ptr<engine::Sprite> WheelPicture() {
    return Round("CustomizeWheel", 96, [](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        if (r > 0.98f) return Color(0, 0, 0, 0);
        if (r > 0.66f) return Color(0.1f, 0.1f, 0.11f, 1);             // tyre
        if (r > 0.6f || r < 0.16f) return Color(0.85f, 0.86f, 0.9f, 1);  // rim lip and hub
        // Turns the angle into -2.5..2.5, so that one unit is a fifth of a turn; subtracting the
        // floor leaves the position within that fifth, also for negative angles (-0.3 becomes
        // 0.7). The first 22 % of each 72 degree sector, about 16 degrees, is spoke.
        const float a = std::atan2(y, x) * 5 / 6.2831853f;               // five spokes
        const float f = a - std::floor(a);
        return f < 0.22f ? Color(0.85f, 0.86f, 0.9f, 1) : Color(0.25f, 0.26f, 0.3f, 1);
    });
}

// A hard-edged disc in one colour. The limit is on the squared radius, so the disc reaches
// sqrt(0.8), about 0.89 of the half width: some 21 of the 24 pixels, with a clear margin around
// it.
std::shared_ptr<engine::Sprite> Dot(const std::string& name, Color c) {
    return Round(name, 48, [c](float x, float y) {
        return x * x + y * y < 0.8f ? c : Color(0, 0, 0, 0);
    });
}

// An animated editor screen: a panel with a title, faded in on show and out on hide.
template <class T>
T* Screen(GameObject* parent, const std::string& name, const std::string& title, Vector2 pos, Vector2 size) {
    // Anchored to the middle of the parent's left edge, so the screen keeps to the left whatever
    // the parent's width.
    GameObject* go = Node(parent, name, {0, 0.5f}, pos, size);
    Paint(go, kPanel, true);
    engine::CanvasGroup* group = Group(go);
    // A long title in a smaller size, so it stays on one line beside the price.
    Label(go, "Title", title, title.size() > 7 ? 44 : 56, {-50, size.y / 2 - 60}, {size.x - 160, 80}, kGold);
    // Both fades drive the same canvas group, so they must not run at once. This one keeps the
    // component's own start and end values; the fade out below sets 1 to 0 explicitly.
    auto* fadeIn = go->AddComponent<UIAnimationGroupFade>();
    fadeIn->canvasGroup = group;
    fadeIn->duration = 0.25f;
    auto* fadeOut = go->AddComponent<UIAnimationGroupFade>();
    fadeOut->canvasGroup = group;
    fadeOut->startValue = 1;
    fadeOut->endValue = 0;
    fadeOut->duration = 0.25f;
    // T must offer showAnimations, fadeOutAnimation and the two block durations. The fades are
    // created before it, so they can be handed over here.
    T* screen = go->AddComponent<T>();
    screen->showAnimations.emplace_back(fadeIn);
    screen->fadeOutAnimation = fadeOut;
    // No blocker object is made for these screens, unlike the economy popups, and both block times
    // are set to zero.
    screen->showBlockDuration = screen->hideBlockDuration = 0;
    // Starts inactive: a screen appears through its controller's Show, and the callers go on
    // filling it while it is off.
    go->SetActive(false);
    return screen;
}

// An editor screen: laid out at kEditorSize, drawn at kEditorScale.
template <class T>
T* Editor(GameObject* root, const std::string& name, const std::string& title) {
    // The scale sits on the screen's own transform, so it shrinks the title, the controls and the
    // footer together and the builders need not allow for it.
    T* screen = Screen<T>(root, name, title, kEditorPos, kEditorSize);
    screen->transform()->set_localScale({kEditorScale, kEditorScale, 1});
    return screen;
}

// The price and the confirm / close buttons at the foot of an editor.
void Footer(GameObject* screen, CustomizeScreen* s, const std::string& confirm, Button*& ok, Button*& close) {
    // Both heights are measured from the panel's centre: the buttons sit at -440 + 70 = -370, and
    // the price at 440 - 60 = 380, the height Screen gives the title. The footer therefore fits
    // only screens laid out at kEditorSize.
    const float y = -kEditorSize.y / 2;
    // The price sits in the top right corner, beside the title.
    const float top = kEditorSize.y / 2 - 60;
    Label(screen, "CostIcon", "$", 40, {170, top}, {40, 60}, kGreen);
    s->costText = Label(screen, "Cost", "100", 40, {240, top}, {100, 60}, Color::white(), true,
                        engine::TextAnchor::MiddleLeft);
    // The two buttons go back to the caller through the reference parameters. Only CLOSE gets its
    // listener here; the confirm button does nothing until the calling builder adds one, because
    // each editor confirms through its own method.
    ok = MakeButton(screen, "Confirm", confirm, {-130, y + 70}, {250, 100}, kGreen, 40);
    close = MakeButton(screen, "Close", "CLOSE", {130, y + 70}, {230, 100}, kGrey, 40);
    engine::Ref<CustomizeScreen> ref(s);
    // Closing just hides the editor. The way back to the menu is the OnHide that Wire sets when
    // the editor is opened.
    close->onClick.AddListener([ref] {
        if (ref) ref->Hide();
    });
}

// The car shown in the garage now and its customization components (null when there is none).
GameObject* ShownCar(GarageController* g, std::string* id) {
    if (!g) return nullptr;
    // One index serves both the garage's car list and the vehicle system's templates, so the two
    // must be in the same order. A negative index, one past the end, an empty slot or a missing
    // template gives null, and then `id` is left untouched.
    const int i = g->selectedIndex();
    if (i < 0 || static_cast<size_t>(i) >= g->listCars.size() || !g->listCars[static_cast<size_t>(i)]) return nullptr;
    const engine::CarTemplate* t = engine::VehicleSystem::Get().GetTemplate(i);
    if (!t) return nullptr;
    if (id) *id = t->name;
    GameObject* car = g->listCars[static_cast<size_t>(i)].get();
    // Called on every lookup, before the car is returned, because Wire's handlers go on to read
    // the customization components from it.
    EnsureCustomization(car, t->name);
    return car;
}

// Creates the menu with its four buttons. The three editor buttons call the menu's Open methods,
// whose OnCustomize...Show callbacks are filled in later by Wire.
void BuildMenu(CustomizeBuild& b, GameObject* root, GarageController* g) {
    auto* menu = Screen<CustomizeUIController>(root, "CustomizeMenu", "CUSTOMIZE", {330, -45}, {520, 640});
    GameObject* go = menu->gameObject();
    b.menuColor = MakeButton(go, "Paint", "PAINT", {0, 140}, {400, 110}, kBlue, 48);
    b.menuDecal = MakeButton(go, "Decal", "DECAL", {0, 10}, {400, 110}, kOrange, 48);
    b.menuRim = MakeButton(go, "Wheels", "WHEELS", {0, -120}, {400, 110}, kGreen, 48);
    b.menuBack = MakeButton(go, "Back", "< BACK", {0, -250}, {300, 90}, kGrey, 40);
    engine::Ref<CustomizeUIController> ref(menu);
    b.menuColor->onClick.AddListener([ref] {
        if (ref) ref->OpenCustomizeColor();
    });
    b.menuDecal->onClick.AddListener([ref] {
        if (ref) ref->OpenCustomizeDecal();
    });
    b.menuRim->onClick.AddListener([ref] {
        if (ref) ref->OpenCustomizeRim();
    });
    engine::Ref<GarageController> garage(g);
    b.menuBack->onClick.AddListener([ref, garage] {
        if (!ref) return;
        // Set before Hide is called, so the garage's own step back is in place when the hide
        // reports its end. It is set at the click and not at build time, as it belongs to BACK
        // alone.
        ref->OnHide = [garage] {
            if (garage) garage->OnClickCustomizeBack();
        };
        ref->Hide();
    });
    b.menu = menu;
}

// Builds the paint editor: a colour picker, a row of quick swatches and the footer. The chosen
// colour leaves through the controller's OnColorApplied, which Wire connects to the car.
void BuildColorEditor(CustomizeBuild& b, GameObject* root) {
    auto* s = Editor<CustomizeColorUIController>(root, "CustomizeColor", "PAINT");
    GameObject* go = s->gameObject();
    ColorPicker* picker = BuildColorPicker(go->transform(), 380, 44);
    Rt(picker->gameObject())->set_anchoredPosition({0, 110});
    s->colorPicker = picker;
    // Quick picks: a swatch puts its colour into the picker (previewed and paid for like any other).
    const Color swatches[] = {{0.86f, 0.1f, 0.1f, 1}, {0.96f, 0.55f, 0.08f, 1}, {0.98f, 0.86f, 0.15f, 1},
                              {0.15f, 0.7f, 0.3f, 1},  {0.12f, 0.4f, 0.92f, 1},  {0.95f, 0.95f, 0.95f, 1},
                              {0.1f, 0.1f, 0.12f, 1}};
    std::vector<engine::Ref<ItemCustomize>> group;
    engine::Ref<ColorPicker> pickerRef(picker);
    for (size_t i = 0; i < std::size(swatches); ++i) {
        // Seven swatches 72 apart, centred on the fourth: i = 0 stands at -216, i = 3 at 0 and i =
        // 6 at 216, with 14 between neighbours. The 3 must change if the number of colours does.
        GameObject* sw = Centered(go, "Swatch", {(static_cast<float>(i) - 3) * 72, -205}, {58, 58});
        Image* img = Paint(sw, swatches[i], true);
        auto* item = sw->AddComponent<ItemCustomize>();
        item->button = sw->AddComponent<Button>();
        item->imgColor = img;
        item->color = swatches[i];
        // The swatch goes through the picker and not straight to the car, so the picker stays the
        // one source of the editor's colour.
        item->onSelect = [pickerRef](Color c) {
            if (pickerRef) pickerRef->set_Color(c);
        };
        group.emplace_back(item);
        b.swatches.push_back(item);
    }
    // Handed out after the loop, when the list is complete; inside the loop the first swatch would
    // know only itself.
    for (ItemCustomize* item : b.swatches) item->group = group;
    Footer(go, s, "PAINT", b.colorPaint, b.colorClose);
    engine::Ref<CustomizeColorUIController> ref(s);
    b.colorPaint->onClick.AddListener([ref] {
        if (ref) ref->Paint();
    });
    b.color = s;
}

// Builds the decal editor: the same picker for the decal's colour, plus a previous / next row
// whose panel holds the chosen index. The "1/1" is just the text before the controller fills it
// in.
void BuildDecalEditor(CustomizeBuild& b, GameObject* root) {
    auto* s = Editor<CustomizeDecalUIController>(root, "CustomizeDecal", "DECAL");
    GameObject* go = s->gameObject();
    ColorPicker* picker = BuildColorPicker(go->transform(), 380, 44);
    Rt(picker->gameObject())->set_anchoredPosition({0, 110});
    s->colorPicker = picker;
    GameObject* row = Centered(go, "DecalChoice", {0, -220}, {420, 70});
    auto* panel = row->AddComponent<SelectOptionPanel>();
    s->selectDecalPanel = panel;
    s->decalName = Label(row, "Name", "1/1", 40, {0, 0}, {200, 60});
    b.decalPrev = MakeButton(row, "Prev", "<", {-170, 0}, {80, 70}, kBlue, 48);
    b.decalNext = MakeButton(row, "Next", ">", {170, 0}, {80, 70}, kBlue, 48);
    engine::Ref<SelectOptionPanel> p(panel);
    b.decalPrev->onClick.AddListener([p] {
        if (p) p->Prev();
    });
    b.decalNext->onClick.AddListener([p] {
        if (p) p->Next();
    });
    Footer(go, s, "APPLY", b.decalPaint, b.decalClose);
    engine::Ref<CustomizeDecalUIController> ref(s);
    b.decalPaint->onClick.AddListener([ref] {
        if (ref) ref->Paint();
    });
    b.decal = s;
}

// A step button of a vertical panel; its image is what the panel tints or swaps.
Button* Step(GameObject* parent, const std::string& name, const std::string& caption, Vector2 pos,
             SelectOptionPanel* panel, bool next) {
    Button* button = MakeButton(parent, name, caption, pos, {90, 70}, kBlue, 40);
    engine::Ref<SelectOptionPanel> p(panel);
    button->onClick.AddListener([p, next] {
        if (!p) return;
        if (next) p->Next();
        else p->Prev();
    });
    // The caller keeps the button, both for the build record and to fetch its image for the panel.
    return button;
}

// Builds the wheel editor from three independent controls: a wheel column, a tyre column and the
// ride height slider. UP steps to the previous entry and DN to the next one in both columns.
void BuildRimEditor(CustomizeBuild& b, GameObject* root) {
    auto* s = Editor<CustomizeRimUIController>(root, "CustomizeRim", "WHEELS");
    GameObject* go = s->gameObject();

    // Wheel models: the dots scroll past a spinning wheel picture.
    GameObject* wheelCol = Centered(go, "WheelPanel", {-130, 20}, {200, 560});
    Label(go, "WheelCaption", "RIM", 32, {-130, 320}, {200, 44}, kGold);
    auto* wheel = wheelCol->AddComponent<WheelSelectOptionPanel>();
    GameObject* dots = Centered(wheelCol, "Dots", {0, 0}, {10, 10});
    wheel->dotParentRectTransform = Rt(dots);
    // The sample is a little larger than the wheel picture: its disc has a radius of about 49 and
    // the wheel's about 47, so a dot centred behind the wheel shows as a thin ring.
    GameObject* sample = Centered(dots, "Dot", {0, 0}, {110, 110});
    Image* sampleImg = Paint(sample, Color::white(), false);
    sampleImg->sprite = Dot("CustomizeDot", Color(0.3f, 0.55f, 1, 1));
    wheel->dotSample = sampleImg;
    GameObject* pic = Centered(wheelCol, "Wheel", {0, 0}, {96, 96});
    Image* picImg = Paint(pic, Color::white(), false);
    picImg->sprite = WheelPicture();
    wheel->wheelRectTransform = Rt(pic);
    b.wheelPrev = Step(wheelCol, "Prev", "UP", {0, 230}, wheel, false);
    b.wheelNext = Step(wheelCol, "Next", "DN", {0, -210}, wheel, true);
    // The panel needs the buttons' images for their enabled and disabled looks. This column swaps
    // two sprites; the tyre column below keeps one and changes its tint.
    wheel->imageButtonPrev = b.wheelPrev->gameObject()->GetComponent<Image>();
    wheel->imageButtonNext = b.wheelNext->gameObject()->GetComponent<Image>();
    wheel->imageButtonSpriteEnabled = Flat("CustomizeStepOn");
    wheel->imageButtonSpriteDisabled = Dot("CustomizeStepOff", Color(1, 1, 1, 0.25f));
    s->selectWheelPanel = wheel;

    // Tyres: a column of dots with the tyre picture on the current one.
    GameObject* tyreCol = Centered(go, "TyrePanel", {130, 20}, {160, 560});
    Label(go, "TyreCaption", "TYRE", 32, {130, 320}, {200, 44}, kGold);
    auto* tyre = tyreCol->AddComponent<TireOptionPanel>();
    GameObject* bar = Centered(tyreCol, "Bar", {0, 0}, {12, 360});
    tyre->imageBar = Paint(bar, Color(1, 1, 1, 0.2f), false);
    // At most seven dots, and no more than there are tyres: 4 tyres give 4 dots, 10 give 7, none
    // gives none. The catalogue must be loaded before this runs, as the count is taken once.
    const int tyreCount = std::min<int>(7, static_cast<int>(CustomizeCatalogue::Get().wheels.tyres.size()));
    for (int i = 0; i < tyreCount; ++i) {
        GameObject* d = Centered(tyreCol, "Dot", {0, 0}, {26, 26});
        Image* img = Paint(d, Color::white(), false);
        img->sprite = Dot("CustomizeTyreDot", Color::white());
        tyre->dotImages.emplace_back(img);
    }
    GameObject* tyrePic = Centered(tyreCol, "Tyre", {0, 0}, {64, 64});
    Image* tyreImg = Paint(tyrePic, Color::white(), false);
    tyreImg->sprite = WheelPicture();
    tyre->wheelRectTransform = Rt(tyrePic);
    b.tyrePrev = Step(tyreCol, "Prev", "UP", {0, 252}, tyre, false);
    b.tyreNext = Step(tyreCol, "Next", "DN", {0, -252}, tyre, true);
    tyre->imageButtonPrev = b.tyrePrev->gameObject()->GetComponent<Image>();
    tyre->imageButtonNext = b.tyreNext->gameObject()->GetComponent<Image>();
    tyre->enabledColor = kBlue;
    tyre->disabledColor = Color(kBlue.r, kBlue.g, kBlue.b, 0.3f);
    s->selectTyrePanel = tyre;

    // Ride height.
    // The caption ends before the slider's low end, where the knob sits at the lowest height.
    Label(go, "HeightCaption", "RIDE HEIGHT", 26, {-150, -290}, {220, 44}, kGold, true, engine::TextAnchor::MiddleLeft);
    // The track spans x = 10 to 230. At the low end the 50 wide knob reaches back to -15, while
    // the caption's box ends at -40, which leaves 25 between them.
    GameObject* track = Centered(go, "HeightSlider", {120, -290}, {220, 16});
    Paint(track, Color(1, 1, 1, 0.25f), false);
    GameObject* knob = Centered(track, "Knob", {0, 0}, {50, 50});
    Paint(knob, Color::white());
    auto* slider = track->AddComponent<SimpleSlider>();
    slider->sliderRectTransform = Rt(track);
    slider->pointerRectTransform = Rt(knob);
    slider->pointer = knob->AddComponent<SimpleSliderPointer>();
    s->distanceSlider = slider;

    // Created without a parent, so it stands in the scene and not on the canvas: hiding the panel
    // does not switch it off, and Wire can place it at the car's world position.
    GameObject* anchor = GameObject::Create("SuspensionAnchor");
    b.spring = anchor->AddComponent<SuspensionSpring>();
    s->oscilation = b.spring;

    Footer(go, s, "APPLY", b.rimApply, b.rimClose);
    engine::Ref<CustomizeRimUIController> ref(s);
    b.rimApply->onClick.AddListener([ref] {
        if (ref) ref->Apply();
    });
    b.rim = s;
}

// Connects the menu to the editors and the editors to the car. The menu and all three editors must
// already be in `b`, as their callbacks are assigned without a null check.
void Wire(CustomizeBuild& b, GarageController* g) {
    engine::Ref<GarageController> garage(g);
    engine::Ref<CustomizeUIController> menu(b.menu);
    auto backToMenu = [menu] {
        if (menu) menu->Show();
    };
    engine::Ref<CustomizeColorUIController> color(b.color);
    b.menu->OnCustomizeColorShow = [garage, color, backToMenu] {
        std::string id;
        GameObject* car = ShownCar(garage.get(), &id);
        // Without a car or an editor the menu is shown again, so the player is not left with
        // nothing to press.
        if (!color || !car) return backToMenu();
        // Id, target and OnHide are set on each opening and before Show, since the garage may be
        // showing another car than last time.
        color->carId = id;
        color->target = car->GetComponent<CarCustomizeKeeper>();
        color->OnHide = backToMenu;
        color->Show();
    };
    b.color->OnColorApplied = [garage, color](Color c) {
        if (!color || !color->target) return;
        // Works on a copy and changes one field, so the decal and the wheels stay as they were;
        // the stored look changes only through CommitLook.
        CarCustomizeProperty look = *color->target->property;
        look.mainColor = c;
        CommitLook(color->target->gameObject(), look);
    };

    engine::Ref<CustomizeDecalUIController> decal(b.decal);
    b.menu->OnCustomizeDecalShow = [garage, decal, backToMenu] {
        std::string id;
        GameObject* car = ShownCar(garage.get(), &id);
        if (!decal || !car) return backToMenu();
        decal->carId = id;
        decal->target = car->GetComponent<CarCustomizeKeeper>();
        decal->OnHide = backToMenu;
        decal->Show();
    };
    b.decal->OnApply = [decal](Color c, int index) {
        if (!decal || !decal->target) return;
        CarCustomizeProperty look = *decal->target->property;
        look.decorColor = c;
        // Index 0 means no decal and never reaches the catalogue; index 2, say, stores the id of
        // Decal(2).
        look.decalTextureId = index == 0 ? std::string() : CustomizeCatalogue::Get().Decal(index).id;
        CommitLook(decal->target->gameObject(), look);
    };

    engine::Ref<CustomizeRimUIController> rim(b.rim);
    b.menu->OnCustomizeRimShow = [garage, rim, backToMenu] {
        std::string id;
        GameObject* car = ShownCar(garage.get(), &id);
        if (!rim || !car) return backToMenu();
        auto* keeper = car->GetComponent<CarCustomizeKeeper>();
        auto* visual = car->GetComponent<CarVisualKeeper>();
        const WheelCatalogue& wheels = CustomizeCatalogue::Get().wheels;
        rim->carId = id;
        rim->carObject = car;
        rim->carCustomizeProperty = keeper->property;
        // Starts the editor at what the car wears now. A negative result of the lookup is raised
        // to 0, the first entry, so the panels get a usable index.
        rim->wheelIndex = std::max(0, wheels.WheelIndex(visual->shownWheelId));
        rim->tyreIndex = std::max(0, wheels.TyreIndex(visual->shownTireId));
        rim->chassis = car->transform();
        const engine::Vector3 up = car->transform()->up();
        rim->suspensionDirection = up;
        // Takes the current ride height off along the car's own up axis, which gives the chassis
        // position at height zero. With up = (0, 1, 0), y = 1.0 and a ride height of 0.1, the
        // start is at 0.9.
        rim->chassisStartPosition = car->transform()->position() - up * visual->rideHeight;
        if (rim->oscilation) {
            // The spring rests at that zero height but its object starts where the car stands now.
            rim->oscilation->restPosition = rim->chassisStartPosition;
            rim->oscilation->transform()->set_position(car->transform()->position());
        }
        rim->OnHide = backToMenu;
        rim->Show();
    };
    b.rim->OnApply = [rim](int wheelIndex, float) {
        if (!rim || !rim->carObject || !rim->carCustomizeProperty) return;
        const WheelCatalogue& wheels = CustomizeCatalogue::Get().wheels;
        CarCustomizeProperty look = *rim->carCustomizeProperty;
        // An index outside the catalogue leaves the copied ids alone. Wheel and rim id come from
        // the same entry and must change together.
        if (wheelIndex >= 0 && static_cast<size_t>(wheelIndex) < wheels.wheels.size()) {
            look.wheelId = wheels.wheels[static_cast<size_t>(wheelIndex)].id;
            look.rimId = wheels.wheels[static_cast<size_t>(wheelIndex)].rim;
        }
        // The callback does not carry the tyre, so it is read from the controller at this moment.
        if (rim->tyreIndex >= 0 && static_cast<size_t>(rim->tyreIndex) < wheels.tyres.size())
            look.tireId = wheels.tyres[static_cast<size_t>(rim->tyreIndex)].id;
        CommitLook(rim->carObject.get(), look);
    };
}

}  // namespace

// Gives a reference to the shared record, so a later build shows through it; copy it to keep the
// old one.
const CustomizeBuild& LastCustomizeBuild() { return Last(); }

// Builds everything under `panel` and hands it to the garage. Both pointers must be valid, as they
// are used unchecked at the end. Wire must follow the four builders, and the shared record is
// written last so that it holds the open button too.
CustomizeBuild BuildCustomizePanel(GameObject* panel, GarageController* g) {
    CustomizeBuild b;
    GameObject* root = Fill(panel, "CustomizeCar");
    BuildMenu(b, root, g);
    BuildColorEditor(b, root);
    BuildDecalEditor(b, root);
    BuildRimEditor(b, root);
    Wire(b, g);
    root->SetActive(false);

    // A child of `panel` and not of `root`, so it remains while the customization root is
    // inactive.
    b.openButton = MakeButton(panel, "Customize", "CUSTOMIZE", {-250, 750}, {360, 110}, kOrange, 44, {1, 0});
    engine::Ref<GarageController> garage(g);
    engine::Ref<CustomizeUIController> menu(b.menu);
    b.openButton->onClick.AddListener([garage, menu] {
        if (!garage) return;
        // The garage goes first: the menu lies under `root`, which starts inactive and is given to
        // the garage as goCustomizeCar.
        garage->OnClickCustomize();
        if (menu) menu->Show();
    });
    // The closer sits on the garage panel itself and knows the menu and the three editors; its
    // callback runs the same garage step as BACK on the menu.
    auto* closer = panel->AddComponent<CustomizePanelCloser>();
    closer->screens = {b.menu, b.color, b.decal, b.rim};
    closer->onClosed = [garage] {
        if (garage) garage->OnClickCustomizeBack();
    };
    g->goCustomizeCar = root;
    g->buttonCustomize = b.openButton;
    Last() = b;
    return b;
}

}  // namespace game
