// CarController: the drivable car. Sits on the car's root object, next to its Rigidbody, body collider and
// deformable body mesh; the four CarWheel objects and the cabin collider are children (see car_builder.h).
//
// Handling (every physics sub-step, from a pre-step hook of the physics world):
//   * raycast suspension: each attached wheel casts a ray down the car's up axis; spring, damper and an
//     anti-roll bar per axle push the body; at the end of its travel a wheel meets a hard bump stop, solved as a
//     contact so big landings and the bottom of a loop never push the body through the road;
//   * tyres: every wheel has its own spin; a small sequential-impulse solver couples the tyre to the road
//     (longitudinal and lateral grip from the template's friction and slip curves, within a friction ellipse),
//     the brakes to the wheel (with anti-lock on the foot brake; the handbrake locks the rear wheels) and the
//     engine to the driven wheels; the forces then go to the body as impulses. Because friction is solved as
//     impulses that can never exceed what stops the contact, a car at rest stands still instead of creeping or
//     shaking, and no single step can throw the car forward (the drive impulse is bounded by grip × load × dt);
//   * drivetrain: torque curve, automatic gearbox, reverse by braking at a standstill, top-speed limiter
//     (drivetrain.h); speed-sensitive steering, which above a crawl also stays within the tightest turn the
//     tyres can hold (plus a few degrees of slip), so full lock at speed turns hard instead of scrubbing;
//   * downforce (speed²) and a stick force into the road surface while grounded: the car keeps its grip
//     upside down in a loop; a yaw stabiliser that aims at the yaw rate the grip allows, with a slide catcher
//     that turns the nose back once the car slides wider than the handling preset's angle (a slide stays a
//     slide, not a spin); air control in the air: the car levels (roll and pitch, nearly critically damped),
//     and the player pitches (throttle nose down, brake nose up, by a bounded angle) and yaws (steer) it;
//   * with no drive request at a crawl the car holds itself on its brakes (no idle creep); standing so on all its
//     wheels on fixed ground for a little over two seconds with no input at all, it sleeps until an input or a contact wakes it.
//
// Damage: OnCollisionEnter tests the damage filter (vehicle_rules.h lists it), calls the rules and dents the
// deformable meshes; a hit of at least the detach impulse next to a wheel tears that wheel off.
//
// Control flag: while false, driver inputs are ignored and the pedals and steering are released (Stop still
// works). A disabled controller (showroom) does not drive, but the suspension still carries the car.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/physics/rigidbody.h"
#include "vehicle/air_time.h"
#include "vehicle/car_damage.h"
#include "vehicle/car_template.h"
#include "vehicle/car_wheel.h"
#include "vehicle/drivetrain.h"
#include "vehicle/handling_presets.h"

namespace engine {

class VehicleRules;
struct Collision;
namespace car_step {
struct CarStep;
}

class CarController : public Component {
    STL_COMPONENT(CarController)
public:
    CarController() = default;
    ~CarController() override;

    // ---- designer data (set by the car builder from the template) ----
    CarTemplate params;
    Ref<Rigidbody> rigidbody;
    std::array<Ref<CarWheel>, kWheelCount> wheels;
    Ref<GameObject> wheelsRoot;  // parent of attached wheels
    std::vector<Ref<DeformableMesh>> deformableMeshes;
    Ref<CollisionSparks> sparks;
    // The game's rules (vehicle_rules.h). Shared so copies of a car template can share one rule set.
    std::shared_ptr<VehicleRules> rules;

    bool autoReset = true;            // the simulation's automatic (upright) reset setting
    bool damageEnabled = true;
    bool meshDeformation = true;
    int damageLayerMask = ~0;         // taken from the template's layer names in Awake
    float minCollisionImpulse = 0.5f; // × 10000 N·s
    float repairDuration = 0.6f;      // seconds a Repair takes to put the meshes back
    float rollInfluence = 0.4f;       // how much of the tyre forces' roll lever reaches the body (0..1)

    // ---- fields of the game's rules (zero or false when the car is spawned) ----
    int countDamage = 0;
    float posStartY = 0;
    bool isVizuRivozMode = false;
    bool isShowResult = false;
    float loseTime = 0;
    // The simulation's own upright-reset timer.
    float resetTime = 0;

    // ---- operations ----
    Rigidbody* body() const;
    bool canControl() const { return canControl_; }
    void SetCanControl(bool value);
    bool engineRunning() const { return engineRunning_; }
    void SetEngineRunning(bool value);
    // Driver inputs; ignored while the car cannot be controlled.
    void SetInputs(const CarInputs& in);
    void SetPlayerInputs(const CarInputs& in) { SetInputs(in); }
    const CarInputs& inputs() const { return inputs_; }
    // What the last physics step drove with (the inputs above can be changed between steps, by a frame's
    // controls before the autopilot's next step overrides them).
    const CarInputs& drivenInputs() const { return drivenInputs_; }
    // Throttle, brake and steering 0, handbrake 1 (whatever the control flag).
    void Stop();
    // Every wheel locked until the car may be controlled again (SetCanControl(true)): a car that has finished
    // stops on the deck on its tyres' grip instead of rolling on. The gearbox never takes it for a request to
    // back up.
    void BrakeToStop() { brakingToStop_ = true; }
    bool brakingToStop() const { return brakingToStop_; }
    // Puts the meshes back over the next frames (repairDuration) and re-attaches lost wheels.
    void Repair();
    bool repairing() const;
    // No dent and every wheel on.
    bool IsWhole() const;

