#include "vehicle/car_body_params.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>

namespace engine {

namespace {

constexpr const char* kStyleNames[kBodyStyleCount] = {
    "sedan", "hatchback", "coupe", "muscle", "pickup", "van", "suv", "buggy",
    "sports", "supercar", "rally", "formula", "truck", "monster", "dragster", "roadster"};

constexpr const char* kPartNames[kBodyPartCount] = {
    "wing", "ducktail", "frontWing", "bonnetScoop", "roofScoop", "rollCage", "roofRack", "bullBar",
    "sidePipes", "sidePods", "loadBed", "cargoBox", "mudFlaps", "openTop", "stripes", "fenders"};

using json = nlohmann::json;

// Reads the fields of one block of a car file, appending "<source>: field '<path>': ..." for every problem.
struct BlockReader {
    const std::string& source;
    std::vector<std::string>& errors;
    std::string block;  // "look" or "garage"

    std::string Path(const std::string& key) const { return block + "." + key; }

    void Fail(const std::string& key, const std::string& expected, const json* got) {
        std::string msg = source + ": field '" + Path(key) + "': expected " + expected;
        if (got) {
            std::string shown = got->dump();
            if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
            msg += ", got " + shown;
        } else {
            msg += ", but it is missing";
        }
        errors.push_back(std::move(msg));
    }

    static std::string Num(double d) {
        std::ostringstream s;
        s << d;
        return s.str();
    }

    // A number in lo..hi. Missing: an error when required, else the value stays.
    void Number(const json& obj, const char* key, float& out, float lo, float hi, bool required) {
        const std::string expected = "a number from " + Num(lo) + " to " + Num(hi);
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) Fail(key, expected, nullptr);
            return;
        }
        if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < lo || it->get<double>() > hi)
            return Fail(key, expected, &*it);
        out = it->get<float>();
    }

    void Integer(const json& obj, const char* key, int& out, int lo, int hi) {
        const std::string expected = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        auto it = obj.find(key);
        if (it == obj.end()) return Fail(key, expected, nullptr);
        if ((!it->is_number_integer() && !it->is_number_unsigned()) || it->get<long long>() < lo ||
            it->get<long long>() > hi)
            return Fail(key, expected, &*it);
        out = static_cast<int>(it->get<long long>());
    }

    void Colour(const json& obj, const char* key, Color& out) {
        const char* expected = "a colour [r, g, b] with each channel from 0 to 1";
        auto it = obj.find(key);
        if (it == obj.end()) return Fail(key, expected, nullptr);
        if (!it->is_array() || it->size() != 3) return Fail(key, expected, &*it);
        float c[3];
        for (size_t i = 0; i < 3; ++i) {
            const json& e = (*it)[i];
            if (!e.is_number() || e.get<double>() < 0 || e.get<double>() > 1) return Fail(key, expected, &*it);
            c[i] = e.get<float>();
        }
        out = Color(c[0], c[1], c[2], 1);
    }

    // Refuses keys the block does not know (a misspelt override would otherwise be silently ignored).
    void OnlyKeys(const json& obj, std::initializer_list<const char*> keys) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (known) continue;
            std::string list;
            for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + k;
            errors.push_back(source + ": field '" + Path(it.key()) + "': unknown field (expected one of " + list + ")");
        }
    }

    const json* Block(const json& root) {
        auto it = root.find(block);
        if (it == root.end() || !it->is_object()) {
            errors.push_back(source + ": field '" + block + "': expected an object" +
                             (it == root.end() ? ", but it is missing" : ", got " + it->dump().substr(0, 40)));
            return nullptr;
        }
        return &*it;
    }
};

}  // namespace

const char* BodyStyleName(BodyStyle s) {
    const int i = static_cast<int>(s);
    return i >= 0 && i < kBodyStyleCount ? kStyleNames[i] : "?";
}

const char* BodyPartName(int bit) { return bit >= 0 && bit < kBodyPartCount ? kPartNames[bit] : "?"; }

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

