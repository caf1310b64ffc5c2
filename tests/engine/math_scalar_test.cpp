// Mathf, AnimationCurve, Color and Random.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/math/math.h"

using namespace engine;

// --- Mathf -----------------------------------------------------------------------------------

TEST(MathMathf, WrappingAndAngles) {
    // The calls run while the table is being built, so each row already holds its result when the
    // loop compares it.
    struct Case {
        const char* what;
        float got;
        float expected;
    };
    // Repeat stays in [0, length): -7.5 + 9 = 1.5, a full length gives 0, and a zero length gives
    // 0. PingPong folds a cycle of twice the length: -1 wraps to 5 of 6, and 3 - |5 - 3| = 1.
    // DeltaAngle lies in (-180, 180], so -180 reads as 180 and 190 as -170. LerpAngle does not
    // wrap its result: 350 + 0.5 * 20 = 360, and with t clamped to 1, 10 - 20 = -10.
    // MoveTowardsAngle returns the target as given once it is in reach, hence 10 and not 370.
    const Case cases[] = {
        {"Repeat(-1, 3)", Mathf::Repeat(-1, 3), 2},
        {"Repeat(-3, 3)", Mathf::Repeat(-3, 3), 0},
        {"Repeat(-7.5, 3)", Mathf::Repeat(-7.5f, 3), 1.5f},
        {"Repeat(7, 3)", Mathf::Repeat(7, 3), 1},
        {"Repeat(3, 3)", Mathf::Repeat(3, 3), 0},
        {"Repeat(-0.5, 360)", Mathf::Repeat(-0.5f, 360), 359.5f},
        {"Repeat(5, 0)", Mathf::Repeat(5, 0), 0},
        {"PingPong(4, 3)", Mathf::PingPong(4, 3), 2},
        {"PingPong(-1, 3)", Mathf::PingPong(-1, 3), 1},
        {"PingPong(6, 3)", Mathf::PingPong(6, 3), 0},
        {"DeltaAngle(350, 10)", Mathf::DeltaAngle(350, 10), 20},
        {"DeltaAngle(10, 350)", Mathf::DeltaAngle(10, 350), -20},
        {"DeltaAngle(0, 180)", Mathf::DeltaAngle(0, 180), 180},
        {"DeltaAngle(0, -180)", Mathf::DeltaAngle(0, -180), 180},
        {"DeltaAngle(720, 30)", Mathf::DeltaAngle(720, 30), 30},
        {"DeltaAngle(30, 220)", Mathf::DeltaAngle(30, 220), -170},
        {"DeltaAngle(-400, 400)", Mathf::DeltaAngle(-400, 400), 80},
        {"LerpAngle(350, 10, 0.5)", Mathf::LerpAngle(350, 10, 0.5f), 360},
        {"LerpAngle(10, 350, 2)", Mathf::LerpAngle(10, 350, 2), -10},
        {"MoveTowardsAngle(350, 10, 5)", Mathf::MoveTowardsAngle(350, 10, 5), 355},
        {"MoveTowardsAngle(350, 10, 50)", Mathf::MoveTowardsAngle(350, 10, 50), 10},
        {"MoveTowards(0, 10, 3)", Mathf::MoveTowards(0, 10, 3), 3},
        {"MoveTowards(0, -10, 3)", Mathf::MoveTowards(0, -10, 3), -3},
        {"MoveTowards(9, 10, 3)", Mathf::MoveTowards(9, 10, 3), 10},
        {"Lerp clamps", Mathf::Lerp(2, 4, 1.5f), 4},
        {"LerpUnclamped", Mathf::LerpUnclamped(2, 4, 1.5f), 5},
        {"InverseLerp", Mathf::InverseLerp(2, 4, 3.5f), 0.75f},
        {"InverseLerp clamps", Mathf::InverseLerp(2, 4, 9), 1},
        {"InverseLerp a == b", Mathf::InverseLerp(2, 2, 5), 0},
        {"SmoothStep middle", Mathf::SmoothStep(0, 10, 0.5f), 5},
        {"SmoothStep quarter", Mathf::SmoothStep(0, 1, 0.25f), 0.15625f},
        {"Sign(0)", Mathf::Sign(0), 1},
        {"Sign(-0.1)", Mathf::Sign(-0.1f), -1},
        {"Clamp01", Mathf::Clamp01(-2), 0},
        {"Clamp mixed", Mathf::Clamp(1.5f, 0, 1), 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-4f) << c.what;
    // Whole-number arguments give a whole-number result, while mixing an int with a float, as Min
    // does below, must keep the fraction.
    EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
    EXPECT_EQ(Mathf::Max(2, 7), 7);
    EXPECT_FLOAT_EQ(Mathf::Min(2, 0.5f), 0.5f);
}

TEST(MathMathf, RoundingIsHalfToEven) {
    struct Case {
        double in;
        double out;
    };
    // A tie goes to the even neighbour, so 2.5 falls to 2 while 3.5 rises to 4; 2.4999 and 2.5001
    // are not ties and go to the nearest. 1e15 + 0.5 is still exact in a double, so the last row
    // is a true tie at a large size. A result of -0 for -0.4 would pass, as it equals 0.
    const Case cases[] = {{2.5, 2},  {3.5, 4},   {-2.5, -2},    {-3.5, -4}, {0.5, 0},
                          {1.5, 2},  {2.4999, 2}, {2.5001, 3}, {-0.4, 0},  {1e15 + 0.5, 1e15}};
    for (const Case& c : cases) EXPECT_EQ(Mathf::RoundHalfEven(c.in), c.out) << c.in;
    EXPECT_EQ(Mathf::RoundToInt(2.5f), 2);
    EXPECT_EQ(Mathf::RoundToInt(-1.5f), -2);
    // Floor goes toward minus infinity and Ceil toward plus infinity, so a plain cast, which cuts
    // toward zero, would get the floor of -1.5 wrong.
    EXPECT_EQ(Mathf::FloorToInt(-1.5f), -2);
    EXPECT_EQ(Mathf::CeilToInt(-1.5f), -1);
}

TEST(MathMathf, SmallHelpers) {
    // 1e-7 is less than one float step above 1 (about 1.19e-7) but rounds up to it, so this
    // compares two neighbouring floats.
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
    EXPECT_TRUE(Mathf::IsPowerOfTwo(1));
    EXPECT_TRUE(Mathf::IsPowerOfTwo(1024));
    // Zero and negative numbers need their own refusal: the usual bit test n & (n - 1) gives 0 for
    // zero as well.
    EXPECT_FALSE(Mathf::IsPowerOfTwo(0));
    EXPECT_FALSE(Mathf::IsPowerOfTwo(12));
    EXPECT_FALSE(Mathf::IsPowerOfTwo(-8));
    EXPECT_EQ(Mathf::NextPowerOfTwo(100), 128);
    EXPECT_EQ(Mathf::NextPowerOfTwo(64), 64);
    // 100 is 28 below 128 and 36 above 64, so it goes up; 90 is 26 above 64 and 38 below 128, so
    // it goes down.
    EXPECT_EQ(Mathf::ClosestPowerOfTwo(100), 128);
    EXPECT_EQ(Mathf::ClosestPowerOfTwo(90), 64);
    EXPECT_FLOAT_EQ(Mathf::Deg2Rad * 180.0f, Mathf::PI);
}

TEST(MathMathf, SmoothDampFollowsThePublishedStep) {
    // One step worked by hand: omega = 4, x = 0.4, e = 1 / (1 + x + 0.48x^2 + 0.235x^3).
    float vel = 0;
    // The numbers: e = 1 / 1.49184 = 0.670313. The distance to the target is -10, so temp = (0 + 4
    // * -10) * 0.1 = -4. The new velocity is (0 - 4 * -4) * e = 10.725, and the new position 10 +
    // (-10 - 4) * e = 0.6156. The velocity goes in and out by reference, so a caller has to keep
    // it between steps.
    const float out = Mathf::SmoothDamp(0, 10, vel, 0.5f, Mathf::Infinity, 0.1f);
    EXPECT_NEAR(out, 0.615616f, 1e-4f);
    EXPECT_NEAR(vel, 10.725011f, 1e-3f);

    // A velocity that would carry it past the target stops it on the target.
    vel = 1000;
    // Here omega = 20 and x = 20, so e = 1 / 2093 and the raw step lands on 10 + 790 / 2093, about
    // 10.38. That is past the target, so the position becomes exactly 10 and the velocity 0.
    EXPECT_EQ(Mathf::SmoothDamp(0, 10, vel, 0.1f, Mathf::Infinity, 1.0f), 10.0f);
    EXPECT_EQ(vel, 0.0f);

    // Already there with no time passing: stays put with a finite velocity.
    vel = 0;
    // A velocity worked out as distance over time would be 0 / 0 in this call, and the NaN would
    // then spread into the steps that follow.
    EXPECT_EQ(Mathf::SmoothDamp(3, 3, vel, 0.2f, Mathf::Infinity, 0.0f), 3.0f);
    EXPECT_EQ(vel, 0.0f);
}

TEST(MathMathf, SmoothDampConvergesWithoutOvershoot) {
    struct Case {
        float from, to, smoothTime, maxSpeed;
    };
    // The last row has 100 units to cover at no more than 10 a second, so it needs at least ten
    // seconds. The loop runs 1800 steps of 1/60, which is thirty seconds.
    const Case cases[] = {{0, 10, 0.3f, Mathf::Infinity}, {5, -5, 0.05f, Mathf::Infinity}, {0, 100, 1.0f, 10.0f}};
    for (const Case& c : cases) {
        float x = c.from;
        float vel = 0;
        // Multiplying by the direction lets the same two checks serve rising and falling runs; for
        // 5 to -5 it is -1.
        const float dir = c.to > c.from ? 1.0f : -1.0f;
        for (int i = 0; i < 60 * 30; ++i) {
            const float prev = x;
            x = Mathf::SmoothDamp(x, c.to, vel, c.smoothTime, c.maxSpeed, 1.0f / 60.0f);
            EXPECT_GE((c.to - x) * dir, 0.0f) << "overshoot at step " << i;
            EXPECT_GE((x - prev) * dir, 0.0f) << "moved backwards at step " << i;
        }
        EXPECT_NEAR(x, c.to, 1e-3f);
    }
    // The angle form takes the short way: from 350 up through 360 to 10 (= 370).
    float a = 350;
    float vel = 0;
    for (int i = 0; i < 600; ++i) {
        // The angle is fed back unwrapped, so it climbs past 360 toward 370 and does not jump to
        // 0. The final check goes through DeltaAngle because 370 and 10 differ as numbers but not
        // as angles.
        a = Mathf::SmoothDampAngle(a, 10, vel, 0.2f, Mathf::Infinity, 1.0f / 60.0f);
        ASSERT_GE(a, 350.0f);
        ASSERT_LE(a, 370.0f);
    }
    EXPECT_NEAR(Mathf::DeltaAngle(a, 10), 0.0f, 1e-3f);
}

TEST(MathMathf, PerlinNoiseIsSmoothAndInRange) {
    // Both start at the far end of the range, so the first sample replaces them.
    float lo = 1;
    float hi = 0;
    for (int i = 0; i < 200; ++i) {
        for (int j = 0; j < 50; ++j) {
            // The uneven steps land between whole coordinates and run x from -20 to about 14.4, so
            // cells on both sides of zero are covered.
            const float x = i * 0.173f - 20;
            const float y = j * 0.291f + 3;
            const float n = Mathf::PerlinNoise(x, y);
            ASSERT_GE(n, 0.0f);
            ASSERT_LE(n, 1.0f);
            // A move of 0.001 may change the noise by 0.01 at the most, which would expose a jump
            // at a cell border.
            EXPECT_NEAR(Mathf::PerlinNoise(x + 1e-3f, y), n, 0.01f);
            lo = std::min(lo, n);
            hi = std::max(hi, n);
        }
    }
    // Guards against noise that is in range but nearly flat, such as a constant 0.5.
    EXPECT_LT(lo, 0.3f);
    EXPECT_GT(hi, 0.7f);
    // Gradient noise is zero at whole coordinates, which is the middle of the range once mapped to
    // 0..1.
    EXPECT_FLOAT_EQ(Mathf::PerlinNoise(3, 7), 0.5f);
    EXPECT_EQ(Mathf::PerlinNoise(1.3f, 2.7f), Mathf::PerlinNoise(1.3f, 2.7f));
    EXPECT_NE(Mathf::PerlinNoise(1.3f, 2.7f), Mathf::PerlinNoise(2.7f, 1.3f));
}

// --- AnimationCurve --------------------------------------------------------------------------

TEST(MathCurve, EaseInOutIsSmoothStep) {
    const AnimationCurve c = AnimationCurve::EaseInOut(0, 0, 1, 1);
    for (const float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 0.95f, 1.0f}) {
        EXPECT_NEAR(c.Evaluate(t), 3 * t * t - 2 * t * t * t, 1e-6f) << t;
    }
    // Scaled in time and value.
    const AnimationCurve s = AnimationCurve::EaseInOut(2, 10, 4, 20);
    EXPECT_NEAR(s.Evaluate(3), 15.0f, 1e-5f);
    // Time 2.5 is a quarter of the way from 2 to 4, so the value is 10 + 10 * 0.15625 = 11.5625.
    EXPECT_NEAR(s.Evaluate(2.5f), 10 + 10 * (3 * 0.0625f - 2 * 0.015625f), 1e-5f);
}

