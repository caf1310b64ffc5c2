// The car body mesh and its dents, on plain meshes.
#include <gtest/gtest.h>

#include <set>

#include "support/test_engine.h"
#include "vehicle/car_mesh.h"
#include "vehicle/car_template.h"

namespace {

using namespace engine;

CarTemplate Sedan() {
    auto t = LoadCarTemplate((testing_support::SourceDir() / "content" / "cars" / "sedan.json").string());
    EXPECT_TRUE(t.ok()) << t.error;
    return *t.value;
}

TEST(CarMesh, BodyHasEnoughVerticesForDentsAndStaysInsideItsBoxes) {
    const CarTemplate t = Sedan();
    auto mesh = BuildCarBodyMesh(t);
    EXPECT_GE(mesh->vertices.size(), 300u);
    EXPECT_EQ(mesh->normals.size(), mesh->vertices.size());
    EXPECT_GT(mesh->triangleCount(), 300u);
    const Bounds b = mesh->bounds();
    EXPECT_NEAR(b.size().z, t.body.size.z, 0.01f);
    EXPECT_LE(b.size().x, t.body.size.x + 1e-4f);
}

// Glass, trim and lights are sub-meshes of their own, where a chase camera and the garage see them: lights at the
// ends (racers carry only a rain light), the windows on the cabin or the low screen of an open car, arch liners over tyres that stand under the
// flanks, the accent slot wherever the style has accent parts; and every body stays a few hundred vertices.
TEST(CarMesh, EveryCarsDetailsSitWhereTheyBelongAndTheMeshStaysSmall) {
    auto cars = LoadCarCatalogue((testing_support::SourceDir() / "content" / "cars").string());
    ASSERT_TRUE(cars.ok()) << cars.error;
    for (const CarTemplate& t : *cars) {
        SCOPED_TRACE(t.name + " (" + BodyStyleName(t.look.style) + ")");
        auto mesh = BuildCarBodyMesh(t);
        ASSERT_EQ(mesh->subMeshCount(), kBodySubmeshCount);
        EXPECT_GE(mesh->vertices.size(), 300u);
        EXPECT_LE(mesh->vertices.size(), 1600u);
        const bool racer = t.look.style == BodyStyle::Formula || t.look.style == BodyStyle::Dragster;
        const bool open = t.look.has(kPartOpenTop);
        const float front = t.body.center.z + t.body.size.z * 0.5f, back = t.body.center.z - t.body.size.z * 0.5f;
        auto each = [&](int sub, auto check) {
            const auto& tris = mesh->GetTriangles(sub);
            ASSERT_FALSE(tris.empty()) << "sub-mesh " << sub;
            for (uint32_t i : tris) check(mesh->vertices[i], mesh->normals[i]);
        };
        if (racer) {
            EXPECT_TRUE(mesh->GetTriangles(kBodyHeadlight).empty());
        } else {
            each(kBodyHeadlight, [&](const Vector3& v, const Vector3& n) {
                // On the nose, or on a light bar on the roof.
                if (v.z < front - 0.01f) {
                    EXPECT_GT(v.y, t.cabin.center.y);
                } else {
                    EXPECT_NEAR(v.z, front, 0.01f);
                    EXPECT_GT(n.z, 0.5f) << "facing forwards";
                }
            });
        }
        each(kBodyTaillight, [&](const Vector3& v, const Vector3& n) {
            EXPECT_NEAR(v.z, back, 0.01f);
            EXPECT_LT(n.z, -0.5f) << "facing backwards";
        });
        // (An open racer or a caged buggy has no screen; a driver's visor is part of the driver figure.)
        const bool hasScreen = !open || (!racer && !t.look.has(kPartRollCage));
        if (hasScreen) each(kBodyGlass, [&](const Vector3& v, const Vector3&) {
            if (open) {
                EXPECT_GT(v.y, t.body.center.y);  // a low screen or a visor
            } else {
                EXPECT_GE(v.y, t.cabin.center.y - t.cabin.size.y * 0.5f);
                EXPECT_LE(v.y, t.cabin.center.y + t.cabin.size.y * 0.5f + 0.01f);
            }
        });
        const uint32_t accentParts = kPartWing | kPartFrontWing | kPartRollCage | kPartCargoBox | kPartStripes | kPartOpenTop;
        EXPECT_EQ(!mesh->GetTriangles(kBodyAccent).empty(), (t.look.parts & accentParts) != 0);
        // Arch liners, facing out of both flanks, unless the wheels stand in the open.
        if (!racer && !t.look.has(kPartFenders) && t.body.center.y - t.body.size.y * 0.5f < t.wheels[0].position.y + t.wheels[0].radius) {
            int left = 0, right = 0;
            each(kBodyTrim, [&](const Vector3& v, const Vector3& n) {
                if (std::abs(n.x) > 0.9f && std::abs(v.x) > t.body.size.x * 0.4f) (v.x > 0 ? right : left)++;
            });
            EXPECT_GT(left, 0);
            EXPECT_GT(right, 0);
        }
    }
}

// A rim with spokes is a star seen along its axle: tips at the full radius, gaps cut in, faces pointing out.
TEST(CarMesh, SpokedRimsAreStarsWithinTheirRadius) {
    for (int spokes : {0, 5, 12}) {
        SCOPED_TRACE(spokes);
        auto rim = BuildRimMesh(0.3f, 0.2f, spokes);
        const Bounds b = rim->bounds();
        EXPECT_NEAR(b.size().x, 0.2f, 1e-3f);
        float inner = 1, outer = 0;
        for (size_t i = 0; i < rim->vertices.size(); ++i) {
            const Vector3& v = rim->vertices[i];
            const float r = std::sqrt(v.y * v.y + v.z * v.z);
            EXPECT_LE(r, 0.3f + 1e-4f);
            if (r > 0.05f) inner = std::min(inner, r);
            outer = std::max(outer, r);
            // Faces point away from the axle's middle.
            EXPECT_GE(Vector3::Dot(rim->normals[i], v), -1e-4f) << i;
        }
        EXPECT_NEAR(outer, 0.3f, 1e-3f);
        if (spokes >= 3) {
            EXPECT_NEAR(inner, 0.3f * 0.55f, 0.01f);
        }
    }
}

TEST(CarMesh, AccurateDentMovesOnlyVerticesInsideTheRadius) {
    const CarTemplate t = Sedan();
    MeshDeformer d(BuildCarBodyMesh(t));
    d.SetMode(DeformationMode::Accurate, 0);
    const Vector3 hit(0, t.body.center.y, t.body.center.z + t.body.size.z * 0.5f);  // middle of the nose
    const int moved = d.Dent(hit, Vector3::back(), 3.0f, t.damage);
    EXPECT_GT(moved, 0);
    const auto& orig = d.originalVertices();
    const auto& now = d.mesh()->vertices;
    int near = 0;
    for (size_t i = 0; i < orig.size(); ++i) {
        const float dist = (orig[i] - hit).magnitude();
        const float offset = (now[i] - orig[i]).magnitude();
        if (dist >= t.damage.radius) {
            EXPECT_EQ(offset, 0.0f) << i;
        }
        if (dist < t.damage.radius * 0.5f) {
            EXPECT_GT(offset, 0.0f) << i;
            EXPECT_LT(now[i].z, orig[i].z) << "pushed into the car";
            ++near;
        }
        EXPECT_LE(offset, t.damage.maxDeformation + 1e-5f);
    }
    EXPECT_GT(near, 0);
    // Hard hits pile up but never past the deformation limit.
    for (int i = 0; i < 20; ++i) d.Dent(hit, Vector3::back(), 10.0f, t.damage);
    EXPECT_NEAR(d.MaxOffset(), t.damage.maxDeformation, 1e-4f);
}

TEST(CarMesh, FastModeDentsThroughItsDamagePoints) {
    const CarTemplate t = Sedan();
    MeshDeformer d(BuildCarBodyMesh(t));
    d.SetMode(DeformationMode::Fast, 50);
    EXPECT_EQ(d.damagePointCount(), 50);
    const Vector3 hit(t.body.size.x * 0.5f, t.body.center.y, 0);  // right flank
    EXPECT_GT(d.Dent(hit, Vector3::left(), 4.0f, t.damage), 0);
    // Vertices move in groups: far fewer distinct offsets than moved vertices.
    std::set<std::tuple<float, float, float>> offsets;
    int moved = 0;
    const auto& orig = d.originalVertices();
    for (size_t i = 0; i < orig.size(); ++i) {
        const Vector3 o = d.mesh()->vertices[i] - orig[i];
        if (o.sqrMagnitude() == 0) continue;
        ++moved;
        offsets.insert({o.x, o.y, o.z});
        EXPECT_LT(o.x, 0.0f);
    }
    EXPECT_GT(moved, static_cast<int>(offsets.size()));
    EXPECT_LE(static_cast<int>(offsets.size()), 50);
}

TEST(CarMesh, RepairPutsEveryVertexBackOverItsDuration) {
    const CarTemplate t = Sedan();
    MeshDeformer d(BuildCarBodyMesh(t));
    d.SetMode(DeformationMode::Accurate, 0);
    d.Dent(Vector3(0, 1.2f, 2.0f), Vector3::back(), 5.0f, t.damage);
    const float dented = d.MaxOffset();
    ASSERT_GT(dented, 0.05f);
    const uint64_t version = d.mesh()->version();
    d.BeginRepair(0.5f);
    EXPECT_FALSE(d.StepRepair(0.25f));
    EXPECT_NEAR(d.MaxOffset(), dented * 0.5f, dented * 0.05f);
    EXPECT_GT(d.mesh()->version(), version) << "the renderer must see the change";
    EXPECT_TRUE(d.StepRepair(0.3f));
    EXPECT_FALSE(d.damaged());
    EXPECT_EQ(d.mesh()->vertices, d.originalVertices());
}

}  // namespace