    // The car's pose as the physics has it after the last step. The Transform shows the body blended between
    // its last two steps for smooth drawing (a pose that depends on the frame rate), so everything that feeds
    // back into the driving (the autopilot, damage, lost wheels, resets) reads this one instead.
    Vector3 position() const;
    Quaternion rotation() const;
    // A point of the car's local frame (the body's, unscaled) in the world, from that pose.
    Vector3 BodyPoint(const Vector3& local) const;
    float speedKmh() const;        // body speed × 3.6
    float forwardSpeed() const;    // m/s along the car's forward axis
    int gear() const { return gearbox_.gear; }
    float engineRpm() const { return rpm_; }
    float steerAngle() const { return steerAngle_; }
    // Full lock (degrees) at the car's current speed: the speed-sensitive template lock, held within the
    // tightest turn the tyres can hold. A steer input of ±1 asks for this angle (an autopilot divides by it).
    float steerLimit() const { return steerLimit_; }
    int groundedWheelCount() const;
    // Jumps: time off the ground and the landings, from the physics steps (sound and camera respond to them).
    const AirTime& airTime() const { return air_; }
    int attachedWheelCount() const;
    bool isPlayer() const;

    void SetCollisionParticles(bool on);
    bool collisionParticles() const;
    void SetDeformation(DeformationMode mode, int resolution);
    DeformationMode deformationMode() const { return params.damage.mode; }
    bool SetHandlingPreset(int index);  // false (and no change) outside 0..kHandlingPresetCount-1
    int handlingPreset() const { return presetIndex_; }
    // Engine off, controller disabled, wheels no longer detachable (lost ones put back, their bodies removed).
    void SetShowroomMode();
    bool showroom() const { return showroom_; }
    // The parts that can come off (the attached, detachable wheels).
    std::vector<CarWheel*> GetDetachableParts() const;

    // Tears wheel `index` off with `impulse` (world, N·s) added to its own velocity. False if it is already off
    // or cannot come off.
    bool DetachWheel(int index, const Vector3& impulse);

    // Euler z of the car, 0..360 degrees.
    float RollAngle() const;
    // Rotation to (0, yaw, 0), position 3 m higher.
    void ResetUpright();
    // The simulation's own flip reset (what runs every physics step when no rules are installed).
    void DefaultUprightCheck(float dt);

    // The damage filter; on true, `strength` is the damage strength (impulse / 10000, at most 10).
    bool IsDamagingCollision(const Collision& c, float* strength) const;
    // Dents every deformable mesh at a world point (the simulation's own part of a damaging collision).
    void Deform(const Vector3& worldPoint, const Vector3& worldDirection, float strength);

    // ---- lifecycle ----
    void Awake() override;
    void Start() override;
    void Update() override;       // the meshes' repair (drawing only)
    void FixedUpdate() override;  // the upright reset check
    void OnDestroy() override;
    void OnCollisionEnter(const Collision& collision) override;

    // One physics sub-step of the wheels (the pre-step hook; car_physics.cpp).
    void PhysicsStep(float dt);

private:
    // Run-time state that a copy of the car (Instantiate) must not inherit.
    template <class T>
    struct Fresh {
        T value{};
        Fresh() = default;
        Fresh(const Fresh&) {}
        Fresh& operator=(const Fresh&) { return *this; }
    };
    void UnregisterHook();
    void ReattachWheel(CarWheel& w);
    float Grip(const CarWheel& w) const;
    // The phases of PhysicsStep, in order (car_step.h lists what each one does).
    void StepDrivetrain(car_step::CarStep& s);
    void StepSteering(car_step::CarStep& s);
    void SenseGround(car_step::CarStep& s);
    void ApplySuspension(car_step::CarStep& s);
    void ApplyAeroAndAssists(car_step::CarStep& s);
    void ApplyDownforce(car_step::CarStep& s);
    void StabiliseYaw(car_step::CarStep& s);
    void AirAssist(car_step::CarStep& s);
    void PrepareTyres(car_step::CarStep& s);
    void SolveTyres(car_step::CarStep& s);
    void HandOverImpulses(car_step::CarStep& s);
    // After the step: a car nobody drives that has stood still long enough is put to sleep.
    void Park(const car_step::CarStep& s, bool idle);

    bool canControl_ = true;
    bool brakingToStop_ = false;
    bool engineRunning_ = true;
    bool showroom_ = false;
    int presetIndex_ = 0;
    CarInputs inputs_;
    CarInputs drivenInputs_;
    GearboxState gearbox_;
    float rpm_ = 0;
    AirTime air_;
    float steerAngle_ = 0;
    float steerLimit_ = 0;
    float airTime_ = 0;
    float parkedTime_ = 0;  // seconds the car has stood parked (see Park)
    Fresh<uint64_t> hook_;
    Fresh<std::vector<Ref<GameObject>>> looseWheels_;  // detached wheel objects, destroyed with the car
};

}  // namespace engine
