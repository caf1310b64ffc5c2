// Vectors, quaternions and matrices: handedness, Euler order, interpolation and transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/math/math.h"

using namespace engine;

namespace {

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, float tol = 1e-4f) {
    // The tolerance is a distance, not a limit per component, and a tolerance of 0 asks for an
    // exact match. If a component is NaN the comparison is false, so the check fails as it should.
    if (Vector3::Distance(actual, expected) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") expected (" << expected.x << ", " << expected.y << ", "
                                         << expected.z << ")";
}

// Same rotation (q and -q count as the same).
::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b, float tolDeg = 0.01f) {
    // Compares the turn between the two in degrees, since the components of q and -q differ
    // although they rotate alike. A NaN angle fails here too.
    const float angle = Quaternion::Angle(a, b);
    if (angle <= tolDeg) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rotations differ by " << angle << " degrees: (" << a.x << ", " << a.y
                                         << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", "
                                         << b.z << ", " << b.w << ")";
}

}  // namespace

// --- handedness and Euler order --------------------------------------------------------------

TEST(MathQuaternion, RotatesLeftHanded) {
    struct Case {
        const char* name;
        Quaternion q;
        Vector3 in;
        Vector3 out;
    };
    // The axes are x right, y up and z forward. The two-angle rows are chosen so that a wrong
    // order shows. For (90, 90, 0), x first turns forward to down, and the yaw leaves down alone;
    // yaw first would end at right. For (90, 0, 90), z first turns right to up and x then turns up
    // to forward; x first would leave right alone and end at up.
    const Case cases[] = {
        {"yaw 90 turns forward to right", Quaternion::Euler(0, 90, 0), Vector3::forward(), Vector3::right()},
        {"yaw 90 turns right to back", Quaternion::Euler(0, 90, 0), Vector3::right(), Vector3::back()},
        {"pitch 90 turns forward to down", Quaternion::Euler(90, 0, 0), Vector3::forward(), Vector3::down()},
        {"roll 90 turns right to up", Quaternion::Euler(0, 0, 90), Vector3::right(), Vector3::up()},
        {"angle-axis about up", Quaternion::AngleAxis(90, Vector3::up()), Vector3::forward(), Vector3::right()},
        {"angle-axis normalises the axis", Quaternion::AngleAxis(90, Vector3(0, 5, 0)), Vector3::forward(),
         Vector3::right()},
        {"angle-axis negative angle", Quaternion::AngleAxis(-90, Vector3::up()), Vector3::forward(), Vector3::left()},
        {"angle-axis zero axis is identity", Quaternion::AngleAxis(90, Vector3::zero()), Vector3::forward(),
         Vector3::forward()},
        // z is applied first, then x, then y.
        {"y after x", Quaternion::Euler(90, 90, 0), Vector3::forward(), Vector3::down()},
        {"x after z", Quaternion::Euler(90, 0, 90), Vector3::right(), Vector3::forward()},
        {"keeps length", Quaternion::Euler(0, 90, 0), Vector3(0, 0, 3), Vector3(3, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(c.q * c.in, c.out)) << c.name;
    }
}

TEST(MathQuaternion, EulerIsYTimesXTimesZ) {
    // The triples mix negative angles, angles above 180 and a zero, with pitches on both sides of
    // level.
    const Vector3 angles[] = {{10, 20, 30}, {-45, 130, 75}, {89, -10, 200}, {300, 45, 0}};
    for (const Vector3& e : angles) {
        // In a product the right-hand rotation acts first, so this reads z, then x, then y.
        const Quaternion composed = Quaternion::AngleAxis(e.y, Vector3::up()) *
                                    Quaternion::AngleAxis(e.x, Vector3::right()) *
                                    Quaternion::AngleAxis(e.z, Vector3::forward());
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), composed)) << e.x << " " << e.y << " " << e.z;
    }
}

