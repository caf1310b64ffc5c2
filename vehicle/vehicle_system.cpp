/*
 * Keeps the car templates, the player car and the driving settings, and builds cars from them. A
 * spawn builds the car from a template and puts the stored settings on it; a player car is then
 * registered, given the dashboard if wanted, and announced to the listeners. The setters for
 * preset, particles, reset and damage store the value and pass it to the active player car, so
 * that car and later spawns agree.
 */
#include "vehicle/vehicle_system.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "vehicle/car_builder.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_dashboard.h"

namespace engine {

VehicleSystem::~VehicleSystem() = default;

VehicleSystem& VehicleSystem::Get() {
    Engine& e = Engine::Current();
    if (auto* vs = e.FindSubsystem<VehicleSystem>()) return *vs;
    return *e.EmplaceSubsystem<VehicleSystem>();
}

VehicleSystem* VehicleSystem::Find() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->FindSubsystem<VehicleSystem>() : nullptr;
}

LoadResult<size_t> VehicleSystem::LoadCatalogue(const std::string& folder) {
    auto cars = LoadCarCatalogue(folder);
    if (!cars) {
        Log::Error("car catalogue refused: {}", cars.error);
        return LoadResult<size_t>::Fail(cars.error);
    }
    // Read the count before the move below, which leaves the source vector's contents unspecified.
    const size_t n = cars->size();
    SetTemplates(std::move(*cars.value));
    return LoadResult<size_t>::Ok(n);
}

// Replaces the whole list, so pointers handed out earlier by GetTemplate or GetTemplateObject must
// not be used afterwards.
void VehicleSystem::SetTemplates(std::vector<CarTemplate> templates) {
    templates_ = std::move(templates);
    for (auto& go : templateObjects_)
        if (go) DestroyImmediate(go.get());
    // One empty slot per template: GetTemplateObject checks its index against templates_ alone and
    // relies on both vectors having the same length.
    templateObjects_.assign(templates_.size(), nullptr);
}

const CarTemplate* VehicleSystem::GetTemplate(int index) const {
    if (index < 0 || index >= templateCount()) return nullptr;
    return &templates_[static_cast<size_t>(index)];
}

GameObject* VehicleSystem::GetTemplateObject(int index) {
    const CarTemplate* t = GetTemplate(index);
    if (!t) return nullptr;
    Ref<GameObject>& slot = templateObjects_[static_cast<size_t>(index)];
    if (!slot) slot = BuildCar(*t, Vector3::zero(), Quaternion::identity(), /*asTemplate=*/true)->gameObject();
    return slot.get();
}

CarController* VehicleSystem::Spawn(const CarTemplate& t, const Vector3& position, const Quaternion& rotation,
                                    bool registerAsPlayer, bool controllable, bool engineRunning) {
    CarController* car = nullptr;
    {
        // The batch stays open until this block ends, so the settings, rules and onCarBuilt reach
        // the car before its components wake.
        ConstructionBatch batch;
        car = BuildCar(t, position, rotation);
        car->SetEngineRunning(engineRunning);
        car->SetCanControl(controllable);
        car->SetHandlingPreset(preset_);
        car->SetCollisionParticles(particles_);
        car->autoReset = autoReset_;
        if (damageSet_) car->SetDeformation(damageMode_, damageResolution_);
        if (registerAsPlayer && !car->rules) car->rules = playerRules;
        if (onCarBuilt) onCarBuilt(*car);
    }
    if (registerAsPlayer) {
        RegisterPlayerCar(car);
        if (createDashboard) EnsureDashboard();
        // Runs last, so a listener already finds this car through activePlayerCar().
        for (auto& listener : onPlayerCarSpawned)
            if (listener) listener(*car);
    }
    return car;
}

CarController* VehicleSystem::Spawn(int templateIndex, const Vector3& position, const Quaternion& rotation,
                                    bool registerAsPlayer, bool controllable, bool engineRunning) {
    const CarTemplate* t = GetTemplate(templateIndex);
    if (!t) {
        Log::Error("no car template at index {} (the catalogue has {})", templateIndex, templateCount());
        return nullptr;
    }
    return Spawn(*t, position, rotation, registerAsPlayer, controllable, engineRunning);
}

void VehicleSystem::RegisterPlayerCar(CarController* car) { player_ = car; }

CarDashboard* VehicleSystem::EnsureDashboard() {
    if (!dashboard_) dashboard_ = CarDashboard::Create();
    return dashboard_.get();
}

bool VehicleSystem::SetControlScheme(int index) {
    // Checked before the cast, so scheme_ can't take a value outside the known schemes.
    if (index < 0 || index >= kControlSchemeCount) return false;
    scheme_ = static_cast<ControlScheme>(index);
    return true;
}

bool VehicleSystem::SetHandlingPreset(int index) {
    // Refuses what GetHandlingPreset would clamp: index 4 returns false and leaves both preset_
    // and the car alone.
    if (index < 0 || index >= kHandlingPresetCount) return false;
    preset_ = index;
    // Without a player car only the stored value changes, and the next Spawn picks it up.
    if (CarController* car = activePlayerCar()) car->SetHandlingPreset(index);
    return true;
}

void VehicleSystem::SetCollisionParticles(bool on) {
    particles_ = on;
    if (CarController* car = activePlayerCar()) car->SetCollisionParticles(on);
}

void VehicleSystem::SetAutoReset(bool on) {
    autoReset_ = on;
    if (CarController* car = activePlayerCar()) car->autoReset = on;
}

bool VehicleSystem::SetDamageSettings(DeformationMode mode, int resolution) {
    if (resolution < 1) return false;
    // The defaults can't show whether anyone chose them, so this flag tells Spawn when to override
    // a template's own damage settings.
    damageSet_ = true;
    damageMode_ = mode;
    damageResolution_ = resolution;
    if (CarController* car = activePlayerCar()) car->SetDeformation(mode, resolution);
    return true;
}

}  // namespace engine
