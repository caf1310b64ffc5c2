/*
 * Builds a seated driver from boxes inside a car and moves it with the car. SeatDriver reads the
 * cockpit layout, makes the joints, meshes, steering wheel and IK constraints, and gives a
 * DriverFigure the transforms it has to drive. From then on FixedUpdate turns the body's change of
 * velocity into a smoothed lean angle, and LateUpdate shows that angle at the neck, turns the
 * steering wheel and resets the arms. The grips are children of the wheel, so the arm constraints
 * that target them follow its turn.
 */
#include "game/driver/driver_figure.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/math/mathf.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/time/time.h"
#include "game/driver/driver_ik.h"
#include "vehicle/car_controller.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Material;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

// Converts an acceleration in m/s² to g for the lean; the gravity vector used in FixedUpdate comes
// from the physics settings instead.
constexpr float kGravity = 9.81f;
constexpr float kMaxSensedG = 2.0f;  // a reset or a crash is not a turn: the sensed acceleration is clamped

// Each SeatDriver call makes its own set, so recolouring one driver leaves the others alone, while
// the parts of one figure share their materials.
struct Palette {
    std::shared_ptr<Material> skin, suit, trousers, shoes, hair, helmet, visor, wheel, seat;
};

std::shared_ptr<Material> Flat(const char* name, Color c, float shininess = 0.2f) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->set_color(c);
    m->SetFloat("_Shininess", shininess);
    return m;
}

// Only the helmet takes its colour from the car (the accent of its look). The visor material also
// serves for the eyes of a driver without a helmet.
Palette MakePalette(const engine::CarTemplate& t) {
    Palette p;
    p.skin = Flat("Driver Skin", Color(0.93f, 0.74f, 0.6f, 1));
    p.suit = Flat("Driver Suit", Color(0.16f, 0.3f, 0.62f, 1));
    p.trousers = Flat("Driver Trousers", Color(0.12f, 0.13f, 0.18f, 1));
    p.shoes = Flat("Driver Shoes", Color(0.08f, 0.07f, 0.07f, 1));
    p.hair = Flat("Driver Hair", Color(0.55f, 0.36f, 0.16f, 1));
    p.helmet = Flat("Driver Helmet", t.look.accent, 0.8f);
    p.visor = Flat("Driver Visor", Color(0.05f, 0.06f, 0.08f, 1), 0.95f);
    p.wheel = Flat("Steering Wheel", Color(0.09f, 0.09f, 0.1f, 1), 0.4f);
    p.seat = Flat("Driver Seat", Color(0.1f, 0.1f, 0.11f, 1));
    return p;
}

// Builds the objects in the car's own frame: positions and rotations are given car-local and placed in the world
// through the car's root, whatever pose the car was spawned at.
struct FigureBuilder {
    Transform* car;
    int layer;

    // The parent is set before the pose: SetParent with false keeps the local values, so a world
    // pose given earlier would shift with the new parent. Set afterwards, the world pose holds
    // whatever the parent's own position and rotation are.
    GameObject* Joint(const std::string& name, Transform* parent, const Vector3& carLocal, const Quaternion& carRot) const {
        GameObject* go = GameObject::Create(name);
        go->set_layer(layer);
        go->transform()->SetParent(parent, false);
        go->transform()->SetPositionAndRotation(car->TransformPoint(carLocal), car->rotation() * carRot);
        return go;
    }
    // A coloured box hanging from `parent`, placed in the parent's own frame.
    GameObject* Box(const std::string& name, Transform* parent, const Vector3& center, const Vector3& size,
                    const std::shared_ptr<Material>& material, const Quaternion& rot = Quaternion::identity()) const {
        GameObject* go = GameObject::Create(name);
        go->set_layer(layer);
        go->transform()->SetParent(parent, false);
        go->transform()->SetLocalPositionAndRotation(center, rot);
        // The size goes into the mesh and not into the transform's scale, so the object stays
        // unscaled.
        go->AddComponent<engine::MeshFilter>()->sharedMesh = engine::Mesh::Box(size);
        go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
        return go;
    }
    // A box from a to b (car-local), `w` across.
    void Bar(const std::string& name, Transform* parent, const Vector3& a, const Vector3& b, float w,
             const std::shared_ptr<Material>& material) const {
        // LookRotation turns Z along the bar, which is why the length is the box's Z size: from
        // (0,0,0) to (0,0,0.4) the joint sits at z 0.2 and the box is 0.4 long. The ends must
        // differ and the bar must not run straight up or down, or there is no definite direction
        // to build the rotation from.
        const Vector3 d = b - a;
        const Quaternion r = Quaternion::LookRotation(d.normalized(), Vector3::up());
        GameObject* j = Joint(name, parent, (a + b) * 0.5f, r);
        Box(name + "Mesh", j->transform(), Vector3::zero(), Vector3(w, w, d.magnitude()), material);
    }
};

}  // namespace

