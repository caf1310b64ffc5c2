// The meshes of the track pieces: each piece's designer points become a smooth spline (splines/spline.h, with
// the per-point roll of banked turns; loops use the twist-free frame so the road's up turns with the loop), and a
// cross-section is swept along it every metre:
//   road / ramp  a flat deck of `width` with side walls of `wallHeight`
//   loop         the same deck, carried round the loop
//   tube         a half pipe of `radius` (the deck is its bottom)
//   platform     a slab of `thickness`
// Sub-mesh 0 is the deck (top and underside), sub-mesh 1 the walls. The same mesh serves as the piece's static
// collider. The sweep also returns the driving line: the deck's centre at every sample, with the road's up.
#pragma once

#include <memory>
#include <vector>

#include "content/levels/level_loader.h"
#include "engine/render/mesh.h"

namespace game {

struct TrackSweep {
    struct LinePoint {
        engine::Vector3 position;
        engine::Vector3 up;
    };
    std::shared_ptr<engine::Mesh> mesh;
    std::vector<LinePoint> line;
};

TrackSweep SweepPiece(const PieceDef& piece, float step = 1.0f);

}  // namespace game
