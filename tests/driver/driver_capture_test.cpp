// The driver as the renderer draws it: every car of the catalogue photographed close from the driver's side
// and from behind at the height of a chase camera, with and without its driver. The driver must change the
// side picture (it shows through the side window, or over the tub of an open car); from behind it shows through
// the rear screen of most cars (not past a lorry's box), which is printed. The pictures are written as contact
// sheets, driver_shots/drivers_side.png and drivers_behind.png, for a person to look at. Skips without a display.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/driver/driver_figure.h"
#include "render/gl_fixture.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace {

using namespace engine;

constexpr int kTileW = 320, kTileH = 240;

std::vector<uint8_t> Shoot(const Vector3& at, const Vector3& lookAt) {
    GameObject* go = GameObject::Create("Camera");
    go->transform()->set_position(at);
    go->transform()->LookAt(lookAt);
    auto* cam = go->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0.55f, 0.75f, 0.95f, 1);
    cam->fieldOfView = 40;
    cam->set_enabled(false);
    cam->targetTexture = std::make_shared<RenderTexture>(kTileW, kTileH, 24);
    EXPECT_TRUE(cam->Render());
    auto tex = std::make_shared<Texture2D>(kTileW, kTileH);
    RenderTexture::set_active(cam->targetTexture.get());
    EXPECT_TRUE(tex->ReadPixels(Rect(0, 0, kTileW, kTileH), 0, 0));
    RenderTexture::set_active(nullptr);
    DestroyImmediate(go);
    return tex->pixels();
}

// Tiles in rows of six, the first car top left.
std::string WriteSheet(const std::vector<std::vector<uint8_t>>& tiles, const std::filesystem::path& file) {
    constexpr int kColumns = 6;
    const int rows = static_cast<int>((tiles.size() + kColumns - 1) / kColumns);
    const int w = kTileW * kColumns, h = kTileH * rows;
    std::vector<uint8_t> sheet(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u, 40);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const int col = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
        const int y0 = (rows - 1 - row) * kTileH;
        for (int y = 0; y < kTileH; ++y)
            std::copy_n(tiles[i].begin() + static_cast<std::ptrdiff_t>(y * kTileW * 4), kTileW * 4,
                        sheet.begin() + static_cast<std::ptrdiff_t>(((y0 + y) * w + col * kTileW) * 4));
    }
    return WritePNG(file.string(), w, h, sheet);
}

int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 30;
    return n;
}

class DriverCapture : public render_tests::GlFixture {
protected:
    int windowWidth() const override { return kTileW; }
    int windowHeight() const override { return kTileH; }
};

TEST_F(DriverCapture, TheDriverShowsThroughTheWindowsOfEveryCar) {
    std::vector<std::vector<uint8_t>> side, behind;
    int cars = 0;
    for (int i = 0;; ++i) {
        FreshScene();
        PhysicsWorld::Ensure();
        VehicleSystem& vehicles = VehicleSystem::Get();
        if (vehicles.templateCount() == 0) {
            ASSERT_TRUE(vehicles.LoadCatalogue((testing_support::SourceDir() / "content" / "cars").string()).ok());
        }
        if (i >= vehicles.templateCount()) break;
        vehicles.onCarBuilt = [](CarController& car) { game::SeatDriver(car); };
        RenderSettings::set_ambientLight(Color(0.45f, 0.47f, 0.55f, 1));
        GameObject* sun = GameObject::Create("Sun");
        sun->transform()->set_rotation(Quaternion::Euler(50, -40, 0));
        RenderSettings::set_sun(sun->AddComponent<Light>());
        CarController* car = vehicles.Spawn(i, Vector3::zero(), Quaternion::identity(), false, false, false);
        ASSERT_NE(car, nullptr);
        const CarTemplate& t = car->params;
        SCOPED_TRACE(t.name);
        car->GetComponent<Rigidbody>()->isKinematic = true;
        Frames(1);
        game::DriverFigure* f = car->GetComponentInChildren<game::DriverFigure>();
        ASSERT_NE(f, nullptr);
        // From the driver's (left) side at head height, and from behind and above as the chase camera sees it.
        const Vector3 head = car->transform()->TransformPoint(CarCockpit(t).head);
        const Vector3 sideAt = head + Vector3(-3.2f, 0.25f, 0.2f);
        const Vector3 behindAt = Vector3(0, t.cabin.center.y + t.cabin.size.y * 0.5f + 1.2f, t.body.center.z - t.body.size.z * 0.5f - 3.5f);
        side.push_back(Shoot(sideAt, head));
        behind.push_back(Shoot(behindAt, head));
        f->gameObject()->SetActive(false);
        const int sideShows = Differing(side.back(), Shoot(sideAt, head));
        const int behindShows = Differing(behind.back(), Shoot(behindAt, head));
        EXPECT_GT(sideShows, kTileW * kTileH / 200) << "seen from the side";
        std::printf("[ measured ] %s: the driver changes %d pixels from the side, %d from behind\n", t.name.c_str(),
                    sideShows, behindShows);
        ++cars;
    }
    ASSERT_GT(cars, 0);

    const std::filesystem::path dir = std::filesystem::current_path() / "driver_shots";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(WriteSheet(side, dir / "drivers_side.png"), "");
    EXPECT_EQ(WriteSheet(behind, dir / "drivers_behind.png"), "");
    std::printf("[ captured ] %s\n", (dir / "drivers_side.png").string().c_str());
}

}  // namespace
