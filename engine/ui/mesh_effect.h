// Mesh effects: components on a widget's object that rewrite the widget's vertices every time the renderer
// rebuilds its mesh (gradients, custom colouring). The renderer builds the quad(s) of the graphic, then calls
// ModifyMesh on every enabled effect of the object in component order.
#pragma once

#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector.h"

namespace engine {

struct UIVertex {
    Vector3 position;  // in the widget's local space
    Color32 color{255, 255, 255, 255};
    Vector2 uv0;       // (0, 0) lower left of the sprite, (1, 1) upper right
};

class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void ModifyMesh(std::vector<UIVertex>& vertices) = 0;
};

}  // namespace engine