TEST(MathQuaternion, EulerAnglesReadBackInZeroTo360) {
    struct Case {
        Vector3 in;
        Vector3 expected;
    };
    // The pitches stay between -90 and 90, where the readback gives the same triple apart from
    // whole turns: 400 comes back as 40 and -30 as 330.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{-30, 0, 0}, {330, 0, 0}},
        {{0, -90, 0}, {0, 270, 0}},
        {{0, 0, -1}, {0, 0, 359}},
        {{45, 400, 0}, {45, 40, 0}},
        {{0, 720, 0}, {0, 0, 0}},
        {{80, 190, 350}, {80, 190, 350}},
    };
    for (const Case& c : cases) {
        const Vector3 back = Quaternion::Euler(c.in).eulerAngles();
        // The numbers are compared as they are, so an angle of 0 that came back as 359.999 would
        // fail, although the rotation is nearly the same.
        EXPECT_TRUE(Near(back, c.expected, 2e-3f)) << c.in.x << " " << c.in.y << " " << c.in.z;
    }
}

TEST(MathQuaternion, EulerAnglesAlwaysRebuildTheSameRotation) {
    // Includes the poles (x = +-90) and rotations whose readback uses other, equivalent angles.
    const Vector3 angles[] = {{180, 0, 0}, {90, 30, 0}, {-90, 0, 45}, {90, 0, 90}, {135, 200, 10},
                              {0, 0, 180}, {1e-4f, -1e-4f, 0}, {-1e-6f, 0, -1e-6f}};
    for (const Vector3& e : angles) {
        const Quaternion q = Quaternion::Euler(e);
        const Vector3 back = q.eulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            // Floats near 360 are about 3e-5 apart, so -1e-6 + 360 rounds to exactly 360. Adding a
            // turn is therefore not enough to keep the result below 360.
            EXPECT_LT(back[i], 360.0f);
        }
        EXPECT_TRUE(SameRotation(Quaternion::Euler(back), q)) << e.x << " " << e.y << " " << e.z;
    }
}

TEST(MathQuaternion, LookRotation) {
    // +Z goes onto forward, +Y stays as near to up as it can.
    const Vector3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {-3, 0.5f, 2}, {0, -1, 0.01f}};
    for (const Vector3& d : dirs) {
        const Quaternion q = Quaternion::LookRotation(d);
        EXPECT_TRUE(Near(q * Vector3::forward(), d.normalized())) << d.x << " " << d.y << " " << d.z;
        const Vector3 upAfter = q * Vector3::up();
        // Up can only lean as far as a right angle to forward allows, so the dot product with the
        // direction has to be 0.
        EXPECT_NEAR(Vector3::Dot(upAfter, d.normalized()), 0.0f, 1e-5f);
        EXPECT_GE(upAfter.y, 0.0f) << "up should not flip";
        // Right is up cross forward in these axes; the reversed product would give left.
        EXPECT_TRUE(Near(q * Vector3::right(), Vector3::Cross(Vector3::up(), d).normalized()));
    }
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0)));
    // A roll of 90 takes right to up, so 270, the same as -90, takes up to right, which is the up
    // direction asked for here.
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::forward(), Vector3::right()),
                             Quaternion::Euler(0, 0, 270)));
    // A zero direction has nothing to look along and gives no rotation, not NaN.
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity()));
    // Forward parallel to up still faces forward.
    EXPECT_TRUE(Near(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up()));
}

TEST(MathQuaternion, CompositionInverseAndFromTo) {
    const Quaternion a = Quaternion::Euler(20, 40, 60);
    const Quaternion b = Quaternion::AngleAxis(70, Vector3(1, 2, 3));
    const Vector3 v(0.3f, -2, 5);
    // Rotating by a product equals rotating by b and then by a; swapping the factors would give
    // another result for these two.
    EXPECT_TRUE(Near((a * b) * v, a * (b * v)));
    EXPECT_TRUE(Near(Quaternion::Inverse(a) * (a * v), v));
    EXPECT_TRUE(SameRotation(a * Quaternion::Inverse(a), Quaternion::identity()));

    // The second pair differs only in length and needs no turn. The last three are opposites,
    // whose cross product is zero, so the axis has to be chosen some other way. They point along
    // different directions because a single fixed fallback axis would fail when it is parallel to
    // the input.
    const std::pair<Vector3, Vector3> pairs[] = {{{1, 0, 0}, {0, 1, 0}},  {{0, 0, 2}, {0, 0, 5}},
                                                 {{1, 2, 3}, {-3, 1, 0}}, {{0, 0, 1}, {0, 0, -1}},
                                                 {{1, 0, 0}, {-1, 0, 0}}, {{1, 1, 0}, {-1, -1, 0}}};
    for (const auto& [from, to] : pairs) {
        const Quaternion q = Quaternion::FromToRotation(from, to);
        EXPECT_TRUE(Near(q * from.normalized(), to.normalized())) << from.x << from.y << from.z;
        // Many rotations carry one direction onto another. Requiring the total turn to equal the
        // angle between the vectors accepts only the shortest.
        EXPECT_NEAR(Quaternion::Angle(q, Quaternion::identity()), Vector3::Angle(from, to), 0.05f);
    }
}

