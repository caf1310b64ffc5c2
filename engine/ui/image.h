// Image: a widget that shows a sprite (or a plain colour rectangle without one).
//
// Filled images show only part of the sprite, `fillAmount` (0..1, clamped on write) of it:
//   Horizontal  from the left (fillOrigin 0) or the right (1)
//   Vertical    from the bottom (0) or the top (1)
//   Radial360   a pie around the centre, starting at the bottom (0), right (1), top (2) or left (3), turning
//               clockwise when fillClockwise.
// preserveAspect draws the sprite at its own aspect ratio, centred in the rectangle.
#pragma once

#include <memory>

#include "engine/ui/graphic.h"

namespace engine {

struct Sprite;

class Image : public Graphic {
    STL_COMPONENT(Image)
public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    enum class OriginHorizontal { Left = 0, Right = 1 };
    enum class OriginVertical { Bottom = 0, Top = 1 };
    enum class Origin360 { Bottom = 0, Right = 1, Top = 2, Left = 3 };

    std::shared_ptr<Sprite> sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float fillAmount() const { return fillAmount_; }
    // Clamped to [0, 1]; NaN counts as 0.
    void set_fillAmount(float v);

    // Sizes the rectangle to the sprite's pixel size (nothing without a sprite).
    void SetNativeSize();

private:
    float fillAmount_ = 1.0f;
};

}  // namespace engine
