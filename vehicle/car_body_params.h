// The look and the garage record of a car: the two blocks "look" and "garage" of a car file under content/cars/.
//
// "look" picks one of the body styles of the low-poly body generator (car_mesh.h) and its colours. Each style
// brings its own shaping of the body and cabin boxes (how the nose and tail are pulled in, how far the bonnet
// and boot fall, how raked the screens are, whether the cabin is open) and its own parts (a rear wing, a load
// bed, a roll cage, a bull bar ...). Any shaping number and the parts list may be overridden in the file; what
// the file leaves out keeps the style's value.
//
//   "look": {
//     "style": "muscle",                 // see BodyStyle below
//     "paint": [0.1, 0.2, 0.8],          // body colour (the garage repaints it)
//     "accent": [1, 1, 1],               // wings, stripes, cages, helmets
//     "rim": [0.8, 0.8, 0.8],            // rim colour
//     "rimSpokes": 5,                    // 0: a plain disc; 3..12: a star of spokes
//     "rimShare": 0.64,                  // rim radius / tyre radius, 0.3..0.9
//     optional overrides: "noseTaper", "tailTaper", "noseLength", "bonnetDrop", "bootDrop", "noseChamfer",
//                         "tailChamfer", "wedge", "sillTuck", "roofTaper", "screenRake", "rearRake" (0..1),
//                         "wingHeight", "wingChord" (metres), "parts": ["wing", "rollCage", ...] (replaces the
//                         style's parts; names as in BodyPart)
//   }
//
// "garage" is what the garage shows and sells:
//
//   "garage": { "priceCash": 5000, "priceDiamond": 0, "priceAds": 0,   // 0: not sold that way
//               "speed": 60, "power": 55, "brake": 50, "drift": 40 }   // stat bars, 0..100
//
// The garage offers a car one way only, in the order cash, ads, diamonds; a car with no positive price is
// owned from the start (the first car of the catalogue) or given by a reward.
//
// Both blocks end up on the car's template: the garage reads a car's record as
// VehicleSystem::Get().GetTemplate(index)->garage (name: ->name, the car's id in the profile), in garage order.
// The shipped stat bars are set from the car's data: speed from topSpeedKmh, brake from brake torque per tonne,
// power from the measured 0-100 km/h time; drift is the designer's word on how readily the tail comes round.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/json/json_reader.h"

#include "engine/math/color.h"

namespace engine {

enum class BodyStyle {
    Sedan,      // three boxes: bonnet, cabin, boot
    Hatchback,  // short, tall cabin to the tail, cut-off rear
    Coupe,      // low fastback cabin
    Muscle,     // long bonnet with a scoop, short deck, ducktail
    Pickup,     // cab up front, open load bed behind
    Van,        // one tall box, blunt nose
    Suv,        // tall off-roader: roof rack, bull bar, big wheels
    Buggy,      // open tube frame over a small tub, big exposed wheels
    Sports,     // low wedge with a rear wing
    Supercar,   // very low wedge, cab forward, big wing
    Rally,      // hatch with a roof scoop, wing and mud flaps
    Formula,    // open-wheel racer: needle nose, side pods, front and rear wings
    Truck,      // cab-over lorry with a box behind
    Monster,    // pickup body high on huge wheels
    Dragster,   // long needle nose, huge rear tyres, tall wing
    Roadster,   // open two-seater with a low screen and roll hoops
};
inline constexpr int kBodyStyleCount = 16;
const char* BodyStyleName(BodyStyle s);  // "sedan", "hatchback", ...

// Parts the generator can add to a body. A bit set.
enum BodyPart : uint32_t {
    kPartWing = 1u << 0,         // rear wing on two struts
    kPartDucktail = 1u << 1,     // raised lip across the tail
    kPartFrontWing = 1u << 2,    // low wing ahead of the nose
    kPartBonnetScoop = 1u << 3,
    kPartRoofScoop = 1u << 4,
    kPartRollCage = 1u << 5,     // tubes over an open cabin
    kPartRoofRack = 1u << 6,     // rails and a light bar on the roof
    kPartBullBar = 1u << 7,
    kPartSidePipes = 1u << 8,    // exhausts along the sills
    kPartSidePods = 1u << 9,     // radiator pods beside the cockpit
    kPartLoadBed = 1u << 10,     // open bed behind the cab (walls and a dark floor)
    kPartCargoBox = 1u << 11,    // a tall box behind the cab
    kPartMudFlaps = 1u << 12,
    kPartOpenTop = 1u << 13,     // no roof: a low screen and seats (the driver sits in the open)
    kPartStripes = 1u << 14,     // twin stripes over bonnet, roof and boot
    kPartFenders = 1u << 15,     // flared guards over exposed wheels
};
inline constexpr int kBodyPartCount = 16;
const char* BodyPartName(int bit);  // name of part 1 << bit: "wing", "ducktail", ...

// How the generator shapes the body (lower) box and the cabin box; shares of the box's half size, 0..1.
struct BodyShape {
    float noseTaper = 0.1f;    // plan view: how far the nose corners pull in
    float tailTaper = 0.1f;
    float noseLength = 0.4f;   // share of the half length over which nose and tail are shaped
    float bonnetDrop = 0.35f;  // the top falls towards the nose by this share of the body's height
    float bootDrop = 0.35f;
    float noseChamfer = 0.1f;  // the bottom of the nose rises (a wedge nose)
    float tailChamfer = 0.1f;
    float wedge = 0.0f;        // the whole top falls from the tail to the nose
    float sillTuck = 0.09f;    // the flanks draw in towards the sills
    float roofTaper = 0.15f;   // the cabin narrows to its roof
    float screenRake = 0.35f;  // the windscreen leans back
    float rearRake = 0.2f;     // the rear screen leans forward
};

struct CarLook {
    BodyStyle style = BodyStyle::Sedan;
    Color paint{0.8f, 0.12f, 0.1f, 1};
    Color accent{1, 1, 1, 1};
    Color rim{0.75f, 0.76f, 0.78f, 1};
    int rimSpokes = 0;
    float rimShare = 0.64f;
    BodyShape shape;
    uint32_t parts = 0;        // BodyPart bits
    float wingHeight = 0.3f;   // wing above the tail's top (m)
    float wingChord = 0.3f;    // wing depth (m)

    bool has(BodyPart p) const { return (parts & p) != 0; }
};

// The style's own shaping and parts (what a file's "look" starts from).
CarLook StyleDefaults(BodyStyle style);

// What the garage shows and sells (its catalogue record of the car).
struct CarGarageInfo {
    int priceCash = 0;
    int priceDiamond = 0;
    int priceAds = 0;
    int speed = 50, power = 50, brake = 50, drift = 50;  // 0..100

    // No positive price: owned from the start or given by a reward.
    bool free() const { return priceCash <= 0 && priceDiamond <= 0 && priceAds <= 0; }
};

// Read "look" and "garage" from a car file's root object into `look` / `garage`; every problem is recorded in
// `reader` ("<file>: look.paint: expected ..."). Both blocks are required.
void ReadCarLook(JsonReader& reader, const Json& root, CarLook& look);
void ReadCarGarageInfo(JsonReader& reader, const Json& root, CarGarageInfo& garage);

}  // namespace engine