// Moves the lean towards a target proportional to the sideways g. The exponential step closes
// about 63% of the gap in leanResponse seconds whatever the step length: with a response of 0.2 s
// and a step of 0.02 s, k is about 0.095. The floor of 1e-3 keeps a zero response from dividing by
// zero. maxLean must not be negative, since the clamp needs its bounds in order.
void DriverFigure::SenseLateralAcceleration(float lateral, float dt) {
    const float g = std::clamp(lateral / kGravity, -kMaxSensedG, kMaxSensedG);
    const float target = std::clamp(g * leanPerG, -maxLean, maxLean);
    const float k = 1.0f - std::exp(-dt / std::max(1e-3f, leanResponse));
    lean_ += (target - lean_) * k;
}

void DriverFigure::FixedUpdate() {
    engine::Rigidbody* rb = car ? car->body() : nullptr;
    const float dt = engine::Time::fixedDeltaTime();
    if (!rb || dt <= 0) return;
    const Vector3 v = rb->velocity();
    // The first step has no earlier velocity to compare with, so it only stores one; otherwise a
    // car already moving would read as a huge jolt.
    if (!sense_.primed) {
        sense_.lastVelocity = v;
        sense_.primed = true;
        return;
    }
    // Acceleration minus gravity is what the occupant feels, so a car standing on a side slope
    // also makes the driver lean, while a level one at rest gives zero sideways. Gaining 0.1 m/s
    // to the right in a 0.02 s step gives 5 m/s², about 0.51 g.
    const Vector3 felt = (v - sense_.lastVelocity) / dt - engine::Physics::gravity();
    sense_.lastVelocity = v;
    SenseLateralAcceleration(Vector3::Dot(felt, car->transform()->right()), dt);
}

void DriverFigure::LateUpdate() {
    // The figure's pose only shows; what it senses (FixedUpdate) is kept either way.
    if (!engine::Application::facts().framesDrawn) return;
    if (car && steeringWheel) {
        // The wheel turns in proportion to the steering limit the car reports now: 15 degrees of a
        // limit of 30 is half of kWheelTurn. A limit below 0.5 falls back to the maximum angle
        // from the parameters, itself held to at least 0.5, so the division stays well defined.
        float lock = car->steerLimit();
        if (lock < 0.5f) lock = std::max(0.5f, car->params.steering.maxAngle);
        wheelTurn_ = std::clamp(car->steerAngle() / lock, -1.0f, 1.0f) * kWheelTurn;
        // A turn to the right is clockwise as the driver sees the wheel (negative about the column).
        steeringWheel->set_localRotation(Quaternion::Euler(0, 0, -wheelTurn_));
    }
    // The arms' rest pose (what an animation would give), for the rig to bend onto the grips.
    for (Transform* s : {shoulderL.get(), shoulderR.get()})
        if (s) s->set_localRotation(shoulderRest);
    // Restoring the joints each drawn frame makes the bend start from the same pose every time and
    // not from the last solved one.
    for (Transform* e : {elbowL.get(), elbowR.get()})
        if (e) e->set_localRotation(elbowRest);
    for (Transform* h : {handL.get(), handR.get()})
        if (h) h->set_localRotation(Quaternion::identity());
    // The neck's local rest rotation is identity, because neck and chest are built with the same
    // car-local rotation, so the lean can overwrite it outright. The head follows as its child;
    // the shoulders hang from the chest and do not.
    if (neck) neck->set_localRotation(Quaternion::Euler(0, 0, lean_));
}

