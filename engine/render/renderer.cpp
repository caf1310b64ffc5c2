/*
 * Implements copy on first use for meshes and materials, and keeps the property overrides. An
 * ownership flag tells whether the pointers in the shared fields are private copies: mesh() and
 * materials() replace those pointers in place, so MaterialForSlot then returns the copies as well.
 * Copying a component that owns its objects clones them again, which keeps edits to one component
 * out of the other.
 */
#include "engine/render/renderer.h"

namespace engine {

MeshFilter::MeshFilter(const MeshFilter& o) : Component(o), sharedMesh(o.sharedMesh), ownsMesh_(o.ownsMesh_) {
    // A copied object with its own mesh gets its own mesh too.
    if (ownsMesh_ && sharedMesh) sharedMesh = std::make_shared<Mesh>(*sharedMesh);
}

std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (!ownsMesh_) {
        // Without a shared mesh an empty one is created, so the caller gets an object to fill
        // rather than null.
        sharedMesh = sharedMesh ? std::make_shared<Mesh>(*sharedMesh) : std::make_shared<Mesh>();
        ownsMesh_ = true;
    }
    return sharedMesh;
}

Renderer::Renderer(const Renderer& o)
    : Component(o),
      sharedMaterials(o.sharedMaterials),
      receiveShadows(o.receiveShadows),
      forceRenderingOff(o.forceRenderingOff),
      block_(o.block_),
      slotBlocks_(o.slotBlocks_),
      ownsMaterials_(o.ownsMaterials_) {
    if (ownsMaterials_)
        for (auto& m : sharedMaterials)
            if (m) m = std::make_shared<Material>(*m);
}

void Renderer::set_sharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty())
        sharedMaterials.push_back(std::move(m));
    else
        sharedMaterials[0] = std::move(m);
    // The new material is shared, so the next material() call has to copy before handing it out.
    ownsMaterials_ = false;
}

std::shared_ptr<Material> Renderer::material() {
    // Goes through materials(), so asking for the first material gives every filled slot its own
    // copy.
    auto all = materials();
    return all.empty() ? nullptr : all[0];
}

std::vector<std::shared_ptr<Material>> Renderer::materials() {
    if (!ownsMaterials_) {
        // Null slots stay null, which keeps each index matched to its sub-mesh. A material used in
        // two slots becomes two separate copies.
        for (auto& m : sharedMaterials)
            if (m) {
                auto copy = std::make_shared<Material>(*m);
                copy->name = m->name + " (Instance)";
                m = std::move(copy);
            }
        ownsMaterials_ = true;
    }
    return sharedMaterials;
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block) { block_.CopyFrom(block); }

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex) {
    if (materialIndex < 0) return;
    // An empty block removes the entry instead of storing it, since HasPropertyBlock() counts any
    // entry in the map as an override.
    if (block.isEmpty())
        slotBlocks_.erase(materialIndex);
    else
        slotBlocks_[materialIndex].CopyFrom(block);
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out) const { out.CopyFrom(block_); }

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out, int materialIndex) const {
    auto it = slotBlocks_.find(materialIndex);
    if (it == slotBlocks_.end())
        out.Clear();
    else
        out.CopyFrom(it->second);
}

bool Renderer::HasPropertyBlock() const { return !block_.isEmpty() || !slotBlocks_.empty(); }

const MaterialPropertyBlock* Renderer::slotBlock(int materialIndex) const {
    auto it = slotBlocks_.find(materialIndex);
    return (it == slotBlocks_.end() || it->second.isEmpty()) ? nullptr : &it->second;
}

Material* Renderer::MaterialForSlot(int slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= sharedMaterials.size()) return nullptr;
    return sharedMaterials[static_cast<size_t>(slot)].get();
}

}  // namespace engine
