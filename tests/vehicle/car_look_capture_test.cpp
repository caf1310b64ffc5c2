// The shipped cars as the renderer draws them: every car of the catalogue is built and photographed from the
// front three-quarter (on a ground, lit by the game's sun) and from the side (against a plain background, all at
// one scale). The pictures are written as two contact sheets, car_shots/cars_three_quarter.png and
// car_shots/cars_side.png, for a person to look at; the side silhouettes show that every car has a body of its
// own (no two outlines alike) and that each fills a plausible part of its frame. Skips without a display.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "render/gl_fixture.h"
#include "vehicle/car_builder.h"
#include "vehicle/car_template.h"

namespace vehicle_testing {
namespace {

using namespace engine;

constexpr int kTileW = 320, kTileH = 200, kColumns = 4;
const Color kBackdrop(0.55f, 0.75f, 0.95f, 1);

struct Tile {
    std::vector<uint8_t> rgba;  // bottom-up rows
};

Tile Shoot(Camera* cam) {
    Tile t;
    EXPECT_TRUE(cam->Render());
    auto tex = std::make_shared<Texture2D>(kTileW, kTileH);
    RenderTexture::set_active(cam->targetTexture.get());
    EXPECT_TRUE(tex->ReadPixels(Rect(0, 0, kTileW, kTileH), 0, 0));
    RenderTexture::set_active(nullptr);
    t.rgba = tex->pixels();
    return t;
}

Camera* TileCamera(const Vector3& at, const Vector3& lookAt) {
    GameObject* go = GameObject::Create("Camera");
    go->transform()->set_position(at);
    go->transform()->LookAt(lookAt);
    auto* cam = go->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = kBackdrop;
    cam->fieldOfView = 40;
    cam->set_enabled(false);  // drawn by hand, one picture at a time
    cam->targetTexture = std::make_shared<RenderTexture>(kTileW, kTileH, 24);
    return cam;
}

std::string WriteSheet(const std::vector<Tile>& tiles, const std::filesystem::path& file) {
    const int rows = static_cast<int>((tiles.size() + kColumns - 1) / kColumns);
    const int w = kTileW * kColumns, h = kTileH * rows;
    std::vector<uint8_t> sheet(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u, 40);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const int col = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
        const int y0 = (rows - 1 - row) * kTileH;  // the first car in the top row
        for (int y = 0; y < kTileH; ++y)
            std::copy_n(tiles[i].rgba.begin() + static_cast<std::ptrdiff_t>(y * kTileW * 4), kTileW * 4,
                        sheet.begin() + static_cast<std::ptrdiff_t>(((y0 + y) * w + col * kTileW) * 4));
    }
    return WritePNG(file.string(), w, h, sheet);
}

// Pixels that are not the plain backdrop.
std::vector<bool> Silhouette(const Tile& t) {
    std::vector<bool> mask(static_cast<size_t>(kTileW * kTileH));
    const Color32 bg(kBackdrop);
    for (size_t i = 0; i < mask.size(); ++i) {
        const uint8_t* p = &t.rgba[i * 4];
        mask[i] = std::abs(p[0] - bg.r) + std::abs(p[1] - bg.g) + std::abs(p[2] - bg.b) > 24;
    }
    return mask;
}

class CarLookCapture : public render_tests::GlFixture {
protected:
    int windowWidth() const override { return kTileW; }
    int windowHeight() const override { return kTileH; }
};

TEST_F(CarLookCapture, EveryCarHasABodyOfItsOwn) {
    auto cars = LoadCarCatalogue((testing_support::SourceDir() / "content" / "cars").string());
    ASSERT_TRUE(cars.ok()) << cars.error;
    std::vector<Tile> threeQuarter, side;
    for (const CarTemplate& t : *cars) {
        FreshScene();
        PhysicsWorld::Ensure();
        RenderSettings::set_ambientLight(Color(0.45f, 0.47f, 0.55f, 1));
        GameObject* sun = GameObject::Create("Sun");
        sun->transform()->set_rotation(Quaternion::Euler(50, -40, 0));
        RenderSettings::set_sun(sun->AddComponent<Light>());
        BuildCar(t, Vector3::zero(), Quaternion::identity());
        Frames(1);
        // Side view first, before the ground is laid: only the car differs from the backdrop.
        side.push_back(Shoot(TileCamera(Vector3(7.5f, 1.2f, 0), Vector3(0, 1.2f, 0))));
        auto ground = std::make_shared<Material>(shaders::kStandard);
        ground->set_color(Color(0.42f, 0.43f, 0.45f, 1));
        GameObject* g = GameObject::Create("Ground");
        g->AddComponent<MeshFilter>()->sharedMesh = Mesh::Plane(60, 60, 2);
        g->AddComponent<MeshRenderer>()->set_sharedMaterial(ground);
        const float reach = std::max(t.body.size.z, 4.0f) * 1.1f;
        threeQuarter.push_back(Shoot(TileCamera(Vector3(reach * 0.75f, reach * 0.45f, reach * 0.8f), Vector3(0, 0.9f, 0))));
    }

    const std::filesystem::path dir = std::filesystem::current_path() / "car_shots";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(WriteSheet(threeQuarter, dir / "cars_three_quarter.png"), "");
    EXPECT_EQ(WriteSheet(side, dir / "cars_side.png"), "");
    std::printf("[ captured ] %s\n", (dir / "cars_three_quarter.png").string().c_str());

    std::vector<std::vector<bool>> masks;
    for (size_t i = 0; i < side.size(); ++i) {
        masks.push_back(Silhouette(side[i]));
        const auto n = std::count(masks.back().begin(), masks.back().end(), true);
        EXPECT_GT(n, kTileW * kTileH / 40) << (*cars)[i].name << " is hardly in the picture";
        EXPECT_LT(n, kTileW * kTileH / 2) << (*cars)[i].name << " fills the picture";
    }
    // Two outlines differ in at least 15 % of the pixels that either covers (one body in two colours: 0 %).
    for (size_t i = 0; i < masks.size(); ++i) {
        for (size_t j = i + 1; j < masks.size(); ++j) {
            int both = 0, either = 0;
            for (size_t k = 0; k < masks[i].size(); ++k) {
                both += masks[i][k] && masks[j][k];
                either += masks[i][k] || masks[j][k];
            }
            const double differ = 1.0 - static_cast<double>(both) / std::max(1, either);
            EXPECT_GT(differ, 0.15) << (*cars)[i].name << " and " << (*cars)[j].name << " have nearly one outline";
        }
    }
}

}  // namespace
}  // namespace vehicle_testing
