/*
 * Builds two scenes entirely in code, without loading a level. BuildDemoScene sets up sky, light,
 * camera, shapes, particles and a clickable interface, and returns the layout rectangles it used.
 * BuildManyMeshesScene fills a square grid with objects that share a few meshes and materials.
 * Both go through MeshObject and Lit for their solid objects, while Widget places the interface in
 * one common coordinate system. After building, two small components animate the cube and the ring
 * on every update.
 */
#include "content/demo/demo_scene.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/render/blob_shadow.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace game {

using namespace engine;

namespace {

// Turns its object about the world's up axis.
class DemoSpinner : public Component {
    STL_COMPONENT(DemoSpinner)
public:
    float degreesPerSecond = 45.0f;
    // Scaling by deltaTime keeps the speed independent of the frame rate: 45 degrees per second is
    // a full turn in 8 seconds. World space keeps the axis upright however the object is tilted.
    void Update() override { transform()->Rotate(Vector3::up(), degreesPerSecond * Time::deltaTime(), Space::World); }
};

// Fills a radial image over and over.
class DemoProgress : public Component {
    STL_COMPONENT(DemoProgress)
public:
    float secondsPerTurn = 4.0f;
    void Update() override {
        // Repeat wraps the elapsed turns into the range from 0 up to but not including 1. At 5
        // seconds with 4 seconds per turn, 1.25 turns become a fill of 0.25. Without an Image on
        // the object nothing happens.
        if (auto* img = GetComponent<Image>())
            img->set_fillAmount(Mathf::Repeat(static_cast<float>(Time::time()) / secondsPerTurn, 1.0f));
    }
};

// Mesh and material are shared pointers, so many objects can use the same ones; a later change to
// a shared material shows on all of them.
GameObject* MeshObject(const std::string& name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat,
                       const Vector3& pos) {
    GameObject* go = GameObject::Create(name);
    go->transform()->set_position(pos);
    go->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
    go->AddComponent<MeshRenderer>()->sharedMaterials = {std::move(mat)};
    return go;
}

// Each call makes a new material, so recolouring one object's material leaves the others alone.
std::shared_ptr<Material> Lit(const Color& c, float shininess = 0.3f) {
    auto m = std::make_shared<Material>(shaders::kStandard);
    m->set_color(c);
    m->SetFloat("_Shininess", shininess);
    return m;
}

// Both rectangles are given in the same screen-wide reference units, and the parent's corner is
// subtracted to get the local position. An icon at (320, 665) in a button at (300, 650) lands at
// (20, 15). Only the corner of parentRect is read, and it must match where the parent really
// stands.
RectTransform* Widget(const std::string& name, Transform* parent, const Rect& r /* reference units, lower left */,
                      const Rect& parentRect) {
    GameObject* go = GameObject::CreateUI(name);
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetParent(parent, false);
    // Anchors and pivot all sit in the lower left corner, so the anchored position is simply the
    // distance between the two corners.
    rt->set_anchorMin(Vector2(0, 0));
    rt->set_anchorMax(Vector2(0, 0));
    rt->set_pivot(Vector2(0, 0));
    rt->set_sizeDelta(Vector2(r.width, r.height));
    rt->set_anchoredPosition(Vector2(r.x - parentRect.x, r.y - parentRect.y));
    return rt;
}

// A round badge picture: a soft-edged disc with a diagonal gradient (made in code, rows from the top).
std::shared_ptr<Sprite> BadgeSprite() {
    const int n = 64;
    // Four bytes per pixel, red, green, blue and alpha: 64 x 64 x 4 makes 16384 bytes.
    std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Samples are taken at pixel centres and mapped to -1..1, so column 0 gives -0.984 and
            // column 63 gives 0.984, and the disc is symmetric.
            float fx = (static_cast<float>(x) + 0.5f) / n * 2 - 1, fy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
            float r = std::sqrt(fx * fx + fy * fy);
            // Opaque up to a radius of 11/12, then fading to zero at radius 1, an edge of about
            // 2.7 pixels. The clamp is needed because the raw value is near 12 in the middle and
            // negative in the corners, which would not fit a byte.
            float a = Mathf::Clamp01((1.0f - r) * 12.0f);
            // The difference runs from -2 to 2, so t stays within 0..1. Rows start at the top, so
            // t is near 0 at the lower left and near 1 at the upper right.
            float t = (fx - fy) * 0.25f + 0.5f;
            uint8_t* p = &px[(static_cast<size_t>(y) * n + static_cast<size_t>(x)) * 4];
            p[0] = static_cast<uint8_t>(255 * Mathf::Lerp(1.0f, 0.95f, t));
            p[1] = static_cast<uint8_t>(255 * Mathf::Lerp(0.75f, 0.35f, t));
            p[2] = static_cast<uint8_t>(255 * Mathf::Lerp(0.2f, 0.1f, t));
            p[3] = static_cast<uint8_t>(255 * a);
        }
    return Sprite::FromPixels("badge", n, n, std::move(px));
}

}  // namespace

