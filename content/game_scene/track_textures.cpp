#include "content/game_scene/track_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "content/levels/level_loader.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "splines/mesh_generator.h"

namespace game {

namespace {

// ---- painting ---------------------------------------------------------------------------------------------------

struct Rgb {
    float r = 0, g = 0, b = 0;
};
Rgb operator*(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Grey(float g) { return {g, g, g}; }

float Fract(float x) { return x - std::floor(x); }
float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// A repeatable hash of a lattice point, 0..1.
float Hash(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0x1000000);
}

// Smooth value noise, 0..1, on a lattice of `cells` x `cells` over the unit square that wraps at 1 both ways, so
// a picture made from it tiles without a seam.
float Noise(float u, float v, int cells, uint32_t seed) {
    const float x = Fract(u) * static_cast<float>(cells), y = Fract(v) * static_cast<float>(cells);
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) { return Hash(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed); };
    const float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// How much of the band [lo, hi] covers the pixel at `t` (pixel size `px`): 1 inside, 0 outside, soft over one
// pixel at the edges so the lines do not crawl when the picture is minified.
float Band(float t, float lo, float hi, float px) {
    const float in = Clamp01((t - lo) / px + 0.5f) * Clamp01((hi - t) / px + 0.5f);
    return in;
}

// Paints a w x h picture; `paint(u, v, x, y)` gives the colour at the pixel centre (u, v) (0..1, v = 0 on the
// bottom row, which is what UV v = 0 samples).
template <class Paint>
std::shared_ptr<engine::Texture2D> Make(const char* name, int w, int h, Paint paint) {
    auto t = std::make_shared<engine::Texture2D>(w, h);
    t->name = name;
    t->wrapMode = engine::TextureWrapMode::Repeat;
    t->filterMode = engine::FilterMode::Trilinear;
    // Painted when first drawn (or read): a run without a window never pays for it.
    t->PaintOnFirstUse([w, h, paint](engine::Texture2D& tex) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
                const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
                const Rgb c = paint(u, v, x, y);
                uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
                p[0] = static_cast<uint8_t>(std::lround(Clamp01(c.r) * 255.0f));
                p[1] = static_cast<uint8_t>(std::lround(Clamp01(c.g) * 255.0f));
                p[2] = static_cast<uint8_t>(std::lround(Clamp01(c.b) * 255.0f));
                p[3] = 255;
            }
        tex.SetPixels32(px);
    });
    return t;
}

// ---- the pictures -----------------------------------------------------------------------------------------------

constexpr Rgb kWhite{0.93f, 0.93f, 0.9f};
constexpr Rgb kYellow{0.98f, 0.78f, 0.1f};

std::shared_ptr<engine::Texture2D> PaintRoad() {
    const int w = 256, h = 256;
    const float pu = 1.0f / w, pv = 1.0f / h;
    return Make("TrackRoad", w, h, [=](float u, float v, int x, int y) {
        const float grain = Hash(x, y, 11) - 0.5f;
        const float g = 0.31f + 0.05f * (Noise(u, v, 32, 12) - 0.5f) + 0.04f * (Noise(u, v, 8, 13) - 0.5f) +
                        0.05f * grain;
        Rgb c{g, g * 1.01f, g * 1.06f};
        // A joint across the road at every tile.
        c = c * (1.0f - 0.35f * std::max(Band(v, -1.5f * pv, 1.5f * pv, pv), Band(v, 1 - 1.5f * pv, 1 + pv, pv)));
        const float paintGrain = 0.94f + 0.08f * grain;
        // Kerbs: red and white blocks, one metre each.
        const float kerb = std::max(Band(u, -pu, 0.035f, pu), Band(u, 0.965f, 1 + pu, pu));
        const bool redBlock = static_cast<int>(std::floor(v * kTrackTileMetres)) % 2 == 0;
        c = Mix(c, (redBlock ? Rgb{0.85f, 0.12f, 0.1f} : kWhite) * paintGrain, kerb);
        // Solid edge lines.
        const float edge = std::max(Band(u, 0.05f, 0.068f, pu), Band(u, 0.932f, 0.95f, pu));
        c = Mix(c, kWhite * paintGrain, edge);
        // Dashed centre line: 3 m of paint, 5 m of gap.
        const float dash = Band(u, 0.492f, 0.508f, pu) * Band(v, 0.0f, 3.0f / kTrackTileMetres, pv);
        c = Mix(c, kWhite * paintGrain, dash);
        return c;
    });
}

