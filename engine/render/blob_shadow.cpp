/*
 * Works out where an object's ground shadow lies and how dark it is from the object's current
 * position, keeping no state between calls.
 */
#include "engine/render/blob_shadow.h"

#include <algorithm>

#include "engine/core/transform.h"

namespace engine {

Vector3 BlobShadow::ShadowCenter() const {
    Vector3 p = transform()->position();
    if (fadeWithHeight) return Vector3(p.x + offset.x, groundY + offset.y, p.z + offset.z);
    return p + offset;
}

float BlobShadow::EffectiveOpacity() const {
    float o = std::clamp(opacity, 0.0f, 1.0f);
    if (!fadeWithHeight) return o;
    float h = transform()->position().y - groundY;
    // Avoids dividing by zero: the fade becomes a step, full at or below groundY and gone above
    // it.
    if (fadeHeight <= 0.0f) return h > 0.0f ? 0.0f : o;
    // With opacity 0.6 and fadeHeight 5, a height of 2 gives 0.6 * (1 - 2/5) = 0.36; below groundY
    // the clamp holds it at 0.6.
    return o * std::clamp(1.0f - h / fadeHeight, 0.0f, 1.0f);
}

}  // namespace engine
