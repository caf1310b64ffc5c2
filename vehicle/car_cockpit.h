// Where the driver sits in a car, worked out from the car's body and cabin boxes and its look, so every car of
// the catalogue (and any new one) gets a driver that fits without numbers of its own:
//
//   closed cabins  the head sits a little under the roof, 30 % along the roof from its back edge (where a chase
//                  camera sees it through the rear screen); the
//                  hips drop from there along a back that leans 14 degrees, but never further than a seat's
//                  height over the cabin floor (tall vans and lorries), and never through the underbody: a low
//                  car first leans the back further (up to 62 degrees, as in a racing car), then scales the
//                  figure down (to 55 %).
//   open cockpits  the head is where the helmet shows over the tub (deep in the tub of a formula car or a
//                  dragster), the hips on the left seat (the middle one of a single-seater).
//   steering wheel in front of the chest, below the shoulders, kept behind the windscreen; its column tilted
//                  so the wheel's top leans away from the driver.
//
// Car-local frame (+X right, +Y up, +Z forward), metres, degrees. The figure's proportions at full size are in
// DriverProportions; everything the layout gives is already scaled.
#pragma once

#include <memory>
#include <vector>

#include "engine/math/vector.h"
#include "engine/render/mesh.h"
#include "vehicle/car_template.h"

namespace engine {

// The driver figure at full size (metres).
struct DriverProportions {
    static constexpr float spine = 0.48f;         // hip point to the shoulder line
    static constexpr float shoulderHalf = 0.2f;   // half the width between the shoulder joints
    static constexpr float neck = 0.08f;          // shoulder line to the neck's top
    static constexpr float headHalf = 0.125f;     // half the head's height
    static constexpr float upperArm = 0.29f;
    static constexpr float forearm = 0.27f;
    static constexpr float thigh = 0.44f;
    static constexpr float shin = 0.44f;
    static constexpr float hipHalf = 0.14f;       // half the width between the hip joints
    // Hip point to the head's centre, along the back.
    static constexpr float headRise = spine + neck + headHalf;
};

struct CockpitLayout {
    bool open = false;           // an open cockpit (no roof)
    std::vector<float> seatsX;   // seats across the cabin, the driver's first (open cockpits draw them)
    float seatZ = 0;             // where the seats stand along the car
    Vector3 hip;                 // the driver's hip point
    float recline = 14;          // how far the back leans back from upright (degrees)
    float scale = 1;             // the figure's size (1: DriverProportions)
    Vector3 head;                // the head's centre with the back at `recline`
    Vector3 wheelCenter;         // steering wheel hub
    float wheelTilt = 25;        // the column's tilt: 0 a wheel standing upright, 90 a flat one (degrees)
    float wheelRadius = 0.18f;   // radius of the rim's centre line
    float rimThickness = 0.035f;
};

CockpitLayout CarCockpit(const CarTemplate& t);

// A steering wheel with its hub at the origin, in the local XY plane, the column along +Z (away from the driver,
// who looks along +Z): a rim of `radius` (centre line) and `thickness`, three spokes (left, right, down) and a
// hub. One sub-mesh.
std::shared_ptr<Mesh> BuildSteeringWheelMesh(float radius, float thickness);

}  // namespace engine
