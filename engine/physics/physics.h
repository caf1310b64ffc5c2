// Physics queries and settings of the current engine's physics world, and named layers.
//
// Layers: 32 of them (0..31), each a GameObject's `layer`. Built in: 0 "Default", 1 "TransparentFX",
// 2 "Ignore Raycast", 4 "Water", 5 "UI"; the game names more with LayerMask::Define. Which layers collide is
// a 32 x 32 matrix (all pairs collide until told otherwise), per physics world. Queries take a mask of layers
// (bit n = layer n); the default mask for ray casts leaves out "Ignore Raycast".
// Queries see colliders as they are placed now (pending Transform changes are applied first) and skip trigger
// colliders unless asked to include them.
#pragma once

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "engine/math/vector.h"
#include "engine/physics/collision.h"

namespace engine {

class Collider;

struct LayerMask {
    int value = 0;

    static constexpr int kLayerCount = 32;
    // Layer index of a name, -1 when no layer has that name.
    static int NameToLayer(const std::string& name);
    // Name of a layer, "" when it has none (or the index is out of range).
    static std::string LayerToName(int layer);
    // Mask of the named layers. A name no layer has is reported (Log::Error naming it) and left out.
    static int GetMask(std::initializer_list<std::string> names);
    static int GetMask(const std::vector<std::string>& names);
    // Names layer `index` (8..31 are free for the game; 0..7 may be renamed too except 0 "Default").
    // Fails with an error naming the problem (index out of range, empty name, name taken by another layer,
    // renaming Default) and returns false.
    static bool Define(int index, const std::string& name);
    // Forgets the game's names (back to the built-in layers).
    static void ResetToBuiltIn();
};

class Physics {
public:
    static constexpr int kAllLayers = ~0;
    static constexpr int kIgnoreRaycastLayer = 2;
    static constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The nearest hit along the ray within maxDistance. `direction` need not be unit length.
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers,
                        bool queryTriggers = false);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = kInfinity,
                        int layerMask = kDefaultRaycastLayers, bool queryTriggers = false);
    // The nearest hit along the ray of anything but `ignored`'s own colliders (solid ones only): a car's
    // suspension ray passes through the car. The ray stops at the first hit it finds, so it is cheaper than
    // RaycastAll and a search of its hits.
    static bool RaycastIgnoring(const Rigidbody* ignored, const Vector3& origin, const Vector3& direction,
                                RaycastHit& hit, float maxDistance, int layerMask = kDefaultRaycastLayers);
    // Every hit along the ray, nearest first (one per collider).
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers,
                                              bool queryTriggers = false);
    // A sphere of `radius` swept along the ray; the first collider it touches. hit.distance is how far the
    // sphere's centre travelled; colliders that already overlap the sphere at the start are not reported.
    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                           float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers,
                           bool queryTriggers = false);
    // Colliders that overlap the sphere (each once).
    static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layerMask = kAllLayers,
                                                bool queryTriggers = false);

    static Vector3 gravity();
    static void set_gravity(const Vector3& g);

    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);

    // Applies pending Transform changes to the physics world now (queries and steps do it themselves).
    static void SyncTransforms();
};

}  // namespace engine
