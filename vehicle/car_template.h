// Car templates: the designer data of one drivable car, read from a JSON file under content/cars/.
//
// A template describes everything the car simulation needs to build and drive the car: mass and centre of
// mass, the body and cabin boxes (colliders and the generated body mesh), the engine torque curve, gears and
// final drive, top speed, brakes, speed-sensitive steering, suspension, tyre grip with its slip curves, the
// four wheels, the impulse that tears a wheel off, aerodynamics and air-control assist, and the damage
// settings.
//
// Units: metres, kilograms, seconds, newtons; torques in N·m, impulses in N·s, engine speed in rpm, angles in
// degrees, speeds in km/h where a name says Kmh. The car's local frame: +X right, +Y up, +Z forward.
//
// Loading is strict (engine/json/json_reader.h): every field is required (except the few marked optional below),
// must have the right type and lie in its range, and unknown fields are refused too (a misspelt key would
// otherwise be silently ignored). A refused file yields every problem, each naming the file, the field and what
// was expected. Nothing is thrown to the caller.
//
// File format (all keys shown; "inTangent"/"outTangent" of curve keys are optional and default to smooth
// tangents through the neighbouring keys):
//
// {
//   "name": "Sedan",
//   "mass": 1250,                                   // kg
//   "centerOfMass": [0, -0.15, 0.05],               // body-local
//   "body":  { "center": [0, 0.55, 0], "size": [1.8, 0.7, 4.3], "tag": "Player" },
//   "cabin": { "center": [0, 1.15, -0.2], "size": [1.6, 0.55, 2.2], "tag": "Vehicle" },
//   "layer": "Vehicle",                             // physics layer of the car's colliders
//   "meshSegments": [6, 3, 12],                     // subdivisions of the generated body mesh (x, y, z)
//   "engine": { "torqueCurve": [{"time": 1000, "value": 190}, ...], "idleRpm": 900, "maxRpm": 6800 },
//   "transmission": { "gears": [3.4, 2.2, 1.55, 1.2, 0.95], "reverseRatio": 3.2, "finalDrive": 3.7,
//                     "efficiency": 0.9, "shiftUpRpm": 6200, "shiftDownRpm": 2800, "shiftTime": 0.2,
//                     "drive": "rear" },            // "front", "rear" or "all"
//   "topSpeedKmh": 210,
//   "brakes": { "brakeTorque": 2600, "handbrakeTorque": 3500 },          // per wheel
//   "steering": { "maxAngle": 34, "highSpeedAngle": 9, "highSpeedKmh": 160, "steerSpeed": 160 },
//   "suspension": { "restLength": 0.35, "spring": 38000, "damper": 3800, "travel": 0.22, "antiRoll": 9000 },
//   "tyres": { "longitudinalFriction": 1.25, "lateralFriction": 1.35,
//              "longitudinalSlipCurve": [...],      // grip factor by slip ratio (0 = rolling, 1 = spinning)
//              "lateralSlipCurve": [...] },         // grip factor by slip angle in degrees
//   "wheels": { "frontLeft":  { "position": [-0.78, 0.34, 1.35], "radius": 0.34, "width": 0.24 },
//               "frontRight": {...}, "rearLeft": {...}, "rearRight": {...} },  // centre at rest length
//   "detachImpulse": 14000,                         // N·s of a hit near a wheel that tears it off
//   "aero": { "downforce": 2.2, "drag": 0.35, "airControl": 2.5, "airLeveling": 1.5, "stickForce": 0.6 },
//   "damage": { "enabled": true, "meshDeformation": true, "mode": "accurate", "resolution": 100,
//               "radius": 0.7, "strength": 0.08, "maxDeformation": 0.35, "minCollisionImpulse": 0.5,
//               "layers": ["Default", "Track"] },    // layers whose hits count as damage
//   "look": { "style": "sedan", "paint": [0.8, 0.1, 0.1], ... },       // body style and colours
//   "garage": { "priceCash": 0, "priceDiamond": 0, "priceAds": 0, "speed": 60, ... }  // car_body_params.h
// }
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/load_result.h"
#include "engine/math/animation_curve.h"
#include "engine/math/vector.h"
#include "vehicle/car_body_params.h"

