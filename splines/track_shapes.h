// Ready-made track pieces: the slices (source meshes for MeshGenerator channels) and the spline point sets of
// the piece kinds the levels are made of.
//
// Slices follow the generator's convention: X across the road (right), Y up, Z along the road, Z from 0 to
// `length`. The spline runs along the middle of the driving surface (y = 0), so a car placed on the spline
// stands on the road. Sub-mesh 0 is always the surface that is driven on; sub-mesh 1 everything else (walls,
// sides, underside, a tube's outside), so a piece can take a road material and a side material.
//
// Point sets start at the origin heading along +Z, in the piece's local space (the level places the piece with
// its Transform), and have no roll unless stated. Ask the spline for its end (Evaluate(length())) to join the
// next piece.
//
// Invalid settings (a width that is not positive, too few points...) throw std::invalid_argument with a message
// naming the setting and the value, for the level loader to report with the file it came from.
#pragma once

#include <memory>
#include <vector>

#include "engine/render/mesh.h"
#include "splines/spline.h"

namespace engine {

struct RoadSliceSettings {
    float width = 10.0f;         // driving surface, edge to edge (metres)
    float wallHeight = 1.0f;     // wall height above the surface; 0: no walls
    float wallThickness = 0.5f;  // each wall stands outside the driving surface
    float thickness = 0.5f;      // slab under the surface
    float length = 1.0f;         // along Z (one segment before the generator stretches it)
    int surfaceStrips = 0;       // strips across the driving surface; 0: automatic, none wider than 2 m
};

struct TubeSliceSettings {
    float radius = 6.0f;     // inner radius; the spline runs along the inside bottom (centre at y = radius)
    float thickness = 0.5f;  // wall of the tube
    int sides = 24;          // facets around a whole ring (smoothly shaded); an open arc gets its share
    float length = 1.0f;
    float arcDegrees = 360.0f;  // 360: a closed tube; less: an open channel (a half pipe at 180) centred on the
                                // bottom, with a rim face along each edge
};

// A flat road with a wall on each side (walls optional: wallHeight 0). Flat shaded: every face of the profile
// has its own vertices (4 per face); the driving surface is split into strips across, so that a banked or
// twisting road stays true under the wheels. U runs 0..1 across each face, and across the whole driving surface
// from its left edge to its right.
std::shared_ptr<Mesh> MakeRoadSlice(const RoadSliceSettings& settings = {});
// A wide flat slab: a road without walls.
std::shared_ptr<Mesh> MakePlatformSlice(float width, float thickness, float length = 1.0f);
// A ring: inside (sub-mesh 0, normals toward the middle) and outside (sub-mesh 1). U runs 0..1 around, from the
// bottom, toward the right. An open arc (arcDegrees < 360) runs from its left edge down through the bottom to its
// right edge, U 0..1 the same way; its two rims belong to sub-mesh 1.
std::shared_ptr<Mesh> MakeTubeSlice(const TubeSliceSettings& settings = {});

struct RampSettings {
    float leadIn = 10.0f;  // flat road before the rise
    float length = 30.0f;  // horizontal length of the rise
    float height = 6.0f;   // height of the lip; the lip's slope is 2 * height / length
    int points = 8;        // points on the rise
};

struct LoopSettings {
    float radius = 12.0f;       // of the vertical circle; the top is 2 * radius above the road
    float sideOffset = 14.0f;   // the exit is this far to the right of the entry (at least the road's full width)
    float entryLength = 15.0f;  // straight road before the loop
    float exitLength = 15.0f;   // straight road after it
    int pointsPerLoop = 16;
};

struct CorkscrewSettings {
    float radius = 7.0f;        // of the helix: the road turns once around an axis `radius` above its start
    float length = 60.0f;       // along the axis for the whole turn
    float entryLength = 15.0f;  // straight road before it
    float exitLength = 15.0f;   // straight road after it
    bool right = true;          // rolls to the right (the road climbs the car's left side first)
    int points = 24;            // on the turn
};

struct TurnSettings {
    float radius = 30.0f;  // of the arc, to the spline
    float angle = 90.0f;   // degrees turned; positive turns right, negative left
    float bank = 15.0f;    // degrees the road leans into the turn in its middle (0 = flat)
    int points = 0;        // points on the arc; 0: one every 15 degrees (at least 4)
};

std::vector<SplinePoint> MakeStraightPoints(float length, int points = 2);
std::vector<SplinePoint> MakeRampPoints(const RampSettings& settings = {});
// Entry straight, a full vertical circle drifting smoothly sideways by `sideOffset`, exit straight. Meant for
// a spline in SplineUpMode::Track (the default): the road's up points down at the top.
std::vector<SplinePoint> MakeLoopPoints(const LoopSettings& settings = {});
// A corkscrew (barrel roll): the road winds once round an axis `radius` above it at a steady rate, its face turned
// toward the axis all the way round (-360 degrees of roll for a right-hand roll, +360 for a left one). The helix's
// own bend presses the car onto the road (nothing asks it to swerve sideways), so the straights run along the
// helix where it starts and ends: the axis heads atan(2 pi radius / length) to the side the roll turns to, and the
// exit, heading +Z as the entry does, comes out to that side (`CorkscrewExit`), by about the turn's circumference
// for a short roll (35 m for 7 m over 60 m). The car stays on it over the top at a speed v with
// v^2 >= g (radius + c^2 / radius) + 4 g radius at the entry, c = length / (2 pi).
std::vector<SplinePoint> MakeCorkscrewPoints(const CorkscrewSettings& settings = {});
// Where the piece ends (the end of its exit straight), in the same space as the points.
Vector3 CorkscrewExit(const CorkscrewSettings& settings = {});
// An arc with its bank eased in over the first quarter and out over the last.
std::vector<SplinePoint> MakeTurnPoints(const TurnSettings& settings = {});

}  // namespace engine