TEST(MathQuaternion, AngleAndRotateTowards) {
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 90, 0)), 90.0f, 1e-3f);
    // 10 and 350 are 20 degrees apart across zero, not 340.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0)), 20.0f, 1e-3f);
    // This asks for exactly 0. A dot product just one float step below 1 would read as about 0.04
    // degrees through 2 * acos, so rounding near 1 has to be absorbed.
    EXPECT_EQ(Quaternion::Angle(Quaternion::Euler(5, 6, 7), Quaternion::Euler(5, 6, 7)), 0.0f);

    const Quaternion to = Quaternion::Euler(0, 90, 0);
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(Quaternion::identity(), to, 30), Quaternion::Euler(0, 30, 0)));
    // A limit larger than the remaining 90 degrees stops on the target.
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(Quaternion::identity(), to, 500), to));
}

TEST(MathQuaternion, SlerpAndNlerp) {
    const Quaternion a = Quaternion::identity();
    const Quaternion b = Quaternion::Euler(0, 90, 0);
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.25f), Quaternion::Euler(0, 22.5f, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::Nlerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
    // Nlerp is not constant-speed: a quarter of the blend turns less than a quarter of the angle.
    const float half = std::atan2(0.25f * std::sin(Mathf::PI / 4), 0.75f + 0.25f * std::cos(Mathf::PI / 4));
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Nlerp(a, b, 0.25f)), 2 * half * Mathf::Rad2Deg, 1e-3f);
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, 0.5f), Quaternion::Nlerp(a, b, 0.5f)));

    // Clamped vs unclamped.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b));
    EXPECT_TRUE(SameRotation(Quaternion::Nlerp(a, b, -1.0f), a));
    // Without the clamp the turn carries on past b: 1.5 * 90 = 135.
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 1.5f), Quaternion::Euler(0, 135, 0)));

    // Both take the shorter way round, even when b is given as -b.
    const Quaternion c = Quaternion::Euler(0, 270, 0);
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, c, 0.5f), Quaternion::Euler(0, -45, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::Nlerp(a, c, 0.5f), Quaternion::Euler(0, -45, 0)));
    // Negating all four parts keeps the rotation but makes the dot product with a negative, about
    // -0.707. Unless one sign is flipped back, the blend goes the long way round.
    const Quaternion negB(-b.x, -b.y, -b.z, -b.w);
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, negB, 0.5f), Quaternion::Euler(0, 45, 0)));

    // Results are unit length.
    const Quaternion s = Quaternion::Slerp(Quaternion::Euler(10, 20, 30), Quaternion::Euler(100, -20, 5), 0.3f);
    // A squared length of 1 shows that the mixed angles did not stretch the result.
    EXPECT_NEAR(Quaternion::Dot(s, s), 1.0f, 1e-5f);
}

TEST(MathQuaternion, EqualityToleratesRoundingButNotDifferentRotations) {
    const Quaternion q = Quaternion::Euler(0, 90, 0);
    // The two are built by different formulas, so equality has to allow for rounding, while the
    // next line shows that one degree is already too much.
    EXPECT_EQ(q, Quaternion::AngleAxis(90, Vector3::up()));
    EXPECT_NE(q, Quaternion::Euler(0, 91, 0));
    EXPECT_EQ(Quaternion().w, 1.0f);
    // Dividing by a zero length would give NaN; the result is the identity instead.
    EXPECT_EQ(Quaternion(0, 0, 0, 0).normalized(), Quaternion::identity());
    const glm::quat g = q.toGlm();
    EXPECT_EQ(g.w, q.w);
    EXPECT_EQ(g.y, q.y);
    EXPECT_EQ(Quaternion(g), q);
}

// --- vectors ---------------------------------------------------------------------------------

