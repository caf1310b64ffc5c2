// Renderers: what puts a mesh on screen. A MeshFilter holds the (shared) mesh, a MeshRenderer the materials,
// one per sub-mesh (material slot), and the overrides.
//
// Overrides: SetPropertyBlock(block) sets values for the whole renderer, SetPropertyBlock(block, slot) for one
// material slot. The renderer keeps a copy of the block; drawing applies the shared material, then the
// renderer's block, then the slot's block. The shared material itself is never copied or changed, so renderers
// that share it keep sharing it (and batch together when their overrides are equal).
//
// `material()` / `materials()` are the other route, as engines traditionally offer it: the first call gives this
// renderer its own copy of the shared material(s) and returns it; later edits affect this renderer only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

class MeshFilter : public Component {
    STL_COMPONENT(MeshFilter)
public:
    std::shared_ptr<Mesh> sharedMesh;

    // This filter's own copy of the mesh (made from sharedMesh on first use), for code that edits it in place.
    std::shared_ptr<Mesh> mesh();

    MeshFilter() = default;
    MeshFilter(const MeshFilter& o);

private:
    bool ownsMesh_ = false;
};

class Renderer : public Component {
    STL_ABSTRACT_COMPONENT(Renderer)
public:
    Renderer() = default;
    Renderer(const Renderer& o);

    // One material per sub-mesh (slot i draws sub-mesh i); sub-meshes without a material are not drawn.
    std::vector<std::shared_ptr<Material>> sharedMaterials;
    std::shared_ptr<Material> sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0]; }
    void set_sharedMaterial(std::shared_ptr<Material> m);

    // This renderer's own copies (made on first use; the shared materials are left alone).
    std::shared_ptr<Material> material();
    std::vector<std::shared_ptr<Material>> materials();

    // Overrides (see the header comment). Get* copies the stored block into `out` (an empty block when none).
    void SetPropertyBlock(const MaterialPropertyBlock& block);
    void SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex);
    void GetPropertyBlock(MaterialPropertyBlock& out) const;
    void GetPropertyBlock(MaterialPropertyBlock& out, int materialIndex) const;
    bool HasPropertyBlock() const;
    // For the renderer: the stored blocks (null when none or empty).
    const MaterialPropertyBlock* rendererBlock() const { return block_.isEmpty() ? nullptr : &block_; }
    const MaterialPropertyBlock* slotBlock(int materialIndex) const;

    // Whether it casts a blob shadow style contact shadow is decided by BlobShadow components; these are hints.
    bool receiveShadows = true;
    // Hidden renderers stay in the scene but are not drawn (like a disabled component, but cheaper to flip).
    bool forceRenderingOff = false;

    // The material of a slot; null when the slot has none.
    Material* MaterialForSlot(int slot) const;

private:
    MaterialPropertyBlock block_;
    std::map<int, MaterialPropertyBlock> slotBlocks_;
    bool ownsMaterials_ = false;
};

class MeshRenderer : public Renderer {
    STL_COMPONENT(MeshRenderer)
};

}  // namespace engine
