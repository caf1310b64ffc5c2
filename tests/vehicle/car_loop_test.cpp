// The stunt tests on triangle-mesh tracks built here: a car drives up a long straight into a vertical loop of
// radius 8, goes round upside down without falling off and drives out on the far side; and it flies off a kicker
// ramp, is held level in the air, lands on its wheels without the body striking the road and drives on; a car too
// slow for the loop climbs part of the way and falls back off it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "car_world.h"
#include "engine/math/mathf.h"
#include "vehicle/vehicle_rules.h"

namespace {

using namespace engine;
using vehicle_testing::CarWorld;

// A ribbon along a centre line: an approach straight, one turn of a helix on a horizontal cylinder (axis along
// X, radius R, the turn shifted sideways by `shift` so the exit passes beside the entry), and an exit straight.
// The ribbon's side direction follows the helix, so a car that enters along the helix drives round it without
// steering.
struct LoopTrack {
    float R = 8, width = 6, shift = 7, approach = 240, exitLength = 80;
    int loopSegments = 192;
    Vector3 T0;  // direction of the straights
    Vector3 b0;  // their side direction

    Vector3 LoopPoint(float th) const {
        const float k = shift / (2 * Mathf::PI);
        return {k * th, R - R * std::cos(th), R * std::sin(th)};
    }
    Vector3 LoopTangent(float th) const {
        const float k = shift / (2 * Mathf::PI);
        return Vector3(k, R * std::sin(th), R * std::cos(th)).normalized();
    }
    Vector3 LoopInward(float th) const { return {0, std::cos(th), -std::sin(th)}; }