std::shared_ptr<engine::Texture2D> PaintWall() {
    const int w = 128, h = 256;
    const float pu = 1.0f / w;
    return Make("TrackWall", w, h, [=](float u, float v, int x, int y) {
        const float grain = 0.95f + 0.1f * Hash(x, y, 21);
        // Chevrons pointing along +V (the way the road runs), four per tile; their tips lead.
        const float phase = Fract(v * 4.0f + std::abs(u - 0.5f) * 0.9f);
        const float white = Band(phase, 0.0f, 0.3f, 4.0f / h * 4.0f);
        Rgb c = Mix(Rgb{0.96f, 0.42f, 0.08f}, Rgb{0.9f, 0.88f, 0.84f}, white) * grain;
        const float trim = std::max(Band(u, -pu, 0.07f, pu), Band(u, 0.93f, 1 + pu, pu));
        return Mix(c, Grey(0.16f) * grain, trim);
    });
}

std::shared_ptr<engine::Texture2D> PaintLoop() {
    const int w = 256, h = 256;
    const float pu = 1.0f / w, pv = 1.0f / h;
    return Make("TrackLoop", w, h, [=](float u, float v, int x, int y) {
        const float grain = Hash(x, y, 31) - 0.5f;
        const float k = 1.0f + 0.08f * (Noise(u, v, 16, 32) - 0.5f) + 0.06f * grain;
        Rgb c = Rgb{0.12f, 0.4f, 0.92f} * k;
        // A faint band across every metre.
        c = Mix(c, Rgb{0.3f, 0.58f, 1.0f} * k, 0.5f * Band(Fract(v * kTrackTileMetres), 0.0f, 0.06f, pv * 8));
        const float edge = std::max(Band(u, 0.03f, 0.07f, pu), Band(u, 0.93f, 0.97f, pu));
        c = Mix(c, kYellow * k, edge);
        // White arrows down the middle, two per tile.
        const float inMiddle = Band(u, 0.3f, 0.7f, pu);
        const float phase = Fract(v * 2.0f + std::abs(u - 0.5f) * 1.2f);
        c = Mix(c, kWhite * k, inMiddle * Band(phase, 0.0f, 0.1f, pv * 2));
        return c;
    });
}

std::shared_ptr<engine::Texture2D> PaintTube() {
    const int w = 256, h = 256;
    const float pu = 1.0f / w, pv = 1.0f / h;
    return Make("TrackTube", w, h, [=](float u, float v, int x, int y) {
        const float k = 1.0f + 0.08f * (Noise(u, v, 16, 41) - 0.5f) + 0.05f * (Hash(x, y, 42) - 0.5f);
        Rgb c = Rgb{0.48f, 0.18f, 0.74f} * k;
        // Rings every 2 m.
        c = Mix(c, Rgb{0.74f, 0.48f, 0.98f} * k, Band(Fract(v * 4.0f), 0.0f, 0.12f, pv * 4));
        c = Mix(c, kYellow * k, Band(u, 0.49f, 0.51f, pu));
        const float rim = std::max(Band(u, -pu, 0.03f, pu), Band(u, 0.97f, 1 + pu, pu));
        return Mix(c, Rgb{0.2f, 0.9f, 1.0f} * k, rim);
    });
}

std::shared_ptr<engine::Texture2D> PaintPlatform() {
    const int w = 256, h = 256;
    const float pu = 1.0f / w, pv = 1.0f / h;
    return Make("TrackPlatform", w, h, [=](float u, float v, int x, int y) {
        const bool light = (u < 0.5f) != (v < 0.5f);
        const float k = 1.0f + 0.1f * (Noise(u, v, 16, 51) - 0.5f) + 0.06f * (Hash(x, y, 52) - 0.5f);
        Rgb c = (light ? Rgb{0.78f, 0.78f, 0.74f} : Rgb{0.3f, 0.31f, 0.34f}) * k;
        // Seams between the plates.
        const float seam = std::max({Band(Fract(u * 2 + 0.5f * pu), 0, 1.5f * pu * 2, pu * 2),
                                     Band(Fract(v * 2 + 0.5f * pv), 0, 1.5f * pv * 2, pv * 2)});
        return Mix(c, Grey(0.12f), 0.7f * seam);
    });
}

