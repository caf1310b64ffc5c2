/*
 * Builds the whole home scene in code: the world with its two cameras, the home panel, the level
 * lists, the garage panel and the economy screens. BuildHomeScene reads the config, makes sure the
 * shared subsystems and the car catalogue exist, then runs the builders in order. Each builder
 * creates its widgets, stores them in the menu or garage component that drives them, and records
 * the buttons in a HomeSceneBuild. Level items and car frames are not created here but through
 * template callbacks left with those components. The finished record is returned and also kept for
 * LastHomeSceneBuild.
 */
#include "content/home_scene/home_scene.h"

#include <filesystem>
#include <fmt/format.h>
#include <algorithm>
#include <functional>

#include "content/capture/level_pictures.h"
#include "content/game_scene/ui_builder.h"
#include "content/home_scene/customize_builder.h"
#include "content/home_scene/home_config.h"
#include "content/home_scene/home_ui_kit.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/ui/event_system.h"
#include "engine/ui/focus_navigator.h"
#include "engine/ui/ui_tweens.h"
#include "game/frontend/boot_services.h"
#include "game/driver/driver_figure.h"
#include "game/frontend/loading_manager.h"
#include "game/capture/capture_car_frame.h"
#include "game/frontend/main_menu_manager.h"
#include "game/frontend/music_player.h"
#include "game/garage/garage_camera_controller.h"
#include "game/garage/garage_controller.h"
#include "game/ui/one_shot_ui_audio_handler.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace game {

