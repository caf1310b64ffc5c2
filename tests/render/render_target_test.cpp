// Cameras drawn into render targets and read back: colours, several cameras with their own culling masks and
// viewports, back-face culling, material overrides that leave the shared material alone, PNG round trips and
// batching of many meshes.
#include <gtest/gtest.h>

#include <memory>

#include "content/demo/demo_scene.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "gl_fixture.h"

namespace {

using namespace engine;
using render_tests::Near;
using render_tests::Str;

std::shared_ptr<Material> Unlit(const Color& c) {
    auto m = std::make_shared<Material>(shaders::kUnlit);
    m->set_color(c);
    return m;
}

GameObject* MeshObject(std::shared_ptr<Mesh> mesh, std::vector<std::shared_ptr<Material>> mats, const Vector3& pos,
                       int layer = 0) {
    GameObject* go = GameObject::Create("Mesh");
    go->set_layer(layer);
    go->transform()->set_position(pos);
    go->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
    go->AddComponent<MeshRenderer>()->sharedMaterials = std::move(mats);
    return go;
}

// A camera at `pos` looking at the origin, clearing to `background`, drawing into a new target.
Camera* TargetCamera(const Vector3& pos, const Color& background, int size = 256) {
    GameObject* go = GameObject::Create("Camera");
    go->transform()->set_position(pos);
    go->transform()->LookAt(Vector3::zero());
    auto* cam = go->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = background;
    cam->targetTexture = std::make_shared<RenderTexture>(size, size, 24);
    return cam;
}

std::shared_ptr<Texture2D> Read(RenderTexture& rt) {
    auto t = std::make_shared<Texture2D>(rt.width(), rt.height());
    RenderTexture::set_active(&rt);
    EXPECT_TRUE(t->ReadPixels(Rect(0, 0, static_cast<float>(rt.width()), static_cast<float>(rt.height())), 0, 0));
    RenderTexture::set_active(nullptr);
    return t;
}

// Two quads side by side in the XY plane facing -Z (towards a camera on the -Z side): sub-mesh 0 the left one,
// sub-mesh 1 the right one.
std::shared_ptr<Mesh> TwoSlotQuads() {
    auto m = std::make_shared<Mesh>("two slots");
    m->vertices = {{-2, -1, 0}, {-2, 1, 0}, {0, 1, 0}, {0, -1, 0}, {0, -1, 0}, {0, 1, 0}, {2, 1, 0}, {2, -1, 0}};
    m->normals.assign(8, Vector3::back());
    m->SetTriangles({0, 1, 2, 0, 2, 3}, 0);
    m->SetTriangles({4, 5, 6, 4, 6, 7}, 1);
    m->RecalculateBounds();
    return m;
}

using RenderTargetTest = render_tests::GlFixture;

TEST_F(RenderTargetTest, CameraIntoTargetReadsBackMeshAndBackground) {
    Camera* cam = TargetCamera(Vector3(0, 0, -5), Color(0, 0, 1, 1));
    MeshObject(Mesh::Cube(2), {Unlit(Color(1, 0, 0, 1))}, Vector3::zero());
    Frames(1);
    ASSERT_TRUE(cam->targetTexture->IsCreated());
    auto t = Read(*cam->targetTexture);
    EXPECT_TRUE(Near(t->GetPixel32(128, 128), 255, 0, 0)) << Str(t->GetPixel32(128, 128));
    for (auto [x, y] : {std::pair{2, 2}, {253, 2}, {2, 253}, {253, 253}})
        EXPECT_TRUE(Near(t->GetPixel32(x, y), 0, 0, 255)) << x << "," << y << " " << Str(t->GetPixel32(x, y));
    // The cube's front face, 4 units away under a 60 degree view, spans about 43% of the picture.
    int red = 0;
    for (int x = 0; x < 256; ++x) red += Near(t->GetPixel32(x, 128), 255, 0, 0) ? 1 : 0;
    EXPECT_NEAR(red, 256 * 0.433, 6);

    // Camera::Render draws at once, also for a disabled camera.
    cam->set_enabled(false);
    cam->backgroundColor = Color(0, 1, 0, 1);
    ASSERT_TRUE(cam->Render());
    auto again = Read(*cam->targetTexture);
    EXPECT_TRUE(Near(again->GetPixel32(2, 2), 0, 255, 0)) << Str(again->GetPixel32(2, 2));
}

TEST_F(RenderTargetTest, SeveralCamerasKeepTheirCullingMasksAndViewports) {
    Camera* a = TargetCamera(Vector3(0, 0, -5), Color(0, 0, 0, 1));
    Camera* b = TargetCamera(Vector3(0, 0, -5), Color(0, 0, 0, 1), 128);
    a->cullingMask = 1 << 0;
    b->cullingMask = 1 << 8;
    b->rect = Rect(0.5f, 0, 0.5f, 1);  // the right half of its target only
    MeshObject(Mesh::Cube(2), {Unlit(Color(1, 0, 0, 1))}, Vector3::zero(), 0);
    MeshObject(Mesh::Sphere(1.2f), {Unlit(Color(0, 1, 0, 1))}, Vector3::zero(), 8);
    Frames(1);
    auto ta = Read(*a->targetTexture);
    auto tb = Read(*b->targetTexture);
    EXPECT_TRUE(Near(ta->GetPixel32(128, 128), 255, 0, 0)) << Str(ta->GetPixel32(128, 128));
    // Camera b's view is 64 x 128 pixels at x 64..127: the sphere sits in its middle; the left half is untouched
    // (a fresh target is transparent black).
    EXPECT_TRUE(Near(tb->GetPixel32(96, 64), 0, 255, 0)) << Str(tb->GetPixel32(96, 64));
    EXPECT_TRUE(Near(tb->GetPixel32(66, 4), 0, 0, 0)) << Str(tb->GetPixel32(66, 4));
    EXPECT_EQ(tb->GetPixel32(30, 64).a, 0) << Str(tb->GetPixel32(30, 64));
    EXPECT_GE(renderer_->lastFrameStats().cameras, 2);
}

TEST_F(RenderTargetTest, BackFacesAreCulledAndMirroredObjectsStayVisible) {
    struct Case {
        const char* what;
        Vector3 cameraPos;
        Vector3 scale;
        bool doubleSided;
        bool drawn;
    } cases[] = {
        {"plane seen from above", Vector3(0, 5, -0.01f), Vector3::one(), false, true},
        {"plane seen from below", Vector3(0, -5, -0.01f), Vector3::one(), false, false},
        {"double-sided plane from below", Vector3(0, -5, -0.01f), Vector3::one(), true, true},
        {"mirrored plane from above", Vector3(0, 5, -0.01f), Vector3(-1, 1, 1), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScene();
        Camera* cam = TargetCamera(c.cameraPos, Color(0, 0, 1, 1), 64);
        auto mat = Unlit(Color(1, 1, 0, 1));
        mat->doubleSided = c.doubleSided;
        GameObject* plane = MeshObject(Mesh::Plane(4, 4), {mat}, Vector3::zero());
        plane->transform()->set_localScale(c.scale);
        Frames(1);
        auto t = Read(*cam->targetTexture);
        if (c.drawn)
            EXPECT_TRUE(Near(t->GetPixel32(32, 32), 255, 255, 0)) << Str(t->GetPixel32(32, 32));
        else
            EXPECT_TRUE(Near(t->GetPixel32(32, 32), 0, 0, 255)) << Str(t->GetPixel32(32, 32));
    }
}

TEST_F(RenderTargetTest, LitFaceTowardsTheLightIsBrighterThanTheShadedOne) {
    Camera* cam = TargetCamera(Vector3(0, 0, -5), Color(0, 0, 0, 1), 64);
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->set_rotation(Quaternion::Euler(0, 0, 0));  // shining along +Z, onto the front face
    RenderSettings::set_sun(sun->AddComponent<Light>());
    RenderSettings::set_ambientLight(Color(0.2f, 0.2f, 0.2f, 1));
    auto lit = std::make_shared<Material>(shaders::kStandard);
    lit->set_color(Color(1, 1, 1, 1));
    MeshObject(Mesh::Cube(2), {lit}, Vector3::zero());
    Frames(1);
    const Color32 front = Read(*cam->targetTexture)->GetPixel32(32, 32);
    sun->transform()->set_rotation(Quaternion::Euler(0, 180, 0));  // now from behind the cube
    Frames(1);
    const Color32 back = Read(*cam->targetTexture)->GetPixel32(32, 32);
    EXPECT_GT(front.r, 200) << Str(front);
    EXPECT_NEAR(back.r, 51, 8) << Str(back);  // ambient only
}

TEST_F(RenderTargetTest, OverridesChangeOneRendererOrSlotWithoutCopyingTheSharedMaterial) {
    Camera* cam = TargetCamera(Vector3(0, 0, -6), Color(0, 0, 0, 1));
    auto shared = Unlit(Color(1, 0, 0, 1));
    GameObject* top = MeshObject(TwoSlotQuads(), {shared, shared}, Vector3(0, 1.2f, 0));
    GameObject* bottom = MeshObject(TwoSlotQuads(), {shared, shared}, Vector3(0, -1.2f, 0));
    auto* topR = top->GetComponent<MeshRenderer>();
    auto* bottomR = bottom->GetComponent<MeshRenderer>();
    MaterialPropertyBlock green;
    green.SetColor("_Color", Color(0, 1, 0, 1));
    topR->SetPropertyBlock(green);  // the whole top renderer
    MaterialPropertyBlock blue;
    blue.SetColor("_Color", Color(0, 0, 1, 1));
    bottomR->SetPropertyBlock(blue, 1);  // only the right slot of the bottom one
    Frames(1);
    auto t = Read(*cam->targetTexture);
    // Quads 2 units wide at 6 units under 60 degrees: x 128 +- 64, rows 128 +- 26 .. 128 +- 69.
    const int up = 128 + 47, down = 128 - 47;
    EXPECT_TRUE(Near(t->GetPixel32(100, up), 0, 255, 0)) << Str(t->GetPixel32(100, up));
    EXPECT_TRUE(Near(t->GetPixel32(156, up), 0, 255, 0)) << Str(t->GetPixel32(156, up));
    EXPECT_TRUE(Near(t->GetPixel32(100, down), 255, 0, 0)) << Str(t->GetPixel32(100, down));
    EXPECT_TRUE(Near(t->GetPixel32(156, down), 0, 0, 255)) << Str(t->GetPixel32(156, down));
    EXPECT_EQ(shared->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(topR->sharedMaterials[0].get(), shared.get());
    EXPECT_EQ(bottomR->sharedMaterials[1].get(), shared.get());

    // A slot block wins over the renderer block; clearing the blocks brings the shared colour back.
    MaterialPropertyBlock white;
    white.SetColor("_Color", Color(1, 1, 1, 1));
    topR->SetPropertyBlock(white, 0);
    Frames(1);
    t = Read(*cam->targetTexture);
    EXPECT_TRUE(Near(t->GetPixel32(100, up), 255, 255, 255)) << Str(t->GetPixel32(100, up));
    EXPECT_TRUE(Near(t->GetPixel32(156, up), 0, 255, 0)) << Str(t->GetPixel32(156, up));
    topR->SetPropertyBlock(MaterialPropertyBlock{});
    topR->SetPropertyBlock(MaterialPropertyBlock{}, 0);
    Frames(1);
    t = Read(*cam->targetTexture);
    EXPECT_TRUE(Near(t->GetPixel32(100, up), 255, 0, 0)) << Str(t->GetPixel32(100, up));
    EXPECT_TRUE(Near(t->GetPixel32(156, up), 255, 0, 0)) << Str(t->GetPixel32(156, up));
}

// Meshes small enough for 16-bit indices and one that needs 32 (its quads' vertices sit past 65536): each
// sub-mesh draws its own triangles either way.
TEST_F(RenderTargetTest, SubMeshesDrawTheirOwnTrianglesWithShortAndLongIndices) {
    Camera* cam = TargetCamera(Vector3(0, 0, -6), Color(0, 0, 0, 1));
    auto big = std::make_shared<Mesh>("past 16 bits");
    const auto pad = static_cast<uint32_t>(70000);
    big->vertices.assign(pad, Vector3(0, 0, 50));  // unused, behind the quads
    auto quads = TwoSlotQuads();
    big->vertices.insert(big->vertices.end(), quads->vertices.begin(), quads->vertices.end());
    big->normals.assign(big->vertices.size(), Vector3::back());
    for (int s = 0; s < 2; ++s) {
        std::vector<uint32_t> tris = quads->GetTriangles(s);
        for (uint32_t& i : tris) i += pad;
        big->SetTriangles(std::move(tris), s);
    }
    big->RecalculateBounds();
    MeshObject(TwoSlotQuads(), {Unlit(Color(1, 0, 0, 1)), Unlit(Color(0, 1, 0, 1))}, Vector3(0, 1.2f, 0));
    MeshObject(big, {Unlit(Color(0, 0, 1, 1)), Unlit(Color(1, 1, 0, 1))}, Vector3(0, -1.2f, 0));
    Frames(1);
    auto t = Read(*cam->targetTexture);
    const int up = 128 + 47, down = 128 - 47;
    EXPECT_TRUE(Near(t->GetPixel32(100, up), 255, 0, 0)) << Str(t->GetPixel32(100, up));
    EXPECT_TRUE(Near(t->GetPixel32(156, up), 0, 255, 0)) << Str(t->GetPixel32(156, up));
    EXPECT_TRUE(Near(t->GetPixel32(100, down), 0, 0, 255)) << Str(t->GetPixel32(100, down));
    EXPECT_TRUE(Near(t->GetPixel32(156, down), 255, 255, 0)) << Str(t->GetPixel32(156, down));
}

TEST_F(RenderTargetTest, TexturedMaterialSamplesItsScaledTexture) {
    Camera* cam = TargetCamera(Vector3(0, 0, -5), Color(0, 0, 0, 1), 128);
    // Left half red, right half white; with _MainTex_ST tiling twice the quad shows red, white, red, white.
    auto tex = std::make_shared<Texture2D>(2, 1);
    tex->filterMode = FilterMode::Point;
    tex->SetPixel(0, 0, Color(1, 0, 0, 1));
    tex->SetPixel(1, 0, Color(1, 1, 1, 1));
    tex->Apply();
    auto mat = Unlit(Color(1, 1, 1, 1));
    mat->set_mainTexture(tex);
    mat->set_mainTextureScale(Vector2(2, 1));
    auto quad = std::make_shared<Mesh>("quad");
    quad->vertices = {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}};
    quad->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    quad->SetTriangles({0, 1, 2, 0, 2, 3}, 0);
    quad->RecalculateBounds();
    MeshObject(quad, {mat}, Vector3::zero());
    Frames(1);
    auto t = Read(*cam->targetTexture);
    // The quad covers x 64 +- 55; its quarters centre near 64 -+ 41 and 64 -+ 14.
    EXPECT_TRUE(Near(t->GetPixel32(23, 64), 255, 0, 0)) << Str(t->GetPixel32(23, 64));
    EXPECT_TRUE(Near(t->GetPixel32(50, 64), 255, 255, 255)) << Str(t->GetPixel32(50, 64));
    EXPECT_TRUE(Near(t->GetPixel32(78, 64), 255, 0, 0)) << Str(t->GetPixel32(78, 64));
    EXPECT_TRUE(Near(t->GetPixel32(105, 64), 255, 255, 255)) << Str(t->GetPixel32(105, 64));
}

TEST_F(RenderTargetTest, CaptureAtAnySizeSavesAndLoadsAsPng) {
    testing_support::TempDir dir;
    for (auto [w, h] : {std::pair{256, 256}, {97, 33}}) {
        FreshScene();
        GameObject* go = GameObject::Create("Camera");
        go->transform()->set_position(Vector3(0, 0, -5));
        auto* cam = go->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color(0.2f, 0.4f, 0.6f, 1);
        cam->targetTexture = std::make_shared<RenderTexture>(w, h, 16);
        MeshObject(Mesh::Cube(1), {Unlit(Color(1, 1, 1, 1))}, Vector3::zero());
        ASSERT_TRUE(cam->Render());
        auto t = Read(*cam->targetTexture);
        const std::string path = (dir.path() / ("capture" + std::to_string(w) + ".png")).string();
        ASSERT_EQ(t->SavePNG(path), "");
        auto loaded = Texture2D::Load(path);
        ASSERT_TRUE(loaded.texture) << loaded.error;
        ASSERT_EQ(loaded.texture->width(), w);
        ASSERT_EQ(loaded.texture->height(), h);
        EXPECT_EQ(loaded.texture->pixels(), t->pixels());
        EXPECT_TRUE(Near(loaded.texture->GetPixel32(0, 0), 51, 102, 153, 2)) << Str(loaded.texture->GetPixel32(0, 0));
        EXPECT_TRUE(Near(loaded.texture->GetPixel32(w / 2, h / 2), 255, 255, 255)) << w;
    }
    // A folder that does not exist is an error naming the path, not a crash.
    Texture2D small(4, 4);
    std::string err = small.SavePNG((dir.path() / "missing" / "x.png").string());
    EXPECT_NE(err.find("missing"), std::string::npos) << err;
}

TEST_F(RenderTargetTest, ManyMeshesOfFewMaterialsBatchIntoFewDrawCalls) {
    game::BuildManyMeshesScene(2000, 20);
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    cam->targetTexture = std::make_shared<RenderTexture>(256, 256, 24);
    Frames(1);
    const RenderStats& s = renderer_->lastFrameStats();
    EXPECT_GT(s.meshItems, 1000);  // most of the grid is in view
    EXPECT_LE(s.drawCalls, 100) << s.meshItems << " items";
    EXPECT_GT(s.triangles, s.meshItems * 12);
}

}  // namespace
