// Levels as data: one JSON file per level under content/levels/ (the format is documented in README.md there),
// and content/levels/catalogue.json, which lists the level files of each mode in level order.
//
// Loading is strict (engine/json/json_reader.h): a missing field, a wrong type, a value out of range or an
// unknown key refuses the whole file; every problem is reported with the file, the field (as a JSON path, e.g.
// "pieces[3].points[1]") and what was expected. Positions lie within 10 km of the level's origin, sizes within
// 20 km, and pieces, points, boxes and hazards have bounded counts, so no file can make the build run away.
// Nothing is thrown.
//
// A loaded level becomes a level template (GameObject::CreateTemplate tree) that the game session manager copies
// into the game scene with Instantiate. The template holds, under its root (named after the level):
//   "Pieces"       one child per track piece, made by the spline mesh generator (splines/track_piece.h):
//                  SplineComponent, MeshGenerator (its mesh in the MeshFilter, drawn by a MeshRenderer) and the
//                  static MeshCollider built from the generated mesh (road with walls, ramp, loop, tube,
//                  platform); each copy of the template generates its own mesh when it wakes
//   "CheckPoints"  the checkpoint volumes in driving order (CarVolumeCheckPoint with its ring and sign)
//   "LandingPlatform"  LandingPlatform -> child "Volumes" -> child "Win" (CarVolumeWin), and a FinishVolume
//   "Hazards"      obstacles, breakables, pedestrians, meteorites, pushers, fixed blocks
//   "Intro"        the intro camera chain: child 0 (unused marker), children 1..n-2 camera points (each with a
//                  child that marks where the camera goes), child n-1 the zoom point; the game scene builder adds
//                  the LevelIntro components to it
// and on the root: TrackController (checkpoint = "CheckPoints"), TrackLevel, TrackPath (the driving line for
// the autopilot), and in VizuRivoz levels a VizuRivozLevelController with the level's score requirement.
// The out-of-range zones are built separately (BuildOutZones) because the game scene keeps them in one group
// per mode.
#pragma once

#include <string>
#include <vector>

#include "engine/json/load_result.h"
#include "engine/math/vector.h"
#include "game/profile/constants.h"
#include "splines/track_piece.h"
#include "vehicle/car_template.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace game {

enum class PieceKind { Road, Ramp, Loop, Tube, Platform };

struct PieceDef {
    PieceKind kind = PieceKind::Road;
    std::vector<engine::Vector3> points;  // level-local points the spline passes through (for loops and ramps
                                          // given by shape, made from the shape by the loader)
    std::vector<float> roll;              // roll (degrees) per point, empty = 0 (banked turns)
    float width = 10;                     // road width (m); tube: unused
    float wallHeight = 1;                 // side walls (road, ramp, loop); 0 = none
    float thickness = 0.5f;               // slab under the road, platform thickness
    float radius = 8;                     // loop: of the circle; tube: inner radius
    float arc = 180;                      // tube: degrees of the ring that are built (360 = closed tube)
    float segmentLength = 1;              // metres of spline per repeated slice
    bool drive = true;                    // part of the driving line (TrackPath)
    float targetSpeedKmh = 0;             // speed advice for the autopilot on this piece (0 = none)
    std::string look;                     // material of the surface: road, loop, tube, platform, ground
                                          // (empty: the kind's own)
    bool embankment = false;              // road: a wall under it down to `embankmentFoot` (level-local y)
    float embankmentFoot = 0;
};

struct BoxDef {
    engine::Vector3 position;
    engine::Vector3 size{1, 1, 1};
    float yaw = 0;
};

struct HazardDef {
    enum class Kind { Obstacle, Breakable, Pedestrian, Meteorite, Pusher, Block } kind = Kind::Obstacle;
    engine::Vector3 position;
    engine::Vector3 size{1, 1, 1};
    float yaw = 0;
    float mass = 50;                    // obstacles, breakables
    float relativeSpeedThreshold = 25;  // breakables
    float radius = 5, power = 10;       // pushers
};

