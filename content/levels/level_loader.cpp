/*
 * Turns a level's JSON into a checked LevelDefinition and builds the level's object tree from it.
 * ReadLevel and its helpers share one Reader that gathers errors, so one bad field does not stop
 * the rest from being read. Loops and ramps given by shape become plain points while reading, and
 * CheckPieceBuilds tries each cleanly read piece with the settings BuildPiece will use.
 * BuildLevelTemplate then adds the parts under one root; pieces go first and in file order,
 * because each driven one appends to the TrackPath that EndPathOnDeck finishes. BuildOutZones
 * works apart from that tree.
 */
#include "content/levels/level_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/audio/audio_clip.h"
#include "engine/json/json_reader.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "engine/physics/collider.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "game/session/car_volumes.h"
#include "game/session/hazards.h"
#include "game/session/track_controller.h"
#include "game/session/track_data.h"
#include "game/session/track_path.h"
#include "splines/spline_component.h"
#include "splines/track_piece.h"
#include "splines/track_shapes.h"

namespace game {

using engine::Vector3;
using json = engine::Json;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Strict reading with the engine's JSON reader: every problem is collected as "<file>: <path>: expected <what>".

using Reader = engine::JsonReader;

// Bounds that keep a level buildable: positions within 10 km of the level's origin, sizes up to 20 km, and
// counts that a level can plausibly need. Past them a single number (a point at x = 9e8) would make the mesh
// generator build for hours.
constexpr double kMaxCoordinate = 10000;
constexpr double kMaxSize = 20000;
constexpr size_t kMaxPieces = 500;
constexpr size_t kMaxPointsPerPiece = 1000;
constexpr size_t kMaxBoxes = 1000;       // checkpoints, out zones
constexpr size_t kMaxHazards = 2000;
constexpr size_t kMaxIntroPoints = 50;
constexpr size_t kMaxTurbines = 100;
constexpr size_t kMaxSprings = 50;
// Metres the autopilot looks ahead at most through a corkscrew.
constexpr float kRollSight = 8.0f;
constexpr size_t kMaxTrails = 10;
constexpr size_t kMaxCatalogueEntries = 1000;
// Bounds the mesh by length and slicing together: with 1 m slices a piece may be 20 km long, with
// the shortest allowed slice of 0.25 m only 5 km.
constexpr float kMaxSlicesPerPiece = 20000;  // spline length / segment length

// Used for checkpoints, out zones and the three landing boxes. `path` only serves the error
// messages; the box comes back even when a field failed, so the error count decides whether it may
// be used.
BoxDef ReadBox(Reader& r, const json& obj, const std::string& path) {
    r.Keys(obj, path, {"position", "size", "yaw"});
    BoxDef b;
    b.position = r.Vec3(obj, path, "position", -kMaxCoordinate, kMaxCoordinate);
    b.size = r.Size3(obj, path, "size", kMaxSize);
    b.yaw = r.NumberOr(obj, path, "yaw", 0, -360, 360);
    return b;
}

PieceKind ReadKind(Reader& r, const json& obj, const std::string& path) {
    const std::string k = r.String(obj, path, "kind");
    if (k == "road") return PieceKind::Road;
    if (k == "ramp") return PieceKind::Ramp;
    if (k == "loop") return PieceKind::Loop;
    if (k == "tube") return PieceKind::Tube;
    if (k == "platform") return PieceKind::Platform;
    // An empty kind gets no second message here. The Road returned below is a filler in that case,
    // and ReadPiece goes by the error count, not by this value, to tell it from a real road.
    if (!k.empty()) r.Fail(Reader::Join(path, "kind"), "expected one of road, ramp, loop, tube, platform");
    return PieceKind::Road;
}

// Points of a shape made in its own frame (starting at the origin, heading along +Z), placed at `start` and
// turned to `yaw` (degrees about +Y; 90 heads along +X).
std::vector<engine::SplinePoint> Place(const std::vector<engine::SplinePoint>& local, const Vector3& start, float yaw) {
    const engine::Quaternion turn = engine::Quaternion::Euler(0, yaw, 0);
    std::vector<engine::SplinePoint> out;
    out.reserve(local.size());
    // With yaw 90 and start (5, 0, 0), the local point (0, 0, 10) lands at (15, 0, 0). Roll is
    // taken over as it is, since it leans the road about its own line and not about a level axis.
    for (const auto& p : local) out.push_back({start + turn * p.position, p.roll});
    return out;
}

// Maps the level file's kinds to the generator's. A kind added to PieceKind needs its case here
// and in CheckPieceKeys; without one it would fall through to the return below and be built as a
// road.
engine::TrackPieceKind GeneratorKind(PieceKind k) {
    switch (k) {
        case PieceKind::Road: return engine::TrackPieceKind::Road;
        case PieceKind::Ramp: return engine::TrackPieceKind::Ramp;
        case PieceKind::Loop: return engine::TrackPieceKind::Loop;
        case PieceKind::Tube: return engine::TrackPieceKind::Tube;
        case PieceKind::Platform: return engine::TrackPieceKind::Platform;
    }
    return engine::TrackPieceKind::Road;
}

// A platform's driving surface is split into strips no wider than its slices are long (at least 2 m), so a wide
// flat deck stays a few large faces instead of hundreds of narrow ones.
int PlatformStrips(const PieceDef& p) {
    // A deck 100 m wide with 5 m slices gets 20 strips. The cap of 256 comes last and wins over
    // the strip width: 1000 m with 1 m slices asks for 500 strips and gets 256 of about 3.9 m.
    return std::clamp(static_cast<int>(std::ceil(p.width / std::max(2.0f, p.segmentLength))), 1, 256);
}

}  // namespace

// Called by CheckPieceBuilds and again by BuildPiece, so what was tried while reading is what gets
// built. Keep it a plain function of the piece: a setting added in BuildPiece alone would go
// unchecked. The road and the tube part are both filled in, whatever the kind.
engine::TrackPieceSettings PieceSettings(const PieceDef& p) {
    engine::TrackPieceSettings s;
    s.kind = GeneratorKind(p.kind);
    s.road.width = p.width;
    // A platform takes no wallHeight key, so its PieceDef still holds the starting value of that
    // field; the zero here keeps that value from raising walls around a deck.
    s.road.wallHeight = p.kind == PieceKind::Platform ? 0.0f : p.wallHeight;
    s.road.thickness = p.thickness;
    if (p.kind == PieceKind::Platform) s.road.surfaceStrips = PlatformStrips(p);
    s.tube.radius = p.radius;
    s.tube.thickness = p.thickness;
    s.tube.arcDegrees = p.arc;
    s.segmentLength = p.segmentLength;
    return s;
}

// A point without a roll of its own gets 0, which lets a piece leave out "roll" altogether. Pieces
// made from a shape bring one roll for each point.
std::vector<engine::SplinePoint> PieceSplinePoints(const PieceDef& p) {
    std::vector<engine::SplinePoint> pts;
    pts.reserve(p.points.size());
    for (size_t i = 0; i < p.points.size(); ++i) pts.push_back({p.points[i], i < p.roll.size() ? p.roll[i] : 0.0f});
    return pts;
}