// Builds the whole figure under the car's root and returns the component that animates it. Each
// call adds another figure, so call it once per car. The component keeps a pointer to the car.
DriverFigure* SeatDriver(engine::CarController& car) {
    using P = engine::DriverProportions;
    const engine::CarTemplate& t = car.params;
    const engine::CockpitLayout c = engine::CarCockpit(t);
    // Body proportions and hand-written offsets are multiplied by this scale; points taken from
    // the cockpit layout are used as they come.
    const float s = c.scale;
    const Palette pal = MakePalette(t);
    Transform* root = car.transform();
    const FigureBuilder b{root, car.gameObject()->layer()};

    // Sits at the car's origin without rotation, so for its direct children local and car-local
    // coordinates are the same. The seat cushion and the shoes rely on this when they pass
    // car-local points to Box.
    GameObject* driver = b.Joint("Driver", root, Vector3::zero(), Quaternion::identity());
    Transform* dt = driver->transform();
    const Quaternion back = Quaternion::Euler(-c.recline, 0, 0);  // turns up onto the leaning back

    // Seat, hips, back.
    GameObject* seat = b.Joint("Seat", dt, c.hip, back);
    // Starts in the same pose as the seat object, which is the fixed target the hips constraint
    // holds it to.
    GameObject* hips = b.Joint("Hips", dt, c.hip, back);
    Transform* ht = hips->transform();
    b.Box("Pelvis", ht, Vector3(0, 0.03f, 0.02f) * s, Vector3(0.34f, 0.17f, 0.26f) * s, pal.trousers);
    // The chest pivots at the hip point, not at its own middle, so the waist and torso boxes are
    // offset up along the back.
    GameObject* chest = b.Joint("Chest", ht, c.hip, back);
    Transform* ct = chest->transform();
    b.Box("Waist", ct, Vector3(0, 0.16f, 0) * s, Vector3(0.31f, 0.16f, 0.2f) * s, pal.suit);
    b.Box("Torso", ct, Vector3(0, 0.35f, 0) * s, Vector3(0.4f, 0.26f, 0.23f) * s, pal.suit);
    // Open cockpits get no seat boxes here, and further down a helmet and visor in place of the
    // bare head.
    if (!c.open) {
        b.Box("SeatBack", ht, Vector3(0, 0.28f, -0.17f) * s, Vector3(0.48f, 0.4f, 0.09f) * s, pal.seat);
        b.Box("SeatCushion", dt, c.hip + Vector3(0, -0.12f, 0.08f) * s, Vector3(0.48f, 0.1f, 0.5f) * s, pal.seat);
    }

    // Neck and head; the head tips forward again so the face looks ahead however far the back leans.
    const Vector3 up(0, std::cos(c.recline * engine::Mathf::Deg2Rad), -std::sin(c.recline * engine::Mathf::Deg2Rad));
    // `up` is the car-local direction of the leaning back, matching the rotation `back`: a recline
    // of 20 degrees gives about (0, 0.94, -0.34). The neck lies one spine length along it from the
    // hip.
    GameObject* neck = b.Joint("Neck", ct, c.hip + up * (P::spine * s), back);
    b.Box("NeckMesh", neck->transform(), Vector3(0, P::neck * 0.5f, 0) * s, Vector3(0.1f, P::neck + 0.04f, 0.1f) * s, pal.skin);
    // Placed from the layout's head point, not from the neck length. It keeps only 15% of the
    // recline, so a back leaning 20 degrees leaves the head tipped back 3.
    GameObject* head = b.Joint("Head", neck->transform(), c.head, Quaternion::Euler(-c.recline * 0.15f, 0, 0));
    Transform* hd = head->transform();
    const float hh = P::headHalf;
    if (c.open) {
        b.Box("Helmet", hd, Vector3::zero(), Vector3(0.26f, hh * 2 + 0.03f, 0.28f) * s, pal.helmet);
        b.Box("Visor", hd, Vector3(0, 0.02f, 0.138f) * s, Vector3(0.2f, 0.08f, 0.02f) * s, pal.visor);
    } else {
        b.Box("Face", hd, Vector3::zero(), Vector3(0.2f, hh * 2, 0.22f) * s, pal.skin);
        b.Box("Hair", hd, Vector3(0, hh - 0.02f, -0.015f) * s, Vector3(0.215f, 0.07f, 0.235f) * s, pal.hair);
        b.Box("HairBack", hd, Vector3(0, 0.03f, -0.105f) * s, Vector3(0.215f, 0.16f, 0.035f) * s, pal.hair);
        for (float x : {-0.05f, 0.05f})
            b.Box("Eye", hd, Vector3(x, 0.02f, 0.112f) * s, Vector3(0.035f, 0.03f, 0.01f) * s, pal.visor);
    }

    // Steering wheel and grips.
    GameObject* column = b.Joint("SteeringColumn", dt, c.wheelCenter, Quaternion::Euler(c.wheelTilt, 0, 0));
    // The tilt stays on the column and the wheel starts with no local rotation, so LateUpdate can
    // replace the wheel's rotation with a pure turn about Z without losing the tilt.
    GameObject* wheel = GameObject::Create("SteeringWheel");
    wheel->set_layer(b.layer);
    wheel->transform()->SetParent(column->transform(), false);
    wheel->AddComponent<engine::MeshFilter>()->sharedMesh = engine::BuildSteeringWheelMesh(c.wheelRadius, c.rimThickness);
    wheel->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(pal.wheel);
    auto grip = [&](const char* name, float side) {
        GameObject* g = GameObject::Create(name);
        g->transform()->SetParent(wheel->transform(), false);
        // The fist round the rim, fingers pointing down the column.
        g->transform()->SetLocalPositionAndRotation(Vector3(side * c.wheelRadius, 0, 0), Quaternion::Euler(-90, 0, 0));
        return g->transform();
    };
    Transform* gripL = grip("GripL", -1);
    Transform* gripR = grip("GripR", 1);

    // Arms: upper arm, forearm and hand hang along each joint's -Y.
    auto* fig = driver->AddComponent<DriverFigure>();
    // Both rest rotations must be set before the arms are built: the arm lambda reads them for the
    // first pose, and LateUpdate restores the same values later.
    fig->shoulderRest = Quaternion::Euler(-60, 0, 0);
    fig->elbowRest = Quaternion::Euler(-35, 0, 0);
    // Elbows out and down, as far as the cockpit leaves room (a single-seater's tub is narrow).
    const float room = std::min(t.body.size.x, t.cabin.size.x) * 0.5f - std::abs(c.hip.x) - 0.12f;
    // Room is the distance from the seat's centre line to the nearer side, less 0.12: with a
    // narrower width of 1.4 and the hip at x 0.35 it is 0.23. The clamp keeps the elbow hints no
    // further in than the shoulders and at most 0.3 (scaled) outside them.
    const float hintOut = std::clamp(room, P::shoulderHalf * s, (P::shoulderHalf + 0.3f) * s);
    struct Arm {
        Transform *shoulder, *elbow, *hand, *hint;
    };
    // Builds one arm as a chain in which each joint sits one bone length down its parent's -Y, so
    // turning a joint swings everything below it. `sign` mirrors the side, -1 for left. The boxes
    // are slightly longer than the bones so that they overlap at the joints.
    auto arm = [&](const char* side, float sign) {
        const std::string n(side);
        GameObject* sh = GameObject::Create("Shoulder" + n);
        sh->set_layer(b.layer);
        sh->transform()->SetParent(ct, false);
        sh->transform()->SetLocalPositionAndRotation(Vector3(sign * P::shoulderHalf, P::spine - 0.04f, 0) * s, fig->shoulderRest);
        b.Box("UpperArm" + n, sh->transform(), Vector3(0, -P::upperArm * 0.5f, 0) * s, Vector3(0.1f, P::upperArm + 0.05f, 0.1f) * s, pal.suit);
        GameObject* el = GameObject::Create("Elbow" + n);
        el->set_layer(b.layer);
        el->transform()->SetParent(sh->transform(), false);
        el->transform()->SetLocalPositionAndRotation(Vector3(0, -P::upperArm, 0) * s, fig->elbowRest);
        b.Box("Forearm" + n, el->transform(), Vector3(0, -P::forearm * 0.5f, 0) * s, Vector3(0.085f, P::forearm + 0.03f, 0.085f) * s, pal.suit);
        GameObject* hand = GameObject::Create("Hand" + n);
        hand->set_layer(b.layer);
        hand->transform()->SetParent(el->transform(), false);
        hand->transform()->set_localPosition(Vector3(0, -P::forearm, 0) * s);
        b.Box("HandMesh" + n, hand->transform(), Vector3::zero(), Vector3(0.075f, 0.1f, 0.075f) * s, pal.skin);
        GameObject* hint = GameObject::Create("ElbowHint" + n);
        // The hint hangs from the chest and not from the shoulder, so bending the arm does not
        // move the point that steers its elbow.
        hint->transform()->SetParent(ct, false);
        hint->transform()->set_localPosition(Vector3(sign * hintOut, (P::spine - 0.4f) * s, 0.1f * s));
        return Arm{sh->transform(), el->transform(), hand->transform(), hint->transform()};
    };
    const Arm left = arm("L", -1), right = arm("R", 1);

    // Legs, resting forward along the floor (kept over the car's underside).
    const float floor = t.body.center.y - t.body.size.y * 0.5f + 0.1f;
    for (float sign : {-1.0f, 1.0f}) {
        const std::string n = sign < 0 ? "L" : "R";
        const Vector3 hipJoint = c.hip + Vector3(sign * P::hipHalf * s, 0, 0.04f * s);
        // The thigh runs almost straight ahead, slightly up and outwards; normalizing keeps its
        // length exact.
        const Vector3 knee = hipJoint + Vector3(sign * 0.03f, 0.12f, 1).normalized() * (P::thigh * s);
        // The share of the shin that goes down, the rest going forward: a knee 0.24 above the
        // floor with a shin of 0.4 gives 0.6 down and 0.8 forward, so the ankle lands on the floor
        // line. A knee at or below the floor gives a level shin. The cap of 0.85 keeps some
        // forward reach, so the shin is never vertical, which Bar could not orient.
        const float drop = std::clamp((knee.y - floor) / (P::shin * s), 0.0f, 0.85f);
        const Vector3 ankle = knee + Vector3(0, -drop, std::sqrt(1 - drop * drop)) * (P::shin * s);
        b.Bar("Thigh" + n, dt, hipJoint, knee, 0.14f * s, pal.trousers);
        b.Bar("Shin" + n, dt, knee, ankle, 0.11f * s, pal.trousers);
        b.Box("Shoe" + n, dt, ankle + Vector3(0, 0, 0.06f) * s, Vector3(0.1f, 0.09f, 0.22f) * s, pal.shoes);
    }

    // The rig: hips held on the seat, hands on the grips, elbows out and down.
    auto constraintObject = [&](const char* name) {
        // These objects only carry a constraint component, so they need no layer, mesh or pose of
        // their own.
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(dt, false);
        return go;
    };
    auto* hipsIK = constraintObject("HipsIK")->AddComponent<IK::ObjectConstraint>();
    hipsIK->constrainedObject = ht;
    hipsIK->target = seat->transform();
    // Ties one arm's joints to its grip; the hint picks the side to which the elbow bends.
    auto twoBone = [&](const char* name, const Arm& a, Transform* target) {
        auto* ik = constraintObject(name)->AddComponent<IK::TwoBoneIKConstraint>();
        ik->root = a.shoulder;
        ik->mid = a.elbow;
        ik->tip = a.hand;
        ik->target = target;
        ik->hint = a.hint;
        return ik;
    };
    auto* proxy = driver->AddComponent<IKDriverAnimateProxy>();
    proxy->weightDriveHips = 1;
    proxy->weightDriveLeftArm = 1;
    proxy->weightDriveRightArm = 1;
    auto* rig = driver->AddComponent<DriverIKRig>();
    rig->proxy = proxy;
    rig->hips = hipsIK;
    rig->leftArm = twoBone("LeftArmIK", left, gripL);
    rig->rightArm = twoBone("RightArmIK", right, gripR);

    // Filled in last, once every part exists. FixedUpdate and LateUpdate test these pointers
    // before use, so a figure with some of them unset just leaves those parts still.
    fig->car = &car;
    fig->steeringWheel = wheel->transform();
    fig->neck = neck->transform();
    fig->shoulderL = left.shoulder;
    fig->shoulderR = right.shoulder;
    fig->elbowL = left.elbow;
    fig->elbowR = right.elbow;
    fig->handL = left.hand;
    fig->handR = right.hand;
    fig->wheelRadius = c.wheelRadius;
    return fig;
}

}  // namespace game
