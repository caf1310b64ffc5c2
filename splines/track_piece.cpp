/*
 * Turns a piece's settings and points into a configured spline and generator on one object.
 * AddTrackPiece checks the settings, has MakeTrackPieceSlice pick and build the slice, then fills
 * the two components and rebuilds once.
 */
#include "splines/track_piece.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/game_object.h"

namespace engine {

std::shared_ptr<Mesh> MakeTrackPieceSlice(const TrackPieceSettings& s) {
    // The slice is one segment long, so the generator's Z scale is the segment length.
    switch (s.kind) {
        case TrackPieceKind::Road:
        case TrackPieceKind::Ramp:
        case TrackPieceKind::Loop: {
            RoadSliceSettings road = s.road;
            road.length = 1.0f;
            return MakeRoadSlice(road);
        }
        case TrackPieceKind::Tube: {
            TubeSliceSettings tube = s.tube;
            tube.length = 1.0f;
            return MakeTubeSlice(tube);
        }
        case TrackPieceKind::Platform: {
            RoadSliceSettings slab = s.road;  // width, thickness and surfaceStrips
            slab.length = 1.0f;
            // Zero here overrides any wall set in `road`, which the road kinds share with the
            // platform.
            slab.wallHeight = 0;
            slab.wallThickness = 0;
            return MakeRoadSlice(slab);
        }
    }
    // Reached only when `kind` holds a number outside the enum, for example one cast from an int.
    throw std::invalid_argument(fmt::format("track piece: kind {} is not a known kind", static_cast<int>(s.kind)));
}

MeshGenerator* AddTrackPiece(GameObject& object, std::vector<SplinePoint> points, const TrackPieceSettings& s) {
    // The isfinite test is needed for NaN, which `<= 0.0f` does not catch.
    if (!std::isfinite(s.segmentLength) || s.segmentLength <= 0.0f)
        throw std::invalid_argument(
            fmt::format("track piece: segmentLength must be positive (got {})", s.segmentLength));
    if (!std::isfinite(s.textureScale.x) || !std::isfinite(s.textureScale.y))
        throw std::invalid_argument("track piece: textureScale must be finite numbers");
    std::shared_ptr<Mesh> slice = MakeTrackPieceSlice(s);  // throws before anything is added

    SplineComponent* spline = object.GetComponent<SplineComponent>();
    if (!spline) spline = object.AddComponent<SplineComponent>();
    spline->spline.SetPoints(std::move(points));
    spline->spline.set_upMode(s.upMode);
    spline->spline.set_closed(false);

    MeshGenerator* gen = object.GetComponent<MeshGenerator>();
    if (!gen) gen = object.AddComponent<MeshGenerator>();
    gen->spline = Ref<SplineComponent>(spline);
    MeshChannel channel;
    channel.mesh = std::move(slice);
    channel.fitByLength = true;
    // The slice is 1 long, so a segmentLength of 4 makes a Z scale of 4 stand for 4 metres.
    channel.minScale = Vector3(1.0f, 1.0f, s.segmentLength);
    channel.textureScale = s.textureScale;
    // Replaces the whole list, so calling again on the same object swaps the slice instead of
    // adding a second channel.
    gen->channels = {channel};
    gen->generateCollider = s.collider;
    gen->Rebuild();
    return gen;
}

}  // namespace engine
