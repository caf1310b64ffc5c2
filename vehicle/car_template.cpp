/*
 * Turns car description JSON into CarTemplate values, either one car from text or a file, or a
 * whole folder of cars listed in its catalogue.json. ReadCarTemplate walks the document section by
 * section through a Reader, which copies accepted values into the template and lets refused ones
 * keep what was there. Errors do not stop the walk: they pile up in the one JsonReader that the
 * sections share, so a single load can report problems from several sections. The rules that
 * compare fields with each other run last, and only when that reader is still free of errors. The
 * catalogue loader runs the same single-car path for its entries and copies their errors into its
 * own reader.
 */
#include "vehicle/car_template.h"

#include "engine/json/json_reader.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>

namespace engine {

// The order is a contract: the index is the position in CarTemplate::wheels, and the physics pairs
// 0 with 1 and 2 with 3 as left and right of an axle. The names double as the JSON keys under
// "wheels", so changing one changes the file format. An index outside 0 to 3 gives "?" instead of
// reading past the table.
const char* WheelPositionName(int index) {
    static const char* const kNames[kWheelCount] = {"frontLeft", "frontRight", "rearLeft", "rearRight"};
    return (index >= 0 && index < kWheelCount) ? kNames[index] : "?";
}

namespace {

using json = Json;

// The engine's JSON reader with the calls this loader is written in: values land in the template's fields, which
// keep their defaults when a field is refused.
class Reader {
public:
    explicit Reader(JsonReader& r) : r_(r) {}

    // Errors are only ever added, so the readers below compare this count before and after a call
    // to learn whether that one call failed, whatever went wrong earlier.
    size_t errorCount() const { return r_.errorCount(); }

    // The offending value is quoted only when it is a number; pass null when there is no value to
    // show. A curve time of 1.5 after a key at 2 reads "expected a time greater than the previous
    // key's 2 (found 1.5)".
    void Fail(const std::string& path, const std::string& expected, const json* got) {
        r_.Fail(path, "expected " + expected + (got && got->is_number() ? " (found " + got->dump() + ")" : ""));
    }

    // Returns the member or null (and records a missing-field error).
    const json* Member(const json& obj, const std::string& parent, const char* key, const char*) {
        // The reader marks an absent member with a special value; turning that into a null pointer
        // lets callers test and use the member in one if.
        const json& v = r_.Need(obj, parent, key);
        return JsonReader::IsMissing(v) ? nullptr : &v;
    }

    // Refuses keys that the format does not know.
    void OnlyKeys(const json& obj, const std::string& parent, std::initializer_list<std::string_view> keys) {
        r_.Keys(obj, parent, keys);
    }

    // The out pointer is overwritten on failure too, with null, so a pointer reused for several
    // sections never still points at the previous one.
    bool Object(const json& obj, const std::string& parent, const char* key, const json*& out) {
        const json& v = r_.Object(obj, parent, key);
        out = JsonReader::IsMissing(v) ? nullptr : &v;
        return out != nullptr;
    }

    void Number(const json& obj, const std::string& parent, const char* key, float& out, float lo, float hi,
                bool loInclusive = true) {
        // The last member of Range says that the lower limit is excluded, hence the negation. The
        // current value of out goes in as the fallback, which is how a refused field keeps its
        // default.
        out = r_.Number(obj, parent, key, JsonReader::Range{lo, hi, !loInclusive}, out);
    }

    // For a value already in hand, such as an array element or an optional member, where there is
    // no key to look up. The result tells the caller whether the value was accepted, so a refused
    // one can be dropped.
    bool ReadNumber(const json& v, const std::string& path, float& out, float lo, float hi, bool loInclusive = true) {
        const size_t before = r_.errorCount();
        out = r_.Number(v, path, JsonReader::Range{lo, hi, !loInclusive}, out);
        return r_.errorCount() == before;
    }

    void Integer(const json& obj, const std::string& parent, const char* key, int& out, int lo, int hi) {
        out = r_.Integer(obj, parent, key, lo, hi, out);
    }

    bool ReadInteger(const json& v, const std::string& path, int& out, int lo, int hi) {
        const size_t before = r_.errorCount();
        out = r_.Integer(v, path, lo, hi, out);
        return r_.errorCount() == before;
    }

