#include "vehicle/car_cockpit.h"

#include <algorithm>
#include <cmath>

#include "engine/math/mathf.h"
#include "vehicle/car_mesh.h"

namespace engine {

namespace {
constexpr float kBaseRecline = 14;    // an ordinary seat's back (degrees)
constexpr float kMaxRecline = 62;     // a racing car's
constexpr float kMinScale = 0.55f;
constexpr float kRoofClearance = 0.09f;  // head top to the roof
constexpr float kUnderbody = 0.2f;       // the hips stay this far over the underside of the body
constexpr float kSeatHeight = 0.3f;      // hips over the cabin floor in a tall cabin
}  // namespace

CockpitLayout CarCockpit(const CarTemplate& t) {
    using P = DriverProportions;
    CockpitLayout c;
    const CarLook& look = t.look;
    const BodyStyle st = look.style;
    const bool racer = st == BodyStyle::Formula || st == BodyStyle::Dragster;
    c.open = look.has(kPartOpenTop);
    const float chx = t.cabin.size.x * 0.5f, chz = t.cabin.size.z * 0.5f, cz = t.cabin.center.z;
    const float cabinFloor = t.cabin.center.y - t.cabin.size.y * 0.5f;
    const float roof = t.cabin.center.y + t.cabin.size.y * 0.5f;
    const float underbody = t.body.center.y - t.body.size.y * 0.5f + kUnderbody;

    const bool single = t.cabin.size.x < 1.0f;
    c.seatsX = single ? std::vector<float>{0.0f} : std::vector<float>{-chx * 0.45f, chx * 0.45f};
    const float x = c.seatsX.front();

    // Where the head goes, and where the hips would like to be.
    float headY = 0, headZ = 0;
    if (c.open) {
        c.seatZ = cz - chz * 0.35f;
        headY = BodyTopAt(t, cz) + (racer ? 0.16f : 0.3f);
        headZ = c.seatZ + 0.04f;
    } else {
        const float roofFront = cz + chz * (1 - look.shape.screenRake);
        const float roofBack = cz - chz * (1 - look.shape.rearRake);
        headZ = Mathf::Lerp(roofBack, roofFront, 0.3f);
        c.seatZ = headZ;
    }
    // Lean back, then shrink, until the hips clear the underbody.
    float scale = 1, recline = kBaseRecline;
    for (int pass = 0; pass < 3; ++pass) {
        if (!c.open) headY = roof - kRoofClearance - P::headHalf * scale;
        const float rise = headY - underbody;  // what the back may span upwards
        const float full = P::headRise * scale;
        if (full * std::cos(kBaseRecline * Mathf::Deg2Rad) <= rise) {
            recline = kBaseRecline;
            break;
        }
        const float cosNeeded = rise / full;
        if (cosNeeded >= std::cos(kMaxRecline * Mathf::Deg2Rad)) {
            recline = std::acos(std::min(1.0f, cosNeeded)) * Mathf::Rad2Deg;
            break;
        }
        recline = kMaxRecline;
        scale = std::max(kMinScale, rise / (P::headRise * std::cos(kMaxRecline * Mathf::Deg2Rad)));
        if (scale <= kMinScale) break;
    }
    const float rec = recline * Mathf::Deg2Rad;
    const Vector3 back(0, std::cos(rec), -std::sin(rec));  // up the spine
    float hipY = headY - P::headRise * scale * back.y;
    // A tall cabin: sit on the seat rather than hang from the roof.
    if (!c.open) hipY = std::min(hipY, cabinFloor + kSeatHeight * scale);
    c.scale = scale;
    c.recline = recline;
    c.hip = Vector3(x, hipY, headZ - P::headRise * scale * back.z);
    c.head = c.hip + back * (P::headRise * scale);

    // The wheel: ahead of the chest and below the shoulders, nearer the chest the further the driver lies back.
    const Vector3 shoulders = c.hip + back * (P::spine * scale);
    c.wheelRadius = (racer ? 0.13f : 0.18f) * scale;
    c.rimThickness = 0.035f * scale;
    c.wheelTilt = std::min(70.0f, 22 + recline * 0.6f);
    c.wheelCenter = shoulders + Vector3(0, -0.2f, 0.4f - 0.12f * std::sin(rec)) * scale;
    if (!c.open) {
        // Behind the windscreen, which leans back as it rises.
        const float top = c.wheelCenter.y + c.wheelRadius;
        const float up = Mathf::Clamp01((top - cabinFloor) / std::max(0.01f, t.cabin.size.y));
        const float screen = cz + chz * (1 - look.shape.screenRake * up) - 0.08f;
        c.wheelCenter.z = std::min(c.wheelCenter.z, screen);
    }
    return c;
}

}  // namespace engine