namespace {

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vector2;
using engine::Vector3;
using namespace homeui;

// The static inside the function is created on first use, so the record is empty but valid before
// a scene has been built.
HomeSceneBuild& Last() {
    static HomeSceneBuild b;
    return b;
}

// Each call makes its own material, so changing the colour of one object leaves the others alone.
GameObject* MeshObject(const std::string& name, std::shared_ptr<engine::Mesh> mesh, const Color& c,
                       const Vector3& pos) {
    GameObject* go = GameObject::Create(name);
    go->transform()->set_position(pos);
    go->AddComponent<engine::MeshFilter>()->sharedMesh = std::move(mesh);
    auto m = std::make_shared<engine::Material>(engine::shaders::kStandard);
    m->set_color(c);
    m->SetFloat("_Shininess", 0.2f);
    go->AddComponent<engine::MeshRenderer>()->sharedMaterials = {std::move(m)};
    return go;
}

// ---- world ------------------------------------------------------------------------------------------------

struct World {
    // The car on display stands here; the garage gets it as tfCar and the orbit camera as carPos.
    GameObject* spot = nullptr;
    GameObject* stage = nullptr;
    GameObject* homeCamera = nullptr;
    // Sits on the pivot object, while the camera it moves is on the child called CameraHolder.
    GarageCameraController* orbit = nullptr;
    GameObject* road = nullptr;
    GameObject* backdropCar = nullptr;
};

// Sets the sky and light, then creates the ground, stage, road and both cameras. Nothing here
// depends on the config; BuildHomeScene passes the configured camera poses to the menu afterwards.
World BuildWorld() {
    World w;
    engine::RenderSettings::set_skybox(engine::SkyPresets::Make(0));
    engine::RenderSettings::set_ambientLight(Color(0.5f, 0.52f, 0.6f, 1));
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->set_rotation(engine::Quaternion::Euler(45, -35, 0));
    auto* light = sun->AddComponent<engine::Light>();
    light->intensity = 1.0f;
    engine::RenderSettings::set_sun(light);

    engine::PhysicsWorld::Ensure();
    // The garage floor: a round stage on a wide ground.
    GameObject* ground = MeshObject("Ground", engine::Mesh::Plane(120, 120, 4), Color(0.3f, 0.42f, 0.3f, 1), {0, 0, 0});
    auto* floor = ground->AddComponent<engine::BoxCollider>();
    floor->size = Vector3(120, 1, 120);
    // The box is 1 high and centred at -0.5, so it spans y from -1 to 0 and its top lies level
    // with the visible ground.
    floor->center = Vector3(0, -0.5f, 0);
    w.stage = MeshObject("Stage", engine::Mesh::Cylinder(3.2f, 0.06f, 40), Color(0.22f, 0.24f, 0.3f, 1), {0, 0.03f, 0});

    w.spot = GameObject::Create("DisplaySpot");
    w.spot->transform()->set_position({0, 0.1f, 0});

    // The backdrop road behind the stage, and the car that drives along it.
    w.road = MeshObject("Road1", engine::Mesh::Plane(1400, 8, 1), Color(0.25f, 0.25f, 0.28f, 1), {0, 0.02f, 22});

    GameObject* camGo = GameObject::Create("HomeCamera");
    // Both this camera and the garage's holder carry the MainCamera tag, so a lookup by tag alone
    // does not tell them apart. Use the pointers in World.
    camGo->set_tag("MainCamera");
    camGo->transform()->set_position({4.5f, 2.6f, -7.5f});
    camGo->transform()->LookAt({0, 0.6f, 1.5f});
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->fieldOfView = 50;
    cam->keepWidthBelowAspect = 1.0f;  // a portrait window still shows the whole car
    cam->farClipPlane = 600;
    w.homeCamera = camGo;

    GameObject* pivot = GameObject::Create("GarageCameraPivot");
    pivot->transform()->set_position({0, 0.9f, 0});
    GameObject* holder = GameObject::Create("CameraHolder");
    // The false argument keeps the holder's local pose, so it starts exactly at the pivot, 0.9
    // above the ground.
    holder->transform()->SetParent(pivot->transform(), false);
    holder->set_tag("MainCamera");
    auto* orbitCam = holder->AddComponent<engine::Camera>();
    orbitCam->fieldOfView = 50;
    orbitCam->keepWidthBelowAspect = 1.0f;
    orbitCam->farClipPlane = 600;
    w.orbit = pivot->AddComponent<GarageCameraController>();
    w.orbit->cameraPivotTransform = holder->transform();
    w.orbit->carPos = w.spot->transform();
    w.orbit->carBottom = w.stage->transform();
    return w;
}

// ---- interface --------------------------------------------------------------------------------------------

Button* Bound(Button* b, MainMenuManager* m, void (MainMenuManager::*method)()) {
    // The listener holds a Ref and asks it for the menu at each press, so a press after the menu
    // is gone does nothing instead of calling through a dangling pointer.
    engine::Ref<MainMenuManager> ref = m;
    b->onClick.AddListener([ref, method] {
        if (MainMenuManager* t = ref.get()) (t->*method)();
    });
    return b;
}

// Makes one currency box and returns it so the caller can hang the plus button on it. The number's
// label comes back through value, and the menu writes the balance there. The tint matters only for
// the cash mark, since the diamond has its own icon.
GameObject* Balance(GameObject* parent, const std::string& name, Vector2 pos, Color tint, bool diamondMark,
                    Text*& value) {
    GameObject* box = Node(parent, name, {0, 1}, pos, {330, 84});
    Paint(box, kPanel, false);
    if (diamondMark) {
        DiamondIcon(box, {-125, 0}, 40);
    } else {
        GameObject* icon = Centered(box, "Icon", {-125, 0}, {56, 56});
        Paint(icon, tint, false);
        Label(icon, "Mark", "$", 40, {0, 0}, {56, 56});
    }
    value = Label(box, "Value", "0", 44, {20, 0}, {220, 70}, Color::white(), true, engine::TextAnchor::MiddleLeft);
    return box;
}

// Fills the home panel and gives the menu the texts it updates. Sets popupHome, which
// BuildHomeScene later passes to the economy screens as the parent panel.
void BuildHomePanel(HomeSceneBuild& b, MainMenuManager* m, GameObject* root) {
    GameObject* home = Fill(root, "PopupHome");
    GameObject* title = Node(home, "Title", {0.5f, 1}, {0, -210}, {1000, 130});
    Label(title, "Text", "STUNTLINE", 104, {0, 0}, {1000, 130}, kGold);

    Text* cash = nullptr;
    Text* diamond = nullptr;
    GameObject* cashBox = Balance(home, "Cash", {200, -70}, kGreen, false, cash);
    GameObject* diamondBox = Balance(home, "Diamond", {560, -70}, Color(0.35f, 0.85f, 1, 1), true, diamond);
    m->textCash = cash;
    m->textDiamond = diamond;
    b.getCashButton = Bound(MakeButton(cashBox, "GetCash", "+", {135, 0}, {64, 64}, kOrange, 44),
                            m, &MainMenuManager::OnClickGetCash);
    b.getDiamondButton = Bound(MakeButton(diamondBox, "GetDiamond", "+", {135, 0}, {64, 64}, kOrange, 44),
                               m, &MainMenuManager::OnClickGetDiamond);

    GameObject* progress = Node(home, "Progress", {1, 1}, {-220, -70}, {360, 84});
    Paint(progress, kPanel, false);
    Label(progress, "Caption", "TRACKS", 26, {-85, 0}, {170, 60}, kGold);
    m->textTrackUnlocked = Label(progress, "Value", "1/20", 44, {75, 0}, {170, 70});

    b.playButton = Bound(MakeButton(home, "Play", "PLAY", {-330, 230}, {460, 150}, kGreen, 64, {1, 0}), m,
                         &MainMenuManager::OnClickPlay);
    b.garageButton = Bound(MakeButton(home, "Garage", "GARAGE", {330, 230}, {420, 130}, kBlue, 52, {0, 0}), m,
                           &MainMenuManager::OnClickGarage);
    m->textVersion = Label(home, "Version", "Version", 26, {-170, 30}, {320, 40}, Color(1, 1, 1, 0.7f), false,
                           engine::TextAnchor::MiddleRight);
    // Both anchors go to the bottom right corner, so the offset of -170, 30 counts from there and
    // the text keeps its place when the window grows.
    Rt(m->textVersion->gameObject())->set_anchorMin({1, 0});
    Rt(m->textVersion->gameObject())->set_anchorMax({1, 0});
    // The developer cheat: an invisible control over the version label.
    GameObject* cheat = Node(home, "Cheat", {1, 0}, {-170, 30}, {320, 50});
    Paint(cheat, Color(0, 0, 0, 0), true);
    b.cheatButton = Bound(cheat->AddComponent<Button>(), m, &MainMenuManager::OnClickCheat);
    m->popupHome = home;
}

// The level and car pictures, made from the content when first shown (picture_cache.h).
struct Pictures {
    // A Ref, tested before each use: without a board the items still get their first sprite and
    // are simply not registered for a rendered one.
    engine::Ref<PictureBoard> board;
    std::string contentDir;
};

// Builds one entry of a level list. The index gives its place in the row and its picture, while
// the mode tells the picture board which list it belongs to. Title and rewards are placeholders
// until the menu fills them through the TrackUIController.
TrackUIController* MakeLevelItem(engine::Transform* parent, int index, GameMode mode, const Pictures& pictures) {
    GameObject* go = Node(nullptr, "TrackItem", {0, 0.5f}, {0, 0}, {700, 520});
    Rt(go)->SetParent(parent, false);
    // Items stand 785.6 apart and are 700 wide, leaving a gap of 85.6; index 2 lands at 1571.2.
    Rt(go)->set_anchoredPosition({785.6f * static_cast<float>(index), 0});
    auto* item = go->AddComponent<TrackUIController>();
    item->rectTransform = Rt(go);
    item->canvasGroup = Group(go);
    Paint(go, kPanel, true);
    Button* select = go->AddComponent<Button>();
    PlayClickSound(select);
    item->buttonSelect = select;
    GameObject* shot = Centered(go, "Screenshot", {0, 15}, {640, 300});
    Image* img = Paint(shot, Color::white(), false);
    // This sprite is there at once; the board is then given the same image so that it can show the
    // picture made from the level.
    img->sprite = LevelPicture(index);
    img->preserveAspect = true;
    if (pictures.board) AddLevelPicture(*pictures.board, img, pictures.contentDir, mode, index);
    item->imageScreenshot = img;
    item->textTrack = Label(go, "Title", "TRACK", 48, {0, 212}, {640, 70});
    GameObject* reward = Centered(go, "Reward", {0, -185}, {640, 90});
    Label(reward, "CashIcon", "$", 40, {-270, 0}, {50, 60}, kGreen);
    item->textRewardCash = Label(reward, "Cash", "0", 40, {-120, 0}, {240, 60}, Color::white(), true,
                                 engine::TextAnchor::MiddleLeft);
    DiamondIcon(reward, {90, 0}, 30);
    item->textRewardDiamond = Label(reward, "Diamond", "0", 40, {210, 0}, {200, 60}, Color::white(), true,
                                    engine::TextAnchor::MiddleLeft);
    // Unlike the locks of the mode and car frames, this one is left active, so an item looks
    // locked until told otherwise.
    GameObject* lock = Centered(go, "Lock", {0, 15}, {220, 120});
    Paint(lock, Color(0, 0, 0, 0.55f), false);
    Label(lock, "Text", "LOCKED", 38, {0, 0}, {200, 80}, kGold);
    item->goLock = lock;
    // Medal and best time, along the bottom of the picture.
    GameObject* record = Centered(go, "Record", {0, -110}, {640, 50});
    Paint(record, Color(0, 0, 0, 0.6f), false);
    item->textRecord = Label(record, "Text", "", 34, {0, 0}, {620, 46}, kGold);
    // Hidden at first because a level without a result has no medal or time to show.
    record->SetActive(false);
    return item;
}

// Creates one mode card with its progress bar and lock. The button is returned through the
// reference and not bound here, because what it opens depends on the card's index, which only the
// caller knows.
ModeUIFrame* MakeModeFrame(GameObject* parent, const HomeModeFrame& cfg, Vector2 pos, Button*& button) {
    GameObject* go = Centered(parent, "Mode" + cfg.title, pos, {620, 560});
    auto* f = go->AddComponent<ModeUIFrame>();
    f->rectTransform = Rt(go);
    f->canvasGroup = Group(go);
    Image* main = Paint(go, cfg.color, true);
    f->mainImage = main;
    button = go->AddComponent<Button>();
    PlayClickSound(button);
    Label(go, "Title", cfg.title, 64, {0, 180}, {600, 90});
    GameObject* progress = Centered(go, "Progress", {0, -150}, {520, 110});
    f->textProgress = Label(progress, "Text", "0/0", 48, {0, 20}, {500, 60});
    GameObject* barBg = Centered(progress, "Bar", {0, -30}, {480, 24});
    Paint(barBg, Color(0, 0, 0, 0.4f), false);
    GameObject* bar = Fill(barBg, "Fill");
    Image* fill = Paint(bar, kGold, false);
    fill->sprite = Flat("ModeBar");
    // A filled image shows part of itself, so progress is set by a fill amount and the bar's
    // rectangle stays the same.
    fill->type = Image::Type::Filled;
    fill->fillMethod = Image::FillMethod::Horizontal;
    f->imageProgress = fill;
    f->progressObject = progress;
    GameObject* lock = Centered(go, "Lock", {0, -120}, {560, 170});
    Paint(lock, Color(0, 0, 0, 0.6f), false);
    Label(lock, "Caption", "OPEN MORE THAN", 34, {0, 40}, {540, 50}, Color::white());
    f->textLevelUnlock = Label(lock, "Level", "15", 48, {-80, -25}, {100, 60}, kGold, true,
                               engine::TextAnchor::MiddleRight);
    Label(lock, "Suffix", "TRACKS", 34, {60, -25}, {160, 60}, Color::white(), true, engine::TextAnchor::MiddleLeft);
    // The card starts open, with its progress showing; the menu gets lockObject and progressObject
    // to switch between the two.
    lock->SetActive(false);
    f->lockObject = lock;
    return f;
}

// Builds the mode choice and the two level lists inside one popup. All three share the Track
// object as parent, and only the mode choice starts active within it. The lists stay empty here:
// the menu adds items through trackItemTemplate.
void BuildLevelPopup(HomeSceneBuild& b, MainMenuManager* m, GameObject* root, const HomeConfig& cfg,
                     const Pictures& pictures) {
    GameObject* popup = Fill(root, "PopupListLevel");
    Paint(popup, Color(0.02f, 0.04f, 0.1f, 0.93f));
    GameObject* track = Fill(popup, "Track");
    Group(track);
    m->goTrack = track;

    GameObject* modes = Fill(track, "ScrollMode");
    Label(modes, "Header", "CHOOSE A MODE", 64, {0, 420}, {1200, 90}, kGold);
    for (size_t i = 0; i < cfg.modes.size(); ++i) {
        // Centres the row for whatever number of modes: two cards stand at -350 and 350, three at
        // -700, 0 and 700. Cards are 620 wide, so 80 stays free between them.
        const float x = (static_cast<float>(i) - (static_cast<float>(cfg.modes.size()) - 1) / 2) * 700;
        Button* button = nullptr;
        ModeUIFrame* f = MakeModeFrame(modes, cfg.modes[i], {x, -20}, button);
        m->frameModes.emplace_back(f);
        // The index decides, not the title, so swapping the first two modes in the data changes
        // the labels but not what the buttons open.
        if (i == 0) b.modeTrackButton = Bound(button, m, &MainMenuManager::OnClickTrackMode);
        else if (i == 1) b.modeVizuRivozButton = Bound(button, m, &MainMenuManager::OnClickFallMode);
        else Bound(button, m, &MainMenuManager::ShowComingSoon);
    }
    m->goScrollMode = modes;

    // Makes a hidden list and returns its scroll object and its container. The scroll object is
    // what gets shown or hidden; the container is what moves and holds the items.
    auto list = [&](const char* name, const char* header) {
        GameObject* scroll = Fill(track, name);
        Label(scroll, "Header", header, 60, {0, 420}, {1200, 90}, kGold);
        // The 10 x 10 size does not limit the list, as items are placed by offset from the
        // container and reach far beyond it.
        GameObject* content = Node(scroll, "Content", {0, 0.5f}, {0, -20}, {10, 10});
        auto* window = scroll->AddComponent<StripWindow>();
        window->content = Rt(content);
        window->fadeWidth = 400;
        scroll->SetActive(false);
        return std::pair{scroll, Rt(content)};
    };
    auto [trackScroll, trackContent] = list("ScrollTrack", "TRACK");
    auto [vizuScroll, vizuContent] = list("ScrollVizuRivoz", "VIZURIVOZ");
    // The VizuRivoz list gets a fixed start of 140 and no paging buttons; only the Track container
    // is moved by the code below.
    vizuContent->set_anchoredPosition({140, -20});
    m->goScrollTrack = trackScroll;
    m->goScrollVizuRivoz = vizuScroll;
    m->tfTrackUI = trackContent;
    m->tfTrackVizuRivozUI = vizuContent;
    // Items are placed by their index under the list's container.
    engine::Ref<engine::Transform> vizuParent = vizuContent;
    // One template serves both lists, so the parent tells which mode an item is for. The captures
    // are copies, as this function's locals are gone by the time the menu calls it.
    m->trackItemTemplate = [pictures, vizuParent](engine::Transform* parent) {
        const GameMode mode = parent == vizuParent.get() ? GameMode::VizuRivoz : GameMode::Track;
        // The child count is read before the new item is attached, so it equals the item's index:
        // 0 for the first, 1 for the second. Anything else put under the container would shift the
        // levels.
        return MakeLevelItem(parent, parent->childCount(), mode, pictures);
    };
    // Paging through the Track list, one level a press (the list also scrolls itself to the last open level).
    auto page = [trackContent = trackContent, cfg](float dir) {
        // With the default config the first level is at 590 and the last at 19 x -785.6 + 590 =
        // -14336.4. The first is then the larger number, so the bounds are sorted below;
        // std::clamp needs its low bound not to exceed its high one.
        const float first = cfg.trackScrollOffset;
        const float last = static_cast<float>(cfg.track.count - 1) * cfg.trackScrollStep + cfg.trackScrollOffset;
        const float x = trackContent->anchoredPosition().x + dir * cfg.trackScrollStep;
        const float lo = std::min(first, last), hi = std::max(first, last);
        // Stops a scroll still running on the container, as two tweens would otherwise both write
        // its position. SetTarget on the new tween is what lets the next press find it.
        engine::Tween::Kill(trackContent);
        engine::DOAnchorPosX(trackContent, std::clamp(x, lo, hi), 0.25f).SetTarget(trackContent);
    };
    Button* prev = MakeButton(trackScroll, "Previous", "<", {-860, -20}, {110, 160}, Color(0, 0, 0, 0.55f), 72);
    prev->onClick.AddListener([page] { page(-1); });
    Button* next = MakeButton(trackScroll, "Next", ">", {860, -20}, {110, 160}, Color(0, 0, 0, 0.55f), 72);
    next->onClick.AddListener([page] { page(+1); });
    b.listBackButton = Bound(MakeButton(track, "Back", "< BACK", {160, -80}, {260, 100}, kGrey, 40, {0, 1}), m,
                             &MainMenuManager::OnClickBack);
    // Both levels of the popup start off, so showing the lists means activating the popup and this
    // object as well.
    track->SetActive(false);
    popup->SetActive(false);
    m->popupListLevel = popup;
}

// Lays out a caption, a bar and a number at height y. The name labels the row and also prefixes
// the object names, so it should be unique within the panel.
void StatRow(GameObject* parent, const std::string& name, float y, Text*& value, Image*& fill) {
    Label(parent, name + "Label", name, 30, {-170, y}, {180, 44}, kGold, true, engine::TextAnchor::MiddleLeft);
    GameObject* bg = Centered(parent, name + "Bar", {60, y}, {260, 20});
    Paint(bg, Color(1, 1, 1, 0.15f), false);
    GameObject* bar = Fill(bg, "Fill");
    fill = Paint(bar, kOrange, false);
    fill->sprite = Flat(name + "Bar");
    fill->type = Image::Type::Filled;
    fill->fillMethod = Image::FillMethod::Horizontal;
    value = Label(parent, name + "Value", "0", 30, {230, y}, {70, 44}, Color::white(), true,
                  engine::TextAnchor::MiddleRight);
}

// The index is both the frame's place in the strip and the vehicle template it shows, so the strip
// follows the order of the catalogue.
CarUIFrame* MakeCarFrame(engine::Transform* parent, int index, const Pictures& pictures,
                         engine::Ref<GarageController> garage) {
    // May be null for an index without a template; the name, the caption and the paint colour
    // below each have a fallback for that.
    const engine::CarTemplate* t = engine::VehicleSystem::Get().GetTemplate(index);
    GameObject* go = Node(nullptr, t ? "CarFrame_" + t->name : "CarFrame", {0, 0.5f},
                          {148 + 296.0f * static_cast<float>(index), 0}, {270, 170});
    Rt(go)->SetParent(parent, false);
    auto* f = go->AddComponent<CarUIFrame>();
    Group(go);
    Image* bg = Paint(go, Color(0.2f, 0.24f, 0.34f, 0.95f), true);
    f->imageBG = bg;
    Button* button = go->AddComponent<Button>();
    PlayClickSound(button);
    f->button = button;
    GameObject* pic = Centered(go, "Picture", {0, 12}, {240, 120});
    Image* img = Paint(pic, Color::white(), false);
    img->sprite = CarPicture(index, t ? t->look.paint : Color(0.8f, 0.8f, 0.8f, 1));
    img->preserveAspect = true;
    if (pictures.board) AddCarPicture(*pictures.board, img, index, garage);
    f->imgCarFrame = img;
    Label(go, "Name", t ? t->name : "", 24, {0, -66}, {260, 34});
    GameObject* lock = Centered(go, "Lock", {95, 55}, {60, 44});
    Paint(lock, kRed, false);
    Label(lock, "Text", "LOCK", 18, {0, 0}, {60, 44});
    lock->SetActive(false);
    f->lockObject = lock;
    GameObject* sel = Centered(go, "Selected", {0, -88}, {270, 8});
    Paint(sel, kGold, false);
    // The lock and the selection bar both start hidden and are handed to the CarUIFrame, which is
    // where their state is set later.
    sel->SetActive(false);
    f->selectObject = sel;
    return f;
}

// Builds the garage panel and wires it to two owners: the GarageController gets the stats, the
// strip and the unlock buttons, while play, ready and back call the main menu.
void BuildGaragePanel(HomeSceneBuild& b, MainMenuManager* m, GameObject* root, GarageController* g,
                      const HomeConfig& cfg, const Pictures& pictures) {
    GameObject* panel = Fill(root, "PopupGarage");
    // Stats, top left.
    GameObject* info = Node(panel, "CarInfo", {0, 1}, {320, -330}, {540, 330});
    Paint(info, kPanel, false);
    g->textCarName = Label(info, "Name", "", 54, {0, 120}, {500, 70});
    // Shared by the four rows: StatRow overwrites both, so each pair must be stored before the
    // next call.
    Text* t = nullptr;
    Image* f = nullptr;
    StatRow(info, "SPEED", 50, t, f);
    g->textSpeed = t, g->fillSpeed = f;
    StatRow(info, "POWER", -5, t, f);
    g->textPower = t, g->fillPower = f;
    StatRow(info, "BRAKE", -60, t, f);
    g->textBrake = t, g->fillBrake = f;
    StatRow(info, "DRIFT", -115, t, f);
    g->textDrift = t, g->fillDrift = f;
    g->goCarInfo = info;

    // The strip of car frames along the bottom; five frames in view.
    GameObject* strip = Node(panel, "ScrollCar", {0.5f, 0}, {0, 240}, {296.0f * static_cast<float>(cfg.stripVisibleSlots), 190});
    Paint(strip, Color(0, 0, 0, 0.35f), false);
    GameObject* content = Node(strip, "Content", {0, 0.5f}, {0, 0}, {10, 10});
    strip->AddComponent<StripWindow>()->content = Rt(content);
    g->tfCarUI = Rt(content);
    g->goScrollCar = strip;
    // Frames are placed 296 apart by a constant in MakeCarFrame, and the strip's width uses the
    // same number. Keep a changed step in line with both. With five slots the strip is 1480 wide,
    // and the frames of cars 0 to 4 are centred from 148 to 1332.
    g->stripStep = cfg.stripStep;
    g->visibleSlots = cfg.stripVisibleSlots;
    engine::Ref<GarageController> garage = g;
    // As with the level items, the child count before attaching is the index of the car, so the
    // container must hold nothing but frames.
    g->templateCarUI = [pictures, garage](engine::Transform* parent) {
        return MakeCarFrame(parent, parent->childCount(), pictures, garage);
    };

    // Unlock buttons: the label is each button's first child; the cash button's second child is its icon.
    auto unlock = [&](const char* name, const std::string& caption, const char* icon, Color c, int type) {
        // The three buttons share one position, so only one of them should be active at a time.
        // The type passed on to OnClickUnlockCar is 0 for cash, 1 for diamonds and 2 for ads.
        Button* button = MakeButton(panel, name, "", {0, 440}, {380, 110}, c, 44, {0.5f, 0});
        // Must come before the icon, because the garage finds the label and the icon by their
        // order among the children.
        Label(button->gameObject(), "Label", caption, 44, {20, 0}, {260, 90});
        if (type == 1)
            DiamondIcon(button->gameObject(), {-130, 0}, 40);
        else
            Label(button->gameObject(), "Icon", icon, 36, {-130, 0}, {80, 80}, kGold);
        engine::Ref<GarageController> ref = g;
        button->onClick.AddListener([ref, type] {
            if (ref) ref->OnClickUnlockCar(type);
        });
        // Starts hidden; which button applies depends on the car being shown.
        button->gameObject()->SetActive(false);
        return button;
    };
    g->buttonUnlockCarCash = unlock("UnlockCarCash", "0", "$", kGreen, 0);
    g->buttonUnlockCarAds = unlock("UnlockCarAds", "0/0", "AD", kBlue, 2);
    g->buttonUnlockCarDiamond = unlock("UnlockCarDiamond", "0", "<>", Color(0.35f, 0.6f, 0.95f, 1), 1);
    // Only the exact text "cash" gives the cash message; any other currency name is reported as
    // diamonds.
    g->onNotEnough = [](const std::string& currency) {
        LoadingManager::Instance()->ShowMessage(currency == "cash" ? "Not enough cash" : "Not enough diamonds");
    };

    b.garagePlayButton = Bound(MakeButton(panel, "Play", "PLAY", {-250, 450}, {360, 130}, kGreen, 56, {1, 0}), m,
                               &MainMenuManager::OnClickPlayGame);
    b.garageReadyButton = Bound(MakeButton(panel, "Ready", "READY", {-250, 600}, {360, 110}, kBlue, 48, {1, 0}), m,
                                &MainMenuManager::OnClickReady);
    b.garageBackButton = Bound(MakeButton(panel, "Back", "< BACK", {160, -80}, {260, 100}, kGrey, 40, {0, 1}), m,
                               &MainMenuManager::OnClickShowHome);
    // The same two buttons go to the garage as well, so it can control them while their clicks
    // still go to the menu.
    g->buttonPlay = b.garagePlayButton;
    g->buttonReady = b.garageReadyButton;
    BuildCustomizePanel(panel, g);
    panel->SetActive(false);
    m->popupGarage = panel;
}

}  // namespace