namespace {

// Refuses the keys the piece's kind does not take.
void CheckPieceKeys(Reader& r, const json& obj, const std::string& path, PieceKind kind, bool rampShape) {
    switch (kind) {
        case PieceKind::Loop:
            r.Keys(obj, path, {"kind", "start", "yaw", "radius", "offset", "entryLength", "exitLength", "width",
                               "wallHeight", "thickness", "segmentLength", "drive", "speedKmh", "look"});
            break;
        case PieceKind::Ramp:
            // A ramp takes one of two key sets, chosen by whether "points" is there. Mixing them
            // is an error: a ramp with both "points" and "length" is held to the second set, which
            // has no "length".
            if (rampShape)
                r.Keys(obj, path, {"kind", "start", "yaw", "leadIn", "length", "height", "width", "wallHeight",
                                   "thickness", "segmentLength", "drive", "speedKmh", "look"});
            else
                r.Keys(obj, path, {"kind", "points", "roll", "width", "wallHeight", "thickness", "segmentLength",
                                   "drive", "speedKmh", "look"});
            break;
        case PieceKind::Road:
            r.Keys(obj, path, {"kind", "points", "roll", "width", "wallHeight", "thickness", "segmentLength", "drive",
                               "speedKmh", "look", "embankment"});
            break;
        // No "width" or "wallHeight" for a tube: ReadPieceSurface works its width out from radius
        // and arc.
        case PieceKind::Tube:
            r.Keys(obj, path,
                   {"kind", "points", "roll", "radius", "arc", "thickness", "segmentLength", "drive", "speedKmh", "look"});
            break;
        case PieceKind::Platform:
            r.Keys(obj, path, {"kind", "points", "roll", "width", "thickness", "segmentLength", "drive", "speedKmh", "look"});
            break;
    }
}

// Width, walls, thickness, slicing, driving and look.
void ReadPieceSurface(Reader& r, const json& obj, const std::string& path, bool roadLike, PieceDef& p) {
    // Width and walls are read first because later defaults rest on them: the platform's slice
    // length below, and the side offset of a loop in ReadPieceLine.
    if (p.kind != PieceKind::Tube) p.width = r.Number(obj, path, "width", 2, 1000);
    if (roadLike) p.wallHeight = r.NumberOr(obj, path, "wallHeight", 1, 0, 10);
    p.thickness = r.NumberOr(obj, path, "thickness", p.kind == PieceKind::Platform ? 1.0f : 0.5f, 0.1f, 20);
    if (p.kind == PieceKind::Tube) {
        p.radius = r.Number(obj, path, "radius", 1, 50);
        p.arc = r.NumberOr(obj, path, "arc", 180, 30, 360);
        // The straight distance between the tube's two edges. Radius 5 gives 7.07 m at an arc of
        // 90 degrees and 10 m at 180. Past 180 the edges draw together again while the tube stays
        // as wide as its diameter, hence the cap on the arc.
        p.width = 2 * p.radius * std::sin(std::min(p.arc, 180.0f) * 0.5f * engine::Mathf::Deg2Rad);
    }
    // Loops are sliced finer than roads. A platform goes by its width, one twentieth of it within
    // 1 to 25 m: 200 m wide gives 10 m slices, 10 m wide gives 1 m, 1000 m wide gives 25 m.
    const float defaultSegment = p.kind == PieceKind::Loop       ? 0.5f
                                 : p.kind == PieceKind::Platform ? std::clamp(p.width / 20.0f, 1.0f, 25.0f)
                                                                 : 1.0f;
    p.segmentLength = r.NumberOr(obj, path, "segmentLength", defaultSegment, 0.25f, 50);
    p.drive = r.Bool(obj, path, "drive", true);
    // The key's presence switches the embankment on, since its value is a height at which 0 and
    // negative numbers are valid. CheckPieceBuilds compares it with the finished line.
    if (p.kind == PieceKind::Road && Reader::Has(obj, "embankment")) {
        p.embankment = true;
        p.embankmentFoot = r.Number(obj, path, "embankment", -kMaxCoordinate, kMaxCoordinate);
    }
    p.targetSpeedKmh = r.NumberOr(obj, path, "speedKmh", 0, 0, 400);
    // Changes only the deck's material in BuildPiece, not the shape. Left out, it stays unset and
    // the look follows from the kind. A name added here needs its material in BuildPiece too, or
    // it would show as road.
    if (Reader::Has(obj, "look")) {
        p.look = r.String(obj, path, "look");
        if (p.look != "road" && p.look != "loop" && p.look != "tube" && p.look != "platform" && p.look != "ground")
            r.Fail(Reader::Join(path, "look"), "expected one of road, loop, tube, platform, ground");
    }
}

// The piece's line: a loop or a ramp given by its shape (returned, placed in the level), or the points (and
// rolls) written out (read into `p`; nothing is returned).
std::vector<engine::SplinePoint> ReadPieceLine(Reader& r, const json& obj, const std::string& path, bool rampShape,
                                               PieceDef& p) {
    // A loop's own points never come from the file; its key set has no "points". Radius, offset
    // and straight ends are handed to the generator, whose points are then placed in the level.
    if (p.kind == PieceKind::Loop) {
        engine::LoopSettings loop;
        p.radius = loop.radius = r.Number(obj, path, "radius", 3, 100);
        // The exit must clear the entry: at least the road and its walls to the side.
        const float clear = p.width + 2 * (p.wallHeight > 0 ? 0.5f : 0.0f);
        // For a road 10 m wide with walls, `clear` is 11, so the offset defaults to 13 and may not
        // be below 11; without walls the two are 12 and 10. ReadPieceSurface must have run before
        // this, or the width would not be known.
        loop.sideOffset = r.NumberOr(obj, path, "offset", clear + 2, clear, 200);
        loop.entryLength = r.NumberOr(obj, path, "entryLength", loop.radius, 0, 1000);
        loop.exitLength = r.NumberOr(obj, path, "exitLength", loop.radius, 0, 1000);
        // The yaw defaults to 90, so a shape with none given heads along +X.
        return Place(engine::MakeLoopPoints(loop), r.Vec3(obj, path, "start", -kMaxCoordinate, kMaxCoordinate),
                     r.NumberOr(obj, path, "yaw", 90, -360, 360));
    } else if (rampShape) {
        engine::RampSettings ramp;
        ramp.leadIn = r.NumberOr(obj, path, "leadIn", 10, 0, 1000);
        ramp.length = r.Number(obj, path, "length", 1, 1000);
        ramp.height = r.Number(obj, path, "height", 0.1f, 100);
        return Place(engine::MakeRampPoints(ramp), r.Vec3(obj, path, "start", -kMaxCoordinate, kMaxCoordinate),
                     r.NumberOr(obj, path, "yaw", 90, -360, 360));
    } else {
        // At least two points, since a single one makes no line to build along.
        const json& pts = r.Array(obj, path, "points", 2, kMaxPointsPerPiece);
        for (size_t i = 0; i < pts.size(); ++i)
            p.points.push_back(
                r.Vec3(pts[i], Reader::Index(Reader::Join(path, "points"), i), -kMaxCoordinate, kMaxCoordinate));
        if (Reader::Has(obj, "roll")) {
            const json& roll = obj.at("roll");
            const std::string rp = Reader::Join(path, "roll");
            // The count must match exactly, because PieceSplinePoints pairs rolls with points by
            // index. A shorter list would otherwise pass unnoticed, with zeros for the missing
            // rolls.
            if (!roll.is_array() || roll.size() != pts.size())
                r.Fail(rp, fmt::format("expected an array of {} numbers (one per point)", pts.size()));
            else
                for (size_t i = 0; i < roll.size(); ++i)
                    p.roll.push_back(r.Number(roll[i], Reader::Index(rp, i), -720, 720));  // corkscrews: +-360
        }
    }
    // Empty tells ReadPiece that the points are already in `p`. It also decides which key
    // CheckPieceBuilds names when the spline is refused.
    return {};
}

// What the generator will be given must make a piece: a usable spline, a slice it accepts and a bounded
// number of slices.
void CheckPieceBuilds(Reader& r, const std::string& path, const PieceDef& p, bool byShape) {
    std::string why;
    const engine::Spline spline(PieceSplinePoints(p));
    // Stops at an unusable spline, as the checks below need its length and positions. The message
    // points at "start" for a shape, because such a piece has no "points" key for the author of
    // the level to look at.
    if (!spline.IsValid(&why)) {
        r.Fail(Reader::Join(path, byShape ? "start" : "points"), "expected points that make a spline (" + why + ")");
        return;
    }
    if (spline.length() / p.segmentLength > kMaxSlicesPerPiece)
        r.Fail(Reader::Join(path, "segmentLength"),
               fmt::format("expected at most {} slices per piece: the piece is {:.0f} m long, so at least {:.2f}",
                           kMaxSlicesPerPiece, spline.length(), spline.length() / kMaxSlicesPerPiece));
    if (p.embankment) {
        float lowest = spline.GetPosition(0).y;
        for (float d = 0; d <= spline.length(); d += 1.0f) lowest = std::min(lowest, spline.GetPosition(d).y);
        // With the lowest sampled point at 4 m and a thickness of 0.5, the foot must lie below 3
        // m. Written as a negated comparison, so that a NaN fails as well.
        if (!(p.embankmentFoot < lowest - p.thickness - 0.5f))
            r.Fail(Reader::Join(path, "embankment"),
                   fmt::format("expected a foot at least 0.5 m below the road's underside ({:.2f} at its lowest), found {:.2f}",
                               lowest - p.thickness, p.embankmentFoot));
    }
    // Made for its checks alone and thrown away: the generator refuses settings by throwing
    // invalid_argument, which becomes one more collected error here. Other exceptions pass
    // through.
    try {
        (void)engine::MakeTrackPieceSlice(PieceSettings(p));
    } catch (const std::invalid_argument& e) {
        r.Fail(path, std::string("expected settings the track piece accepts (") + e.what() + ")");
    }
}

// Reads one piece in a fixed order: kind, allowed keys, surface, line, then the trial build. Each
// step uses what the earlier ones found, so they cannot be swapped freely. On an error the piece
// comes back part-filled, with the reason in the reader.
PieceDef ReadPiece(Reader& r, const json& obj, const std::string& path) {
    PieceDef p;
    if (!obj.is_object()) {
        r.Fail(path, "expected an object");
        return p;
    }
    // The reader is shared by the whole level, so the count is compared with its value on entry;
    // an error in an earlier piece must not cut this one short.
    const size_t errorsBefore = r.errorCount();
    p.kind = ReadKind(r, obj, path);
    if (r.errorCount() != errorsBefore) return p;  // the rest depends on the kind
    const bool roadLike = p.kind == PieceKind::Road || p.kind == PieceKind::Ramp || p.kind == PieceKind::Loop;
    // Settled before the keys are checked, as it picks the key set. A ramp with neither "points"
    // nor the shape keys counts as a shape and is told that "length" and "height" are needed.
    const bool rampShape = p.kind == PieceKind::Ramp && !Reader::Has(obj, "points");
    CheckPieceKeys(r, obj, path, p.kind, rampShape);
    ReadPieceSurface(r, obj, path, roadLike, p);
    // Loops and ramps given by their shape.
    const std::vector<engine::SplinePoint> shape = ReadPieceLine(r, obj, path, rampShape, p);
    // From here on a shaped piece looks like one with its points written out, so the checks and
    // BuildPiece need no case for it.
    for (const auto& sp : shape) {
        p.points.push_back(sp.position);
        p.roll.push_back(sp.roll);
    }
    // Only checked on fields that read cleanly.
    if (r.errorCount() != errorsBefore) return p;
    CheckPieceBuilds(r, path, p, !shape.empty());
    return p;
}

// An unknown kind is reported, but reading goes on with the kind HazardDef starts with, so that
// other bad fields of the same hazard show up in the same run.
HazardDef ReadHazard(Reader& r, const json& obj, const std::string& path) {
    HazardDef h;
    if (!obj.is_object()) {
        r.Fail(path, "expected an object");
        return h;
    }
    const std::string k = r.String(obj, path, "kind");
    using K = HazardDef::Kind;
    if (k == "obstacle") h.kind = K::Obstacle;
    else if (k == "breakable") h.kind = K::Breakable;
    else if (k == "pedestrian") h.kind = K::Pedestrian;
    else if (k == "meteorite") h.kind = K::Meteorite;
    else if (k == "pusher") h.kind = K::Pusher;
    else if (k == "block") h.kind = K::Block;
    else if (!k.empty()) r.Fail(Reader::Join(path, "kind"), "expected one of obstacle, breakable, pedestrian, meteorite, pusher, block");
    // One key list serves all the kinds, so a key that the kind has no use for, such as "power" on
    // a block, is accepted and left unread.
    r.Keys(obj, path, {"kind", "position", "size", "yaw", "mass", "breakSpeed", "radius", "power"});
    h.position = r.Vec3(obj, path, "position", -kMaxCoordinate, kMaxCoordinate);
    // A pedestrian has no size to read: BuildHazard gives it fixed body parts and a fixed trigger.
    if (h.kind != K::Pedestrian) h.size = r.Size3(obj, path, "size", kMaxSize);
    h.yaw = r.NumberOr(obj, path, "yaw", 0, -360, 360);
    // The kinds whose body gets a mass from the file. Blocks and pushers are built without a
    // rigidbody, and a pedestrian's parts bring their own masses.
    if (h.kind == K::Obstacle || h.kind == K::Breakable || h.kind == K::Meteorite)
        h.mass = r.NumberOr(obj, path, "mass", 50, 0.1f, 100000);
    if (h.kind == K::Breakable) h.relativeSpeedThreshold = r.NumberOr(obj, path, "breakSpeed", 25, 0, 200);
    if (h.kind == K::Pusher) {
        h.radius = r.NumberOr(obj, path, "radius", 5, 0.1f, 100);
        h.power = r.NumberOr(obj, path, "power", 10, 0, 1e6f);
    }
    return h;
}

// The optional reward and medal-time fields (absent: the TrackCommonData defaults, no medal times).
LevelRewards ReadRewards(Reader& r, const json& doc) {
    // The two amounts are read only when present, which leaves the defaults of LevelRewards in
    // place; a plain read would need a number in the file.
    LevelRewards w;
    if (Reader::Has(doc, "rewardCash")) w.cash = r.Integer(doc, "", "rewardCash", 0, 1000000);
    if (Reader::Has(doc, "rewardDiamond")) w.diamond = r.Integer(doc, "", "rewardDiamond", 0, 10000);
    w.timeGold = r.NumberOr(doc, "", "timeGold", 0, 0, 3600);
    w.timeSilver = r.NumberOr(doc, "", "timeSilver", 0, 0, 3600);
    // Zero stands for no medal time, so gold 60 with no silver passes, and so do equal times. Gold
    // 60 with silver 50 fails, since the better medal would be the easier one to get.
    if (w.timeSilver > 0 && w.timeGold > w.timeSilver)
        r.Fail("timeSilver", fmt::format("expected at least timeGold ({})", w.timeGold));
    return w;
}

// Runs for each level, including one with no reward keys, so the component can be counted on to be
// on the root.
void AddRewards(engine::GameObject* root, const LevelRewards& w) {
    auto* data = root->AddComponent<TrackCommonData>();
    data->rewardCash = w.cash;
    data->rewardDiamond = w.diamond;
    data->timeGold = w.timeGold;
    data->timeSilver = w.timeSilver;
}

// Water, wind turbines, spring floats and trail craft (all optional).
SceneryDef ReadScenery(Reader& r, const json& doc) {
    SceneryDef s;
    if (Reader::Has(doc, "water")) {
        const json& w = r.Need(doc, "", "water");
        r.Keys(w, "water", {"height"});
        // A flag of its own, because a water height of 0 is valid and could not also mean that
        // there is no water.
        s.water = true;
        s.waterHeight = r.Number(w, "water", "height", -1000, 1000);
    }
    if (Reader::Has(doc, "turbines")) {
        const json& list = r.Array(doc, "", "turbines", 0, kMaxTurbines);
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string p = Reader::Index("turbines", i);
            r.Keys(list[i], p, {"position", "yaw", "height", "speed"});
            TurbineDef t;
            t.position = r.Vec3(list[i], p, "position", -kMaxCoordinate, kMaxCoordinate);
            t.yaw = r.NumberOr(list[i], p, "yaw", 0, -360, 360);
            t.height = r.NumberOr(list[i], p, "height", 40, 10, 200);
            t.speed = r.NumberOr(list[i], p, "speed", 40, -720, 720);
            s.turbines.push_back(t);
        }
    }
    if (Reader::Has(doc, "springs")) {
        const json& list = r.Array(doc, "", "springs", 0, kMaxSprings);
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string p = Reader::Index("springs", i);
            r.Keys(list[i], p, {"kind", "position", "swell", "period"});
            SpringDef d;
            const std::string kind = r.String(list[i], p, "kind");
            // "buoy" sets nothing and rests on the kind SpringDef starts with. Changing that
            // starting value would change what such an entry means.
            if (kind == "balloon") d.kind = SpringDef::Kind::Balloon;
            else if (kind != "buoy" && !kind.empty()) r.Fail(Reader::Join(p, "kind"), "expected one of buoy, balloon");
            d.position = r.Vec3(list[i], p, "position", -kMaxCoordinate, kMaxCoordinate);
            d.swell = r.NumberOr(list[i], p, "swell", 0.5f, 0, 5);
            d.period = r.NumberOr(list[i], p, "period", 4, 0.5f, 60);
            s.springs.push_back(d);
        }
    }
    if (Reader::Has(doc, "trails")) {
        const json& list = r.Array(doc, "", "trails", 0, kMaxTrails);
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string p = Reader::Index("trails", i);
            r.Keys(list[i], p, {"kind", "centre", "radius", "speed", "start"});
            TrailDef d;
            const std::string kind = r.String(list[i], p, "kind");
            // As with the springs, "boat" is the value TrailDef starts with, and only "plane" is
            // set here.
            if (kind == "plane") d.kind = TrailDef::Kind::Plane;
            else if (kind != "boat" && !kind.empty()) r.Fail(Reader::Join(p, "kind"), "expected one of boat, plane");
            d.centre = r.Vec3(list[i], p, "centre", -kMaxCoordinate, kMaxCoordinate);
            d.radius = r.Number(list[i], p, "radius", 10, 3000);
            // The default depends on the kind, 40 for a plane and 12 otherwise, so the kind has to
            // be read before it. Negative speeds are allowed.
            d.speed = r.NumberOr(list[i], p, "speed", d.kind == TrailDef::Kind::Plane ? 40.0f : 12.0f, -200, 200);
            d.start = r.NumberOr(list[i], p, "start", 0, -360, 360);
            s.trails.push_back(d);
        }
    }
    return s;
}