DemoSceneInfo BuildDemoScene() {
    DemoSceneInfo info;
    Engine& eng = Engine::Current();
    // Added only when the engine has none yet, so an event system that is already running is kept
    // and not doubled.
    if (!eng.FindSubsystem<EventSystem>()) eng.EmplaceSubsystem<EventSystem>();

    // Sky and light.
    RenderSettings::set_skybox(SkyPresets::Make(0));
    RenderSettings::set_ambientLight(Color(0.42f, 0.45f, 0.52f, 1.0f));
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->set_rotation(Quaternion::Euler(50, -30, 0));
    auto* light = sun->AddComponent<Light>();
    light->intensity = 1.0f;
    RenderSettings::set_sun(light);

    // Camera: looks at the red cube from behind and above.
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->set_tag("MainCamera");
    camGo->transform()->set_position(Vector3(0, 3.5f, -9));
    // LookAt works from the current position, so the position has to be set first.
    camGo->transform()->LookAt(Vector3(0, 0.75f, 0));
    auto* cam = camGo->AddComponent<Camera>();
    cam->fieldOfView = 55;
    cam->farClipPlane = 500;

    // Ground and road.
    MeshObject("Ground", Mesh::Plane(80, 80, 4), Lit(Color(0.33f, 0.52f, 0.28f, 1), 0.05f), Vector3(0, 0, 0));
    auto road = std::make_shared<Material>(shaders::kTrack);
    road->SetColor("_ColorA", Color(0.32f, 0.32f, 0.34f, 1));
    road->SetColor("_ColorB", Color(0.40f, 0.40f, 0.42f, 1));
    road->SetVector("_MaskTex_ST", Vector4(1, 12, 0, 0));
    // Raised 0.01 above the ground plane, since two surfaces at the same height would flicker
    // through each other.
    MeshObject("Road", Mesh::Plane(4, 60, 1), road, Vector3(0, 0.01f, 10));

    // Shapes.
    auto paint = std::make_shared<Material>(shaders::kCarPaint);
    paint->SetColor("_MainColor", kCubeColor);
    paint->SetFloat("_Shininess", 0.7f);
    // The centre stands at half the edge length, 0.75 for a 1.5 cube, so the cube rests on the
    // ground.
    GameObject* cube = MeshObject("Red Cube", Mesh::Cube(1.5f), paint, Vector3(0, 0.75f, 0));
    cube->AddComponent<DemoSpinner>();
    cube->AddComponent<BlobShadow>()->size = Vector2(2.4f, 2.4f);
    // The shadow lies 0.02 above the ground, from 0.75 - 0.73, which also clears the road at 0.01.
    // The sphere (0.9 - 0.88) and the cylinder (1.0 - 0.98) keep the same gap, so moving a shape
    // vertically means changing its offset too.
    cube->GetComponent<BlobShadow>()->offset = Vector3(0, -0.73f, 0);

    GameObject* sphere = MeshObject("Blue Sphere", Mesh::Sphere(0.9f), Lit(Color(0.15f, 0.35f, 0.9f, 1), 0.8f),
                                    Vector3(-3.2f, 0.9f, 1.5f));
    sphere->AddComponent<BlobShadow>()->size = Vector2(2.0f, 2.0f);
    sphere->GetComponent<BlobShadow>()->offset = Vector3(0, -0.88f, 0);
    GameObject* cyl = MeshObject("Yellow Cylinder", Mesh::Cylinder(0.6f, 2.0f), Lit(Color(0.95f, 0.8f, 0.15f, 1)),
                                 Vector3(3.4f, 1.0f, 2.5f));
    cyl->AddComponent<BlobShadow>()->size = Vector2(1.6f, 1.6f);
    cyl->GetComponent<BlobShadow>()->offset = Vector3(0, -0.98f, 0);
    MeshObject("Green Box", Mesh::Box(Vector3(2, 0.6f, 1.2f)), Lit(Color(0.2f, 0.75f, 0.35f, 1)),
               Vector3(-1.5f, 0.3f, 5));

    // Fire with smoke above it.
    GameObject* fire = GameObject::Create("Fire");
    fire->transform()->set_position(Vector3(5.5f, 0.1f, 6));
    fire->transform()->set_rotation(Quaternion::Euler(-90, 0, 0));  // the cone opens upwards
    auto* flames = fire->AddComponent<ParticleSystem>();
    ParticlePresets::Fire(*flames);
    // Set after the preset, so that nothing the preset writes can replace these values. A fixed
    // seed starts the flames from the same random sequence on each run.
    flames->randomSeed = 7;
    flames->playOnAwake = true;
    GameObject* smokeGo = GameObject::Create("Smoke");
    smokeGo->transform()->SetParent(fire->transform(), false);
    // The parent is pitched by -90 degrees, so its local z axis points up: the smoke starts 1.2
    // above the fire, at a world height of 1.3.
    smokeGo->transform()->set_localPosition(Vector3(0, 0, 1.2f));
    auto* smoke = smokeGo->AddComponent<ParticleSystem>();
    ParticlePresets::Smoke(*smoke);
    smoke->randomSeed = 11;
    smoke->playOnAwake = true;

    // Interface.
    GameObject* canvasGo = GameObject::CreateUI("Canvas");
    canvasGo->AddComponent<Canvas>();
    auto* scaler = canvasGo->AddComponent<CanvasScaler>();
    scaler->referenceResolution = Vector2(1920, 1080);
    scaler->matchWidthOrHeight = 0.5f;
    // A full-screen root whose lower-left is the reference origin, so the layout below uses plain coordinates.
    auto* canvasRt = static_cast<RectTransform*>(canvasGo->transform());
    GameObject* rootGo = GameObject::CreateUI("Root");
    auto* root = static_cast<RectTransform*>(rootGo->transform());
    root->SetParent(canvasRt, false);
    root->set_anchorMin(Vector2(0, 0));
    root->set_anchorMax(Vector2(1, 1));
    root->set_sizeDelta(Vector2(0, 0));
    root->set_anchoredPosition(Vector2(0, 0));
    // Widget reads only the corner of the parent's rectangle, so a zero size is enough for the
    // root.
    const Rect screenRect(0, 0, 0, 0);

    // The rectangle comes from info, which is returned to the caller, so the reported layout and
    // the built one agree.
    RectTransform* panel = Widget("Panel", root, info.panel, screenRect);
    panel->gameObject()->AddComponent<Image>()->color = kPanelColor;

    RectTransform* badge = Widget("Badge", panel, Rect(90, 830, 180, 180), info.panel);
    auto* badgeImg = badge->gameObject()->AddComponent<Image>();
    badgeImg->sprite = BadgeSprite();
    badgeImg->preserveAspect = true;

    RectTransform* title = Widget("Title", panel, info.title, info.panel);
    auto* titleText = title->gameObject()->AddComponent<Text>();
    titleText->text = "STUNTLINE";
    titleText->fontName = "DejaVuSans";
    titleText->fontSize = 72;
    titleText->alignment = TextAnchor::MiddleLeft;
    titleText->color = Color::white();
    auto* outline = title->gameObject()->AddComponent<Outline>();
    outline->effectColor = Color(0, 0, 0, 0.9f);
    outline->effectDistance = Vector2(3, -3);

    RectTransform* line = Widget("Subtitle", panel, Rect(300, 830, 440, 60), info.panel);
    auto* lineText = line->gameObject()->AddComponent<Text>();
    lineText->text = "Stunt tracks, <color=#FFC83C>loops</color> and <b>ramps</b>";
    lineText->fontSize = 30;
    lineText->alignment = TextAnchor::MiddleLeft;
    lineText->color = Color(0.85f, 0.9f, 1.0f, 1.0f);

    RectTransform* ringBack = Widget("Ring Back", panel, Rect(100, 640, 140, 140), info.panel);
    ringBack->gameObject()->AddComponent<Image>()->color = Color(1, 1, 1, 0.15f);
    // Same rectangle as the backing and created after it, so the moving ring is drawn on top.
    RectTransform* ring = Widget("Ring", panel, Rect(100, 640, 140, 140), info.panel);
    auto* ringImg = ring->gameObject()->AddComponent<Image>();
    ringImg->color = Color(0.3f, 0.85f, 1.0f, 1.0f);
    ringImg->type = Image::Type::Filled;
    ringImg->fillMethod = Image::FillMethod::Radial360;
    ringImg->fillOrigin = 2;
    // This is just the starting value; DemoProgress overwrites it on its first update.
    ringImg->set_fillAmount(0.65f);
    ring->gameObject()->AddComponent<DemoProgress>();

    RectTransform* button = Widget("Play Button", panel, Rect(300, 650, 420, 130), info.panel);
    auto* buttonImg = button->gameObject()->AddComponent<Image>();
    buttonImg->color = Color(0.98f, 0.55f, 0.12f, 1.0f);
    auto* btn = button->gameObject()->AddComponent<Button>();
    // The second rectangle repeats the button's own and must change with it. The icon is 100 high
    // in a button of 130, which leaves 15 above and below.
    RectTransform* icon = Widget("Icon", button, Rect(320, 665, 100, 100), Rect(300, 650, 420, 130));
    auto* iconText = icon->gameObject()->AddComponent<Text>();
    iconText->fontName = "FontAwesome";
    iconText->text = "\xEF\x81\x8B";  // U+F04B, the "play" icon
    iconText->fontSize = 64;
    iconText->alignment = TextAnchor::MiddleCenter;
    // Text that ignored this would catch the press itself; with it off, the press reaches the
    // button's image beneath.
    iconText->raycastTarget = false;
    // Starts 120 from the button's left edge, exactly where the icon ends, and stops 10 short of
    // the right edge.
    RectTransform* label = Widget("Label", button, Rect(420, 650, 290, 130), Rect(300, 650, 420, 130));
    auto* labelText = label->gameObject()->AddComponent<Text>();
    labelText->text = "PLAY";
    labelText->fontSize = 56;
    labelText->alignment = TextAnchor::MiddleCenter;
    labelText->raycastTarget = false;
    int clicks = 0;
    // The listener may outlive the label, so it holds a Ref and tests it on each click.
    Ref<Text> labelRef = labelText;
    // The count is captured by value and lives inside the listener, which is why the lambda is
    // mutable; the local variable stays 0. The first click shows PLAYED 1.
    btn->onClick.AddListener([labelRef, clicks]() mutable {
        ++clicks;
        if (Text* t = labelRef.get()) t->text = "PLAYED " + std::to_string(clicks);
    });
    return info;
}