TEST(MathVector, NormalizeAndMagnitude) {
    EXPECT_EQ(Vector3(3, 4, 0).magnitude(), 5.0f);
    EXPECT_EQ(Vector3(3, 4, 0).sqrMagnitude(), 25.0f);
    EXPECT_TRUE(Near(Vector3(0, 0, 7).normalized(), Vector3::forward(), 0));
    // A vector this short becomes zero, while 2e-5 below still normalises, so the cut-off lies
    // between the two lengths. Code that divides by or aims along the result has to expect zero.
    EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero());
    EXPECT_TRUE(Near(Vector3(2e-5f, 0, 0).normalized(), Vector3::right(), 1e-6f));
    EXPECT_EQ(Vector2(0, 1e-6f).normalized(), Vector2::zero());
    Vector3 v(0, -2, 0);
    // Normalize changes the vector itself, whereas normalized() above returns a new one.
    v.Normalize();
    EXPECT_EQ(v, Vector3::down());
}

TEST(MathVector, ConversionsAndIndexing) {
    const Vector2 v2(1, 2);
    // Going from two to three components sets z to 0, and going back drops z.
    EXPECT_EQ(Vector3(v2), Vector3(1, 2, 0));
    EXPECT_EQ(Vector2(Vector3(4, 5, 6)), Vector2(4, 5));
    EXPECT_EQ(Vector3(glm::vec3(1, 2, 3)), Vector3(1, 2, 3));
    EXPECT_EQ(Vector3(7, 8, 9).toGlm(), glm::vec3(7, 8, 9));
    EXPECT_EQ(fromGlm(glm::vec4(1, 2, 3, 4)), Vector4(1, 2, 3, 4));
    Vector3 v(1, 2, 3);
    v[2] = 9;
    EXPECT_EQ(v.z, 9.0f);
    // Valid indices are 0 to 2; one past the end throws and does not read beyond the members.
    EXPECT_THROW(v[3], std::out_of_range);
    // The component formula is the usual one and holds for either handedness: x cross y is z,
    // which is forward in these axes.
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    EXPECT_EQ(2.0f * Vector3(1, 2, 3) - Vector3(1, 1, 1) / 1.0f, Vector3(1, 3, 5));
    EXPECT_EQ(Vector3::Scale(Vector3(1, 2, 3), Vector3(2, 3, 4)), Vector3(2, 6, 12));
}

TEST(MathVector, AnglesAndProjections) {
    EXPECT_NEAR(Vector3::Angle(Vector3::forward(), Vector3::right()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::Angle(Vector3(1, 0, 0), Vector3(-2, 0, 0)), 180.0f, 1e-4f);
    // A zero vector has no direction, so the angle is defined as 0 to avoid a division by zero.
    EXPECT_EQ(Vector3::Angle(Vector3::zero(), Vector3::right()), 0.0f);
    // Turning from forward to right about up is a positive (clockwise from above) turn.
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::left(), Vector3::up()), -90.0f, 1e-4f);
    // In 2D a positive angle runs counterclockwise, from right to up.
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::right(), Vector2::up()), 90.0f, 1e-4f);

    // The vector projected onto need not be unit length: the dot product 8 over the squared length
    // 4 gives 2, and 2 * (0, 2, 0) = (0, 4, 0). The plane form below returns what is left, (3, 0,
    // 5).
    EXPECT_TRUE(Near(Vector3::Project(Vector3(3, 4, 5), Vector3(0, 2, 0)), Vector3(0, 4, 0)));
    EXPECT_EQ(Vector3::Project(Vector3(3, 4, 5), Vector3::zero()), Vector3::zero());
    EXPECT_TRUE(Near(Vector3::ProjectOnPlane(Vector3(3, 4, 5), Vector3(0, 2, 0)), Vector3(3, 0, 5)));
    // Subtracts twice the part along the normal: the dot product is -1, so (1, -1, 0) + 2 * (0, 1,
    // 0) = (1, 1, 0).
    EXPECT_TRUE(Near(Vector3::Reflect(Vector3(1, -1, 0), Vector3::up()), Vector3(1, 1, 0)));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude(Vector3(0, 0, 10), 2), Vector3(0, 0, 2)));
    // A vector already within the limit comes back unchanged and is not stretched to it.
    EXPECT_EQ(Vector3::ClampMagnitude(Vector3(0, 1, 0), 2), Vector3(0, 1, 0));
    EXPECT_TRUE(Near(Vector3::MoveTowards(Vector3::zero(), Vector3(10, 0, 0), 3), Vector3(3, 0, 0)));
    // The step of 3 is longer than the distance of 1, so the result is the target itself, with no
    // overshoot.
    EXPECT_EQ(Vector3::MoveTowards(Vector3::zero(), Vector3(1, 0, 0), 3), Vector3(1, 0, 0));
    EXPECT_EQ(Vector3::Lerp(Vector3::zero(), Vector3(10, 0, 0), 1.5f), Vector3(10, 0, 0));
    EXPECT_EQ(Vector3::LerpUnclamped(Vector3::zero(), Vector3(10, 0, 0), 1.5f), Vector3(15, 0, 0));
}