// Keyframe takes time, value, in-tangent and out-tangent, in that order. Tangents are slopes per
// unit of time, so they are multiplied by the segment's length, 2 here; a segment of length 1
// would not show a missing factor.
TEST(MathCurve, HermiteUsesTangentsScaledBySegmentLength) {
    // Over [0, 2]: out-tangent 2 on the left key, in-tangent -1 on the right key.
    // At s = 0.5: h00 = 0.5, h10 = 0.125, h01 = 0.5, h11 = -0.125, so 0.125*2*2 + 0.5*1 - 0.125*2*(-1) = 1.25.
    const AnimationCurve c({Keyframe(0, 0, 0, 2), Keyframe(2, 1, -1, 0)});
    EXPECT_NEAR(c.Evaluate(1), 1.25f, 1e-6f);
    // Slopes at the ends match the tangents.
    const float h = 1e-3f;
    // Measured over a short step, so curvature adds a small error and the tolerance is looser than
    // for the values.
    EXPECT_NEAR((c.Evaluate(h) - c.Evaluate(0)) / h, 2.0f, 1e-2f);
    EXPECT_NEAR((c.Evaluate(2) - c.Evaluate(2 - h)) / h, -1.0f, 1e-2f);

    // Linear tangents give a straight line; outside the keys the curve holds its end values.
    const AnimationCurve lin = AnimationCurve::Linear(1, 0, 3, 4);
    // The slope is 4 / 2 = 2, so half a unit after the first key gives 1, and 1.75 units give 3.5.
    EXPECT_NEAR(lin.Evaluate(1.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(lin.Evaluate(2.75f), 3.5f, 1e-6f);
    EXPECT_EQ(lin.Evaluate(-5), 0.0f);
    EXPECT_EQ(lin.Evaluate(50), 4.0f);

    // Three keys: the middle key splits the curve into two segments.
    const AnimationCurve three({Keyframe(0, 0), Keyframe(1, 10), Keyframe(3, 0)});
    EXPECT_EQ(three.Evaluate(1), 10.0f);
    // Keys given only time and value are flat on both sides, so the middle of the falling segment
    // is exactly half of 10.
    EXPECT_NEAR(three.Evaluate(2), 5.0f, 1e-5f);

    // An infinite tangent makes a step.
    const AnimationCurve step({Keyframe(0, 1, 0, Mathf::Infinity), Keyframe(1, 5)});
    // An infinite tangent cannot go into the Hermite sum without giving infinity or NaN; the
    // segment holds its left value until the next key's own time.
    EXPECT_EQ(step.Evaluate(0.99f), 1.0f);
    EXPECT_EQ(step.Evaluate(1), 5.0f);
}

TEST(MathCurve, KeysAndDegenerateCurves) {
    EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0.0f);
    EXPECT_EQ(AnimationCurve({Keyframe(2, 7)}).Evaluate(-1), 7.0f);
    EXPECT_EQ(AnimationCurve({Keyframe(2, 7)}).Evaluate(9), 7.0f);
    const AnimationCurve k = AnimationCurve::Constant(0, 5, 3);
    EXPECT_EQ(k.Evaluate(2.5f), 3.0f);
    // Start and end share time 1, and since two keys cannot share a time, one key is left.
    EXPECT_EQ(AnimationCurve::EaseInOut(1, 2, 1, 9).length(), 1);

    AnimationCurve c;
    // The return value is the key's index after sorting: 2 goes in at 0, then 0 goes in before it,
    // then 1 lands between them. A time that is already taken gives -1 and leaves the list as it
    // was.
    EXPECT_EQ(c.AddKey(2, 20), 0);
    EXPECT_EQ(c.AddKey(0, 0), 0);
    EXPECT_EQ(c.AddKey(1, 10), 1);
    EXPECT_EQ(c.AddKey(1, 99), -1);
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c.keys[0].time, 0.0f);
    EXPECT_EQ(c.keys[1].time, 1.0f);
    EXPECT_EQ(c.keys[2].time, 2.0f);
    // Moving the key from time 0 to 3 re-sorts the list to 1, 2, 3, so the key's index changes
    // from 0 to 2 and an index held from before is stale.
    EXPECT_EQ(c.MoveKey(0, Keyframe(3, 30)), 2);
    EXPECT_EQ(c.keys.front().time, 1.0f);
    // Time 2 is taken, so the move is refused and the key stays: removing one key afterwards
    // leaves two of three.
    EXPECT_EQ(c.MoveKey(0, Keyframe(2, 0)), -1);
    EXPECT_TRUE(c.RemoveKey(0));
    EXPECT_FALSE(c.RemoveKey(5));
    EXPECT_EQ(c.length(), 2);

    // Keys written out of order directly still evaluate as a time-ordered curve.
    AnimationCurve raw;
    raw.keys = {Keyframe(1, 1), Keyframe(0, 0)};
    EXPECT_NEAR(raw.Evaluate(0.5f), 0.5f, 1e-6f);
}

