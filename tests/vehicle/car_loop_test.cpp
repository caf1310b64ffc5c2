// The stunt test: a car drives up a long straight into a vertical loop of radius 8 (a triangle-mesh track,
// built here), goes round upside down without falling off, and drives out on the far side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "car_world.h"
#include "engine/math/mathf.h"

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

}  // namespace