// The landing deck's top, mapped once over the face: U along the deck (the car arrives at U = 0), V across.
// Painted for a deck about 2.25 times longer than wide (the levels' decks are 60 x 26 to 60 x 30 m).
std::shared_ptr<engine::Texture2D> PaintLanding() {
    const int w = 512, h = 256;
    const float aspect = 2.25f;
    const float px = 1.0f / h;
    return Make("TrackLanding", w, h, [=](float u, float v, int x, int y) {
        const float X = u * aspect, Y = v;  // in deck widths
        const float k = 1.0f + 0.1f * (Noise(u, v, 24, 61) - 0.5f) + 0.05f * (Hash(x, y, 62) - 0.5f);
        Rgb c = Rgb{0.6f, 0.58f, 0.54f} * k;
        // Target: a red bull's-eye in white rings, two thirds of the way along.
        const float r = std::hypot(X - aspect * 0.62f, Y - 0.5f);
        c = Mix(c, Rgb{0.88f, 0.16f, 0.12f} * k, Band(r, -1.0f, 0.08f, px));
        c = Mix(c, kWhite * k, std::max(Band(r, 0.18f, 0.21f, px), Band(r, 0.32f, 0.35f, px)));
        // A chequered band across the end the car arrives from.
        const float band = Band(X, 0.1f, 0.34f, px);
        const bool dark = (static_cast<int>(std::floor(X * 12)) + static_cast<int>(std::floor(Y * 12))) % 2 == 0;
        c = Mix(c, (dark ? Grey(0.08f) : kWhite) * k, band);
        // Hazard border.
        const float edgeDist = std::min({X, aspect - X, Y, 1 - Y});
        const float border = Band(edgeDist, -1.0f, 0.045f, px);
        const bool yellow = Fract((X + Y) * 14.0f) < 0.5f;
        return Mix(c, (yellow ? kYellow : Grey(0.07f)) * k, border);
    });
}

std::shared_ptr<engine::Texture2D> PaintConcrete() {
    return Make("TrackConcrete", 128, 128, [](float u, float v, int x, int y) {
        const float stain = Noise(u, v, 4, 71);
        const float g = 0.66f + 0.08f * (Noise(u, v, 16, 72) - 0.5f) + 0.06f * (Hash(x, y, 73) - 0.5f) -
                        0.12f * Clamp01((stain - 0.55f) * 3.0f);
        return Rgb{g, g * 0.99f, g * 0.96f};
    });
}

// Blades: a light, mostly neutral picture that the ground's two greens are multiplied by.
std::shared_ptr<engine::Texture2D> PaintGrass() {
    return Make("TrackGrass", 256, 256, [](float u, float v, int x, int y) {
        // Blades: noise stretched along one axis, plus single-pixel speckles.
        const float blades = Noise(u * 1.0f, v, 96, 81) * 0.6f + Noise(u, v, 48, 82) * 0.4f;
        const float speck = Hash(x, y, 83);
        const float k = 0.72f + 0.3f * blades + 0.12f * (speck - 0.5f);
        const float dry = Clamp01((Noise(u, v, 8, 84) - 0.6f) * 3.0f);
        return Mix(Rgb{k * 0.95f, k, k * 0.9f}, Rgb{k * 1.1f, k * 1.02f, k * 0.78f}, dry);
    });
}

// Large soft patches (the mask of the ground's two greens), red channel 0..1.
std::shared_ptr<engine::Texture2D> PaintGrassPatches() {
    return Make("TrackGrassPatches", 128, 128, [](float u, float v, int, int) {
        const float n = Noise(u, v, 4, 91) * 0.65f + Noise(u, v, 8, 92) * 0.35f;
        const float m = Clamp01((n - 0.3f) * 2.5f);
        return Grey(m);
    });
}

std::shared_ptr<engine::Material> Standard(const char* name, std::shared_ptr<engine::Texture2D> tex,
                                           float gloss, float shininess) {
    auto m = std::make_shared<engine::Material>(engine::shaders::kStandard);
    m->name = name;
    m->set_color(engine::Color::white());
    m->set_mainTexture(std::move(tex));
    m->SetColor("_SpecColor", engine::Color(gloss, gloss, gloss, 1));
    m->SetFloat("_Shininess", shininess);
    return m;
}

