// PhysicMaterial: how two surfaces rub and bounce when they touch.
//
// Each contact combines the two colliders' materials: friction with the stricter of the two friction combine
// modes, bounciness with the stricter of the bounce combine modes (Maximum > Multiply > Minimum > Average).
// A collider without a material uses the defaults below.
//
// Bullet's solver has one Coulomb coefficient per contact: a contact that is (nearly) at rest uses the
// combined static friction, a sliding one the combined dynamic friction; the choice is refreshed every step.
// Materials are shared (std::shared_ptr); editing one in place, or giving a collider another one, takes effect
// at the next physics step, also for contacts that already exist.
#pragma once

namespace engine {

enum class PhysicMaterialCombine { Average = 0, Minimum = 1, Multiply = 2, Maximum = 3 };

class PhysicMaterial {
public:
    PhysicMaterial() = default;
    PhysicMaterial(float dynamic, float staticF, float bounce)
        : dynamicFriction(dynamic), staticFriction(staticF), bounciness(bounce) {}

    float dynamicFriction = 0.6f;  // 0 = ice; 1 and above = very grippy
    float staticFriction = 0.6f;   // friction while the contact is not sliding
    float bounciness = 0.0f;       // 0 = no bounce, 1 = keeps all its speed
    PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
    PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;

    // Combines two values with the stricter of the two modes.
    static float Combine(float a, PhysicMaterialCombine ma, float b, PhysicMaterialCombine mb);
};

}  // namespace engine