// Goes through the whole document even after errors, so that one run reports as much as it can.
// The definition it returns is complete only if the reader has collected none. A new top-level key
// has to be added to the list below as well, or it is refused.
LevelDefinition ReadLevel(Reader& r, const json& doc) {
    const std::string& file = r.file();
    r.Keys(doc, "",
           {"name", "mode", "sky", "spawn", "scoreRequire", "pieces", "checkpoints", "landing", "outZones", "hazards",
            "intro", "zoomPoint", "rewardCash", "rewardDiamond", "timeGold", "timeSilver", "water", "turbines",
            "springs", "trails"});
    LevelDefinition def;
    def.file = file;
    def.name = r.String(doc, "", "name");
    const std::string mode = r.String(doc, "", "mode");
    if (mode == "Track") def.mode = GameMode::Track;
    else if (mode == "VizuRivoz") def.mode = GameMode::VizuRivoz;
    else if (!mode.empty()) r.Fail("mode", "expected \"Track\" or \"VizuRivoz\"");
    def.sky = r.Integer(doc, "", "sky", 0, 3);
    def.spawn = r.Vec3(doc, "", "spawn", -kMaxCoordinate, kMaxCoordinate);
    // The mode must be known by now. A VizuRivoz level has to give a score of at least 1; on
    // another level the key is an error, so a number that would have no effect does not go
    // unnoticed.
    if (def.mode == GameMode::VizuRivoz) def.scoreRequire = r.Integer(doc, "", "scoreRequire", 1, 100000000);
    else if (Reader::Has(doc, "scoreRequire")) r.Fail("scoreRequire", "only VizuRivoz levels have a score requirement");

    const json& pieces = r.Array(doc, "", "pieces", 1, kMaxPieces);
    for (size_t i = 0; i < pieces.size(); ++i) def.pieces.push_back(ReadPiece(r, pieces[i], Reader::Index("pieces", i)));
    bool anyDrive = false;
    for (auto& p : def.pieces) anyDrive = anyDrive || p.drive;
    // The driving line is made from the driven pieces alone. With none, EndPathOnDeck would find
    // no point to start from and the path would stay empty.
    if (!anyDrive && !pieces.empty()) r.Fail("pieces", "expected at least one piece with \"drive\": true");

    const json& cps = r.Array(doc, "", "checkpoints", 0, kMaxBoxes);
    for (size_t i = 0; i < cps.size(); ++i) def.checkpoints.push_back(ReadBox(r, cps[i], Reader::Index("checkpoints", i)));

    const json& landing = r.Need(doc, "", "landing");
    r.Keys(landing, "landing", {"platform", "win", "finish"});
    // All three boxes are written in level coordinates. BuildLandingPlatform turns the win and
    // finish boxes into the platform's own frame.
    def.landing.platform = ReadBox(r, r.Need(landing, "landing", "platform"), "landing.platform");
    def.landing.winVolume = ReadBox(r, r.Need(landing, "landing", "win"), "landing.win");
    def.landing.finishVolume = ReadBox(r, r.Need(landing, "landing", "finish"), "landing.finish");

    const json& zones = r.Array(doc, "", "outZones", 0, kMaxBoxes);
    for (size_t i = 0; i < zones.size(); ++i) def.outZones.push_back(ReadBox(r, zones[i], Reader::Index("outZones", i)));

    const json& hazards = r.Array(doc, "", "hazards", 0, kMaxHazards);
    for (size_t i = 0; i < hazards.size(); ++i) def.hazards.push_back(ReadHazard(r, hazards[i], Reader::Index("hazards", i)));

    const json& intro = r.Array(doc, "", "intro", 0, kMaxIntroPoints);
    for (size_t i = 0; i < intro.size(); ++i) {
        const std::string p = Reader::Index("intro", i);
        r.Keys(intro[i], p, {"from", "to", "lookFrom", "lookTo", "translateDuration", "rotateDuration", "endDelayTime"});
        IntroPointDef d;
        // "from" and "to" are camera positions, "lookFrom" and "lookTo" the points it faces at
        // each of them; LookFromTo turns each pair into a rotation.
        d.from = r.Vec3(intro[i], p, "from", -kMaxCoordinate, kMaxCoordinate);
        d.to = r.Vec3(intro[i], p, "to", -kMaxCoordinate, kMaxCoordinate);
        d.lookFrom = r.Vec3(intro[i], p, "lookFrom", -kMaxCoordinate, kMaxCoordinate);
        d.lookTo = r.Vec3(intro[i], p, "lookTo", -kMaxCoordinate, kMaxCoordinate);
        d.translateDuration = r.NumberOr(intro[i], p, "translateDuration", 4, 0, 60);
        d.rotateDuration = r.NumberOr(intro[i], p, "rotateDuration", 4, 0, 60);
        d.endDelayTime = r.NumberOr(intro[i], p, "endDelayTime", 0.5f, 0, 60);
        def.intro.push_back(d);
    }
    def.zoomPoint = r.Vec3(doc, "", "zoomPoint", -kMaxCoordinate, kMaxCoordinate);
    def.rewards = ReadRewards(r, doc);
    def.scenery = ReadScenery(r, doc);
    return def;
}