std::string LookOf(const PieceDef& p) {
    if (!p.look.empty()) return p.look;
    switch (p.kind) {
        case PieceKind::Loop: return "loop";
        case PieceKind::Tube: return "tube";
        case PieceKind::Platform: return "platform";
        default: return "road";
    }
}

// Metres across a piece's driving surface (a tube's: the length of its arc).
float AcrossMetres(const PieceDef& p) {
    if (p.kind == PieceKind::Tube) return p.radius * p.arc * engine::Mathf::Deg2Rad;
    return p.width;
}

// Texture scale of a piece's generator channel: x times the slice's U (0..1 across), y per metre along.
engine::Vector2 TextureScaleFor(const PieceDef& p, const std::string& look) {
    if (look == "platform") {
        const float across = std::max(1.0f, std::round(AcrossMetres(p) / kPlatformTileMetres));
        return {across, 1.0f / kPlatformTileMetres};
    }
    if (look == "ground") {
        const float across = std::max(1.0f, std::round(AcrossMetres(p) / kGroundTileMetres));
        return {across, 1.0f / kGroundTileMetres};
    }
    return {1.0f, 1.0f / kTrackTileMetres};
}

// One face of a box: centre c, axes a (U) and b (V) with half sizes, normal n; UV = (su, sv) x the 0..1 face
// coordinates plus (ou, ov).
void AddFace(engine::Mesh& m, std::vector<uint32_t>& tris, const engine::Vector3& c, const engine::Vector3& a,
             const engine::Vector3& b, const engine::Vector3& n, engine::Vector2 uvScale) {
    const auto base = static_cast<uint32_t>(m.vertices.size());
    const engine::Vector3 corners[4] = {c - a - b, c + a - b, c + a + b, c - a + b};
    const engine::Vector2 uvs[4] = {{0, 0}, {uvScale.x, 0}, {uvScale.x, uvScale.y}, {0, uvScale.y}};
    for (int i = 0; i < 4; ++i) {
        m.vertices.push_back(corners[i]);
        m.normals.push_back(n);
        m.uv.push_back(uvs[i]);
    }
    // Front faces wind so that the cross product of their first two edges points along the normal.
    const engine::Vector3 fn = engine::Vector3::Cross(corners[1] - corners[0], corners[2] - corners[0]);
    if (engine::Vector3::Dot(fn, n) >= 0)
        tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    else
        tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

}  // namespace

const TrackTextureSet& TrackTextures() {
    static const TrackTextureSet set = [] {
        TrackTextureSet s;
        s.road = PaintRoad();
        s.wall = PaintWall();
        s.loop = PaintLoop();
        s.tube = PaintTube();
        s.platform = PaintPlatform();
        s.landing = PaintLanding();
        s.concrete = PaintConcrete();
        s.grass = PaintGrass();
        s.grassPatches = PaintGrassPatches();
        return s;
    }();
    return set;
}

const TrackMaterials& SharedTrackMaterials() {
    static const TrackMaterials mats = [] {
        const TrackTextureSet& t = TrackTextures();
        TrackMaterials m;
        m.road = Standard("TrackRoad", t.road, 0.22f, 0.25f);
        m.wall = Standard("TrackWall", t.wall, 0.35f, 0.4f);
        m.loop = Standard("TrackLoop", t.loop, 0.5f, 0.6f);
        m.tube = Standard("TrackTube", t.tube, 0.5f, 0.6f);
        m.platform = Standard("TrackPlatform", t.platform, 0.25f, 0.3f);
        m.landing = Standard("TrackLanding", t.landing, 0.25f, 0.3f);
        m.concrete = Standard("TrackConcrete", t.concrete, 0.1f, 0.2f);
        m.soil = Standard("TrackSoil", t.concrete, 0.05f, 0.1f);
        m.soil->set_color(engine::Color(0.55f, 0.4f, 0.27f, 1));
        // The ground: two greens mixed by large patches, times the blades.
        m.ground = std::make_shared<engine::Material>(engine::shaders::kTrack);
        m.ground->name = "TrackGround";
        m.ground->SetColor("_ColorA", engine::Color(0.25f, 0.45f, 0.18f, 1));
        m.ground->SetColor("_ColorB", engine::Color(0.45f, 0.55f, 0.24f, 1));
        m.ground->SetTexture("_MaskTex", t.grassPatches);
        const float patch = 1.0f / static_cast<float>(kGroundPatchTiles);
        m.ground->SetVector("_MaskTex_ST", engine::Vector4(patch, patch, 0, 0));
        m.ground->set_mainTexture(t.grass);
        m.ground->SetFloat("_AlbedoStrength", 0.25f);  // the blades at full strength
        m.ground->SetColor("_SpecColor", engine::Color(0, 0, 0, 1));
        return m;
    }();
    return mats;
}