void ReadCarLook(const json& root, const std::string& source, CarLook& look, std::vector<std::string>& errors) {
    BlockReader r{source, errors, "look"};
    const json* o = r.Block(root);
    if (!o) return;
    r.OnlyKeys(*o, {"style", "paint", "accent", "rim", "rimSpokes", "rimShare", "noseTaper", "tailTaper",
                    "noseLength", "bonnetDrop", "bootDrop", "noseChamfer", "tailChamfer", "wedge", "sillTuck",
                    "roofTaper", "screenRake", "rearRake", "wingHeight", "wingChord", "parts"});
    std::string styles;
    for (const char* n : kStyleNames) styles += std::string(styles.empty() ? "one of \"" : " \"") + n + "\"";
    auto style = o->find("style");
    bool known = false;
    if (style != o->end() && style->is_string())
        for (int i = 0; i < kBodyStyleCount && !known; ++i)
            if (style->get<std::string>() == kStyleNames[i]) {
                look = StyleDefaults(static_cast<BodyStyle>(i));
                known = true;
            }
    if (!known) r.Fail("style", styles, style == o->end() ? nullptr : &*style);

    r.Colour(*o, "paint", look.paint);
    r.Colour(*o, "accent", look.accent);
    r.Colour(*o, "rim", look.rim);
    r.Integer(*o, "rimSpokes", look.rimSpokes, 0, 12);
    if (look.rimSpokes == 1 || look.rimSpokes == 2)
        r.Fail("rimSpokes", "0 (a plain disc) or 3 to 12 spokes", &(*o)["rimSpokes"]);
    r.Number(*o, "rimShare", look.rimShare, 0.3f, 0.9f, true);

    // Shaping overrides. Drops and chamfers stay below half the height so a body's top never meets its bottom.
    BodyShape& s = look.shape;
    r.Number(*o, "noseTaper", s.noseTaper, 0, 0.8f, false);
    r.Number(*o, "tailTaper", s.tailTaper, 0, 0.8f, false);
    r.Number(*o, "noseLength", s.noseLength, 0.05f, 1, false);
    r.Number(*o, "bonnetDrop", s.bonnetDrop, 0, 0.45f, false);
    r.Number(*o, "bootDrop", s.bootDrop, 0, 0.45f, false);
    r.Number(*o, "noseChamfer", s.noseChamfer, 0, 0.45f, false);
    r.Number(*o, "tailChamfer", s.tailChamfer, 0, 0.45f, false);
    r.Number(*o, "wedge", s.wedge, 0, 0.3f, false);
    r.Number(*o, "sillTuck", s.sillTuck, 0, 0.3f, false);
    r.Number(*o, "roofTaper", s.roofTaper, 0, 0.6f, false);
    r.Number(*o, "screenRake", s.screenRake, 0, 0.85f, false);
    r.Number(*o, "rearRake", s.rearRake, 0, 0.85f, false);
    r.Number(*o, "wingHeight", look.wingHeight, 0.05f, 1.5f, false);
    r.Number(*o, "wingChord", look.wingChord, 0.1f, 1, false);

    auto parts = o->find("parts");
    if (parts == o->end()) return;
    std::string names;
    for (const char* n : kPartNames) names += std::string(names.empty() ? "" : ", ") + n;
    if (!parts->is_array()) return r.Fail("parts", "an array of part names (" + names + ")", &*parts);
    uint32_t bits = 0;
    for (size_t i = 0; i < parts->size(); ++i) {
        const json& e = (*parts)[i];
        int found = -1;
        for (int b = 0; b < kBodyPartCount && e.is_string(); ++b)
            if (e.get<std::string>() == kPartNames[b]) found = b;
        if (found < 0) {
            r.Fail("parts[" + std::to_string(i) + "]", "a part name (" + names + ")", &e);
            continue;
        }
        bits |= 1u << found;
    }
    look.parts = bits;
}

void ReadCarGarageInfo(const json& root, const std::string& source, CarGarageInfo& g,
                       std::vector<std::string>& errors) {
    BlockReader r{source, errors, "garage"};
    const json* o = r.Block(root);
    if (!o) return;
    r.OnlyKeys(*o, {"priceCash", "priceDiamond", "priceAds", "speed", "power", "brake", "drift"});
    r.Integer(*o, "priceCash", g.priceCash, 0, 100000000);
    r.Integer(*o, "priceDiamond", g.priceDiamond, 0, 1000000);
    r.Integer(*o, "priceAds", g.priceAds, 0, 100);
    r.Integer(*o, "speed", g.speed, 0, 100);
    r.Integer(*o, "power", g.power, 0, 100);
    r.Integer(*o, "brake", g.brake, 0, 100);
    r.Integer(*o, "drift", g.drift, 0, 100);
}

}  // namespace engine
