// MeshGeneratorOverrider: the base of components that edit a generator's mesh right after it is built
// (deeper walls with end caps, per-segment vertex colours, alternating texture directions...). A generator
// calls ModifyMesh on each entry of its `overriders` list, in order, after every build and before it applies
// its clear flags and recalculates the bounds (see mesh_generator.h). It is called whether or not the
// overrider component is enabled: it is part of how the piece is built, not per-frame behaviour.
#pragma once

#include "engine/core/component.h"

namespace engine {

class MeshGenerator;

class MeshGeneratorOverrider : public Component {
    STL_ABSTRACT_COMPONENT(MeshGeneratorOverrider)
public:
    // Edits meshGenerator.generatedMesh() (and its extra uv channels) in place.
    virtual void ModifyMesh(MeshGenerator& meshGenerator) = 0;

protected:
    MeshGeneratorOverrider() = default;
    MeshGeneratorOverrider(const MeshGeneratorOverrider&) = default;
};

}  // namespace engine