TEST(MathVector, SlerpInterpolatesDirectionAndLength) {
    // Quarter turn from right (length 2) to forward (length 4): halfway is 45 degrees, length 3.
    const Vector3 mid = Vector3::Slerp(Vector3::right() * 2, Vector3::forward() * 4, 0.5f);
    EXPECT_NEAR(mid.magnitude(), 3.0f, 1e-4f);
    EXPECT_TRUE(Near(mid.normalized(), Vector3(1, 0, 1).normalized()));
    // A third of the 90 degrees is 30. A straight blend would give atan(0.5), about 26.6, so this
    // tells the two apart.
    const Vector3 third = Vector3::Slerp(Vector3::right(), Vector3::forward(), 1.0f / 3.0f);
    EXPECT_NEAR(Vector3::Angle(Vector3::right(), third), 30.0f, 1e-3f);
    EXPECT_TRUE(Near(Vector3::Slerp(Vector3::right(), Vector3::forward(), 7), Vector3::forward()));
    // Opposite directions: half a turn through some perpendicular, lengths still blended.
    const Vector3 across = Vector3::Slerp(Vector3(2, 0, 0), Vector3(-4, 0, 0), 0.5f);
    // Which perpendicular is taken is left open, so only the length, halfway between 2 and 4, and
    // the right angle to the start are checked.
    EXPECT_NEAR(across.magnitude(), 3.0f, 1e-4f);
    EXPECT_NEAR(Vector3::Dot(across, Vector3::right()), 0.0f, 1e-4f);
    // A zero end point has no direction: straight blend.
    EXPECT_TRUE(Near(Vector3::Slerp(Vector3::zero(), Vector3(0, 0, 4), 0.25f), Vector3(0, 0, 1)));
    // Same direction: lengths only.
    EXPECT_TRUE(Near(Vector3::Slerp(Vector3(0, 1, 0), Vector3(0, 3, 0), 0.5f), Vector3(0, 2, 0)));
}

TEST(MathVector, SmoothDampConvergesWithoutOvershoot) {
    struct Case {
        Vector3 start, target;
        float smoothTime, maxSpeed;
    };
    // The last row is capped at 20 a second over 100 units and so needs at least five seconds; the
    // loop runs 1200 steps of 1/60, or twenty seconds.
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 0.3f, Mathf::Infinity},
        {{5, -2, 1}, {-1, 4, 3}, 0.1f, Mathf::Infinity},
        {{0, 0, 0}, {0, 0, 100}, 0.5f, 20.0f},
    };
    const float dt = 1.0f / 60.0f;
    for (const Case& c : cases) {
        Vector3 pos = c.start;
        Vector3 vel;
        // Fixed at the start, so the remaining vector's dot product with it turns negative once
        // the target has been passed.
        const Vector3 dir = (c.target - c.start).normalized();
        float lastRemaining = Vector3::Distance(pos, c.target);
        for (int i = 0; i < 60 * 20; ++i) {
            const Vector3 prev = pos;
            pos = Vector3::SmoothDamp(pos, c.target, vel, c.smoothTime, c.maxSpeed, dt);
            // Never past the target, always getting closer, never faster than allowed.
            EXPECT_GE(Vector3::Dot(c.target - pos, dir), -1e-4f) << "overshoot at step " << i;
            const float remaining = Vector3::Distance(pos, c.target);
            EXPECT_LE(remaining, lastRemaining + 1e-5f);
            lastRemaining = remaining;
            // With a cap of 20 a step may cover 20 / 60, about 0.333, plus a little for rounding.
            // With an infinite cap the bound is infinite, so this limits only the third case.
            EXPECT_LE(Vector3::Distance(prev, pos), c.maxSpeed * dt * 1.001f + 1e-5f);
        }
        EXPECT_TRUE(Near(pos, c.target, 1e-3f));
    }
    // No time passing changes nothing (and does not poison the velocity).
    Vector3 vel(1, 0, 0);
    // With no time passing, the velocity has to come back as it went in, not be recomputed from a
    // zero step.
    EXPECT_EQ(Vector3::SmoothDamp(Vector3(2, 0, 0), Vector3(2, 0, 0), vel, 0.3f, Mathf::Infinity, 0.0f),
              Vector3(2, 0, 0));
    EXPECT_EQ(vel, Vector3(1, 0, 0));
}