// --- Color -----------------------------------------------------------------------------------

TEST(MathColor, HsvConversions) {
    struct Case {
        Color rgb;
        float h, s, v;
    };
    // Hue is a fraction of a full turn, so blue at 240 degrees is 2/3. In the last row green is
    // largest and the spread is 0.4 - 0.2 = 0.2, so s = 0.2 / 0.4 = 0.5 and h = (2 + (0.3 - 0.2) /
    // 0.2) / 6 = 5/12. Greys have no hue and report 0, which avoids dividing by a zero spread.
    const Case cases[] = {
        {Color::red(), 0, 1, 1},
        {Color(0, 0, 1), 2.0f / 3, 1, 1},
        {Color(1, 1, 0), 1.0f / 6, 1, 1},
        {Color(1, 0, 1), 5.0f / 6, 1, 1},
        {Color(0, 0.5f, 0.5f), 0.5f, 1, 0.5f},
        {Color(0.5f, 0.5f, 0.5f), 0, 0, 0.5f},
        {Color::black(), 0, 0, 0},
        {Color(0.2f, 0.4f, 0.3f), 5.0f / 12, 0.5f, 0.4f},
    };
    for (const Case& c : cases) {
        float h, s, v;
        Color::RGBToHSV(c.rgb, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-5f) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
        EXPECT_NEAR(s, c.s, 1e-5f);
        EXPECT_NEAR(v, c.v, 1e-5f);
        const Color back = Color::HSVToRGB(h, s, v);
        EXPECT_NEAR(back.r, c.rgb.r, 1e-5f);
        EXPECT_NEAR(back.g, c.rgb.g, 1e-5f);
        EXPECT_NEAR(back.b, c.rgb.b, 1e-5f);
        EXPECT_EQ(back.a, 1.0f);
    }
    // Hue 1 is a full turn and so is red again; below, -1/6 wraps to 5/6, which is magenta.
    EXPECT_EQ(Color::HSVToRGB(1, 1, 1), Color::red());
    EXPECT_EQ(Color::HSVToRGB(0.37f, 0, 0.3f), Color(0.3f, 0.3f, 0.3f));
    const Color wrapped = Color::HSVToRGB(-1.0f / 6, 1, 1);
    EXPECT_NEAR(wrapped.r, 1, 1e-5f);
    EXPECT_NEAR(wrapped.g, 0, 1e-5f);
    EXPECT_NEAR(wrapped.b, 1, 1e-5f);
    // The last argument decides whether values above 1 survive: true keeps 2, false clamps it to
    // 1.
    EXPECT_EQ(Color::HSVToRGB(0, 0, 2, true).r, 2.0f);
    EXPECT_EQ(Color::HSVToRGB(0, 0, 2, false).r, 1.0f);
}

