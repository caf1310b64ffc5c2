// One call that turns designer points into a finished track piece on an object: the spline, the generator that
// repeats the kind's slice along it (track_shapes.h) and the static collider made from the generated mesh.
//
//   road, ramp, loop   the road slice (driving surface with a wall on each side; wallHeight 0: no walls). A ramp
//                      or a loop is a road whose points rise or go round (MakeRampPoints, MakeLoopPoints).
//   tube               the tube slice: a ring with the spline along its inside bottom (tube.arcDegrees below
//                      360: an open channel, a half pipe at 180).
//   platform           a wide slab without walls (road.width, road.thickness, road.surfaceStrips).
//
// The spline's points are in the object's local space; the level places the piece with the object's Transform.
// The frame is SplineUpMode::Track unless asked otherwise: level across wherever the road is not steep and
// upside down at the top of a loop, which is what a car expects of a loop, a banked turn or a tube.
//
// Settings a slice refuses (a width that is not positive...) throw std::invalid_argument naming the setting, as
// the slice builders do; nothing is added to the object then. Points that make no usable spline are not thrown:
// the generator is added, logs the reason naming the object, and returns false from built() (and lastError()).
#pragma once

#include <vector>

#include "engine/math/vector.h"
#include "splines/mesh_generator.h"
#include "splines/spline.h"
#include "splines/track_shapes.h"

namespace engine {

class GameObject;

enum class TrackPieceKind { Road, Ramp, Loop, Tube, Platform };

struct TrackPieceSettings {
    TrackPieceKind kind = TrackPieceKind::Road;
    RoadSliceSettings road;             // road, ramp, loop; platform: width, thickness, surfaceStrips
    TubeSliceSettings tube;             // tube
    float segmentLength = 1.0f;         // metres of spline per repeated slice (shorter: smoother loops)
    Vector2 textureScale{1.0f, 0.25f};  // x across (times the slice's U), y per metre along the spline
    SplineUpMode upMode = SplineUpMode::Track;
    bool collider = true;               // a MeshCollider from the generated mesh
};

// The slice the kind repeats.
std::shared_ptr<Mesh> MakeTrackPieceSlice(const TrackPieceSettings& settings);

// Adds (or reuses) a SplineComponent and a MeshGenerator on `object`, sets them up and builds once. Returns the
// generator (never null); see the header comment for errors.
MeshGenerator* AddTrackPiece(GameObject& object, std::vector<SplinePoint> points, const TrackPieceSettings& settings);

}  // namespace engine