// ---------------------------------------------------------------------------------------------------------------
// Building.

std::shared_ptr<engine::Material> Mat(const char* shader, const engine::Color& c) {
    auto m = std::make_shared<engine::Material>(shader);
    m->set_color(c);
    return m;
}

// One set is made per BuildLevelTemplate call and shared by the level's objects. A colour changed
// on one of these materials therefore shows on each object that holds it. The objects keep the
// materials alive after the palette itself is gone.
struct Palette {
    std::shared_ptr<engine::Material> road = Mat(engine::shaders::kStandard, {0.32f, 0.34f, 0.38f, 1});
    std::shared_ptr<engine::Material> wall = Mat(engine::shaders::kStandard, {0.95f, 0.45f, 0.1f, 1});
    std::shared_ptr<engine::Material> loop = Mat(engine::shaders::kStandard, {0.2f, 0.45f, 0.85f, 1});
    std::shared_ptr<engine::Material> platform = Mat(engine::shaders::kStandard, {0.25f, 0.7f, 0.35f, 1});
    std::shared_ptr<engine::Material> ground = Mat(engine::shaders::kStandard, {0.28f, 0.42f, 0.24f, 1});
    std::shared_ptr<engine::Material> tube = Mat(engine::shaders::kStandard, {0.6f, 0.25f, 0.8f, 1});
    std::shared_ptr<engine::Material> ring = Mat(engine::shaders::kTransparent, {0.1f, 0.9f, 1.0f, 0.55f});
    std::shared_ptr<engine::Material> sign = Mat(engine::shaders::kTransparent, {1.0f, 0.85f, 0.1f, 0.8f});
    std::shared_ptr<engine::Material> obstacle = Mat(engine::shaders::kStandard, {0.75f, 0.2f, 0.2f, 1});
    std::shared_ptr<engine::Material> block = Mat(engine::shaders::kStandard, {0.85f, 0.85f, 0.8f, 1});
    std::shared_ptr<engine::Material> breakable = Mat(engine::shaders::kStandard, {0.8f, 0.65f, 0.4f, 1});
    std::shared_ptr<engine::Material> person = Mat(engine::shaders::kStandard, {0.95f, 0.8f, 0.6f, 1});
    std::shared_ptr<engine::Material> rock = Mat(engine::shaders::kStandard, {0.45f, 0.3f, 0.25f, 1});
};

