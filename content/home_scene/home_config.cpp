/*
 * Turns the text of the home scene's data into a HomeConfig. Read does the work as a callback of
 * the JSON reader: for each section it fetches the object, names its keys, then copies the fields,
 * numbers with their ranges. The path of the section travels with the calls so that a message can
 * point at the field. Both public functions hand Read to the engine and differ only in where the
 * text comes from.
 */
#include "content/home_scene/home_config.h"

#include <filesystem>

#include "engine/json/json_reader.h"

namespace game {

namespace {

using engine::Json;
using engine::JsonReader;

// Reads a pair of angles in degrees, each from -360 to 360; both camera rotations come through
// here.
engine::Vector2 Vec2(JsonReader& r, const Json& obj, const std::string& path, const char* key) {
    const Json& a = r.Array(obj, path, key, 2, 2);
    const std::string p = JsonReader::Join(path, key);
    // The elements below are indexed without a further check, so an array of another length must
    // leave here, as a zero vector.
    if (a.size() != 2) return {};
    return {r.Number(a[0], JsonReader::Index(p, 0), -360, 360), r.Number(a[1], JsonReader::Index(p, 1), -360, 360)};
}

// The caller sets the upper limit of the count: 20 for Track, 4 for VizuRivoz.
LevelListConfig List(JsonReader& r, const Json& obj, const std::string& path, const char* key, int maxCount) {
    LevelListConfig c;
    const Json& o = r.Object(obj, path, key);
    const std::string p = JsonReader::Join(path, key);
    r.Keys(o, p, {"count", "cashBase", "cashStep", "diamondBase", "diamondStep"});
    c.count = r.Integer(o, p, "count", 1, maxCount, 1);
    c.cashBase = r.Integer(o, p, "cashBase", 0, 1000000);
    c.cashStep = r.Integer(o, p, "cashStep", 0, 1000000);
    c.diamondBase = r.Integer(o, p, "diamondBase", 0, 100000);
    c.diamondStep = r.Integer(o, p, "diamondStep", 0, 100000);
    return c;
}

HomeConfig Read(JsonReader& r, const Json& doc) {
    HomeConfig c;
    r.Keys(doc, "", {"loading", "levelLists", "trackScroll", "garageStrip", "camera", "backdropCar", "modes"});
    const Json& loading = r.Object(doc, "", "loading");
    r.Keys(loading, "loading", {"titleDelay", "titleFill", "wait"});
    c.titleDelay = r.Number(loading, "loading", "titleDelay", 0, 60);
    c.titleFill = r.Number(loading, "loading", "titleFill", 0, 60);
    c.loadingWait = r.Number(loading, "loading", "wait", 0, 60);

    const Json& lists = r.Object(doc, "", "levelLists");
    r.Keys(lists, "levelLists", {"Track", "VizuRivoz"});
    c.track = List(r, lists, "levelLists", "Track", 20);
    c.vizuRivoz = List(r, lists, "levelLists", "VizuRivoz", 4);

    const Json& scroll = r.Object(doc, "", "trackScroll");
    r.Keys(scroll, "trackScroll", {"step", "offset"});
    // The range allows both signs: a negative step moves the list's container left as the level
    // index grows. MakeLevelItem places the items a constant 785.6 apart, so a new step has to
    // agree with that spacing.
    c.trackScrollStep = r.Number(scroll, "trackScroll", "step", -5000, 5000);
    c.trackScrollOffset = r.Number(scroll, "trackScroll", "offset", -5000, 5000);

    const Json& strip = r.Object(doc, "", "garageStrip");
    r.Keys(strip, "garageStrip", {"step", "visibleSlots"});
    c.stripStep = r.Number(strip, "garageStrip", "step", JsonReader::Above(0, 5000));
    c.stripVisibleSlots = r.Integer(strip, "garageStrip", "visibleSlots", 1, 20, 5);

    const Json& cam = r.Object(doc, "", "camera");
    r.Keys(cam, "camera", {"homePosition", "homeRotation", "garagePosition", "garageRotation", "distanceScale"});
    c.homeCameraPosition = r.Vec3(cam, "camera", "homePosition", -100, 100);
    c.homeCameraRotation = Vec2(r, cam, "camera", "homeRotation");
    c.garageCameraPosition = r.Vec3(cam, "camera", "garagePosition", -100, 100);
    c.garageCameraRotation = Vec2(r, cam, "camera", "garageRotation");
    c.cameraDistanceScale = r.Number(cam, "camera", "distanceScale", JsonReader::Above(0, 10));

    const Json& car = r.Object(doc, "", "backdropCar");
    r.Keys(car, "backdropCar", {"travel", "loopSeconds"});
    c.backdropTravel = r.Number(car, "backdropCar", "travel", -10000, 10000);
    c.backdropLoopSeconds = r.Number(car, "backdropCar", "loopSeconds", JsonReader::Above(0, 600));

    const Json& modes = r.Array(doc, "", "modes", 2, 8);
    // The order of the array matters: BuildLevelPopup binds buttons by index, 0 to Track, 1 to
    // VizuRivoz and later ones to the coming soon message.
    for (size_t i = 0; i < modes.size(); ++i) {
        const std::string p = JsonReader::Index("modes", i);
        r.Keys(modes[i], p, {"title", "color"});
        HomeModeFrame m;
        m.title = r.String(modes[i], p, "title");
        const engine::Vector3 col = r.Vec3(modes[i], p, "color", 0, 1);
        // The file gives three components from 0 to 1; alpha is fixed at 1, so a frame is opaque.
        m.color = engine::Color(col.x, col.y, col.z, 1);
        c.modes.push_back(m);
    }
    return c;
}

}  // namespace

engine::LoadResult<HomeConfig> ParseHomeConfig(const std::string& text, const std::string& file) {
    return engine::ReadJson<HomeConfig>(text, file, Read);
}

engine::LoadResult<HomeConfig> LoadHomeConfig(const std::string& contentDir) {
    return engine::LoadJsonFile<HomeConfig>((std::filesystem::path(contentDir) / "home_scene" / "home.json").string(),
                                            Read);
}

}  // namespace game