    std::shared_ptr<Mesh> Build() {
        T0 = LoopTangent(0);
        b0 = Vector3::Cross(Vector3::up(), T0).normalized();
        struct Row {
            Vector3 c, b;
        };
        std::vector<Row> rows;
        for (int i = 0; i < 40; ++i)
            rows.push_back({LoopPoint(0) - T0 * (approach * (1 - static_cast<float>(i) / 40)), b0});
        for (int i = 0; i <= loopSegments; ++i) {
            const float th = 2 * Mathf::PI * static_cast<float>(i) / static_cast<float>(loopSegments);
            rows.push_back({LoopPoint(th), Vector3::Cross(LoopInward(th), LoopTangent(th)).normalized()});
        }
        for (int i = 1; i <= 20; ++i)
            rows.push_back({LoopPoint(2 * Mathf::PI) + T0 * (exitLength * static_cast<float>(i) / 20), b0});
        auto mesh = std::make_shared<Mesh>("Loop");
        const int across = 4;
        for (const Row& r : rows)
            for (int j = 0; j <= across; ++j)
                mesh->vertices.push_back(r.c + r.b * (width * (static_cast<float>(j) / across - 0.5f)));
        std::vector<uint32_t> tris;
        for (size_t i = 0; i + 1 < rows.size(); ++i)
            for (int j = 0; j < across; ++j) {
                const auto a = static_cast<uint32_t>(i * (across + 1) + j);
                const auto b = a + 1, c = a + static_cast<uint32_t>(across + 1), d = c + 1;
                tris.insert(tris.end(), {a, c, d, a, d, b});
            }
        mesh->SetTriangles(std::move(tris));
        mesh->RecalculateNormals();
        mesh->RecalculateBounds();
        return mesh;
    }
};

using CarLoop = CarWorld;

TEST_F(CarLoop, DrivesRoundAVerticalLoopOfRadius8AndOutTheOtherSide) {
    LoopTrack loop;
    GameObject* track = GameObject::Create("LoopTrack");
    track->AddComponent<MeshCollider>()->sharedMesh = loop.Build();

    const Vector3 start = loop.LoopPoint(0) - loop.T0 * (loop.approach - 8);
    CarController* car = vehicles().Spawn(0, start + Vector3(0, 0.3f, 0), Quaternion::LookRotation(loop.T0));
    Settle(car, 1.0f);

    float entrySpeed = -1, topY = -1e9f, upAtTop = 1, worstOffSurface = 0;
    int airborneInLoop = 0, loopFrames = 0;
    bool passedTop = false, out = false;
    const Vector3 exitPoint = loop.LoopPoint(2 * Mathf::PI);
    Drive(car, {1, 0, 0, 0}, 40, [&] {
        const Vector3 p = car->transform()->position();
        const float along = Vector3::Dot(p - loop.LoopPoint(0), loop.T0);
        if (entrySpeed < 0 && along >= 0) entrySpeed = car->speedKmh();
        // Inside the loop: distance of the car from the cylinder wall (its origin rides just inside it).
        const float radial = std::sqrt((p.y - loop.R) * (p.y - loop.R) + p.z * p.z);
        const bool inLoop = entrySpeed >= 0 && !out && (p.y > 1.0f || passedTop);
        if (inLoop && p.y > 1.0f) {
            ++loopFrames;
            worstOffSurface = std::max(worstOffSurface, std::abs(loop.R - radial));
            if (car->groundedWheelCount() == 0) ++airborneInLoop;
        }
        if (p.y > topY) {
            topY = p.y;
            upAtTop = car->transform()->up().y;
        }
        if (p.y > 2 * loop.R - 2) passedTop = true;
        if (passedTop && Vector3::Dot(p - exitPoint, loop.T0) > 30) out = true;
        return out;
    });
    const Vector3 end = car->transform()->position();
    std::printf("[ measured ] loop R=8: entry %.0f km/h, top y %.2f (up.y %.2f there), exit %.0f km/h, "
                "worst distance from the wall %.2f m, airborne frames in the loop %d of %d\n",
                entrySpeed, topY, upAtTop, car->speedKmh(), worstOffSurface, airborneInLoop, loopFrames);
    EXPECT_GT(entrySpeed, 90.0f) << "the straight is long enough to arrive at speed";
    EXPECT_GT(topY, 2 * loop.R - 1.0f) << "went over the top";
    EXPECT_LT(upAtTop, -0.9f) << "upside down at the top";
    EXPECT_LT(worstOffSurface, 1.0f) << "never fell off the wall";
    EXPECT_LE(airborneInLoop, 3);
    ASSERT_TRUE(out) << "drove out of the loop";
    EXPECT_LT(std::abs(end.y), 0.5f);
    EXPECT_GT(car->transform()->up().y, 0.95f);
    EXPECT_EQ(car->groundedWheelCount(), 4);
    EXPECT_LT(std::abs(Vector3::Dot(end - exitPoint, loop.b0)), loop.width * 0.5f) << "still on the exit road";
    EXPECT_GT(car->speedKmh(), 50.0f);
}

// A kicker: a flat approach is the ground; the ramp rises from z0 over `length` to `height`, then a flat top of
// `top` metres ends at a sheer drop back to the ground.
std::shared_ptr<Mesh> Kicker(float z0, float length, float height, float top, float width) {
    auto mesh = std::make_shared<Mesh>("Kicker");
    const float w = width * 0.5f;
    const float zs[] = {z0, z0 + length, z0 + length + top};
    const float ys[] = {0, height, height};
    for (int i = 0; i < 3; ++i) {
        mesh->vertices.push_back({-w, ys[i], zs[i]});
        mesh->vertices.push_back({w, ys[i], zs[i]});
    }
    mesh->SetTriangles({0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3});
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    return mesh;
}

// Records hits the car takes (a hard landing on the body counts as one).
struct HitCounter : VehicleRules {
    int hits = 0;
    void OnDamagingCollision(CarController&, const Collision&, float) override { ++hits; }
};

TEST_F(CarLoop, FliesOffAKickerLevelAndLandsOnItsWheels) {
    GameObject* ground = GameObject::Create("Ground");
    ground->AddComponent<MeshCollider>()->sharedMesh = Mesh::Plane(4000, 4000, 40);
    GameObject* ramp = GameObject::Create("Kicker");
    ramp->AddComponent<MeshCollider>()->sharedMesh = Kicker(200, 14, 3.5f, 2, 8);
    auto rules = std::make_shared<HitCounter>();
    vehicles().playerRules = rules;

    // Runs: hands off, throttle held in the air (nose down), brake held in the air (nose up), and hands off
    // after a knock that sets the car rolling as it leaves the lip.
    struct Run {
        const char* what;
        CarInputs air;
        float rollKick = 0;  // rad/s about the car's forward axis, added once at take-off
        float pitchAtLanding = 0;
        float rollAtLanding = 0;
    };
    Run runs[] = {{"hands off", {0, 0, 0, 0}},
                  {"throttle", {1, 0, 0, 0}},
                  {"brake", {0, 1, 0, 0}},
                  {"knocked into a roll", {0, 0, 0, 0}, 1.2f}};
    for (Run& run : runs) {
        rules->hits = 0;
        CarController* car = vehicles().Spawn(0, {0, 0.3f, 0}, Quaternion::identity());
        Settle(car, 1.0f);
        Drive(car, {1, 0, 0, 0}, 20, [&] { return car->transform()->position().z > 199; });
        const float launch = car->speedKmh();
        bool flew = false, landed = false;
        float airTime = 0, worstPitch = 0, worstRoll = 0;
        for (int frame = 0; frame < 8 * 60 && !landed; ++frame) {
            const bool airborne = car->groundedWheelCount() == 0;
            const bool pastTheLip = car->transform()->position().z > 214;
            car->SetInputs(airborne && pastTheLip ? run.air : CarInputs{1, 0, 0, 0});
            Frames(1);
            if (car->groundedWheelCount() == 0 && car->transform()->position().z > 214) {
                if (!flew && run.rollKick != 0)
                    car->body()->set_angularVelocity(car->body()->angularVelocity() +
                                                     car->transform()->forward() * run.rollKick);
                flew = true;
                airTime += 1.0f / 60.0f;
                const Vector3 e = car->transform()->eulerAngles();
                worstPitch = std::max(worstPitch, std::abs(Mathf::DeltaAngle(0, e.x)));
                worstRoll = std::max(worstRoll, std::abs(Mathf::DeltaAngle(0, e.z)));
                run.pitchAtLanding = Mathf::DeltaAngle(0, e.x);
                run.rollAtLanding = Mathf::DeltaAngle(0, e.z);
            }
            if (flew && car->groundedWheelCount() >= 2) landed = true;
        }
        ASSERT_TRUE(flew) << run.what;
        ASSERT_TRUE(landed) << run.what;
        Drive(car, {1, 0, 0, 0}, 2.0f);
        std::printf("[ measured ] kicker (%s): launch %.0f km/h, %.2f s in the air, worst pitch %.1f, roll %.1f, "
                    "at landing pitch %.1f roll %.1f, body hits %d, %.0f km/h 2 s after landing\n",
                    run.what, launch, airTime, worstPitch, worstRoll, run.pitchAtLanding, run.rollAtLanding,
                    rules->hits, car->speedKmh());
        EXPECT_GT(launch, 90.0f) << run.what;
        EXPECT_GT(airTime, 0.5f) << run.what;
        if (run.rollKick == 0) {
            EXPECT_LT(worstRoll, 5.0f) << run.what;
        } else {
            EXPECT_GT(worstRoll, 10.0f) << "the knock rolled the car";
        }
        EXPECT_LT(std::abs(run.rollAtLanding), 5.0f) << run.what << ": lands on all four";
        EXPECT_EQ(car->groundedWheelCount(), 4) << run.what;
        EXPECT_GT(car->transform()->up().y, 0.98f) << run.what;
        EXPECT_GT(car->speedKmh(), 70.0f) << run.what << ": drives on";
        EXPECT_NEAR(car->transform()->position().x, 0.0f, run.rollKick == 0 ? 2.0f : 4.0f)
            << run.what << ": lands straight";
        if (run.air.throttle == 0 && run.air.brake == 0 && run.rollKick == 0) {
            EXPECT_LT(worstPitch, 15.0f) << "no nose-over off the lip (the ramp itself is 14 degrees)";
            EXPECT_LT(std::abs(run.pitchAtLanding), 5.0f) << "the assist levels the car for the landing";
            EXPECT_EQ(rules->hits, 0) << "the body never strikes the road";
        }
        Destroy(car->gameObject());
        Frames(1);
    }
    // Pitch is Euler x: positive is nose down.
    EXPECT_GT(runs[1].pitchAtLanding, runs[0].pitchAtLanding + 3.0f) << "throttle in the air tips the nose down";
    EXPECT_LT(runs[2].pitchAtLanding, runs[0].pitchAtLanding - 3.0f) << "brake in the air lifts the nose";
}

}  // namespace