// The false keeps the child's local transform when it is attached, so it starts on the parent's
// origin. The callers then set positions in the parent's frame.
engine::GameObject* Child(engine::GameObject* parent, const std::string& name) {
    engine::GameObject* go = engine::GameObject::CreateTemplate(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
}

// `mats` follows the order of the mesh's sub-meshes: the boxes and spheres here have one material,
// track pieces a deck and a wall.
void AddMesh(engine::GameObject* go, std::shared_ptr<engine::Mesh> mesh,
             std::vector<std::shared_ptr<engine::Material>> mats) {
    go->AddComponent<engine::MeshFilter>()->sharedMesh = std::move(mesh);
    go->AddComponent<engine::MeshRenderer>()->sharedMaterials = std::move(mats);
}

// The size goes into the collider and the mesh, not into the transform's scale, so children such
// as a checkpoint's ring or the landing volumes can be placed in plain metres without being
// stretched. A null material gives a collider with nothing to see, as the volumes need.
engine::GameObject* BoxObject(engine::GameObject* parent, const std::string& name, const BoxDef& b,
                              std::shared_ptr<engine::Material> mat, bool trigger) {
    engine::GameObject* go = Child(parent, name);
    go->transform()->set_localPosition(b.position);
    go->transform()->set_localRotation(engine::Quaternion::Euler(0, b.yaw, 0));
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->size = b.size;
    box->isTrigger = trigger;
    if (mat) AddMesh(go, engine::Mesh::Box(b.size), {mat});
    return go;
}

// Adds one hazard under `parent`, in level coordinates. `i` only makes the name unique. Objects
// meant to be knocked about get a rigidbody, while blocks and pushers have just a collider and
// stay where they are put.
void BuildHazard(engine::GameObject* parent, const HazardDef& h, size_t i, const Palette& pal) {
    using K = HazardDef::Kind;
    BoxDef b{h.position, h.size, h.yaw};
    switch (h.kind) {
        case K::Obstacle: {
            engine::GameObject* go = BoxObject(parent, fmt::format("Obstacle{}", i), b, pal.obstacle, false);
            auto* rb = go->AddComponent<engine::Rigidbody>();
            rb->mass = h.mass;
            go->AddComponent<C_Obstable>();
            break;
        }
        case K::Breakable: {
            // The root stays at the origin with the whole box and its pieces side by side under
            // it. If the pieces hung under the whole box, switching that off would hide them too.
            engine::GameObject* root = Child(parent, fmt::format("Breakable{}", i));
            engine::GameObject* whole = BoxObject(root, "Whole", b, pal.breakable, false);
            whole->AddComponent<engine::Rigidbody>()->mass = h.mass;
            // Standing still until the car comes: asleep from the start, it costs the physics nothing (resting on
            // its posts it would be simulated for the whole level) and the car's hit wakes it.
            whole->AddComponent<ForceRigidbodySleep>();
            auto* br = whole->AddComponent<BreakableObstacle>();
            br->relativeSpeedThreshold = h.relativeSpeedThreshold;
            engine::GameObject* pieces = Child(root, "Pieces");
            pieces->transform()->set_localPosition(h.position);
            pieces->transform()->set_localRotation(engine::Quaternion::Euler(0, h.yaw, 0));
            const Vector3 cell{h.size.x / 2, h.size.y / 2, h.size.z / 2};
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < 2; ++y)
                    for (int z = 0; z < 2; ++z) {
                        // Eight pieces fill the box two by two by two. For a box 2 m each way a
                        // cell is 1 m, so the centres lie at -0.5 and 0.5, and each piece measures
                        // 0.95 m. The gap of 0.05 m keeps neighbours from touching when they
                        // appear.
                        BoxDef pb{{(x - 0.5f) * cell.x, (y - 0.5f) * cell.y, (z - 0.5f) * cell.z}, cell * 0.95f, 0};
                        engine::GameObject* piece = BoxObject(pieces, fmt::format("Piece{}{}{}", x, y, z), pb,
                                                              pal.breakable, false);
                        // Light debris: the car scatters the pieces instead of pushing a pile of them down the road.
                        piece->AddComponent<engine::Rigidbody>()->mass = std::clamp(h.mass / 40, 1.0f, 25.0f);
                    }
            // Hidden, and without collisions, until the box breaks; BreakableObstacle gets the
            // container for that moment.
            pieces->SetActive(false);
            br->pieceContainer = pieces;
            // The crunch sits on the root: the whole box is switched off as it breaks.
            auto* crunch = root->AddComponent<engine::AudioSource>();
            crunch->clip = engine::SoundSynth::Shared("break");
            crunch->playOnAwake = false;
            br->sfx = crunch;
            break;
        }
        case K::Pedestrian: {
            engine::GameObject* root = Child(parent, fmt::format("Pedestrian{}", i));
            root->transform()->set_localPosition(h.position);
            root->transform()->set_localRotation(engine::Quaternion::Euler(0, h.yaw, 0));
            auto* trigger = root->AddComponent<engine::BoxCollider>();
            trigger->isTrigger = true;
            // The position marks the ground under the feet: a box 2 m high centred at 1 m covers 0
            // to 2 m.
            trigger->center = {0, 1, 0};
            trigger->size = {1.2f, 2, 1.2f};
            auto* walk = root->AddComponent<PedestrianWalk>();
            auto* enemy = root->AddComponent<EnemyController>();
            enemy->anim = walk;
            struct Part {
                const char* name;
                Vector3 at, size;
                float mass;
            };
            // Heights are measured from the feet. The legs reach from about 0.03 to 0.78 m, the
            // body from 0.75 to 1.45 and the head from 1.53 to 1.78. The masses add up to 63.
            const Part parts[] = {{"Body", {0, 1.1f, 0}, {0.45f, 0.7f, 0.3f}, 30},
                                  {"Head", {0, 1.65f, 0}, {0.25f, 0.25f, 0.25f}, 5},
                                  {"LegL", {-0.12f, 0.4f, 0}, {0.16f, 0.75f, 0.16f}, 10},
                                  {"LegR", {0.12f, 0.4f, 0}, {0.16f, 0.75f, 0.16f}, 10},
                                  {"ArmL", {-0.33f, 1.15f, 0}, {0.12f, 0.6f, 0.12f}, 4},
                                  {"ArmR", {0.33f, 1.15f, 0}, {0.12f, 0.6f, 0.12f}, 4}};
            for (const Part& part : parts) {
                engine::GameObject* go = BoxObject(root, part.name, {part.at, part.size, 0}, pal.person, false);
                auto* rb = go->AddComponent<engine::Rigidbody>();
                rb->mass = part.mass;
                // A kinematic body is not moved by forces or gravity. No joints hold the parts
                // together here, so without this they would drop apart as soon as the level
                // starts.
                rb->isKinematic = true;
            }
            break;
        }
        case K::Meteorite: {
            engine::GameObject* go = Child(parent, fmt::format("Meteorite{}", i));
            go->transform()->set_localPosition(h.position);
            // The x size alone counts, as the diameter: 4 gives a radius of 2 for both the
            // collider and the mesh.
            const float radius = h.size.x * 0.5f;
            go->AddComponent<engine::SphereCollider>()->radius = radius;
            AddMesh(go, engine::Mesh::Sphere(radius), {pal.rock});
            go->AddComponent<engine::Rigidbody>()->mass = h.mass;
            go->AddComponent<MeteoriteController>();
            break;
        }
        case K::Block:  // fixed: posts, barriers, scenery that carries other pieces
            BoxObject(parent, fmt::format("Block{}", i), b, pal.block, false);
            break;
        case K::Pusher: {
            engine::GameObject* go = BoxObject(parent, fmt::format("Pusher{}", i), b, pal.obstacle, false);
            // Radius and power were read for this kind only; on other hazards they keep their
            // starting values and go unused.
            auto* ex = go->AddComponent<ExplosionController>();
            ex->radius = h.radius;
            ex->power = h.power;
            break;
        }
    }
}

