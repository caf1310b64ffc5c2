/*
 * Turns the "look" and "garage" sections of a car's JSON into plain structs, and holds the preset
 * shape for each body style. The look is built in layers: a named style replaces the whole CarLook
 * with its preset, then colours, rims, shaping numbers and the parts list are read over it. That
 * order matters, because choosing a style wipes whatever was read earlier. Problems are reported
 * through the shared JsonReader while reading carries on, so a filled struct alone does not prove
 * that the input was valid. The two name tables serve both the parser and the name lookups, with
 * position as the link to style values and part bits.
 */
#include "vehicle/car_body_params.h"

#include <string_view>
#include <utility>

namespace engine {

namespace {

// Indexed by the numeric value of BodyStyle, so the order here must follow the enum. A list that
// is too short still compiles and leaves null pointers at the end.
constexpr const char* kStyleNames[kBodyStyleCount] = {
    "sedan", "hatchback", "coupe", "muscle", "pickup", "van", "suv", "buggy",
    "sports", "supercar", "rally", "formula", "truck", "monster", "dragster", "roadster"};

// The position of a name is its bit number in CarLook::parts, so the order must agree with the
// kPart flags. Moving an entry would make the same JSON word switch on another part.
constexpr const char* kPartNames[kBodyPartCount] = {
    "wing", "ducktail", "frontWing", "bonnetScoop", "roofScoop", "rollCage", "roofRack", "bullBar",
    "sidePipes", "sidePods", "loadBed", "cargoBox", "mudFlaps", "openTop", "stripes", "fenders"};

}  // namespace

// The result is a string literal, so callers never free it. A value outside the table, such as one
// cast from a bad integer, gives "?" instead of reading past the end.
const char* BodyStyleName(BodyStyle s) {
    const int i = static_cast<int>(s);
    return i >= 0 && i < kBodyStyleCount ? kStyleNames[i] : "?";
}

// Takes a bit number, not a mask: 3 gives "bonnetScoop", while the mask 1u << 3 is 8 and would
// give "sidePipes".
const char* BodyPartName(int bit) { return bit >= 0 && bit < kBodyPartCount ? kPartNames[bit] : "?"; }

// Starts from a default CarLook and writes only what differs, so a field that a case leaves out
// keeps the struct's own initial value; Sedan, for example, sets just two drops. The switch has no
// default case, so an unknown style comes back with the default shape but with that style value
// stored.
CarLook StyleDefaults(BodyStyle style) {
    CarLook l;
    l.style = style;
    BodyShape& s = l.shape;
    switch (style) {
        case BodyStyle::Sedan:
            s.bonnetDrop = 0.2f, s.bootDrop = 0.12f;
            break;
        case BodyStyle::Hatchback:
            s.noseTaper = 0.12f, s.bonnetDrop = 0.22f, s.bootDrop = 0.03f, s.tailChamfer = 0.05f;
            s.screenRake = 0.45f, s.rearRake = 0.08f, s.noseLength = 0.45f;
            break;
        case BodyStyle::Coupe:
            s.bonnetDrop = 0.18f, s.bootDrop = 0.14f, s.roofTaper = 0.22f, s.screenRake = 0.5f, s.rearRake = 0.55f;
            l.parts = kPartDucktail;
            break;
        case BodyStyle::Muscle:
            s.noseTaper = 0.03f, s.tailTaper = 0.04f, s.bonnetDrop = 0.06f, s.bootDrop = 0.05f, s.noseChamfer = 0.06f;
            s.screenRake = 0.45f, s.rearRake = 0.5f, s.roofTaper = 0.12f, s.noseLength = 0.25f;
            l.parts = kPartBonnetScoop | kPartDucktail | kPartStripes;
            break;
        case BodyStyle::Pickup:
            s.noseTaper = 0.05f, s.tailTaper = 0.02f, s.bonnetDrop = 0.12f, s.bootDrop = 0.0f, s.noseLength = 0.3f;
            s.screenRake = 0.3f, s.rearRake = 0.03f, s.roofTaper = 0.08f, s.tailChamfer = 0.04f;
            l.parts = kPartLoadBed | kPartMudFlaps;
            break;
        case BodyStyle::Van:
            s.noseTaper = 0.06f, s.tailTaper = 0.02f, s.bonnetDrop = 0.3f, s.bootDrop = 0.0f, s.noseLength = 0.3f;
            s.screenRake = 0.45f, s.rearRake = 0.03f, s.roofTaper = 0.05f, s.tailChamfer = 0.03f;
            break;
        case BodyStyle::Suv:
            s.noseTaper = 0.05f, s.tailTaper = 0.03f, s.bonnetDrop = 0.1f, s.bootDrop = 0.0f, s.noseLength = 0.3f;
            s.screenRake = 0.28f, s.rearRake = 0.06f, s.roofTaper = 0.08f, s.sillTuck = 0.04f;
            l.parts = kPartRoofRack | kPartBullBar;
            break;
        case BodyStyle::Buggy:
            s.noseTaper = 0.3f, s.tailTaper = 0.15f, s.bonnetDrop = 0.3f, s.bootDrop = 0.15f, s.noseChamfer = 0.35f;
            s.tailChamfer = 0.3f, s.noseLength = 0.5f, s.screenRake = 0.3f, s.rearRake = 0.15f, s.roofTaper = 0.1f;
            l.parts = kPartRollCage | kPartOpenTop | kPartFenders;
            break;
        case BodyStyle::Sports:
            s.noseTaper = 0.14f, s.tailTaper = 0.08f, s.bonnetDrop = 0.12f, s.bootDrop = 0.06f, s.noseChamfer = 0.25f;
            s.wedge = 0.16f, s.noseLength = 0.5f, s.screenRake = 0.62f, s.rearRake = 0.5f, s.roofTaper = 0.25f;
            // Only the parts are set here, so this wing keeps the default height and chord, unlike
            // the styles that also size theirs.
            l.parts = kPartWing;
            break;
        case BodyStyle::Supercar:
            s.noseTaper = 0.22f, s.tailTaper = 0.06f, s.bonnetDrop = 0.15f, s.bootDrop = 0.04f, s.noseChamfer = 0.3f;
            s.wedge = 0.22f, s.noseLength = 0.6f, s.screenRake = 0.75f, s.rearRake = 0.65f, s.roofTaper = 0.3f;
            l.parts = kPartWing | kPartStripes;
            l.wingHeight = 0.32f, l.wingChord = 0.38f;
            break;
        case BodyStyle::Rally:
            s.noseTaper = 0.1f, s.bonnetDrop = 0.2f, s.bootDrop = 0.03f, s.tailChamfer = 0.05f, s.noseLength = 0.45f;
            s.screenRake = 0.45f, s.rearRake = 0.1f;
            l.parts = kPartRoofScoop | kPartWing | kPartMudFlaps | kPartStripes;
            l.wingHeight = 0.12f, l.wingChord = 0.3f;
            break;
        case BodyStyle::Formula:
            s.noseTaper = 0.72f, s.tailTaper = 0.35f, s.noseLength = 0.95f, s.bonnetDrop = 0.3f, s.bootDrop = 0.1f;
            s.noseChamfer = 0.3f, s.sillTuck = 0.05f, s.screenRake = 0.5f, s.rearRake = 0.4f, s.roofTaper = 0.35f;
            l.parts = kPartOpenTop | kPartFrontWing | kPartWing | kPartSidePods;
            l.wingHeight = 0.45f, l.wingChord = 0.34f;
            break;
        case BodyStyle::Truck:
            s.noseTaper = 0.02f, s.tailTaper = 0.02f, s.bonnetDrop = 0.0f, s.bootDrop = 0.0f, s.noseChamfer = 0.05f;
            s.noseLength = 0.15f, s.screenRake = 0.1f, s.rearRake = 0.0f, s.roofTaper = 0.06f, s.sillTuck = 0.03f;
            l.parts = kPartCargoBox | kPartBullBar | kPartMudFlaps;
            break;
        case BodyStyle::Monster:
            s.noseTaper = 0.06f, s.tailTaper = 0.03f, s.bonnetDrop = 0.14f, s.bootDrop = 0.0f, s.noseLength = 0.3f;
            s.screenRake = 0.3f, s.rearRake = 0.05f, s.roofTaper = 0.08f;
            l.parts = kPartLoadBed | kPartRoofRack | kPartRollCage;
            break;
        case BodyStyle::Dragster:
            s.noseTaper = 0.75f, s.tailTaper = 0.2f, s.noseLength = 0.9f, s.bonnetDrop = 0.35f, s.bootDrop = 0.1f;
            s.noseChamfer = 0.2f, s.screenRake = 0.4f, s.rearRake = 0.3f, s.roofTaper = 0.3f;
            l.parts = kPartOpenTop | kPartWing;
            l.wingHeight = 0.75f, l.wingChord = 0.45f;
            break;
        case BodyStyle::Roadster:
            s.noseTaper = 0.16f, s.tailTaper = 0.12f, s.bonnetDrop = 0.16f, s.bootDrop = 0.12f, s.noseChamfer = 0.15f;
            s.noseLength = 0.5f, s.screenRake = 0.5f, s.rearRake = 0.2f;
            l.parts = kPartOpenTop | kPartStripes;
            break;
    }
    return l;
}

namespace {
// `obj.key` as a colour [r, g, b], each channel from 0 to 1; `out` stays when the value is refused.
void ReadColour(JsonReader& r, const Json& obj, std::string_view path, std::string_view key, Color& out) {
    // Vec3 reports a bad value through the reader, not through its result, so a change in the
    // error count is what tells a refused colour from a good one. Accepted colours are made
    // opaque.
    const size_t before = r.errorCount();
    const Vector3 c = r.Vec3(obj, path, key, 0, 1);
    if (r.errorCount() == before) out = Color(c.x, c.y, c.z, 1);
}

// An optional shaping number: the style's default stays when it is absent.
void Shape(JsonReader& r, const Json& obj, std::string_view key, float& out, float lo, float hi) {
    // The current value goes in as the fallback, which is why the style preset has to be in place
    // before this is called.
    out = r.NumberOr(obj, "look", key, out, lo, hi);
}
}  // namespace

// Without a "look" section the caller's CarLook is left untouched.
void ReadCarLook(JsonReader& r, const Json& root, CarLook& look) {
    const Json& o = r.Object(root, "", "look");
    if (JsonReader::IsMissing(o)) return;
    // Lists each key read below, so a new setting has to be added here as well as at its read.
    r.Keys(o, "look", {"style", "paint", "accent", "rim", "rimSpokes", "rimShare", "noseTaper", "tailTaper",
                       "noseLength", "bonnetDrop", "bootDrop", "noseChamfer", "tailChamfer", "wedge", "sillTuck",
                       "roofTaper", "screenRake", "rearRake", "wingHeight", "wingChord", "parts"});
    // The fallback of -1 lies outside the style indexes, so it can mean that no style was chosen.
    const auto style = r.Choice<int>(o, "look", "style",
                                     {{kStyleNames[0], 0},  {kStyleNames[1], 1},   {kStyleNames[2], 2},
                                      {kStyleNames[3], 3},  {kStyleNames[4], 4},   {kStyleNames[5], 5},
                                      {kStyleNames[6], 6},  {kStyleNames[7], 7},   {kStyleNames[8], 8},
                                      {kStyleNames[9], 9},  {kStyleNames[10], 10}, {kStyleNames[11], 11},
                                      {kStyleNames[12], 12}, {kStyleNames[13], 13}, {kStyleNames[14], 14},
                                      {kStyleNames[15], 15}},
                                     -1);
    // Catches a change in the number of styles, but not a change in their order.
    static_assert(kBodyStyleCount == 16, "list every body style above");
    // Replaces the entire look, paint and rims included, so it must come before the other reads.
    // With style "rally" and wingHeight 0.2, the preset height of 0.12 becomes 0.2 while its chord
    // of 0.3 stays.
    if (style >= 0) look = StyleDefaults(static_cast<BodyStyle>(style));

    ReadColour(r, o, "look", "paint", look.paint);
    ReadColour(r, o, "look", "accent", look.accent);
    ReadColour(r, o, "look", "rim", look.rim);
    look.rimSpokes = r.Integer(o, "look", "rimSpokes", 0, 12, look.rimSpokes);
    // The range check above cannot express the gap between 0 and 3, so the two values inside it
    // are refused separately.
    if (look.rimSpokes == 1 || look.rimSpokes == 2)
        r.Fail("look.rimSpokes", "expected 0 (a plain disc) or 3 to 12 spokes");
    look.rimShare = r.Number(o, "look", "rimShare", JsonReader::Range{0.3, 0.9}, look.rimShare);

    // Shaping overrides. Drops and chamfers stay below half the height so a body's top never meets its bottom.
    BodyShape& s = look.shape;
    // The numbers set in StyleDefaults all fit these limits, the closest noseTaper being the
    // Dragster's 0.75 against 0.8. Keep a new style within them too, since its numbers serve as
    // the fallbacks here.
    Shape(r, o, "noseTaper", s.noseTaper, 0, 0.8f);
    Shape(r, o, "tailTaper", s.tailTaper, 0, 0.8f);
    Shape(r, o, "noseLength", s.noseLength, 0.05f, 1);
    Shape(r, o, "bonnetDrop", s.bonnetDrop, 0, 0.45f);
    Shape(r, o, "bootDrop", s.bootDrop, 0, 0.45f);
    Shape(r, o, "noseChamfer", s.noseChamfer, 0, 0.45f);
    Shape(r, o, "tailChamfer", s.tailChamfer, 0, 0.45f);
    Shape(r, o, "wedge", s.wedge, 0, 0.3f);
    Shape(r, o, "sillTuck", s.sillTuck, 0, 0.3f);
    Shape(r, o, "roofTaper", s.roofTaper, 0, 0.6f);
    Shape(r, o, "screenRake", s.screenRake, 0, 0.85f);
    Shape(r, o, "rearRake", s.rearRake, 0, 0.85f);
    Shape(r, o, "wingHeight", look.wingHeight, 0.05f, 1.5f);
    Shape(r, o, "wingChord", look.wingChord, 0.1f, 1);

    // An absent list keeps the style's parts. A list that is present replaces them instead of
    // adding to them, so ["stripes"] on a sports car removes its wing, and an empty list removes
    // everything.
    if (!JsonReader::Has(o, "parts")) return;
    const Json& parts = r.Array(o, "look", "parts", 0, kBodyPartCount);
    // Used only to spell out the allowed names in the error message.
    std::vector<std::string_view> names(std::begin(kPartNames), std::end(kPartNames));
    uint32_t bits = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Json& e = parts[i];
        int found = -1;
        // The is_string test ends the loop before get_ref, which would throw on another JSON type.
        // Such an entry keeps found at -1 and is reported like an unknown name.
        for (int b = 0; b < kBodyPartCount && e.is_string(); ++b)
            if (e.get_ref<const std::string&>() == kPartNames[b]) found = b;
        // Reports the entry by its index and moves on, so one pass can name several bad entries.
        if (found < 0) {
            r.Fail(JsonReader::Index("look.parts", i), "expected a part name, one of " + JsonReader::List(names));
            continue;
        }
        // ["wing", "rollCage"] sets bits 0 and 5, giving 33. Repeating a name changes nothing,
        // because the bit is already set.
        bits |= 1u << found;
    }
    look.parts = bits;
}

// Leaves the caller's struct as it was when there is no "garage" section.
void ReadCarGarageInfo(JsonReader& r, const Json& root, CarGarageInfo& g) {
    const Json& o = r.Object(root, "", "garage");
    if (JsonReader::IsMissing(o)) return;
    r.Keys(o, "garage", {"priceCash", "priceDiamond", "priceAds", "speed", "power", "brake", "drift"});
    // Unlike the rimSpokes read, these calls pass no fallback, so the value already in the struct
    // is not offered as a default. The four ratings share a scale of 0 to 100.
    g.priceCash = r.Integer(o, "garage", "priceCash", 0, 100000000);
    g.priceDiamond = r.Integer(o, "garage", "priceDiamond", 0, 1000000);
    g.priceAds = r.Integer(o, "garage", "priceAds", 0, 100);
    g.speed = r.Integer(o, "garage", "speed", 0, 100);
    g.power = r.Integer(o, "garage", "power", 0, 100);
    g.brake = r.Integer(o, "garage", "brake", 0, 100);
    g.drift = r.Integer(o, "garage", "drift", 0, 100);
}

}  // namespace engine