struct TurbineDef {
    engine::Vector3 position;  // foot of the tower
    float yaw = 0;             // the way the rotor faces
    float height = 40;         // tower
    float speed = 40;          // degrees per second
};

// A float on a spring: a buoy on the sea or a tethered balloon, riding a swell.
struct SpringDef {
    enum class Kind { Buoy, Balloon } kind = Kind::Buoy;
    engine::Vector3 position;  // where it floats at rest (a buoy: its waterline)
    float swell = 0.5f;        // metres the anchor rides up and down
    float period = 4;          // seconds of the swell
};

// A craft running round a circle and laying a trail by the distance it covers: a boat's wake, a plane's smoke.
struct TrailDef {
    enum class Kind { Boat, Plane } kind = Kind::Boat;
    engine::Vector3 centre;  // of the circle (its height is the craft's)
    float radius = 60;
    float speed = 12;        // metres per second; negative: the other way round
    float start = 0;         // degrees round the circle from +Z toward +X
};

// Scenery around the track: nothing a car drives on.
struct SceneryDef {
    bool water = false;  // an ocean at `waterHeight` instead of the ground
    float waterHeight = 0;
    std::vector<TurbineDef> turbines;
    std::vector<SpringDef> springs;
    std::vector<TrailDef> trails;
};

struct IntroPointDef {
    engine::Vector3 from, to;          // camera start and end position
    engine::Vector3 lookFrom, lookTo;  // points the camera looks at, at start and end
    float translateDuration = 4, rotateDuration = 4, endDelayTime = 0.5f;
};

// What winning the level pays and the times its medals ask for (seconds from the start; 0 = no medal time).
struct LevelRewards {
    int cash = 200;    // base cash of the win screen (it adds its own share by level number)
    int diamond = 0;
    float timeGold = 0, timeSilver = 0;
};

struct LevelDefinition {
    std::string file;  // where it came from (for messages)
    std::string name;
    GameMode mode = GameMode::Track;
    engine::Vector3 spawn;            // spawn point (the car always starts facing +X, yaw 90)
    int sky = 0;                      // sky material index 0..3
    int scoreRequire = 0;             // VizuRivoz only (required there, > 0)
    std::vector<PieceDef> pieces;
    std::vector<BoxDef> checkpoints;  // in driving order; each on a stretch that runs along +X
    struct Landing {
        BoxDef platform;       // the platform's deck
        BoxDef winVolume;      // trigger on the deck
        BoxDef finishVolume;   // trigger on the deck
    } landing;
    std::vector<BoxDef> outZones;
    std::vector<HazardDef> hazards;
    std::vector<IntroPointDef> intro;
    engine::Vector3 zoomPoint;  // last intro point, above the spawn
    LevelRewards rewards;       // on the template's root as TrackCommonData
    SceneryDef scenery;
};

// What the spline mesh generator is given for a piece: the slice settings of its kind and its spline points.
engine::TrackPieceSettings PieceSettings(const PieceDef& piece);
std::vector<engine::SplinePoint> PieceSplinePoints(const PieceDef& piece);

engine::LoadResult<LevelDefinition> ParseLevel(const std::string& jsonText, const std::string& sourceName);
engine::LoadResult<LevelDefinition> LoadLevelFile(const std::string& path);

struct LevelCatalogue {
    std::vector<std::string> track;      // file names, level order
    std::vector<std::string> vizuRivoz;
};
// <folder>/catalogue.json: {"Track": ["track_01.json"], "VizuRivoz": ["vizurivoz_01.json"]}
engine::LoadResult<LevelCatalogue> LoadLevelCatalogue(const std::string& folder);

// The level template (see the header comment). Never fails for a definition that loaded.
engine::GameObject* BuildLevelTemplate(const LevelDefinition& def);
// Out-of-range trigger boxes (OutZoneController) as children of `parent`.
void BuildOutZones(const LevelDefinition& def, engine::Transform* parent);

}  // namespace game
