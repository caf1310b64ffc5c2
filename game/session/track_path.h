// TrackPath: the driving line of a level, in driving order, from the spawn to the landing platform.
//
// The level loader puts one on the level object: the centre line of every drivable piece, sampled along its
// spline (world positions of the level as built, roughly one point per metre or two), with the road's half
// width at each point and the speed the line is meant to be driven at there (0 = no advice). The autopilot
// follows it; nothing in the rules of a run reads it.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/math/vector.h"

namespace game {

class TrackPath : public engine::Component {
    STL_COMPONENT(TrackPath)
public:
    struct Point {
        engine::Vector3 position;   // level-local (the level object sits at the origin in the game scene)
        engine::Vector3 up{0, 1, 0};  // road normal (banked turns and loops tilt it)
        float halfWidth = 4;
        float targetSpeedKmh = 0;
        bool commit = false;  // full throttle and no braking here (a loop is driven flat out or not at all)
        // Metres the autopilot looks ahead here at most (0: as far as its speed asks). Through a corkscrew the
        // line runs straight on along the road but, seen from the car, bends away sideways a few metres on.
        float sight = 0;
    };
    std::vector<Point> points;

    // World position of point i (through the level object's transform).
    engine::Vector3 WorldPoint(size_t i) const;
    engine::Vector3 WorldUp(size_t i) const;
    // Index of the point nearest to `worldPosition`, searching from `hint` forward up to `window` points (and a
    // few back), so a loop's lower and upper halves are never confused. hint < 0 searches everything.
    size_t Nearest(const engine::Vector3& worldPosition, int hint = -1, size_t window = 60) const;
    // Length of the line up to point i (metres).
    float DistanceAt(size_t i) const;
};

}  // namespace game