namespace engine {

enum class DriveType { Front, Rear, All };
// Accurate: every vertex within the damage radius dents. Fast: the mesh is reduced to `resolution` damage
// points; a hit dents the points within the radius and their vertices follow.
enum class DeformationMode { Accurate, Fast };

struct BoxParams {
    Vector3 center;
    Vector3 size;
    std::string tag;  // tag of the collider object ("Player", "Vehicle", ...)
};

struct EngineParams {
    AnimationCurve torqueCurve;  // N·m by rpm
    float idleRpm = 900;
    float maxRpm = 6800;
};

struct TransmissionParams {
    std::vector<float> gears;  // forward gear ratios, first gear first
    float reverseRatio = 3.2f;
    float finalDrive = 3.7f;
    float efficiency = 0.9f;
    float shiftUpRpm = 6200;
    float shiftDownRpm = 2800;
    float shiftTime = 0.2f;  // seconds without drive while a gear changes
    DriveType drive = DriveType::Rear;
};

struct BrakeParams {
    float brakeTorque = 2500;      // per wheel, N·m
    float handbrakeTorque = 3500;  // per rear wheel, N·m
};

struct SteeringParams {
    float maxAngle = 34;         // at standstill, degrees
    float highSpeedAngle = 9;    // at highSpeedKmh and above
    float highSpeedKmh = 160;
    float steerSpeed = 160;      // how fast the wheels turn, degrees per second
};

struct SuspensionParams {
    float restLength = 0.35f;  // spring length without load
    float spring = 38000;      // N/m
    float damper = 3800;       // N·s/m
    float travel = 0.22f;      // compression until the bump stop
    float antiRoll = 9000;     // N/m of compression difference across an axle
};

struct TyreParams {
    float longitudinalFriction = 1.25f;
    float lateralFriction = 1.35f;
    AnimationCurve longitudinalSlipCurve;  // grip factor by slip ratio
    AnimationCurve lateralSlipCurve;       // grip factor by slip angle (degrees)
};

struct WheelParams {
    Vector3 position;  // wheel centre in body space with the spring at its rest length
    float radius = 0.34f;
    float width = 0.24f;
};

struct AeroParams {
    float downforce = 2.0f;    // N per (m/s)^2 while on the ground
    float drag = 0.35f;        // N per (m/s)^2 of air resistance
    float airControl = 2.5f;   // rad/s^2 of pitch / yaw / roll the player can add in the air
    float airLeveling = 1.5f;  // 1/s: how strongly the car turns level in the air
    float stickForce = 0.6f;   // extra push into a tilted road (walls, loops) while grounded, in g, at 30 m/s and up
};

struct DamageParams {
    bool enabled = true;
    bool meshDeformation = true;
    DeformationMode mode = DeformationMode::Accurate;
    int resolution = 100;        // damage points of the fast mode
    float radius = 0.7f;         // dent radius at strength 1 (m)
    float strength = 0.08f;      // dent depth per unit of damage strength (m)
    float maxDeformation = 0.35f;  // no vertex moves further than this from its original place (m)
    float minCollisionImpulse = 0.5f;  // in units of 10000 N·s
    std::vector<std::string> layers;   // layers whose hits count as damage
};

enum class WheelPosition { FrontLeft = 0, FrontRight = 1, RearLeft = 2, RearRight = 3 };
inline constexpr int kWheelCount = 4;
const char* WheelPositionName(int index);  // "frontLeft", ...

struct CarTemplate {
    std::string name;
    std::string sourcePath;  // the file it came from (for messages)
    float mass = 1250;
    Vector3 centerOfMass;
    BoxParams body;
    BoxParams cabin;
    std::string layer = "Default";
    std::array<int, 3> meshSegments{6, 3, 12};
    EngineParams engine;
    TransmissionParams transmission;
    float topSpeedKmh = 210;
    BrakeParams brakes;
    SteeringParams steering;
    SuspensionParams suspension;
    TyreParams tyres;
    std::array<WheelParams, kWheelCount> wheels;
    float detachImpulse = 14000;
    AeroParams aero;
    DamageParams damage;
    CarLook look;            // body style, parts and colours of the generated body
    CarGarageInfo garage;    // prices and stat bars of the garage
};

// Parses one template. `sourceName` is used in messages (usually the file path).
LoadResult<CarTemplate> ParseCarTemplate(const std::string& jsonText, const std::string& sourceName);
LoadResult<CarTemplate> LoadCarTemplate(const std::string& path);

// The car catalogue: the templates in garage order. `folder` holds "catalogue.json":
//   { "cars": ["sedan.json", "car_1.json", "car_2.json", ...] }
// Entries are plain file names inside the folder (no folders, no ".."). Every template must load and names
// must be unique, otherwise the whole catalogue is refused with the first problem found.
LoadResult<std::vector<CarTemplate>> LoadCarCatalogue(const std::string& folder);

}  // namespace engine