TEST(MathColor, HexAnd8BitForms) {
    struct Case {
        const char* text;
        std::optional<Color32> expected;
    };
    // The leading # is required, followed by 3, 4, 6 or 8 hex digits of either case. Short forms
    // double each digit, so a becomes AA, and without alpha digits the alpha is 255.
    const Case cases[] = {
        {"#FF0000", Color32(255, 0, 0, 255)},
        {"#00ff0080", Color32(0, 255, 0, 128)},
        {"#1A2b3C", Color32(0x1A, 0x2B, 0x3C, 255)},
        {"#abc", Color32(0xAA, 0xBB, 0xCC, 255)},
        {"#abcd", Color32(0xAA, 0xBB, 0xCC, 0xDD)},
        {"FF0000", std::nullopt},
        {"#FF000", std::nullopt},
        {"#FF0000000", std::nullopt},
        {"#GG0000", std::nullopt},
        {"#FF 000", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Color> got = ColorFromHex(c.text);
        // Once both sides agree on having a value, reading *c.expected in the branch below is
        // valid.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(Color32(*got), *c.expected) << c.text;
        }
    }
    // 8-bit conversion clamps and rounds halves to even (127.5 -> 128).
    EXPECT_EQ(Color32(Color(1, 0.5f, -1, 2)), Color32(255, 128, 0, 255));
    EXPECT_EQ(Color32(7, 8, 9, 10).toColor(), Color(7 / 255.0f, 8 / 255.0f, 9 / 255.0f, 10 / 255.0f));
    // A byte divided by 255 and multiplied back can miss by a tiny float error; rounding, where
    // cutting off could lose one, brings the same byte back.
    EXPECT_EQ(Color32(Color32(7, 8, 9, 10).toColor()), Color32(7, 8, 9, 10));
    EXPECT_EQ(ColorToHexRGB(Color(1, 0, 0.5f)), "FF0080");
    EXPECT_EQ(ColorToHexRGBA(Color(0, 0, 0, 0)), "00000000");
}

