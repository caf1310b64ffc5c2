// BlobShadow: a soft dark ellipse on the ground under an object (cars, props), the cheap contact shadow of
// mobile games. The renderer draws it as a flat quad at the object's position plus `offset`, lying in the
// world's horizontal plane and turned with the object's heading.
// Its darkness fades with the object's height above `groundY` (when `fadeWithHeight` is set), so a car in the
// air casts a fainter shadow. Quality levels may switch blob shadows off.
#pragma once

#include "engine/core/component.h"
#include "engine/math/vector.h"

namespace engine {

class BlobShadow : public Component {
    STL_COMPONENT(BlobShadow)
public:
    Vector2 size{2.0f, 4.0f};  // width (local X) and length (local Z), world units
    float opacity = 0.6f;
    Vector3 offset{0.0f, 0.02f, 0.0f};  // from the object's position, world axes
    // When set, the shadow stays at groundY (+ offset.y) and fades out over fadeHeight above it.
    bool fadeWithHeight = false;
    float groundY = 0.0f;
    float fadeHeight = 5.0f;

    // Where the shadow is drawn and how dark, as the renderer uses it.
    Vector3 ShadowCenter() const;
    float EffectiveOpacity() const;
};

}  // namespace engine
