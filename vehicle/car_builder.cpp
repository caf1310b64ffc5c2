#include "vehicle/car_builder.h"

#include <array>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "vehicle/car_audio.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_damage.h"
#include "vehicle/car_mesh.h"
#include "vehicle/car_wheel.h"

namespace engine {

namespace {
const char* const kWheelObjectNames[kWheelCount] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
// Brake disc radius as a share of the rim's.
constexpr float kDiscRadiusShare = 0.78f;
constexpr float kTyreShowsPastBody = 0.07f;  // metres of tread outside the body's side, so it shows from behind

// What every part of one car being built shares.
struct CarBuild {
    const CarTemplate& t;
    bool asTemplate;
    int layer;

    GameObject* Make(const std::string& name) const {
        return asTemplate ? GameObject::CreateTemplate(name) : GameObject::Create(name);
    }
};

struct WheelMaterials {
    std::shared_ptr<Material> tyre, rim, disc;
};

int CarLayer(const CarTemplate& t) {
    int layer = LayerMask::NameToLayer(t.layer);
    if (layer < 0) {
        Log::Error("{}: layer \"{}\" is not defined; the car uses layer Default", t.sourcePath, t.layer);
        layer = 0;
    }
    return layer;
}

Rigidbody* AddCarBody(GameObject* root, const CarTemplate& t) {
    auto* rb = root->AddComponent<Rigidbody>();
    rb->mass = t.mass;
    rb->drag = 0.01f;
    rb->angularDrag = 0.05f;
    rb->interpolation = RigidbodyInterpolation::Interpolate;
    rb->set_centerOfMass(t.centerOfMass);

    auto* bodyBox = root->AddComponent<BoxCollider>();
    bodyBox->center = t.body.center;
    bodyBox->size = t.body.size;
    return rb;
}

// The body material carries the two colours the garage repaints ("_MainColor" body, "_DecalColor" decal) as
// well as the base colour, so a per-renderer override of either shows on the car.
std::shared_ptr<Material> MakeBodyMaterial(const CarTemplate& t) {
    const Color bodyColor = t.look.paint;
    auto bodyMaterial = std::make_shared<Material>(shaders::kCarPaint);
    bodyMaterial->name = t.name + " Body";
    bodyMaterial->set_color(bodyColor);
    bodyMaterial->SetColor("_MainColor", bodyColor);
    bodyMaterial->SetColor("_DecalColor", Color(1, 1, 1, 1));
    return bodyMaterial;
}

WheelMaterials MakeWheelMaterials(const CarTemplate& t) {
    WheelMaterials m;
    m.tyre = std::make_shared<Material>();
    m.tyre->name = "Tyre";
    m.tyre->set_color(Color(0.12f, 0.12f, 0.13f, 1.0f));
    m.rim = std::make_shared<Material>();
    m.rim->name = "Rim";
    m.rim->set_color(t.look.rim);
    m.rim->SetFloat("_Shininess", 0.8f);
    m.disc = std::make_shared<Material>();
    m.disc->name = "Brake Disc";
    m.disc->set_color(Color(0.35f, 0.34f, 0.33f, 1.0f));
    return m;
}

// The body's other slots: glass, dark trim, head and tail lights (car_mesh.h).
std::array<std::shared_ptr<Material>, kBodySubmeshCount> MakeDetailMaterials(const CarTemplate& t) {
    auto material = [](const char* name, Color c, Color glow, float shininess) {
        auto mat = std::make_shared<Material>();
        mat->name = name;
        mat->set_color(c);
        mat->SetColor("_EmissionColor", glow);
        mat->SetFloat("_Shininess", shininess);
        return mat;
    };
    std::array<std::shared_ptr<Material>, kBodySubmeshCount> m{};
    // Tinted, see-through glass: the driver shows through the windows.
    m[kBodyGlass] = material("Car Glass", Color(0.1f, 0.14f, 0.2f, 0.35f), Color(0.02f, 0.03f, 0.05f, 0), 0.9f);
    m[kBodyGlass]->set_shader(shaders::kTransparent);
    m[kBodyGlass]->doubleSided = true;
    m[kBodyTrim] = material("Car Trim", Color(0.07f, 0.07f, 0.08f, 1), Color(0, 0, 0, 0), 0.2f);
    m[kBodyHeadlight] = material("Headlight", Color(1.0f, 0.96f, 0.82f, 1), Color(0.55f, 0.52f, 0.42f, 0), 0.8f);
    m[kBodyTaillight] = material("Taillight", Color(0.85f, 0.05f, 0.05f, 1), Color(0.45f, 0.02f, 0.02f, 0), 0.6f);
    m[kBodyAccent] = material("Car Accent", t.look.accent, Color(0, 0, 0, 0), 0.5f);
    m[kBodyChrome] = material("Car Chrome", Color(0.78f, 0.8f, 0.83f, 1), Color(0.05f, 0.05f, 0.06f, 0), 0.95f);
    return m;
}

DeformableMesh* AddBodyMesh(GameObject* root, const CarTemplate& t, std::shared_ptr<Material> bodyMaterial,
                            const std::array<std::shared_ptr<Material>, kBodySubmeshCount>& detailMaterials) {
    root->AddComponent<MeshFilter>();
    auto* bodyRenderer = root->AddComponent<MeshRenderer>();
    bodyRenderer->sharedMaterials.assign(detailMaterials.begin(), detailMaterials.end());
    bodyRenderer->sharedMaterials[kBodyPaint] = bodyMaterial;
    auto* mesh = root->AddComponent<DeformableMesh>();
    mesh->sourceMesh = BuildCarBodyMesh(t);
    root->GetComponent<MeshFilter>()->sharedMesh = mesh->sourceMesh;
    return mesh;
}

CollisionSparks* AddSparks(const CarBuild& b, GameObject* root) {
    auto* sparks = root->AddComponent<CollisionSparks>();
    GameObject* sparksObject = b.Make("Sparks");
    sparksObject->transform()->SetParent(root->transform(), false);
    auto* ps = sparksObject->AddComponent<ParticleSystem>();
    ParticlePresets::Sparks(*ps);
    ps->bursts.clear();
    sparks->system = ps;
    return sparks;
}

void AddCabin(const CarBuild& b, GameObject* root) {
    GameObject* cabin = b.Make("Cabin");
    cabin->set_tag(b.t.cabin.tag);
    cabin->set_layer(b.layer);
    cabin->transform()->SetParent(root->transform(), false);
    auto* cabinBox = cabin->AddComponent<BoxCollider>();
    cabinBox->center = b.t.cabin.center;
    cabinBox->size = b.t.cabin.size;
}

CarWheel* AddWheel(const CarBuild& b, int i, GameObject* wheelsRoot, CarController* car, const WheelMaterials& mats) {
    const CarTemplate& t = b.t;
    GameObject* wo = b.Make(kWheelObjectNames[i]);
    // Not the player's tag: a wheel that came off must not pass checkpoints or win levels.
    wo->set_layer(b.layer);
    wo->transform()->SetParent(wheelsRoot->transform(), false);
    auto* w = wo->AddComponent<CarWheel>();
    w->index = i;
    w->params = t.wheels[static_cast<size_t>(i)];
    w->restLength = t.suspension.restLength;
    const bool front = i < 2;
    w->steers = front;
    w->drives = t.transmission.drive == DriveType::All || (front == (t.transmission.drive == DriveType::Front));
    w->handbrakes = !front;
    w->mass = kLooseWheelMass;
    w->car = car;
    w->mesh = BuildWheelMesh(w->params.radius, w->params.width);
    // The wheel object is the mount the suspension moves and the wheel spins; its look hangs below it in the
    // layout the garage's wheel screens expect: first child the rim (whose own first child is the brake
    // disc), second child the tyre.
    auto visual = [&](const std::string& name, Transform* parent, std::shared_ptr<Mesh> m,
                      std::shared_ptr<Material> mat) {
        GameObject* v = b.Make(name);
        v->set_layer(b.layer);
        v->transform()->SetParent(parent, false);
        v->AddComponent<MeshFilter>()->sharedMesh = std::move(m);
        v->AddComponent<MeshRenderer>()->set_sharedMaterial(std::move(mat));
        return v;
    };
    const float rimRadius = w->params.radius * t.look.rimShare;
    GameObject* rim = visual("Rim", wo->transform(),
                             BuildRimMesh(rimRadius, w->params.width * 1.04f, t.look.rimSpokes), mats.rim);
    visual("BrakeDisc", rim->transform(), BuildWheelMesh(rimRadius * kDiscRadiusShare, w->params.width * 0.25f),
           mats.disc);
    GameObject* tyre = visual("Tyre", wo->transform(), w->mesh, mats.tyre);
    // Wheels a player can see from behind: where the tyre's outer face would sit inside the body's side, the
    // look of the wheel (rim and tyre) is set out to just past it. The suspension point, the ray and a loose
    // wheel's collider stay where the car file puts them; only the look moves.
    const float outer = std::fabs(w->params.position.x) + w->params.width * 0.5f;
    const float setOut = std::max(0.0f, t.body.size.x * 0.5f + kTyreShowsPastBody - outer);
    if (setOut > 0) {
        const Vector3 out{w->params.position.x < 0 ? -setOut : setOut, 0, 0};
        rim->transform()->set_localPosition(out);
        tyre->transform()->set_localPosition(out);
    }
    w->UpdateVisual();
    return w;
}
}  // namespace

CarController* BuildCar(const CarTemplate& t, const Vector3& position, const Quaternion& rotation, bool asTemplate) {
    ConstructionBatch batch;
    const CarBuild b{t, asTemplate, CarLayer(t)};

    GameObject* root = b.Make(t.name);
    root->set_tag(t.body.tag);
    root->set_layer(b.layer);
    root->transform()->SetPositionAndRotation(position, rotation);
    Rigidbody* rb = AddCarBody(root, t);

    std::shared_ptr<Material> bodyMaterial = MakeBodyMaterial(t);
    const WheelMaterials wheelMaterials = MakeWheelMaterials(t);
    DeformableMesh* mesh = AddBodyMesh(root, t, bodyMaterial, MakeDetailMaterials(t));
    CollisionSparks* sparks = AddSparks(b, root);
    AddCabin(b, root);

    GameObject* wheelsRoot = b.Make("Wheels");
    wheelsRoot->set_layer(b.layer);
    wheelsRoot->transform()->SetParent(root->transform(), false);

    auto* car = root->AddComponent<CarController>();
    car->params = t;
    car->rigidbody = rb;
    car->wheelsRoot = wheelsRoot;
    car->deformableMeshes.push_back(mesh);
    car->sparks = sparks;
    for (int i = 0; i < kWheelCount; ++i)
        car->wheels[static_cast<size_t>(i)] = AddWheel(b, i, wheelsRoot, car, wheelMaterials);
    GameObject* audio = b.Make("Audio");
    audio->transform()->SetParent(root->transform(), false);
    AddCarAudio(root, audio, car);
    return car;
}

}  // namespace engine