// Two points closer than 1 mm (1e-6 is the squared distance) give no direction to normalize, so
// the rotation falls back to identity.
engine::Quaternion LookFromTo(const Vector3& from, const Vector3& at) {
    const Vector3 d = at - from;
    return d.sqrMagnitude() > 1e-6f ? engine::Quaternion::LookRotation(d.normalized()) : engine::Quaternion::identity();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

engine::LoadResult<LevelDefinition> ParseLevel(const std::string& jsonText, const std::string& sourceName) {
    // Uses the same ReadLevel as LoadLevelFile, so a text in memory is held to the same rules as a
    // file. `sourceName` stands in for the file name in messages.
    return engine::ReadJson<LevelDefinition>(jsonText, sourceName, ReadLevel);
}

engine::LoadResult<LevelDefinition> LoadLevelFile(const std::string& path) {
    return engine::LoadJsonFile<LevelDefinition>(path, ReadLevel);
}

engine::LoadResult<LevelCatalogue> LoadLevelCatalogue(const std::string& folder) {
    return engine::LoadJsonFile<LevelCatalogue>(folder + "/catalogue.json", [](Reader& r, const json& doc) {
        r.Keys(doc, "", {"Track", "VizuRivoz"});
        LevelCatalogue cat;
        // Both lists go through the same code, the key choosing where the names end up. Each needs
        // at least one entry, the order of the file is kept, and duplicates are not filtered out.
        for (const char* key : {"Track", "VizuRivoz"}) {
            const json& list = r.Array(doc, "", key, 1, kMaxCatalogueEntries);
            for (size_t i = 0; i < list.size(); ++i) {
                const std::string p = Reader::Index(key, i);
                if (!list[i].is_string()) {
                    r.Fail(p, "expected a file name");
                    // Goes on to the next entry instead of giving up, so the remaining names are
                    // checked too.
                    continue;
                }
                const std::string name = list[i].get<std::string>();
                // Names with a slash, a backslash or two dots in a row are refused: "a/b.json" and
                // "../b.json" fail, and so does "a..b.json".
                if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
                    name.find("..") != std::string::npos)
                    r.Fail(p, "expected a plain file name inside the levels folder");
                else
                    (std::string(key) == "Track" ? cat.track : cat.vizuRivoz).push_back(name);
            }
        }
        return cat;
    });
}

