// Graphic: the base of every drawn widget (images, texts). Data only: the renderer reads these fields and
// draws; nothing here touches GL.
//
// The drawn colour of a widget is color x rendererColor, with the alpha further multiplied by the effective
// alpha of its canvas groups. `rendererColor` belongs to the widget machinery (button tints, toggle marks);
// game code sets `color`.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"

namespace engine {

class Material;  // engine/render/material.h
class Canvas;
class RectTransform;

class Graphic : public Component {
    STL_ABSTRACT_COMPONENT(Graphic)
public:
    Color color = Color::white();
    // Whether touches can hit this widget.
    bool raycastTarget = true;
    // Null: the renderer's default interface material.
    std::shared_ptr<Material> material;
    // Multiplier applied on top of `color` by selectables and toggles.
    Color rendererColor = Color::white();

    RectTransform* rectTransform() const;
    // The nearest enabled canvas above (or on) the widget's object.
    Canvas* canvas() const;

    // True when the screen point (pixels) is inside the widget's rectangle.
    virtual bool Raycast(const Vector2& screenPoint) const;

    // Rebuild requests for the renderer (it compares the counters with those it last built from). Changing a
    // field does not require a call; these exist for mesh effects and for widgets whose mesh depends on data
    // the renderer cannot see change.
    void SetVerticesDirty() { ++verticesVersion_; }
    void SetMaterialDirty() { ++materialVersion_; }
    void SetLayoutDirty() { ++layoutVersion_; }
    void SetAllDirty() {
        SetVerticesDirty();
        SetMaterialDirty();
        SetLayoutDirty();
    }
    uint64_t verticesVersion() const { return verticesVersion_; }
    uint64_t materialVersion() const { return materialVersion_; }
    uint64_t layoutVersion() const { return layoutVersion_; }

private:
    uint64_t verticesVersion_ = 0;
    uint64_t materialVersion_ = 0;
    uint64_t layoutVersion_ = 0;
};

}  // namespace engine