// --- matrices --------------------------------------------------------------------------------

TEST(MathMatrix, TRSMatchesQuaternionAndInverts) {
    const Vector3 pos(3, -1, 7);
    const Quaternion rot = Quaternion::Euler(30, 60, -20);
    const Vector3 scale(2, 0.5f, 3);
    // Points are scaled first, then rotated, then moved, which the expected value below spells out
    // by hand.
    const Matrix4x4 m = Matrix4x4::TRS(pos, rot, scale);
    const Vector3 points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5f, 2}};
    for (const Vector3& p : points) {
        const Vector3 expected = pos + rot * Vector3::Scale(scale, p);
        EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), expected));
        // MultiplyPoint also divides by w. For a TRS matrix w is 1, so it agrees with the shorter
        // 3x4 form; under a perspective matrix the two differ.
        EXPECT_TRUE(Near(m.MultiplyPoint(p), expected));
        // A vector is a direction with a length, so the translation must not touch it.
        EXPECT_TRUE(Near(m.MultiplyVector(p), rot * Vector3::Scale(scale, p)));
        EXPECT_TRUE(Near(m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p));
    }
    const Matrix4x4 shouldBeIdentity = m.inverse() * m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(shouldBeIdentity(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
    }
    // (row, column) access: translation is the last column; transpose moves it to the last row.
    EXPECT_EQ(m(0, 3), 3.0f);
    EXPECT_EQ(m.m(2, 3), 7.0f);
    EXPECT_EQ(m.GetColumn(3), Vector4(3, -1, 7, 1));
    EXPECT_EQ(m.transpose().GetRow(3), Vector4(3, -1, 7, 1));
    EXPECT_EQ(m.GetPosition(), pos);
    // The storage is by column first, so row 1 of column 0 is value[0][1]. Code that reads value
    // directly has to swap the indices compared with m(row, column).
    EXPECT_EQ(m(1, 0), m.value[0][1]);
    EXPECT_THROW(m(4, 0), std::out_of_range);
    // Composition applies the right-hand matrix first.
    const Matrix4x4 tr = Matrix4x4::Translate(Vector3(1, 0, 0)) * Matrix4x4::Rotate(Quaternion::Euler(0, 90, 0));
    EXPECT_TRUE(Near(tr.MultiplyPoint3x4(Vector3::forward()), Vector3(2, 0, 0)));
}

TEST(MathMatrix, ProjectionAndLookAt) {
    // Right-handed GL clip space: the near plane on -Z maps to depth -1, the far plane to +1.
    const Matrix4x4 p = Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.5f, 100);
    EXPECT_NEAR(p.MultiplyPoint(Vector3(0, 0, -0.5f)).z, -1.0f, 1e-5f);
    EXPECT_NEAR(p.MultiplyPoint(Vector3(0, 0, -100)).z, 1.0f, 1e-4f);
    // The top edge of a 60-degree frustum at distance 1 is at tan(30).
    EXPECT_NEAR(p.MultiplyPoint(Vector3(0, std::tan(30 * Mathf::Deg2Rad), -1)).y, 1.0f, 1e-5f);
    const Matrix4x4 o = Matrix4x4::Ortho(-2, 2, -1, 1, 0, 10);
    // The right, top and near limits all meet at this corner; near is 0 here, so z = 0 maps to
    // depth -1.
    EXPECT_TRUE(Near(o.MultiplyPoint(Vector3(2, 1, 0)), Vector3(1, 1, -1)));

    // LookAt places an object at `from` with +Z toward `to`.
    const Matrix4x4 l = Matrix4x4::LookAt(Vector3(1, 2, 3), Vector3(1, 2, 10), Vector3::up());
    EXPECT_TRUE(Near(l.MultiplyPoint3x4(Vector3(0, 0, 2)), Vector3(1, 2, 5)));
    EXPECT_TRUE(Near(l.MultiplyVector(Vector3::right()), Vector3::right()));
}