    void Bool(const json& obj, const std::string& parent, const char* key, bool& out) {
        // This call takes no fallback, so its result may be copied only when it added no error;
        // otherwise the template's default would be lost.
        const size_t before = r_.errorCount();
        const bool v = r_.Bool(obj, parent, key);
        if (r_.errorCount() == before) out = v;
    }

    void String(const json& obj, const std::string& parent, const char* key, std::string& out) {
        const size_t before = r_.errorCount();
        std::string v = r_.String(obj, parent, key);
        if (r_.errorCount() == before) out = std::move(v);
    }

    template <class E>
    void Choice(const json& obj, const std::string& parent, const char* key, E& out,
                std::initializer_list<std::pair<std::string_view, E>> choices) {
        // The current value of out is the fallback, so an unknown word leaves the enum as it was.
        out = r_.Choice(obj, parent, key, choices, out);
    }

    // Car-local vectors stay within 10 km; sizes (minComponent > 0) are above 0.
    void Vec3(const json& obj, const std::string& parent, const char* key, Vector3& out, float minComponent = -1e4f) {
        // A positive minComponent only selects the size check; its amount is not passed on. The
        // 0.01 that ReadBox gives is therefore a switch and not a lower limit of 1 cm.
        const size_t before = r_.errorCount();
        const Vector3 v = minComponent > 0 ? r_.Size3(obj, parent, key, 1e4) : r_.Vec3(obj, parent, key, minComponent, 1e4);
        if (r_.errorCount() == before) out = v;
    }

    // AnimationCurve keys: [{"time": t, "value": v, "inTangent": a, "outTangent": b}, ...], times increasing.
    void Curve(const json& obj, const std::string& parent, const char* key, AnimationCurve& out, float minValue,
               float maxValue, size_t minKeys = 2) {
        // All or nothing: keys are gathered locally and handed to the curve at the very end, so
        // any early return leaves the curve untouched. Reading stops at the first bad key, since
        // later times are judged against the key before them.
        const std::string path = Join(parent, key);
        const std::string expected = "an array of at least " + std::to_string(minKeys) +
                                     " curve keys {\"time\", \"value\"} in increasing time";
        const json* v = Member(obj, parent, key, expected.c_str());
        if (!v) return;
        if (!v->is_array() || v->size() < minKeys) return Fail(path, expected, v);
        std::vector<Keyframe> keys;
        // Runs parallel to keys; both grow together at the end of the loop body, so an index means
        // the same key in each.
        std::vector<bool> hasTangents;
        for (size_t i = 0; i < v->size(); ++i) {
            const json& k = (*v)[i];
            const std::string kp = path + "[" + std::to_string(i) + "]";
            if (!k.is_object()) return Fail(kp, "a curve key {\"time\", \"value\"}", &k);
            // Counted afresh for each key, so an error from another part of the file does not
            // abandon a good curve.
            const size_t before = errorCount();
            OnlyKeys(k, kp, {"time", "value", "inTangent", "outTangent"});
            Keyframe kf;
            Number(k, kp, "time", kf.time, -1e6f, 1e6f);
            Number(k, kp, "value", kf.value, minValue, maxValue);
            const bool in = k.contains("inTangent"), outT = k.contains("outTangent");
            // Half a pair is refused, and the error names the half that is absent.
            if (in != outT) Fail(kp + (in ? ".outTangent" : ".inTangent"), "a number (tangents come in pairs)", nullptr);
            if (in) ReadNumber(k["inTangent"], kp + ".inTangent", kf.inTangent, -1e6f, 1e6f);
            if (outT) ReadNumber(k["outTangent"], kp + ".outTangent", kf.outTangent, -1e6f, 1e6f);
            if (errorCount() != before) return;
            // Equal times are refused too, so neighbouring keys always have a time difference
            // above zero for the slope below.
            if (!keys.empty() && kf.time <= keys.back().time)
                return Fail(kp + ".time", "a time greater than the previous key's " + Num(keys.back().time), &k["time"]);
            keys.push_back(kf);
            hasTangents.push_back(in);
        }
        // Smooth tangents where the file gives none: the slope through the neighbours (one-sided at the ends).
        for (size_t i = 0; i < keys.size(); ++i) {
            if (hasTangents[i]) continue;
            // At the ends the key stands in for its own absent neighbour. For keys (0, 0), (1, 2),
            // (3, 4) the slopes are 2/1 = 2, then 4/3 = 1.33, then 2/2 = 1. A curve of one key
            // would have a and b equal, which the time test below turns into slope 0.
            const Keyframe& a = keys[i == 0 ? 0 : i - 1];
            const Keyframe& b = keys[i + 1 < keys.size() ? i + 1 : i];
            const float slope = (b.time > a.time) ? (b.value - a.value) / (b.time - a.time) : 0.0f;
            keys[i].inTangent = keys[i].outTangent = slope;
        }
        out.SetKeys(std::move(keys));
    }