TEST(MathColor, Arithmetic) {
    // Alpha is multiplied like the other channels, and results above 1 are not clamped.
    EXPECT_EQ(Color(1, 2, 3, 4) * Color(2, 2, 2, 0.5f), Color(2, 4, 6, 2));
    EXPECT_EQ(Color(1, 2, 3, 4) * 2.0f, Color(2, 4, 6, 8));
    EXPECT_EQ(Color(1, 2, 3, 4) + Color(1, 1, 1, 1), Color(2, 3, 4, 5));
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 2), Color::white());
    EXPECT_EQ(Color::LerpUnclamped(Color(0, 0, 0, 0), Color(1, 1, 1, 1), 2), Color(2, 2, 2, 2));
    EXPECT_EQ(Color(0.1f, 0.2f, 0.3f).a, 1.0f);
    EXPECT_NEAR(Color::white().grayscale(), 1.0f, 1e-6f);
    EXPECT_NEAR(Color::red().grayscale(), 0.299f, 1e-6f);
    EXPECT_EQ(Color::clear().a, 0.0f);
}

// --- Random ----------------------------------------------------------------------------------

TEST(MathRandom, SeedingRepeatsTheSequence) {
    // The generator is one shared state behind static calls, so the test puts back what it found.
    const Random::State saved = Random::state();
    Random::InitState(1234);
    std::vector<float> first;
    for (int i = 0; i < 8; ++i) first.push_back(Random::value());
    Random::InitState(1234);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Random::value(), first[i]);
    Random::InitState(1235);
    EXPECT_NE(Random::value(), first[0]);

    // Taken before the draw, so restoring it replays that draw and not the one after.
    const Random::State mid = Random::state();
    const int a = Random::Range(0, 1000000);
    Random::setState(mid);
    EXPECT_EQ(Random::Range(0, 1000000), a);
    Random::setState(saved);
}

