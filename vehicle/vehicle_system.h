// VehicleSystem: what the rest of the game uses to reach the car simulation. One per engine (a Subsystem,
// created on first use by Get()), so every test and every run starts from the defaults.
//
//   templates        the car catalogue in garage order (LoadCatalogue / SetTemplates; GetTemplate(index)), and
//                    for each a template object (GetTemplateObject) that the garage copies with Instantiate
//   Spawn            a car at a pose; as the player's car it becomes the active player car, gets the player
//                    rules and the dashboard, and the spawn listeners hear of it (the chase camera takes its body)
//   player car       activePlayerCar(): the current player car or null (a destroyed car reads as null)
//   dashboard        playerDashboard(): the three groups and the speed readout
//   settings         touch control scheme 0..3, handling preset, collision particles, automatic reset, damage
//                    settings (deformation mode and fast-mode resolution): kept here and applied to the player car
//                    and to every car spawned later. Until SetDamageSettings is called, each car keeps the damage
//                    settings of its own template.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_template.h"

namespace engine {

class CarController;
class CarDashboard;
class GameObject;
class VehicleRules;

class VehicleSystem : public Subsystem {
public:
    VehicleSystem() = default;
    ~VehicleSystem() override;
    VehicleSystem(const VehicleSystem&) = delete;
    VehicleSystem& operator=(const VehicleSystem&) = delete;

    // The current engine's vehicle system, created on first use.
    static VehicleSystem& Get();
    // The current engine's vehicle system if there is one.
    static VehicleSystem* Find();

    // ---- templates ----
    // Loads content/cars/catalogue.json (see car_template.h). On failure the templates are left as they were and
    // the error names the file and field.
    LoadResult<size_t> LoadCatalogue(const std::string& folder);
    void SetTemplates(std::vector<CarTemplate> templates);
    int templateCount() const { return static_cast<int>(templates_.size()); }
    // The template at `index` in garage order, or null outside the list.
    const CarTemplate* GetTemplate(int index) const;
    // A template object of that car (never runs; copy it with Instantiate), built on first use; null outside.
    GameObject* GetTemplateObject(int index);

    // ---- spawning ----
    CarController* Spawn(const CarTemplate& t, const Vector3& position, const Quaternion& rotation,
                         bool registerAsPlayer = true, bool controllable = true, bool engineRunning = true);
    // Null (with an error in the log) when the index is outside the template list.
    CarController* Spawn(int templateIndex, const Vector3& position, const Quaternion& rotation,
                         bool registerAsPlayer = true, bool controllable = true, bool engineRunning = true);

    CarController* activePlayerCar() const { return player_.get(); }
    void RegisterPlayerCar(CarController* car);

    // Rules given to every car spawned as the player's (unless the car has its own).
    std::shared_ptr<VehicleRules> playerRules;
    // Called for every car Spawn builds, before its components wake: the game fits it out with what it adds to
    // every car (the driver figure). Visual only: it must add no colliders and no mass.
    std::function<void(CarController&)> onCarBuilt;
    // Told of every player car spawned (after the car is built and registered).
    std::vector<std::function<void(CarController&)>> onPlayerCarSpawned;

    // ---- dashboard ----
    bool createDashboard = true;
    // The dashboard of the player car; created with the first player spawn (null before, or when
    // createDashboard is off).
    CarDashboard* playerDashboard() const { return dashboard_.get(); }
    CarDashboard* EnsureDashboard();

    // ---- settings ----
    ControlScheme controlScheme() const { return scheme_; }
    // 0 touch buttons, 1 tilt, 2 steering wheel, 3 joystick; any other value changes nothing (false).
    bool SetControlScheme(int index);
    int handlingPreset() const { return preset_; }
    bool SetHandlingPreset(int index);
    bool collisionParticles() const { return particles_; }
    void SetCollisionParticles(bool on);
    bool autoReset() const { return autoReset_; }
    void SetAutoReset(bool on);
    // Mesh deformation mode and vertex resolution (damage points of the fast mode, at least 1; anything else
    // changes nothing and returns false).
    bool SetDamageSettings(DeformationMode mode, int resolution);
    DeformationMode damageMode() const { return damageMode_; }
    int damageResolution() const { return damageResolution_; }

private:
    std::vector<CarTemplate> templates_;
    std::vector<Ref<GameObject>> templateObjects_;
    Ref<CarController> player_;
    Ref<CarDashboard> dashboard_;
    ControlScheme scheme_ = ControlScheme::TouchButtons;
    int preset_ = 0;
    bool particles_ = true;
    bool autoReset_ = true;
    bool damageSet_ = false;
    DeformationMode damageMode_ = DeformationMode::Accurate;
    int damageResolution_ = 100;
};

}  // namespace engine
