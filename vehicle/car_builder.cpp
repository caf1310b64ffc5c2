#include "vehicle/car_builder.h"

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
#include "vehicle/car_controller.h"
#include "vehicle/car_damage.h"
#include "vehicle/car_mesh.h"
#include "vehicle/car_wheel.h"

namespace engine {

namespace {
const char* const kWheelObjectNames[kWheelCount] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
}

CarController* BuildCar(const CarTemplate& t, const Vector3& position, const Quaternion& rotation, bool asTemplate) {
    ConstructionBatch batch;
    int layer = LayerMask::NameToLayer(t.layer);
    if (layer < 0) {
        Log::Error("{}: layer \"{}\" is not defined; the car uses layer Default", t.sourcePath, t.layer);
        layer = 0;
    }
    auto make = [&](const std::string& name) {
        return asTemplate ? GameObject::CreateTemplate(name) : GameObject::Create(name);
    };

    GameObject* root = make(t.name);
    root->set_tag(t.body.tag);
    root->set_layer(layer);
    root->transform()->SetPositionAndRotation(position, rotation);

    auto* rb = root->AddComponent<Rigidbody>();
    rb->mass = t.mass;
    rb->drag = 0.01f;
    rb->angularDrag = 0.05f;
    rb->interpolation = RigidbodyInterpolation::Interpolate;
    rb->set_centerOfMass(t.centerOfMass);

    auto* bodyBox = root->AddComponent<BoxCollider>();
    bodyBox->center = t.body.center;
    bodyBox->size = t.body.size;

    auto bodyMaterial = std::make_shared<Material>();
    bodyMaterial->name = t.name + " Body";
    bodyMaterial->set_color(Color(0.8f, 0.12f, 0.1f, 1.0f));
    auto wheelMaterial = std::make_shared<Material>();
    wheelMaterial->name = "Tyre";
    wheelMaterial->set_color(Color(0.12f, 0.12f, 0.13f, 1.0f));

    root->AddComponent<MeshFilter>();
    root->AddComponent<MeshRenderer>()->set_sharedMaterial(bodyMaterial);
    auto* mesh = root->AddComponent<DeformableMesh>();
    mesh->sourceMesh = BuildCarBodyMesh(t);
    root->GetComponent<MeshFilter>()->sharedMesh = mesh->sourceMesh;

    auto* sparks = root->AddComponent<CollisionSparks>();
    GameObject* sparksObject = make("Sparks");
    sparksObject->transform()->SetParent(root->transform(), false);
    auto* ps = sparksObject->AddComponent<ParticleSystem>();
    ParticlePresets::Sparks(*ps);
    ps->bursts.clear();
    sparks->system = ps;

    GameObject* cabin = make("Cabin");
    cabin->set_tag(t.cabin.tag);
    cabin->set_layer(layer);
    cabin->transform()->SetParent(root->transform(), false);
    auto* cabinBox = cabin->AddComponent<BoxCollider>();
    cabinBox->center = t.cabin.center;
    cabinBox->size = t.cabin.size;

    GameObject* wheelsRoot = make("Wheels");
    wheelsRoot->set_layer(layer);
    wheelsRoot->transform()->SetParent(root->transform(), false);

    auto* car = root->AddComponent<CarController>();
    car->spec = t;
    car->rigidbody = rb;
    car->wheelsRoot = wheelsRoot;
    car->deformableMeshes.push_back(mesh);
    car->sparks = sparks;
    for (int i = 0; i < kWheelCount; ++i) {
        GameObject* wo = make(kWheelObjectNames[i]);
        // Not the player's tag: a wheel that came off must not pass checkpoints or win levels.
        wo->set_layer(layer);
        wo->transform()->SetParent(wheelsRoot->transform(), false);
        auto* w = wo->AddComponent<CarWheel>();
        w->index = i;
        w->spec = t.wheels[static_cast<size_t>(i)];
        w->restLength = t.suspension.restLength;
        const bool front = i < 2;
        w->steers = front;
        w->drives = t.transmission.drive == DriveType::All || (front == (t.transmission.drive == DriveType::Front));
        w->handbrakes = !front;
        w->mass = kLooseWheelMass;
        w->car = car;
        w->mesh = BuildWheelMesh(w->spec.radius, w->spec.width);
        wo->AddComponent<MeshFilter>()->sharedMesh = w->mesh;
        wo->AddComponent<MeshRenderer>()->set_sharedMaterial(wheelMaterial);
        w->UpdateVisual();
        car->wheels[static_cast<size_t>(i)] = w;
    }
    return car;
}

}  // namespace engine