namespace {

// One track piece: its mesh, its look and (where it is driven) its share of the driving line.
void BuildPiece(engine::GameObject* piecesGo, const LevelDefinition& def, size_t i, const Palette& pal,
                TrackPath* path) {
    const PieceDef& p = def.pieces[i];
    engine::GameObject* go = Child(piecesGo, fmt::format("Piece{}", i));
    // The points are level-local and the piece sits at the level's origin. The settings and points were
    // checked when the file was read, so the generator builds.
    engine::MeshGenerator* gen = engine::AddTrackPiece(*go, PieceSplinePoints(p), PieceSettings(p));
    // Logged and not fatal: the level is still put together, and the line below is still taken
    // from the piece's spline.
    if (!gen->built()) engine::Log::Error("{}: pieces[{}]: {}", def.file, i, gen->lastError());
    // Ramps share the look of roads; the other kinds have one of their own unless the file names
    // another.
    const std::string look = !p.look.empty()                 ? p.look
                             : p.kind == PieceKind::Loop     ? "loop"
                             : p.kind == PieceKind::Tube     ? "tube"
                             : p.kind == PieceKind::Platform ? "platform"
                                                             : "road";
    std::shared_ptr<engine::Material> deck = look == "loop"       ? pal.loop
                                             : look == "tube"     ? pal.tube
                                             : look == "platform" ? pal.platform
                                             : look == "ground"   ? pal.ground
                                                                  : pal.road;
    go->AddComponent<engine::MeshRenderer>()->sharedMaterials = {deck, pal.wall};
    // A piece that is not driven is there to be seen and touched, but adds nothing to the line.
    if (!p.drive) return;
    const engine::Spline& sp = go->GetComponent<engine::SplineComponent>()->spline;
    const float length = sp.length();
    // Steps of at most 1 m that fit the length evenly: 12.4 m gives 13 steps of about 0.95 m. The
    // loop runs through k = n, so both ends of the piece are on the line.
    const int n = std::max(1, static_cast<int>(std::ceil(length)));
    // The room to each side of the line. A tube keeps to its middle, where the wall is less steep:
    // a width of 10 m leaves 3 m each side, against 5 m on a road.
    const float halfWidth = p.kind == PieceKind::Tube ? p.width * 0.3f : p.width * 0.5f;
    // Loops and rolls (a road rolled past its side: a corkscrew) are driven flat out or not at all. Through a
    // roll the autopilot looks only a few metres ahead: further on, the helix bends away to the side as seen from
    // the car (its twist), though the road itself runs straight on under the wheels.
    bool rolled = false;
    // A single point rolled by 90 degrees or more, either way, marks the whole piece, not just the
    // stretch around that point.
    for (float roll : p.roll) rolled = rolled || std::abs(roll) >= 90;
    const bool commit = rolled || p.kind == PieceKind::Loop;
    for (int k = 0; k <= n; ++k) {
        const engine::SplineSample f = sp.Evaluate(length * static_cast<float>(k) / static_cast<float>(n));
        path->points.push_back({f.position, f.up, halfWidth, p.targetSpeedKmh, commit, rolled ? kRollSight : 0.0f});
    }
}

// The driving line ends across the landing platform's deck, slow enough to stop on it.
void EndPathOnDeck(TrackPath* path, const BoxDef& deck) {
    // Nothing to lead on from, so no line is made up out of the deck alone.
    if (path->points.empty()) return;
    const Vector3 from = path->points.back().position;
    // The middle of the deck's upper face: a platform at height 10 that is 2 m thick gives 11.
    const Vector3 to{deck.position.x, deck.position.y + deck.size.y * 0.5f, deck.position.z};
    const float len = (to - from).magnitude();
    const int n = std::max(1, static_cast<int>(len / 2.0f));
    // Starts at 1 because the point for 0 is already the last one of the path. At 25 m there are
    // 12 steps of about 2.08 m, and the last point is the deck's centre. Each carries a target of
    // 35 km/h.
    for (int i = 1; i <= n; ++i)
        path->points.push_back({Vector3::Lerp(from, to, static_cast<float>(i) / static_cast<float>(n)),
                                Vector3::up(), deck.size.z * 0.5f, 35.0f, false});
}

// Nothing but checkpoints goes under the returned object, in file order; its transform is what
// TrackController and TrackLevel are given to find them.
engine::GameObject* BuildCheckpoints(engine::GameObject* root, const LevelDefinition& def, const Palette& pal) {
    engine::GameObject* cpRoot = Child(root, "CheckPoints");
    for (size_t i = 0; i < def.checkpoints.size(); ++i) {
        const BoxDef& b = def.checkpoints[i];
        // No material, so the box itself is an unseen trigger; what shows is the ring and the
        // sign. Names count from 1, while error paths count from 0.
        engine::GameObject* cp = BoxObject(cpRoot, fmt::format("CheckPoint{}", i + 1), b, nullptr, true);
        engine::GameObject* ring = Child(cp, "Ring");
        // Thin along x and filling the box in y and z, so a checkpoint is meant to be crossed
        // along its own x axis; its yaw has to follow the road there.
        AddMesh(ring, engine::Mesh::Box({0.4f, b.size.y, b.size.z}), {pal.ring});
        engine::GameObject* sign = Child(cp, "Sign");
        // Sits 0.1 m clear of the box: at a height of 6 m the sign's centre is at 3.6 and it spans
        // 3.1 to 4.1 above the box's middle.
        sign->transform()->set_localPosition({0, b.size.y * 0.5f + 0.6f, 0});
        AddMesh(sign, engine::Mesh::Box({0.3f, 1.0f, b.size.z * 0.6f}), {pal.sign});
        auto* vol = cp->AddComponent<CarVolumeCheckPoint>();
        vol->ringRenderer = ring->GetComponent<engine::MeshRenderer>();
        vol->signRenderer = sign->GetComponent<engine::MeshRenderer>();
        vol->raycastCollider = cp->GetComponent<engine::BoxCollider>();
    }
    return cpRoot;
}

void AddConfetti(engine::GameObject* platform, const LevelDefinition& def, LandingPlatform* lp) {
    for (int side = -1; side <= 1; side += 2) {
        engine::GameObject* fx = Child(platform, side < 0 ? "ConfettiL" : "ConfettiR");
        // One emitter on each side, on the deck's upper face: a platform 20 m across in z gets
        // them at -8 and 8.
        fx->transform()->set_localPosition({0, def.landing.platform.size.y * 0.5f, side * def.landing.platform.size.z * 0.4f});
        auto* ps = fx->AddComponent<engine::ParticleSystem>();
        ps->playOnAwake = false;
        ps->loop = false;
        // Two seconds at 60 a second make about 120 particles from each side. The last ones live
        // up to 2.5 s more, so the burst is over about 4.5 s after it is played.
        ps->duration = 2;
        ps->startLifetime = {1.5f, 2.5f};
        ps->startSpeed = {8, 14};
        ps->startSize = {0.3f, 0.6f};
        ps->startColor = {1, 0.85f, 0.2f, 1};
        ps->startColor2 = {0.2f, 0.8f, 1, 1};
        ps->gravityModifier = 1;
        ps->rateOverTime = 60;
        ps->shapeAngle = 20;
        ps->simulationSpace = engine::ParticleSimulationSpace::World;
        lp->particleFXs.push_back(ps);
    }
}

// Landing platform: platform -> Volumes -> Win.
LandingPlatform* BuildLandingPlatform(engine::GameObject* root, const LevelDefinition& def, const Palette& pal) {
    engine::GameObject* platform = BoxObject(root, "LandingPlatform", def.landing.platform, pal.platform, false);
    auto* lp = platform->AddComponent<LandingPlatform>();
    engine::GameObject* volumes = Child(platform, "Volumes");
    // Undoes the platform's turn. It needs the rotation BoxObject has just set, so the platform
    // has to be made first.
    const engine::Quaternion inv = engine::Quaternion::Inverse(platform->transform()->localRotation());
    // From level coordinates to the platform's frame, needed because the volumes are its children.
    // With the platform at (100, 5, 0) and yaw 90, a box at (100, 7, 10) gets the local position
    // (-10, 2, 0). Yaws can simply be subtracted, as both turn about the same vertical axis.
    auto localBox = [&](const BoxDef& b) {
        BoxDef l = b;
        l.position = inv * (b.position - def.landing.platform.position);
        l.yaw = b.yaw - def.landing.platform.yaw;
        return l;
    };
    engine::GameObject* win = BoxObject(volumes, "Win", localBox(def.landing.winVolume), nullptr, true);
    lp->carVolumeWin = win->AddComponent<CarVolumeWin>();
    engine::GameObject* finish = BoxObject(volumes, "Finish", localBox(def.landing.finishVolume), nullptr, true);
    auto grip = std::make_shared<engine::PhysicMaterial>(2.0f, 2.0f, 0.0f);
    // With Maximum the higher friction of two touching surfaces counts, so a slippery partner
    // cannot average the 2.0 down.
    grip->frictionCombine = engine::PhysicMaterialCombine::Maximum;
    finish->AddComponent<FinishVolume>()->matMaxFriction = grip;
    AddConfetti(platform, def, lp);
    return lp;
}

// Intro camera chain: marker, points (each with its end marker), zoom point.
void BuildIntro(engine::GameObject* root, const LevelDefinition& def) {
    // The order of the children is the chain itself: start marker first, then the points as
    // listed, zoom last. Insert new objects with that in mind.
    engine::GameObject* intro = Child(root, "Intro");
    Child(intro, "Start");
    for (size_t i = 0; i < def.intro.size(); ++i) {
        const IntroPointDef& d = def.intro[i];
        engine::GameObject* pt = Child(intro, fmt::format("Point{}", i + 1));
        pt->transform()->set_localPosition(d.from);
        pt->transform()->set_localRotation(LookFromTo(d.from, d.lookFrom));
        engine::GameObject* end = Child(pt, "End");
        // Set in world space, because the parent point has been moved and turned already and a
        // local position would be taken relative to it. Nothing has moved the level's root at this
        // stage, so level coordinates serve as world coordinates.
        end->transform()->set_position(d.to);
        end->transform()->set_rotation(LookFromTo(d.to, d.lookTo));
    }
    engine::GameObject* zoom = Child(intro, "Zoom");
    zoom->transform()->set_localPosition(def.zoomPoint);
    // The last view faces the spot where the car spawns.
    zoom->transform()->set_localRotation(LookFromTo(def.zoomPoint, def.spawn));
}

}  // namespace

