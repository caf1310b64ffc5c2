// CarWheel: one wheel of a car, on its own child object of the car.
//
// While attached, the wheel is a ray: each physics step the car casts it from the wheel's mount point down the
// car's up axis (rest length + radius long), and every frame the wheel places its own object where the tyre
// meets the ground, turned by the steering and its roll. When a hit near it carries more than the template's detach impulse, the
// wheel comes off: its object leaves the car and gets its own Rigidbody and SphereCollider, keeping the
// velocity it had, and the car drives on without it. Repair puts it back.
#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh.h"
#include "vehicle/car_template.h"

namespace engine {

class CarController;

class CarWheel : public Component {
    STL_COMPONENT(CarWheel)
public:
    CarWheel() = default;
    CarWheel(const CarWheel& o);  // out of line: CarController is only declared here

    // ---- designer data (set by the car builder) ----
    int index = 0;  // WheelPosition
    WheelParams params;
    float restLength = 0.35f;
    bool steers = false;
    bool drives = false;
    bool handbrakes = false;
    bool detachable = true;
    float mass = 20;  // of the loose wheel
    Ref<CarController> car;
    std::shared_ptr<Mesh> mesh;  // the wheel's look (axle along local X)

    // ---- state (written by the car every physics step) ----
    bool grounded = false;
    float compression = 0;       // metres, 0 = spring at rest length
    float suspensionForce = 0;   // N along the suspension
    float load = 0;              // N pressing the tyre on the ground (spring + bump stop + downforce)
    Vector3 contactPoint;
    Vector3 contactNormal{0, 1, 0};
    Ref<Collider> groundCollider;
    float angularVelocity = 0;   // rad/s, positive rolls forward
    float rollAngle = 0;         // degrees, visual
    float steerAngle = 0;        // degrees, positive to the right
    float slipRatio = 0;
    float slipAngle = 0;         // degrees
    float driveTorque = 0;       // N·m this step
    float brakeTorque = 0;       // N·m this step

    bool detached() const { return detached_; }
    // Mount point (top of the suspension) in the car's local frame.
    Vector3 mountLocal() const { return params.position + Vector3(0, restLength, 0); }
    // Wheel centre in the car's local frame for the current compression.
    Vector3 centreLocal() const { return params.position + Vector3(0, compression, 0); }
    // Rotational inertia of the wheel and its share of the driveline (kg·m²).
    float inertia() const { return 0.5f * mass * params.radius * params.radius + 0.4f; }

    // Places the wheel's object from its state. Runs every frame from the wheel's own LateUpdate, so a car
    // whose controller is disabled (a showroom car) still shows its wheels where its suspension holds them.
    void UpdateVisual();
    void LateUpdate() override { UpdateVisual(); }

    // The car's side of detaching and re-attaching (CarController::DetachWheel / Repair).
    void MarkDetached(bool d) { detached_ = d; }

private:
    bool detached_ = false;
};

}  // namespace engine