// The options are copied into the callback, so the caller's object may go away before the scene is
// loaded. Each load of scene 0 builds everything afresh.
void RegisterHomeScene(engine::SceneManager& scenes, HomeSceneOptions options) {
    scenes.Register(0, "Home", [options](engine::Scene&) { BuildHomeScene(options); });
}

// Returns a reference to the shared record, which the next build overwrites. Its pointers belong
// to the scene of that build, so do not keep them across a scene load.
const HomeSceneBuild& LastHomeSceneBuild() { return Last(); }

// The order of the steps matters: subsystems and catalogue first, then the world, the canvas with
// the menu and garage components, the panels that fill them in, and last what needs the finished
// panels. A failed config or catalogue is logged and the build goes on.
HomeSceneBuild BuildHomeScene(const HomeSceneOptions& options) {
    HomeSceneBuild b;
    HomeConfig cfg;
    auto loaded = LoadHomeConfig(options.contentDir);
    if (loaded.ok()) {
        cfg = *loaded;
    } else {
        b.configError = loaded.error;
        engine::Log::Error("Home scene: {}; using the built-in layout", loaded.error);
        // The other fields have defaults in HomeConfig, but the list of modes starts empty, so
        // without this line there would be no mode to choose.
        cfg.modes = {{"TRACK", Color(0.16f, 0.47f, 0.93f, 1)}, {"VIZURIVOZ", Color(0.96f, 0.58f, 0.12f, 1)}};
    }
    engine::Engine& eng = engine::Engine::Current();
    // The event system belongs to the engine and not to the scene, so it is added only when none
    // is there yet.
    if (!eng.FindSubsystem<engine::EventSystem>()) eng.EmplaceSubsystem<engine::EventSystem>();
    engine::VehicleSystem& vehicles = engine::VehicleSystem::Get();
    // The catalogue is read only while it is empty, so coming back to this scene does not load the
    // cars again.
    if (vehicles.templateCount() == 0) {
        auto cars = vehicles.LoadCatalogue((std::filesystem::path(options.contentDir) / "cars").string());
        if (!cars.ok()) engine::Log::Error("Home scene: {}", cars.error);
    }
    // Installed before the backdrop car is spawned at the end of this function, so that car can
    // get its driver too.
    vehicles.onCarBuilt = [](engine::CarController& car) { SeatDriver(car); };

    BuildLoadingManager();
    StartProcessServices();  // analytics and both ad managers, once per process
    World w = BuildWorld();

    // Like the game's interface: the 1920 x 1080 layout scales by the narrower side of the window, so a portrait
    // or a very wide window gets more room and no widgets overlap.
    engine::Canvas* canvas = MakeCanvas("HomeCanvas", 20, engine::ScreenMatchMode::Expand);
    GameObject* root = canvas->gameObject();
    CreateOneShotUIAudioHandler();
    auto* m = root->AddComponent<MainMenuManager>();
    m->trackList = cfg.track;
    m->vizuRivozList = cfg.vizuRivoz;
    m->titleDelay = cfg.titleDelay;
    m->titleFill = cfg.titleFill;
    m->loadingWait = cfg.loadingWait;
    m->trackScrollStep = cfg.trackScrollStep;
    m->trackScrollOffset = cfg.trackScrollOffset;
    m->startCameraLocalPos = cfg.homeCameraPosition;
    m->startCameraRotation = cfg.homeCameraRotation;
    m->garageCameraLocalPos = cfg.garageCameraPosition;
    m->garageCameraRotation = cfg.garageCameraRotation;
    m->backdropCarTravel = cfg.backdropTravel;
    m->backdropCarLoop = cfg.backdropLoopSeconds;
    m->cameraController = w.orbit;
    w.orbit->distanceScale = cfg.cameraDistanceScale;
    m->cameraHome = w.homeCamera;
    m->goRoad1 = w.road;
    // Playback does not begin with the scene; the menu receives the source and can start it when
    // it is due.
    m->bgMusic = CreateMusic(options.contentDir, MusicSet::Home, /*playOnStart=*/false)->source;

    GameObject* garageGo = GameObject::Create("GarageController");
    auto* g = garageGo->AddComponent<GarageController>();
    g->tfCar = w.spot->transform();
    m->garage = g;

    Pictures pictures;
    // Must be set before the panels are built, because the template callbacks take a copy of
    // Pictures and would not see a board added later.
    pictures.board = root->AddComponent<PictureBoard>();
    pictures.contentDir = options.contentDir;
    BuildHomePanel(b, m, root);
    BuildLevelPopup(b, m, root, cfg, pictures);
    BuildGaragePanel(b, m, root, g, cfg, pictures);
    // Comes after the home and garage builders because they set popupHome and popupGarage, and it
    // adds its buttons to those panels.
    b.economy = BuildEconomyScreens(options.contentDir, root, m, m->popupHome.get(), m->popupGarage.get());
    if (kDeveloperBuild) {
        // The designers' capture keys in the garage (Space: every car; A: the next track picture).
        auto* capture = garageGo->AddComponent<CaptureCarFrame>();
        capture->garageController = g;
        capture->trackPicture = [dir = options.contentDir](int id) {
            std::string error;
            // Track pictures are numbered from 1 and level files from 0, so id 1 asks for level 0.
            // An empty path means the level was not found, and the error text is returned in place
            // of a texture.
            const std::string file = LevelFilePath(dir, GameMode::Track, id - 1, &error);
            return file.empty() ? Picture{nullptr, error} : MakeLevelPicture(file);
        };
    }
    b.pictures = pictures.board.get();
    auto* back = root->AddComponent<HomeBackKey>();
    // The back key works with the very buttons on screen, so it is set up once the panels have
    // created them.
    back->garageBack = b.garageBackButton;
    back->listBack = b.listBackButton;
    // Keys and gamepads: a focus frame over whatever buttons are on screen (above the menus, below the loading
    // panel and the ads).
    b.navigator = engine::FocusNavigator::Create(900);
    // Added to the root after the panels and popups so that a hint is drawn above them; hidden
    // until there is something to say.
    m->tempText = Label(root, "HintText", "", 56, {0, 200}, {1400, 90});
    m->tempText->gameObject()->SetActive(false);

    // The backdrop car: a copy of the first car beside the road, moved by the menu along it from before the
    // camera's view to far past it (no physics of its own).
    if (vehicles.templateCount() > 0) {
        // Half the travel to the left of the centre: the default 463.5 gives -231.75, so a full
        // run ends at 231.75. The car shares the road's z of 22 and is turned 90 degrees to face
        // along it.
        const float startX = -cfg.backdropTravel / 2;
        if (engine::CarController* car =
                vehicles.Spawn(0, {startX, 0.6f, 22}, engine::Quaternion::Euler(0, 90, 0), false, false, false)) {
            // The controller is switched off and the body made kinematic, so neither driving code
            // nor gravity works against the menu, which sets the car's position itself.
            car->set_enabled(false);
            if (auto* rb = car->GetComponent<engine::Rigidbody>()) rb->isKinematic = true;
            m->goCarHome = car->gameObject();
        }
    }

    b.menu = m;
    b.garage = g;
    b.orbit = w.orbit;
    // Stored last, when the record is complete. It is a copy, so later changes to the returned
    // value do not show up in LastHomeSceneBuild.
    Last() = b;
    return b;
}

}  // namespace game