// Expects a definition that was read without errors; the pieces are not checked again here. The
// landing has to exist before TrackLevel is given it, and the checkpoints before TrackController.
engine::GameObject* BuildLevelTemplate(const LevelDefinition& def) {
    const Palette pal;
    engine::GameObject* root = engine::GameObject::CreateTemplate(def.name);

    // Track pieces and the driving line.
    engine::GameObject* piecesGo = Child(root, "Pieces");
    auto* path = root->AddComponent<TrackPath>();
    // File order becomes driving order, as each driven piece adds its points to the end of the
    // path. Listing pieces out of order would make the line jump back and forth.
    for (size_t i = 0; i < def.pieces.size(); ++i) BuildPiece(piecesGo, def, i, pal, path);
    EndPathOnDeck(path, def.landing.platform);

    engine::GameObject* cpRoot = BuildCheckpoints(root, def, pal);
    auto* tc = root->AddComponent<TrackController>();
    tc->checkpoint = cpRoot->transform();
    LandingPlatform* lp = BuildLandingPlatform(root, def, pal);

    // Hazards.
    engine::GameObject* hazards = Child(root, "Hazards");
    for (size_t i = 0; i < def.hazards.size(); ++i) BuildHazard(hazards, def.hazards[i], i, pal);
    BuildIntro(root, def);

    // Level data.
    auto* level = root->AddComponent<TrackLevel>();
    level->checkPoint = cpRoot->transform();
    level->landingPlatform = lp;
    // Only this mode has a score to reach, so other levels do not carry the component at all.
    if (def.mode == GameMode::VizuRivoz) root->AddComponent<VizuRivozLevelController>()->scoreRequire = def.scoreRequire;
    AddRewards(root, def.rewards);
    return root;
}

// Makes the zones straight under the caller's `parent`, apart from the level's root. Positions are
// local to it, so it has to stand where the level's origin is for the zones to line up with the
// track. They are triggers with no mesh, and no zones in the file means nothing is made.
void BuildOutZones(const LevelDefinition& def, engine::Transform* parent) {
    for (size_t i = 0; i < def.outZones.size(); ++i) {
        const BoxDef& b = def.outZones[i];
        engine::GameObject* go = engine::GameObject::Create(fmt::format("OutZone{}", i));
        go->transform()->SetParent(parent, false);
        go->transform()->set_localPosition(b.position);
        go->transform()->set_localRotation(engine::Quaternion::Euler(0, b.yaw, 0));
        auto* box = go->AddComponent<engine::BoxCollider>();
        box->size = b.size;
        box->isTrigger = true;
        go->AddComponent<OutZoneController>();
    }
}

}  // namespace game