// Lays out count objects in rows over the ground, with the camera drawn back in proportion to the
// grid. A materials value below 1 is treated as 1.
void BuildManyMeshesScene(int count, int materials) {
    RenderSettings::set_skybox(SkyPresets::Make(1));
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->set_rotation(Quaternion::Euler(45, 30, 0));
    RenderSettings::set_sun(sun->AddComponent<Light>());
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->set_tag("MainCamera");
    auto* cam = camGo->AddComponent<Camera>();
    cam->farClipPlane = 400;
    // The smallest square grid that holds all items: 100 items give a side of 10, 101 give 11. The
    // lower bound of 1 covers a count of zero, since side is also a divisor below.
    const int side = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count)))));
    // A side of 10 puts the camera at height 9 and 6 units in front of the first row, looking at a
    // point 5 units into the grid.
    camGo->transform()->set_position(Vector3(0, static_cast<float>(side) * 0.9f, -static_cast<float>(side) * 0.6f));
    camGo->transform()->LookAt(Vector3(0, 0, static_cast<float>(side) * 0.5f));

    // These four meshes are shared by all items, so raising count adds objects but no geometry.
    std::vector<std::shared_ptr<Mesh>> meshes = {Mesh::Cube(0.8f), Mesh::Sphere(0.45f, 8, 12), Mesh::Cylinder(0.4f, 0.8f, 12),
                                                 Mesh::Box(Vector3(0.9f, 0.4f, 0.6f))};
    std::vector<std::shared_ptr<Material>> mats;
    // At least one material is made because the list's size is used as a modulus below. Hues are i
    // divided by the number of materials, so four give 0, 0.25, 0.5 and 0.75; a hue of 1 would
    // repeat the first red.
    for (int i = 0; i < std::max(1, materials); ++i)
        mats.push_back(Lit(Color::HSVToRGB(static_cast<float>(i) / static_cast<float>(std::max(1, materials)), 0.7f, 0.9f)));
    for (int i = 0; i < count; ++i) {
        // Items fill a row before starting the next. With a side of 10, item 13 is column 3 of row
        // 1 and stands at x = (3 - 5) * 1.2 = -2.4 and z = 1.2.
        int gx = i % side, gz = i / side;
        // Mesh and material cycle separately: with 3 materials all 12 pairings appear, while with
        // 4 each mesh keeps a single colour.
        MeshObject("Item " + std::to_string(i), meshes[static_cast<size_t>(i) % meshes.size()],
                   mats[static_cast<size_t>(i) % mats.size()],
                   Vector3((static_cast<float>(gx) - static_cast<float>(side) * 0.5f) * 1.2f, 0.4f,
                           static_cast<float>(gz) * 1.2f));
    }
}

}  // namespace game
