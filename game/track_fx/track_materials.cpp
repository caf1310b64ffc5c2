/*
 * Recolours and retiles track pieces through per-renderer property blocks, so pieces that share a
 * material can look different. The update methods mostly push a component's fields through
 * Override, which keeps what the block already held, while Clear drops the whole block;
 * MPCTargetPlatform builds its blocks afresh instead. The Validate methods also carry counts, and
 * for the asphalt pieces tilings, into the spline mesh generators. MPCAnimateColor is the moving
 * case: a looping tween advances `time` and writes a colour on each update.
 */
#include "game/track_fx/track_materials.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/renderer.h"
#include "splines/mesh_generator.h"

namespace game {

using engine::Color;
using engine::MaterialPropertyBlock;
using engine::MeshGenerator;
using engine::Renderer;
using engine::Vector4;

namespace {

// Reads the renderer's block (whole renderer, or one material slot), lets `set` change it, writes it back.
template <class F>
void Override(Renderer* r, F&& set, int slot = -1) {
    // A missing renderer is simply skipped, which lets callers pass unset references without a
    // check.
    if (!r) return;
    MaterialPropertyBlock block;
    if (slot < 0)
        r->GetPropertyBlock(block);
    else
        r->GetPropertyBlock(block, slot);
    set(block);
    // Must go back to the scope it was read from: a negative slot is the whole renderer, other
    // values one material slot.
    if (slot < 0)
        r->SetPropertyBlock(block);
    else
        r->SetPropertyBlock(block, slot);
}

void ClearBlock(Renderer* r, int slot = -1) {
    if (!r) return;
    // An empty block removes the overrides in that scope, including those set by other code.
    if (slot < 0)
        r->SetPropertyBlock(MaterialPropertyBlock());
    else
        r->SetPropertyBlock(MaterialPropertyBlock(), slot);
}

void SetColors(MaterialPropertyBlock& b, const Color& a, const Color& c) {
    b.SetColor("_ColorA", a);
    b.SetColor("_ColorB", c);
}

Vector4 Tiling(const engine::Vector2& v) { return Vector4(v.x, v.y, 0, 0); }

MeshGenerator* GeneratorOf(Renderer* r) { return r ? r->gameObject()->GetComponent<MeshGenerator>() : nullptr; }

MeshGenerator* ChildGenerator(engine::Transform* t, const char* name) {
    engine::Transform* c = t ? t->Find(name) : nullptr;
    return c ? c->gameObject()->GetComponent<MeshGenerator>() : nullptr;
}

MeshGenerator* ChildGenerator(engine::Transform* t, int index) {
    engine::Transform* c = t && index < t->childCount() ? t->GetChild(index) : nullptr;
    return c ? c->gameObject()->GetComponent<MeshGenerator>() : nullptr;
}

}  // namespace

// ---- asphalt road with a wall ----------------------------------------------------------------------------------

void MPCTrackAsphaltWall::UpdateSurfaceMaterialProperty() {
    Override(surfaceRenderer.get(), [&](MaterialPropertyBlock& b) { SetColors(b, surfaceColorA, surfaceColorB); });
}

void MPCTrackAsphaltWall::UpdateMaterialProperty() {
    Override(wallRenderer.get(), [&](MaterialPropertyBlock& b) { SetColors(b, wallColorA, wallColorB); });
}

void MPCTrackAsphaltWall::UpdateFillMaterialProperty() {
    Override(fillFirstRenderer.get(), [&](MaterialPropertyBlock& b) { b.SetColor("_ColorB", fillFirstColor); });
    Override(fillLastRenderer.get(), [&](MaterialPropertyBlock& b) { b.SetColor("_ColorB", fillLastColor); });
}

void MPCTrackAsphaltWall::Clear() { ClearBlock(wallRenderer.get()); }

void MPCTrackAsphaltWall::Start() {
    UpdateSurfaceMaterialProperty();
    UpdateMaterialProperty();
    UpdateFillMaterialProperty();
}

void MPCTrackAsphaltWall::Validate() {
    // Colours first, then shape. A child that is missing or has no generator is skipped.
    Start();
    engine::Transform* t = transform();
    MeshGenerator* surf = ChildGenerator(t, "surf");
    MeshGenerator* left = ChildGenerator(t, "edge_left");
    MeshGenerator* right = ChildGenerator(t, "edge_right");
    MeshGenerator* wall = ChildGenerator(t, "wall");
    if (surf)
        if (auto* ch = surf->GetChannel(0)) ch->minScale = engine::Vector3(scale * 10, 1, 1);
    // The edges sit 1.02 inside the value that widens the surface: scale 1 gives offsets of -8.98
    // and 8.98 beside a surface scale of 10.
    if (left) left->offset = engine::Vector3(scale * -10 + 1.02f, 0, 0);
    if (right) right->offset = engine::Vector3(scale * 10 - 1.02f, 0, 0);
    if (wall)
        if (auto* ch = wall->GetChannel(0)) ch->minScale = engine::Vector3(scale * 10, 1, 1);
    const std::pair<MeshGenerator*, float> tilings[] = {{surf, surfTiling}, {left, edgeTiling}, {right, edgeTiling},
                                                        {wall, wallTiling}};
    for (const auto& [g, tiling] : tilings)
        if (g)
            if (auto* ch = g->GetChannel(0)) {
                ch->count = count;
                ch->textureScale.y = tiling;
            }
    // A second pass, so each mesh is rebuilt once, from its final scale, offset, count and tiling.
    for (const auto& [g, tiling] : tilings)
        if (g) g->Rebuild();
}

// ---- animated colour ------------------------------------------------------------------------------------------

Color MPCAnimateColor::ColorAt(float t) const {
    if (colors.empty()) return Color(0, 0, 0, 0);
    const int n = static_cast<int>(colors.size());
    const int whole = static_cast<int>(std::floor(t));
    // Wraps both ways, as % alone keeps the sign. With 3 colours, t 2.25 blends a quarter of the
    // way from colour 2 to colour 0, and t -0.25 three quarters of that same way.
    const int i = ((whole % n) + n) % n;
    const float f = std::clamp(t - static_cast<float>(whole), 0.0f, 1.0f);
    return Color::Lerp(colors[static_cast<size_t>(i)], colors[static_cast<size_t>((i + 1) % n)], f);
}

void MPCAnimateColor::UpdateColor() {
    Renderer* r = meshRenderer.get();
    // colorCount is taken at enabling, so colours added to an empty list later show only after the
    // next OnEnable.
    if (!r || colorCount == 0) return;
    r->GetPropertyBlock(propertyBlock);  // the one block, reused: no allocation per update
    propertyBlock.SetColor(propertyId, ColorAt(time));
    r->SetPropertyBlock(propertyBlock);
}

void MPCAnimateColor::OnEnable() {
    propertyId = engine::Shader::PropertyToID(property);
    propertyBlock = MaterialPropertyBlock();
    colorCount = static_cast<int>(colors.size());
    if (colorCount == 0) return;
    tween = engine::Tween::Sequence();
    // One tween per colour takes `time` to 1, 2 and so on. With 3 colours it ends at 3, where
    // ColorAt wraps to colour 0, so the restart at 0 shows no jump.
    for (int k = 1; k <= colorCount; ++k)
        tween.Append(engine::Tween::To(&time, static_cast<float>(k), duration).OnUpdate([this] { UpdateColor(); }));
    // The link ties the endless sequence to this component, whose `time` and UpdateColor it uses.
    tween.SetLoops(-1, engine::LoopType::Restart).SetLink(this);
}

void MPCAnimateColor::OnDisable() {
    // The sequence writes to `time` by pointer, so it is stopped here; OnEnable builds a new one.
    if (tween.IsActive()) tween.Kill(false);
}

// ---- one colour on a material slot of several renderers -----------------------------------------------------------

void MaterialColorControl::UpdateMaterialProperty() {
    // A negative materialIndex covers the whole renderer. Clear must run with the same index, or
    // the colour stays.
    for (auto& r : renderers)
        Override(r.get(), [&](MaterialPropertyBlock& b) { b.SetColor(property, color); }, materialIndex);
}

void MaterialColorControl::Clear() {
    for (auto& r : renderers) ClearBlock(r.get(), materialIndex);
}

// ---- arrows -----------------------------------------------------------------------------------------------------

void MPCArrow::UpdateMaterialProperty() {
    Override(renderer.get(), [&](MaterialPropertyBlock& b) {
        SetColors(b, colorA, colorB);
        // tilingOffset goes in whole: scale in x and y, offset in z and w.
        b.SetVector("_MainTex_ST", tilingOffset);
    });
}

void MPCArrow::Clear() { ClearBlock(renderer.get()); }

// ---- dotted track -----------------------------------------------------------------------------------------------

void MPCDotTrack::UpdateMaterialProperty() {
    Override(surfaceRenderer.get(), [&](MaterialPropertyBlock& b) {
        SetColors(b, wallColorA, wallColorB);
        b.SetVector("_MainTex_ST", Tiling(surfaceMaskTiling));
        b.SetVector("_BumpMap_ST", Tiling(bumpTiling));
    });
    // The bars share the surface's colours but have their own mask tiling, and get no bump tiling.
    for (Renderer* bar : {barRenderer1.get(), barRenderer2.get()})
        Override(bar, [&](MaterialPropertyBlock& b) {
            SetColors(b, wallColorA, wallColorB);
            b.SetVector("_MainTex_ST", Tiling(barMaskTiling));
        });
}

void MPCDotTrack::Clear() {
    for (Renderer* r : {surfaceRenderer.get(), barRenderer1.get(), barRenderer2.get()}) ClearBlock(r);
}

void MPCDotTrack::Validate() {
    UpdateMaterialProperty();
    // Here the generator sits on the renderer's own object, not on a named child.
    for (Renderer* r : {surfaceRenderer.get(), barRenderer1.get(), barRenderer2.get()})
        if (MeshGenerator* g = GeneratorOf(r))
            if (auto* ch = g->GetChannel(0)) ch->count = count;
}

// ---- gutter track -----------------------------------------------------------------------------------------------

void MPCGutterTrack::UpdateMaterialProperty() {
    Renderer* r = surfaceRenderer.get();
    Override(r, [&](MaterialPropertyBlock& b) {
        b.SetTexture("_MaskTex", maskTexture);
        b.SetFloat("_NormalStrenth", normalStrength);
        b.SetFloat("_Shininess", shininess);
        b.SetFloat("_AlbedoStrength", albedoStrength);
        SetColors(b, colorA, colorB);
        // The y tiling goes into the mesh's texture coordinates below instead, so it stays 1 here.
        b.SetVector("_MainTex_ST", Vector4(bumpTiling.x, 1, 0, 0));
        // Cancels the mesh's y scale for the mask: maskTiling 6 with bumpTiling.y 3 gives 2, and 2
        // x 3 is 6 again. A bumpTiling.y of 0 gives 0 instead of a division by zero.
        b.SetVector("_MaskTex_ST", Vector4(1, bumpTiling.y != 0 ? maskTiling / bumpTiling.y : 0, 0, 0));
    });
    if (MeshGenerator* g = GeneratorOf(r))
        if (auto* ch = g->GetChannel(0)) ch->textureScale = engine::Vector2(1, bumpTiling.y);
}

void MPCGutterTrack::Clear() { ClearBlock(surfaceRenderer.get()); }

// ---- metal platform ---------------------------------------------------------------------------------------------

void MPCMetalPlatform::UpdateMaterialProperty() {
    Override(renderer.get(), [&](MaterialPropertyBlock& b) {
        SetColors(b, colorA, colorB);
        b.SetColor("_SpecColor", specularColor);
        // An unset texture leaves the one in the block or the material in place, so emptying a
        // field does not undo an earlier override until Clear.
        if (maskTexture) b.SetTexture("_MaskTex", maskTexture);
        if (albedoTexture) b.SetTexture("_MainTex", albedoTexture);
        if (normalMap) b.SetTexture("_BumpMap", normalMap);
        b.SetVector("_MaskTex_ST", maskTexTiling);
        b.SetVector("_MainTex_ST", albedoTexTiling);
        b.SetFloat("_NormalStrength", normalStrength);
        b.SetFloat("_AlbedoStrength", albedoStrength);
        b.SetFloat("_Shininess", shininess);
    });
}

void MPCMetalPlatform::Clear() { ClearBlock(renderer.get()); }

// ---- target platform --------------------------------------------------------------------------------------------

void MPCTargetPlatform::UpdateMaterialProperty() {
    Renderer* r = renderer.get();
    if (!r) return;
    const struct {
        int slot;
        const char* property;
        Color color;
    } slots[] = {{0, "_Color", colorA}, {1, "_Color", colorB}, {2, "_ColorB", colorA}, {3, "_ColorB", colorB}};
    for (const auto& s : slots) {
        // A fresh block replaces all that the slot held, so switching useTiling off also drops the
        // earlier tiling.
        MaterialPropertyBlock b;
        b.SetColor(s.property, s.color);
        if (useTiling && s.slot >= 2) b.SetVector("_MainTex_ST", Vector4(tiling, tiling, 0, 0));
        r->SetPropertyBlock(b, s.slot);
    }
}

// ---- asphalt surface --------------------------------------------------------------------------------------------

void MPCTrackAsphaltSurface::UpdateMaterialProperty() {
    Override(sideRenderer.get(), [&](MaterialPropertyBlock& b) {
        SetColors(b, sideColorA, sideColorB);
        b.SetVector("_MainTex_ST", Tiling(sideNormalTiling));
    });
    Override(surfRenderer.get(), [&](MaterialPropertyBlock& b) { b.SetVector("_MainTex_ST", Tiling(surfNormalTiling)); });
}

void MPCTrackAsphaltSurface::Clear() { ClearBlock(sideRenderer.get()); }

void MPCTrackAsphaltSurface::Validate() {
    UpdateMaterialProperty();
    engine::Transform* t = transform();
    // Matched to the children by position: surfTiling for child 0, edgeTiling for 1 and 2,
    // edge2Tiling for 3. Reordering the children would mix up the tilings.
    const float tilings[] = {surfTiling, edgeTiling, edgeTiling, edge2Tiling};
    for (int i = 0; i < 4; ++i)
        if (MeshGenerator* g = ChildGenerator(t, i))
            if (auto* ch = g->GetChannel(0)) {
                ch->count = count;
                ch->textureScale.y = tilings[i];
            }
    // Rebuilt only once all four have their count and tiling.
    for (int i : {0, 2, 1, 3})
        if (MeshGenerator* g = ChildGenerator(t, i)) g->Rebuild();
}

}  // namespace game
