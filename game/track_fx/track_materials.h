// Track material animators: small components on track pieces that give a piece its own colours, textures and
// tilings as per-renderer overrides (MaterialPropertyBlock) on the materials every piece shares, so no material
// is ever copied; and MPCAnimateColor, which cycles one colour property through a list of colours.
//
// Every member writes its overrides at Start. `Validate()` is the set-up a designer's change of a field runs in
// an editor: the overrides, and for some members the spline mesh generators of the piece (repeat counts,
// texture scale along the spline, widths), rebuilt at once. The level builder calls Validate when it builds a
// level, so levels from files get the same set-up. `Clear()` empties the member's override blocks (a tool; the
// game never calls it).
//
// Writing overrides means: read the renderer's block, set the member's properties, write it back; other
// properties keep their values. A renderer field that is not set is skipped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/render/material.h"
#include "engine/tween/tween.h"

namespace engine {
class Renderer;
class Texture;
}  // namespace engine

namespace game {

class MPCTrackAsphaltWall : public engine::Component {
    STL_COMPONENT(MPCTrackAsphaltWall)
public:
    engine::Ref<engine::Renderer> surfaceRenderer, wallRenderer, fillFirstRenderer, fillLastRenderer;
    engine::Color surfaceColorA{0.5098f, 0.5098f, 0.5098f, 1};
    engine::Color surfaceColorB{0.60392f, 0.60392f, 0.60392f, 1};
    engine::Color wallColorA = engine::Color::white(), wallColorB = engine::Color::white();
    engine::Color fillFirstColor = engine::Color::white(), fillLastColor = engine::Color::white();
    int count = 10;
    float scale = 1;
    float surfTiling = 1, edgeTiling = 1, wallTiling = 1;

    void UpdateSurfaceMaterialProperty();
    void UpdateMaterialProperty();
    void UpdateFillMaterialProperty();
    void Clear();
    // Overrides, then the generators of the children "surf", "edge_left", "edge_right" and "wall".
    void Validate();
    void Start() override;
};

class MPCAnimateColor : public engine::Component {
    STL_COMPONENT(MPCAnimateColor)
public:
    std::string property;
    float duration = 1;  // seconds per colour
    engine::Ref<engine::Renderer> meshRenderer;
    std::vector<engine::Color> colors;
    // Run-time state.
    engine::Sequence tween;
    int propertyId = 0;
    int colorCount = 0;
    float time = 0;  // position in the cycle, 0..colorCount
    engine::MaterialPropertyBlock propertyBlock;

    // Writes the colour of the cycle's position `time`.
    void UpdateColor();
    // The colour at a position of the cycle.
    engine::Color ColorAt(float t) const;
    void OnEnable() override;
    void OnDisable() override;
};

class MaterialColorControl : public engine::Component {
    STL_COMPONENT(MaterialColorControl)
public:
    std::vector<engine::Ref<engine::Renderer>> renderers;
    int materialIndex = 0;
    std::string property = "_Color";
    engine::Color color = engine::Color::white();

    void UpdateMaterialProperty();
    void Clear();
    void Validate() { UpdateMaterialProperty(); }
    void Start() override { UpdateMaterialProperty(); }
};

class MPCArrow : public engine::Component {
    STL_COMPONENT(MPCArrow)
public:
    engine::Ref<engine::Renderer> renderer;
    engine::Color colorA = engine::Color::white(), colorB = engine::Color::white();
    engine::Vector4 tilingOffset{27, 27, 0, 0};

    void UpdateMaterialProperty();
    void Clear();
    void Validate() { UpdateMaterialProperty(); }
    void Start() override { UpdateMaterialProperty(); }
};

class MPCDotTrack : public engine::Component {
    STL_COMPONENT(MPCDotTrack)
public:
    engine::Ref<engine::Renderer> surfaceRenderer, barRenderer1, barRenderer2;
    engine::Color wallColorA = engine::Color::white(), wallColorB = engine::Color::white();
    engine::Vector2 bumpTiling{1, 1}, surfaceMaskTiling{1, 1}, barMaskTiling{1, 1};
    int count = 12;

    void UpdateMaterialProperty();
    void Clear();
    // Overrides and the repeat count of the three renderers' generators.
    void Validate();
    void Start() override { UpdateMaterialProperty(); }
};

class MPCGutterTrack : public engine::Component {
    STL_COMPONENT(MPCGutterTrack)
public:
    engine::Ref<engine::Renderer> surfaceRenderer;
    std::shared_ptr<engine::Texture> maskTexture;
    engine::Color colorA = engine::Color::white(), colorB = engine::Color::white();
    float maskTiling = 1;
    engine::Vector2 bumpTiling{1, 1};
    float normalStrength = -1, shininess = 0.12f, albedoStrength = 0.125f;

    // Overrides and the surface generator's texture scale (1, bumpTiling.y).
    void UpdateMaterialProperty();
    void Clear();
    void Validate() { UpdateMaterialProperty(); }
    void Start() override { UpdateMaterialProperty(); }
};

class MPCMetalPlatform : public engine::Component {
    STL_COMPONENT(MPCMetalPlatform)
public:
    engine::Ref<engine::Renderer> renderer;
    engine::Color colorA = engine::Color::white(), colorB = engine::Color::white();
    engine::Color specularColor = engine::Color::white();
    std::shared_ptr<engine::Texture> maskTexture, albedoTexture, normalMap;
    engine::Vector4 maskTexTiling{1, 1, 0, 0}, albedoTexTiling{1, 1, 0, 0};
    float normalStrength = 1, albedoStrength = 0.125f, shininess = 1;

    void UpdateMaterialProperty();
    void Clear();
    void Validate() { UpdateMaterialProperty(); }
    void Start() override { UpdateMaterialProperty(); }
};

class MPCTargetPlatform : public engine::Component {
    STL_COMPONENT(MPCTargetPlatform)
public:
    engine::Ref<engine::Renderer> renderer;
    engine::Color colorA{0, 0, 0, 0}, colorB{0, 0, 0, 0};
    bool useTiling = false;
    float tiling = 1;

    // Per-slot blocks of slots 0 to 3, each emptied first.
    void UpdateMaterialProperty();
    void Validate() { UpdateMaterialProperty(); }
    void Start() override { UpdateMaterialProperty(); }
};

class MPCTrackAsphaltSurface : public engine::Component {
    STL_COMPONENT(MPCTrackAsphaltSurface)
public:
    engine::Ref<engine::Renderer> surfRenderer, sideRenderer;
    engine::Color sideColorA = engine::Color::white(), sideColorB = engine::Color::white();
    engine::Vector2 surfNormalTiling{3, 6}, sideNormalTiling{0.4f, 6};
    int count = 20;
    float surfTiling = 1, edgeTiling = 1, edge2Tiling = 1;

    void UpdateMaterialProperty();
    void Clear();
    // Overrides, then the generators of children 0 to 3 (rebuilt in the order 0, 2, 1, 3).
    void Validate();
    void Start() override { UpdateMaterialProperty(); }
};

}  // namespace game