namespace {
// Too slow for the loop (full throttle from a short run-up, under 50 km/h at its foot): the car climbs as far as
// its speed and engine carry it, its wheels lose the wall and it falls back down to the foot of the loop; it is
// never held to the wall over the top.
TEST_F(CarLoop, ASlowCarFallsOffTheLoopInsteadOfSticking) {
    LoopTrack loop;
    GameObject* track = GameObject::Create("LoopTrack");
    track->AddComponent<MeshCollider>()->sharedMesh = loop.Build();
    const Vector3 start = loop.LoopPoint(0) - loop.T0 * 14.0f;
    CarController* car = vehicles().Spawn(0, start + Vector3(0, 0.3f, 0), Quaternion::LookRotation(loop.T0));
    Settle(car, 1.0f);
    float entrySpeed = -1, topY = -1e9f;
    int airborneHigh = 0;
    Drive(car, {1, 0, 0, 0}, 12, [&] {
        const Vector3 p = car->transform()->position();
        if (entrySpeed < 0 && Vector3::Dot(p - loop.LoopPoint(0), loop.T0) >= 0) entrySpeed = car->speedKmh();
        topY = std::max(topY, p.y);
        if (p.y > 2.0f && car->groundedWheelCount() == 0) ++airborneHigh;
        return false;
    });
    std::printf("[ measured ] slow loop: entry %.0f km/h, top y %.2f, airborne high %d frames, ends at y %.2f\n",
                entrySpeed, topY, airborneHigh, car->transform()->position().y);
    EXPECT_LT(entrySpeed, 50.0f);
    EXPECT_LT(topY, 2 * loop.R - 2.0f) << "too slow to go over the top";
    EXPECT_GT(airborneHigh, 30) << "its wheels leave the wall and it falls";
    EXPECT_LT(car->transform()->position().y, 2.0f) << "back down at the foot of the loop";
}
}  // namespace
