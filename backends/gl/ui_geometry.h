// Interface geometry on the CPU: the quads of an Image (simple, preserve-aspect, horizontal, vertical and radial
// fills) in the widget's local space, as four vertices per quad (lower-left, upper-left, upper-right,
// lower-right; a triangle repeats its last vertex). The GL renderer transforms and draws them; tests check them
// without a GL context.
#pragma once

#include <vector>

#include "engine/math/color.h"
#include "engine/ui/image.h"
#include "engine/ui/mesh_effect.h"
#include "engine/ui/rect.h"

namespace engine {

// `rect` is the widget's local rectangle; `uvRect` the part of the texture shown (0..1); `spriteAspect` the
// width / height of the sprite (0 when there is none, which turns preserveAspect off).
void BuildImageQuads(const Image& image, const Rect& rect, const Rect& uvRect, float spriteAspect, const Color& color,
                     std::vector<UIVertex>& out);

// Copies of the vertices offset by (+-dx, +-dy) in `color`, placed before the originals (an outline).
void AddOutline(std::vector<UIVertex>& verts, const Vector2& distance, const Color32& color, bool useGraphicAlpha);

}  // namespace engine
