// Builds a car's object tree from its template:
//
//   <name>            tag body.tag, the template's layer; Rigidbody (mass, centre of mass, interpolated),
//                     BoxCollider (the body box), DeformableMesh (the generated body mesh), CollisionSparks,
//                     CarController, CarAudio
//     Cabin           tag cabin.tag; BoxCollider (the cabin box)
//     Wheels
//       WheelFL ...   CarWheel (one per corner, in the order FL, FR, RL, RR): the wheel mount
//         Rim         MeshRenderer (rim material)
//           BrakeDisc MeshRenderer
//         Tyre        MeshRenderer (the wheel mesh)
//     Audio           four AudioSources: engine on load, engine coasting, tyres, impacts (the root's CarAudio
//                     drives them, car_audio.h)
//
// The body material carries "_MainColor" and "_DecalColor" next to its base colour.
//
// As a template object (asTemplate) the tree lives in the template store and never runs; otherwise it is
// created in the active scene at the pose. Either way Awake runs only when the caller's construction batch ends
// (the builder opens one), so every field is in place first.
#pragma once

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "vehicle/car_template.h"

namespace engine {

class CarController;
class GameObject;

CarController* BuildCar(const CarTemplate& t, const Vector3& position, const Quaternion& rotation,
                        bool asTemplate = false);

// Loose wheels get this mass (kg).
inline constexpr float kLooseWheelMass = 20.0f;

}  // namespace engine