std::shared_ptr<engine::Material> SurfaceMaterialFor(const std::string& look) {
    const TrackMaterials& m = SharedTrackMaterials();
    if (look == "loop") return m.loop;
    if (look == "tube") return m.tube;
    if (look == "platform") return m.platform;
    if (look == "ground") return m.ground;
    return m.road;
}

std::shared_ptr<engine::Material> SideMaterialFor(const std::string& look) {
    const TrackMaterials& m = SharedTrackMaterials();
    if (look == "tube" || look == "platform") return m.concrete;
    if (look == "ground") return m.soil;
    return m.wall;
}

std::shared_ptr<engine::Mesh> MakeDeckMesh(const engine::Vector3& size, float sideTileMetres) {
    using engine::Vector3;
    auto m = std::make_shared<engine::Mesh>("Deck");
    const Vector3 h = size * 0.5f;
    const float t = std::max(0.01f, sideTileMetres);
    std::vector<uint32_t> top, sides;
    AddFace(*m, top, {0, h.y, 0}, {h.x, 0, 0}, {0, 0, h.z}, Vector3::up(), {1, 1});
    AddFace(*m, sides, {0, -h.y, 0}, {h.x, 0, 0}, {0, 0, h.z}, Vector3::down(), {size.x / t, size.z / t});
    AddFace(*m, sides, {h.x, 0, 0}, {0, 0, h.z}, {0, h.y, 0}, Vector3::right(), {size.z / t, size.y / t});
    AddFace(*m, sides, {-h.x, 0, 0}, {0, 0, h.z}, {0, h.y, 0}, Vector3::left(), {size.z / t, size.y / t});
    AddFace(*m, sides, {0, 0, h.z}, {h.x, 0, 0}, {0, h.y, 0}, Vector3::forward(), {size.x / t, size.y / t});
    AddFace(*m, sides, {0, 0, -h.z}, {h.x, 0, 0}, {0, h.y, 0}, Vector3::back(), {size.x / t, size.y / t});
    m->SetTriangles(std::move(top), 0);
    m->SetTriangles(std::move(sides), 1);
    m->RecalculateBounds();
    return m;
}

void ApplyTrackLook(engine::GameObject* levelTemplate, const LevelDefinition& def) {
    if (!levelTemplate) return;
    engine::Transform* root = levelTemplate->transform();
    if (engine::Transform* pieces = root->Find("Pieces")) {
        const int n = std::min(pieces->childCount(), static_cast<int>(def.pieces.size()));
        for (int i = 0; i < n; ++i) {
            engine::GameObject* go = pieces->GetChild(i)->gameObject();
            const PieceDef& p = def.pieces[static_cast<size_t>(i)];
            const std::string look = LookOf(p);
            if (auto* r = go->GetComponent<engine::MeshRenderer>())
                r->sharedMaterials = {SurfaceMaterialFor(look), SideMaterialFor(look)};
            auto* gen = go->GetComponent<engine::MeshGenerator>();
            engine::MeshChannel* ch = gen ? gen->GetChannel(0) : nullptr;
            if (!ch) continue;
            const engine::Vector2 scale = TextureScaleFor(p, look);
            if (ch->textureScale == scale) continue;
            ch->textureScale = scale;
            if (!gen->Rebuild()) engine::Log::Error("{}: pieces[{}]: {}", def.file, i, gen->lastError());
        }
    }
    if (engine::Transform* deck = root->Find("LandingPlatform")) {
        auto* filter = deck->gameObject()->GetComponent<engine::MeshFilter>();
        auto* r = deck->gameObject()->GetComponent<engine::MeshRenderer>();
        if (filter && r) {
            const TrackMaterials& m = SharedTrackMaterials();
            filter->sharedMesh = MakeDeckMesh(def.landing.platform.size, kPlatformTileMetres);
            r->sharedMaterials = {m.landing, m.concrete};
        }
    }
}

}  // namespace game
