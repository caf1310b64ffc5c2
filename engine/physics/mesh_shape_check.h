// A check of the collision data made for triangle meshes (shapes.cpp), for tests: the internal-edge map that the
// physics layer builds for a mesh against the one Bullet's own generator makes from the same tree.
#pragma once

#include <string>

#include "engine/render/mesh.h"

namespace engine::physics_detail {

// "" when both maps hold the same triangles with the same flags and angles, bit for bit; otherwise what differs
// (or why the mesh could not be compared).
std::string CompareEdgeMapWithBullet(const Mesh& mesh);

}  // namespace engine::physics_detail