TEST(MathRandom, RangesAndShapes) {
    // A fixed seed makes the run repeatable, so the check that all five integers turn up in 2000
    // draws cannot fail by chance.
    Random::InitState(99);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int r = Random::Range(-2, 3);
        ASSERT_GE(r, -2);
        ASSERT_LT(r, 3);  // max is exclusive
        seen.insert(r);

        // With the bounds reversed the first is still included and the second still left out, so
        // the results are 3, 4 and 5.
        const int swapped = Random::Range(5, 2);
        ASSERT_GT(swapped, 2);
        ASSERT_LE(swapped, 5);

        // Float arguments pick the other overload, where the upper bound may be returned.
        const float f = Random::Range(-1.5f, 2.5f);
        ASSERT_GE(f, -1.5f);
        ASSERT_LE(f, 2.5f);
        const float v = Random::value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);

        EXPECT_NEAR(Random::onUnitSphere().magnitude(), 1.0f, 1e-5f);
        ASSERT_LE(Random::insideUnitSphere().magnitude(), 1.0f + 1e-6f);
        ASSERT_LE(Random::insideUnitCircle().magnitude(), 1.0f + 1e-6f);
        const Quaternion q = Random::rotationUniform();
        // The dot product of a quaternion with itself is its squared length, which is 1 for a pure
        // rotation.
        EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    }
    EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));
    EXPECT_EQ(Random::Range(7, 7), 7);
    // One float among the arguments is enough to select the float form.
    const float mixed = Random::Range(0.5f, 2);
    EXPECT_GE(mixed, 0.5f);
    EXPECT_LE(mixed, 2.0f);
}