    // Top-level members have an empty parent, and must come out as "mass", not ".mass".
    static std::string Join(const std::string& parent, const std::string& key) {
        return parent.empty() ? key : parent + "." + key;
    }

    // Stream formatting keeps messages short: 0.35 prints as "0.35", without trailing zeros, and
    // long values are rounded to six significant digits.
    static std::string Num(float f) {
        std::ostringstream s;
        s << f;
        return s.str();
    }

    static std::string RangeText(float lo, float hi, bool loInclusive) {
        if (hi >= std::numeric_limits<float>::max())
            return std::string("a number ") + (loInclusive ? ">= " : "> ") + Num(lo);
        return std::string("a number ") + (loInclusive ? "from " : "above ") + Num(lo) + " to " + Num(hi);
    }

private:
    // A reference, so errors found here count together with those that the look and garage readers
    // record on the same JsonReader.
    JsonReader& r_;
};

// As an upper limit this leaves a field bounded only by what a float can hold.
constexpr float kBig = std::numeric_limits<float>::max();

// Boxes sit at the top level of the file, so the key serves both as the member's name and as the
// path in front of its fields.
void ReadBox(Reader& r, const json& root, const char* key, BoxParams& box) {
    const json* o = nullptr;
    if (!r.Object(root, "", key, o)) return;
    r.OnlyKeys(*o, key, {"center", "size", "tag"});
    r.Vec3(*o, key, "center", box.center);
    r.Vec3(*o, key, "size", box.size, 0.01f);
    r.String(*o, key, "tag", box.tag);
}

// Checks that need several fields at once (run only when every field read cleanly).
void CrossChecks(Reader& r, const CarTemplate& t) {
    const SuspensionParams& s = t.suspension;
    // The ground ray is restLength + radius long, so a compression c leaves restLength - c between
    // the mount and the wheel's centre. More travel than rest length would let the wheel rise
    // above its mount.
    if (s.travel > s.restLength)
        r.Fail("suspension.travel", "at most suspension.restLength (" + Reader::Num(s.restLength) + ")",
               nullptr);
    const TransmissionParams& tr = t.transmission;
    // Ratios must fall strictly from first gear up: 3.5, 2.1, 1.4 passes, while 3.5, 3.5 fails at
    // gears[1]. A single gear has nothing to compare.
    for (size_t i = 1; i < tr.gears.size(); ++i)
        if (tr.gears[i] >= tr.gears[i - 1])
            r.Fail("transmission.gears[" + std::to_string(i) + "]",
                   "a ratio below the previous gear's " + Reader::Num(tr.gears[i - 1]), nullptr);
    // Together with the checks that follow, this keeps the order idleRpm < shiftDownRpm <
    // shiftUpRpm <= maxRpm, for example 900, 2500, 6000, 6500. Each broken link gets its own
    // message, so one wrong number can produce several.
    if (tr.shiftDownRpm >= tr.shiftUpRpm)
        r.Fail("transmission.shiftDownRpm", "less than transmission.shiftUpRpm (" + Reader::Num(tr.shiftUpRpm) + ")",
               nullptr);
    if (tr.shiftUpRpm > t.engine.maxRpm)
        r.Fail("transmission.shiftUpRpm", "at most engine.maxRpm (" + Reader::Num(t.engine.maxRpm) + ")", nullptr);
    if (t.engine.idleRpm >= t.engine.maxRpm)
        r.Fail("engine.idleRpm", "less than engine.maxRpm (" + Reader::Num(t.engine.maxRpm) + ")", nullptr);
    if (tr.shiftDownRpm <= t.engine.idleRpm)
        r.Fail("transmission.shiftDownRpm", "more than engine.idleRpm (" + Reader::Num(t.engine.idleRpm) + ")",
               nullptr);
    // StepSteering scales both angles by the same preset factor, so the order checked here carries
    // over to the scaled values.
    if (t.steering.highSpeedAngle > t.steering.maxAngle)
        r.Fail("steering.highSpeedAngle", "at most steering.maxAngle (" + Reader::Num(t.steering.maxAngle) + ")",
               nullptr);
    // The body must clear the ground even with the springs on their bump stops.
    const float bodyBottom = t.body.center.y - t.body.size.y * 0.5f;
    for (int i = 0; i < kWheelCount; ++i) {
        const WheelParams& w = t.wheels[static_cast<size_t>(i)];
        // Height of the ground in the car's own frame when this wheel is pushed up by its full
        // travel. With position.y -0.2, travel 0.2 and radius 0.35 it is -0.35, so with the 2 cm
        // margin the body's bottom must lie above -0.33.
        const float groundAtBumpStop = w.position.y + s.travel - w.radius;
        if (bodyBottom <= groundAtBumpStop + 0.02f)
            r.Fail("body.center", "a body box whose bottom (y " + Reader::Num(bodyBottom) +
                                      ") clears the ground at full suspension travel of wheel " +
                                      WheelPositionName(i) + " (y " + Reader::Num(groundAtBumpStop) + ")",
                   nullptr);
    }
    // Indices 0 and 2 are the left wheels, 1 and 3 the right ones. The anti-roll force takes its
    // sign from that pairing.
    const bool leftOk = t.wheels[0].position.x < 0 && t.wheels[2].position.x < 0;
    const bool rightOk = t.wheels[1].position.x > 0 && t.wheels[3].position.x > 0;
    if (!leftOk || !rightOk) r.Fail("wheels", "left wheels at x < 0 and right wheels at x > 0", nullptr);
    // StepSteering uses the z distance from wheel 0 to wheel 2 as the wheelbase; with the axles
    // swapped it would be negative and end up at that function's floor of 0.5 m.
    if (!(t.wheels[0].position.z > t.wheels[2].position.z && t.wheels[1].position.z > t.wheels[3].position.z))
        r.Fail("wheels", "front wheels ahead (greater z) of the rear wheels", nullptr);
    // Taking front() and back() needs a curve with keys, which holds because a failed curve is an
    // error and these checks then do not run. The curve need not reach maxRpm: only the span from
    // idle to the upshift point must be covered.
    if (t.engine.torqueCurve.keys.front().time > t.engine.idleRpm ||
        t.engine.torqueCurve.keys.back().time < tr.shiftUpRpm)
        r.Fail("engine.torqueCurve", "keys covering engine.idleRpm to transmission.shiftUpRpm", nullptr);
}

// Has the shape of callback that ReadJson and LoadJsonFile take. It returns a template even after
// errors, partly filled with defaults; whether it may be used is decided by the errors in the
// reader, not by the return value.
CarTemplate ReadCarTemplate(JsonReader& reader, const json& root) {
    Reader r(reader);
    CarTemplate t;
    t.sourcePath = reader.file();
    // Every lookup below needs an object, so anything else ends here with a single error.
    if (!root.is_object()) {
        reader.Fail("", "expected a JSON object");
        return t;
    }

    // A new top-level field must be added to this list as well as read below, or files that use it
    // are refused. "look" and "garage" belong here although separate functions read them.
    r.OnlyKeys(root, "", {"name", "mass", "centerOfMass", "body", "cabin", "layer", "meshSegments", "engine",
                          "transmission", "topSpeedKmh", "brakes", "steering", "suspension", "tyres", "wheels",
                          "detachImpulse", "aero", "damage", "look", "garage"});
    r.String(root, "", "name", t.name);
    r.Number(root, "", "mass", t.mass, 50, 100000);
    r.Vec3(root, "", "centerOfMass", t.centerOfMass);
    ReadBox(r, root, "body", t.body);
    ReadBox(r, root, "cabin", t.cabin);
    r.String(root, "", "layer", t.layer);
    if (const json* seg = r.Member(root, "", "meshSegments", "an array of 3 whole numbers from 1 to 32")) {
        if (!seg->is_array() || seg->size() != 3) {
            r.Fail("meshSegments", "an array of 3 whole numbers from 1 to 32", seg);
        } else {
            // Each element is read on its own: a bad one keeps its default and gets an error with
            // its index, and the others are still taken.
            for (size_t i = 0; i < 3; ++i)
                r.ReadInteger((*seg)[i], "meshSegments[" + std::to_string(i) + "]", t.meshSegments[i], 1, 32);
        }
    }

    // Shared by the sections below. Each Object call sets it again, so it is valid only inside the
    // if that follows the call.
    const json* o = nullptr;
    if (r.Object(root, "", "engine", o)) {
        r.OnlyKeys(*o, "engine", {"torqueCurve", "idleRpm", "maxRpm"});
        r.Curve(*o, "engine", "torqueCurve", t.engine.torqueCurve, 0, 20000);
        r.Number(*o, "engine", "idleRpm", t.engine.idleRpm, 100, 30000);
        r.Number(*o, "engine", "maxRpm", t.engine.maxRpm, 500, 30000);
    }
    if (r.Object(root, "", "transmission", o)) {
        TransmissionParams& tr = t.transmission;
        r.OnlyKeys(*o, "transmission", {"gears", "reverseRatio", "finalDrive", "efficiency", "shiftUpRpm",
                                        "shiftDownRpm", "shiftTime", "drive"});
        const char* gearsExpected = "an array of 1 to 10 gear ratios, each from 0.1 to 20";
        if (const json* g = r.Member(*o, "transmission", "gears", gearsExpected)) {
            if (!g->is_array() || g->empty() || g->size() > 10) {
                r.Fail("transmission.gears", gearsExpected, g);
            } else {
                for (size_t i = 0; i < g->size(); ++i) {
                    float ratio = 1;
                    // A refused ratio is left out, so the list can end up shorter than the one in
                    // the file. The error it leaves keeps CrossChecks from comparing gears that
                    // were not neighbours, and its index is the position in the file.
                    if (r.ReadNumber((*g)[i], "transmission.gears[" + std::to_string(i) + "]", ratio, 0.1f, 20))
                        tr.gears.push_back(ratio);
                }
            }
        }
        // Given as a positive number; the range refuses a negative ratio for reverse.
        r.Number(*o, "transmission", "reverseRatio", tr.reverseRatio, 0.1f, 20);
        r.Number(*o, "transmission", "finalDrive", tr.finalDrive, 0.5f, 20);
        r.Number(*o, "transmission", "efficiency", tr.efficiency, 0.1f, 1);
        r.Number(*o, "transmission", "shiftUpRpm", tr.shiftUpRpm, 500, 30000);
        r.Number(*o, "transmission", "shiftDownRpm", tr.shiftDownRpm, 200, 30000);
        r.Number(*o, "transmission", "shiftTime", tr.shiftTime, 0, 2);
        r.Choice(*o, "transmission", "drive", tr.drive,
                 {{"front", DriveType::Front}, {"rear", DriveType::Rear}, {"all", DriveType::All}});
    }
    r.Number(root, "", "topSpeedKmh", t.topSpeedKmh, 10, 600);
    if (r.Object(root, "", "brakes", o)) {
        r.OnlyKeys(*o, "brakes", {"brakeTorque", "handbrakeTorque"});
        // The false makes the lower limit exclusive: a torque of 0 is refused, any value above it
        // up to the maximum is accepted.
        r.Number(*o, "brakes", "brakeTorque", t.brakes.brakeTorque, 0, 100000, false);
        r.Number(*o, "brakes", "handbrakeTorque", t.brakes.handbrakeTorque, 0, 100000, false);
    }
    if (r.Object(root, "", "steering", o)) {
        r.OnlyKeys(*o, "steering", {"maxAngle", "highSpeedAngle", "highSpeedKmh", "steerSpeed"});
        r.Number(*o, "steering", "maxAngle", t.steering.maxAngle, 1, 70);
        r.Number(*o, "steering", "highSpeedAngle", t.steering.highSpeedAngle, 0.5f, 70);
        r.Number(*o, "steering", "highSpeedKmh", t.steering.highSpeedKmh, 1, 600);
        r.Number(*o, "steering", "steerSpeed", t.steering.steerSpeed, 1, 2000);
    }
    if (r.Object(root, "", "suspension", o)) {
        SuspensionParams& s = t.suspension;
        r.OnlyKeys(*o, "suspension", {"restLength", "spring", "damper", "travel", "antiRoll"});
        r.Number(*o, "suspension", "restLength", s.restLength, 0.02f, 3);
        // The spring has to push, so 0 is refused here, while the damper and the anti-roll below
        // may be 0 to switch them off.
        r.Number(*o, "suspension", "spring", s.spring, 0, 1e7f, false);
        r.Number(*o, "suspension", "damper", s.damper, 0, 1e6f);
        r.Number(*o, "suspension", "travel", s.travel, 0.01f, 3);
        r.Number(*o, "suspension", "antiRoll", s.antiRoll, 0, 1e7f);
    }
    if (r.Object(root, "", "tyres", o)) {
        TyreParams& ty = t.tyres;
        r.OnlyKeys(*o, "tyres", {"longitudinalFriction", "lateralFriction", "longitudinalSlipCurve", "lateralSlipCurve"});
        r.Number(*o, "tyres", "longitudinalFriction", ty.longitudinalFriction, 0, 10, false);
        r.Number(*o, "tyres", "lateralFriction", ty.lateralFriction, 0, 10, false);
        // Curve values are multipliers on the friction above: in PrepareTyres 1 leaves it as it
        // is, 0.5 halves it and 0 removes the grip. The key times are the slip ratio for this
        // curve and the slip angle in degrees for the lateral one.
        r.Curve(*o, "tyres", "longitudinalSlipCurve", ty.longitudinalSlipCurve, 0, 2);
        r.Curve(*o, "tyres", "lateralSlipCurve", ty.lateralSlipCurve, 0, 2);
    }
    if (r.Object(root, "", "wheels", o)) {
        r.OnlyKeys(*o, "wheels", {"frontLeft", "frontRight", "rearLeft", "rearRight"});
        for (int i = 0; i < kWheelCount; ++i) {
            const json* w = nullptr;
            const std::string parent = std::string("wheels.") + WheelPositionName(i);
            // A wheel that cannot be read is skipped, and the remaining ones are still checked.
            if (!r.Object(*o, "wheels", WheelPositionName(i), w)) continue;
            WheelParams& params = t.wheels[static_cast<size_t>(i)];
            r.OnlyKeys(*w, parent, {"position", "radius", "width"});
            r.Vec3(*w, parent, "position", params.position);
            // The lower limit also keeps zero out of the drivetrain, which divides the road speed
            // by the mean radius of the driven wheels.
            r.Number(*w, parent, "radius", params.radius, 0.05f, 3);
            r.Number(*w, parent, "width", params.width, 0.02f, 3);
        }
    }
    r.Number(root, "", "detachImpulse", t.detachImpulse, 0, 1e9f, false);
    if (r.Object(root, "", "aero", o)) {
        r.OnlyKeys(*o, "aero", {"downforce", "drag", "airControl", "airLeveling", "stickForce"});
        r.Number(*o, "aero", "downforce", t.aero.downforce, 0, 1000);
        // A factor on speed squared: 0.4 at 50 m/s gives 0.4 * 2500 = 1000 N against the motion.
        r.Number(*o, "aero", "drag", t.aero.drag, 0, 100);
        r.Number(*o, "aero", "airControl", t.aero.airControl, 0, 100);
        r.Number(*o, "aero", "airLeveling", t.aero.airLeveling, 0, 100);
        // Measured in car weights, since ApplyDownforce multiplies it by mass and gravity. A value
        // of 1 presses with one weight on a vertical wall at 30 m/s or more with all four wheels
        // down, before the preset's downforce factor; on level ground it adds nothing.
        r.Number(*o, "aero", "stickForce", t.aero.stickForce, 0, 10);
    }
    if (r.Object(root, "", "damage", o)) {
        DamageParams& d = t.damage;
        r.OnlyKeys(*o, "damage", {"enabled", "meshDeformation", "mode", "resolution", "radius", "strength",
                                  "maxDeformation", "minCollisionImpulse", "layers"});
        r.Bool(*o, "damage", "enabled", d.enabled);
        r.Bool(*o, "damage", "meshDeformation", d.meshDeformation);
        r.Choice(*o, "damage", "mode", d.mode,
                 {{"accurate", DeformationMode::Accurate}, {"fast", DeformationMode::Fast}});
        r.Integer(*o, "damage", "resolution", d.resolution, 1, 100000);
        r.Number(*o, "damage", "radius", d.radius, 0.01f, 10);
        r.Number(*o, "damage", "strength", d.strength, 0, 10);
        r.Number(*o, "damage", "maxDeformation", d.maxDeformation, 0, 10);
        r.Number(*o, "damage", "minCollisionImpulse", d.minCollisionImpulse, 0, kBig);
        const char* layersExpected = "an array of layer names";
        if (const json* l = r.Member(*o, "damage", "layers", layersExpected)) {
            if (!l->is_array()) {
                r.Fail("damage.layers", layersExpected, l);
            } else {
                for (size_t i = 0; i < l->size(); ++i) {
                    const json& e = (*l)[i];
                    // The type test must come first, because the text is only fetched from a value
                    // known to be a string. An empty array passes and leaves the list empty.
                    if (!e.is_string() || e.get<std::string>().empty())
                        r.Fail("damage.layers[" + std::to_string(i) + "]", "a layer name", &e);
                    else
                        d.layers.push_back(e.get<std::string>());
                }
            }
        }
    }

    // Both take the underlying JsonReader, so their errors count in the ok() test below; they have
    // to run before it.
    ReadCarLook(reader, root, t.look);
    ReadCarGarageInfo(reader, root, t.garage);

    // After a failed read some fields hold defaults, and comparing those would add misleading
    // errors. The torque curve might also have no keys at all.
    if (reader.ok()) CrossChecks(r, t);
    return t;
}

}  // namespace

// Text and file loading share ReadCarTemplate, so both apply the same rules and fill the same
// defaults.
LoadResult<CarTemplate> ParseCarTemplate(const std::string& jsonText, const std::string& sourceName) {
    return ReadJson<CarTemplate>(jsonText, sourceName, ReadCarTemplate);
}

LoadResult<CarTemplate> LoadCarTemplate(const std::string& path) {
    return LoadJsonFile<CarTemplate>(path, ReadCarTemplate);
}

// Reads {"cars": [...]} with 1 to 100 file names and returns the cars in that order. A bad entry
// is recorded and skipped while the loop goes on, so one run shows the problems of all the listed
// cars.
LoadResult<std::vector<CarTemplate>> LoadCarCatalogue(const std::string& folder) {
    namespace fs = std::filesystem;
    using Cars = std::vector<CarTemplate>;
    return LoadJsonFile<Cars>((fs::path(folder) / "catalogue.json").string(), [&](JsonReader& r, const json& root) {
        Cars cars;
        r.Keys(root, "", {"cars"});
        const json& list = r.Array(root, "", "cars", 1, 100);
        std::set<std::string> names;
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string field = JsonReader::Index("cars", i);
            const std::string file = r.String(list[i], field);
            if (file.empty()) continue;
            // Plain names only: the catalogue may not reach outside its folder.
            const fs::path p(file);
            // The parent path test refuses both "sub/a.json" and "../a.json". The extension must
            // match exactly, so "a.JSON" is refused as well.
            if (p.has_parent_path() || p.is_absolute() || file == "." || file == ".." || p.extension() != ".json") {
                r.Fail(field, "expected a plain .json file name inside the folder");
                continue;
            }
            auto car = LoadCarTemplate((fs::path(folder) / p).string());
            if (!car) {
                // A car's errors come from a reader of its own, so they are copied over one by
                // one, with the catalogue entry in front to show which car they belong to.
                for (const std::string& e : car.errors) r.FailFile(field + ": " + e);
                continue;
            }
            // The name is the one inside the car file, not the file name. The first car to use it
            // keeps it, and a car that failed to load does not reserve its name.
            if (!names.insert(car->name).second) {
                r.Fail(field, "expected a car name not used by an earlier car (\"" + car->name + "\" is)");
                continue;
            }
            // The move comes last because the name check and its message still read the car.
            cars.push_back(std::move(*car));
        }
        return cars;
    });
}

}  // namespace engine
