// How the shipped levels look: painted track pictures that tile, stripes that run along the road, one shared
// material per look on every piece of both levels, a landing deck with its own top, and intro flights that show
// the ramp, the loop and the landing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "content/game_scene/track_textures.h"
#include "content/levels/level_loader.h"
#include "engine/core/transform.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "session/session_fixture.h"
#include "game/track_fx/scenery.h"
#include "splines/mesh_generator.h"

namespace levels_test {
namespace {

namespace fs = std::filesystem;
using engine::Vector3;

float Luma(const engine::Texture2D& t, int x, int y) {
    const engine::Color c = t.GetPixel(x, y);
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// Mean colour difference between two columns (or rows) of a picture.
float ColumnDiff(const engine::Texture2D& t, int a, int b) {
    float d = 0;
    for (int y = 0; y < t.height(); ++y) d += std::abs(Luma(t, a, y) - Luma(t, b, y));
    return d / static_cast<float>(t.height());
}
float RowDiff(const engine::Texture2D& t, int a, int b) {
    float d = 0;
    for (int x = 0; x < t.width(); ++x) d += std::abs(Luma(t, x, a) - Luma(t, x, b));
    return d / static_cast<float>(t.width());
}

TEST(TrackTextures, PicturesArePaintedOnceAndNoiseTilesWithoutSeams) {
    const game::TrackTextureSet& set = game::TrackTextures();
    EXPECT_EQ(&set, &game::TrackTextures()) << "painted once per process";
    const std::shared_ptr<engine::Texture2D> all[] = {set.road,     set.wall,    set.loop,     set.tube,
                                                      set.platform, set.landing, set.concrete, set.grass,
                                                      set.grassPatches};
    for (const auto& t : all) {
        ASSERT_NE(t, nullptr);
        SCOPED_TRACE(t->name);
        auto pow2 = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
        EXPECT_TRUE(pow2(t->width()) && pow2(t->height())) << "mip-mapped by the renderer";
        EXPECT_EQ(t->wrapMode, engine::TextureWrapMode::Repeat);
    }
    // The noise pictures (the patterned ones have their lines and bands at the wrap on purpose): across the wrap
    // the picture changes no more than between neighbouring pixels inside it.
    for (const auto& t : {set.concrete, set.grass, set.grassPatches}) {
        SCOPED_TRACE(t->name);
        const int w = t->width(), h = t->height();
        const float inside = std::max(ColumnDiff(*t, w / 2, w / 2 + 1), RowDiff(*t, h / 2, h / 2 + 1));
        EXPECT_LE(ColumnDiff(*t, w - 1, 0), inside * 2.5f + 0.02f);
        EXPECT_LE(RowDiff(*t, h - 1, 0), inside * 2.5f + 0.02f);
    }
}

TEST(TrackTextures, RoadLinesRunAlongTheRoad) {
    const engine::Texture2D& road = *game::TrackTextures().road;
    const int w = road.width(), h = road.height();
    auto column = [&](float u) {
        float lo = 1, hi = 0;
        for (int y = 0; y < h; ++y) {
            const float l = Luma(road, static_cast<int>(u * static_cast<float>(w)), y);
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
        return std::pair{lo, hi};
    };
    // U runs across the road, V along it: an edge line is bright the whole way along, the centre line is dashed
    // (bright and dark along V), a lane is dark asphalt the whole way.
    const auto edge = column(0.06f), centre = column(0.5f), lane = column(0.25f);
    EXPECT_GT(edge.first, 0.7f) << "solid edge line";
    EXPECT_GT(centre.second, 0.7f) << "centre dashes";
    EXPECT_LT(centre.first, 0.4f) << "gaps between the dashes";
    EXPECT_LT(lane.second, 0.45f) << "asphalt";
}

TEST(TrackTextures, DeckMeshHasItsTopAsTheFirstSlot) {
    auto m = game::MakeDeckMesh({60, 1, 26}, 4);
    ASSERT_EQ(m->subMeshCount(), 2);
    EXPECT_EQ(m->GetTriangles(0).size(), 6u);
    EXPECT_EQ(m->GetTriangles(1).size(), 30u);
    for (uint32_t i : m->GetTriangles(0)) {
        EXPECT_FLOAT_EQ(m->vertices[i].y, 0.5f);
        EXPECT_EQ(m->normals[i], Vector3::up());
        EXPECT_TRUE(m->uv[i].x >= 0 && m->uv[i].x <= 1 && m->uv[i].y >= 0 && m->uv[i].y <= 1);
    }
    // Every triangle faces the way its normal says (the renderer culls back faces).
    for (int s = 0; s < 2; ++s) {
        const auto& t = m->GetTriangles(s);
        for (size_t k = 0; k < t.size(); k += 3) {
            const Vector3 fn = Vector3::Cross(m->vertices[t[k + 1]] - m->vertices[t[k]],
                                              m->vertices[t[k + 2]] - m->vertices[t[k]]);
            EXPECT_GT(Vector3::Dot(fn, m->normals[t[k]]), 0.0f);
        }
    }
    EXPECT_EQ(m->bounds().size(), Vector3(60, 1, 26));
}

class TrackLook : public session_test::SessionFixture {
protected:
    engine::Transform* LevelRoot() {
        engine::Transform* track = gm() ? gm()->tfTrack.get() : nullptr;
        return track && track->childCount() > 0 ? track->GetChild(0) : nullptr;
    }
    static game::LevelDefinition Def(const char* file) {
        auto def = game::LoadLevelFile((fs::path(ContentDir()) / "levels" / file).string());
        EXPECT_TRUE(def.ok()) << def.error;
        return def.ok() ? *def : game::LevelDefinition{};
    }
};

TEST_F(TrackLook, EveryPieceOfBothLevelsWearsTheSharedMaterialOfItsLook) {
    const game::TrackMaterials& mats = game::SharedTrackMaterials();
    std::set<const engine::Material*> used;
    for (auto [mode, file] : {std::pair{game::GameMode::Track, "track_01.json"},
                              std::pair{game::GameMode::VizuRivoz, "vizurivoz_01.json"}}) {
        SCOPED_TRACE(file);
        const game::LevelDefinition def = Def(file);
        LoadLevel(mode, 0, false);
        ASSERT_NE(gm(), nullptr) << build().error;
        Frames(1);
        engine::Transform* root = LevelRoot();
        ASSERT_NE(root, nullptr);
        engine::Transform* pieces = root->Find("Pieces");
        ASSERT_NE(pieces, nullptr);
        ASSERT_EQ(pieces->childCount(), static_cast<int>(def.pieces.size()));
        for (int i = 0; i < pieces->childCount(); ++i) {
            SCOPED_TRACE(i);
            const game::PieceDef& p = def.pieces[static_cast<size_t>(i)];
            engine::GameObject* go = pieces->GetChild(i)->gameObject();
            auto* r = go->GetComponent<engine::MeshRenderer>();
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->sharedMaterials.size(), 2u);
            const std::string look = !p.look.empty()                         ? p.look
                                     : p.kind == game::PieceKind::Loop     ? "loop"
                                     : p.kind == game::PieceKind::Tube     ? "tube"
                                     : p.kind == game::PieceKind::Platform ? "platform"
                                                                           : "road";
            // Loops wear the loop picture under their rainbow's per-segment tints (track_visuals.h).
            if (look == "loop" && p.kind == game::PieceKind::Loop) {
                EXPECT_EQ(r->sharedMaterials[0]->shader(), engine::shaders::kVertexColor);
                EXPECT_EQ(r->sharedMaterials[0]->mainTexture(), game::SurfaceMaterialFor(look)->mainTexture());
                EXPECT_FALSE(go->GetComponent<engine::MeshGenerator>()->generatedMesh()->colors.empty());
            } else {
                EXPECT_EQ(r->sharedMaterials[0], game::SurfaceMaterialFor(look)) << look;
            }
            EXPECT_EQ(r->sharedMaterials[1], game::SideMaterialFor(look)) << look;
            EXPECT_NE(r->sharedMaterials[0]->mainTexture(), nullptr) << "textured";
            used.insert(r->sharedMaterials[0].get());
            used.insert(r->sharedMaterials[1].get());
            if (p.kind != game::PieceKind::Loop) {  // a loop's rainbow writes its surface overrides
                EXPECT_FALSE(r->HasPropertyBlock()) << "nothing per piece that would split batches";
            }

            // Stripes run along the spline: V grows with the distance along the road, one tile per 8 m on road
            // looks, so a piece's V ends near its length / 8.
            auto* gen = go->GetComponent<engine::MeshGenerator>();
            ASSERT_NE(gen, nullptr);
            ASSERT_TRUE(gen->built());
            const auto& uv = gen->generatedMesh()->uv;
            ASSERT_FALSE(uv.empty());
            float maxV = 0;
            for (const auto& t : uv) maxV = std::max(maxV, t.y);
            const float length = go->GetComponent<engine::SplineComponent>()->spline.length();
            const float tile = look == "platform" ? game::kPlatformTileMetres
                               : look == "ground" ? game::kGroundTileMetres
                                                  : game::kTrackTileMetres;
            EXPECT_NEAR(maxV, length / tile, 0.02f * length / tile + 0.01f);
        }
        // The landing deck: its own top picture, concrete sides.
        engine::Transform* deck = root->Find("LandingPlatform");
        ASSERT_NE(deck, nullptr);
        auto* dr = deck->gameObject()->GetComponent<engine::MeshRenderer>();
        auto* df = deck->gameObject()->GetComponent<engine::MeshFilter>();
        ASSERT_TRUE(dr && df && df->sharedMesh);
        EXPECT_EQ(df->sharedMesh->subMeshCount(), 2);
        ASSERT_EQ(dr->sharedMaterials.size(), 2u);
        EXPECT_EQ(dr->sharedMaterials[0], mats.landing);
        EXPECT_EQ(dr->sharedMaterials[1], mats.concrete);
        EXPECT_EQ(df->sharedMesh->bounds().size(), def.landing.platform.size);
    }
    // Two levels, many pieces, a handful of materials.
    EXPECT_LE(used.size(), 8u);
}

// Whether `target` is near the middle of the view from `from` looking at `at` (within `degrees` of the view
// direction) and close enough to be seen well.
bool InView(const Vector3& from, const Vector3& at, const Vector3& target, float degrees, float metres) {
    const Vector3 view = (at - from).normalized(), to = target - from;
    if (to.magnitude() > metres) return false;
    const float cosA = Vector3::Dot(view, to.normalized());
    return cosA >= std::cos(degrees * 3.14159265f / 180.0f);
}

bool AnyPointFrames(const game::LevelDefinition& def, const Vector3& target, float degrees, float metres) {
    for (const auto& p : def.intro)
        if (InView(p.from, p.lookFrom, target, degrees, metres) || InView(p.to, p.lookTo, target, degrees, metres))
            return true;
    return false;
}

TEST_F(TrackLook, IntroFlightsShowTheRampTheLoopAndTheLanding) {
    const game::LevelDefinition track = Def("track_01.json");
    const game::PieceDef* ramp = nullptr;
    const game::PieceDef* loop = nullptr;
    for (const auto& p : track.pieces) {
        if (p.kind == game::PieceKind::Ramp) ramp = &p;
        if (p.kind == game::PieceKind::Loop) loop = &p;
    }
    ASSERT_TRUE(ramp && loop);
    Vector3 loopCentre;  // the middle of the circle: halfway up, between the highest and lowest points
    float top = -1e9f;
    for (const Vector3& q : loop->points)
        if (q.y > top) {
            top = q.y;
            loopCentre = q;
        }
    loopCentre.y = loop->points.front().y + loop->radius;
    const Vector3 lip = ramp->points.back();
    const Vector3 deck = track.landing.platform.position;
    EXPECT_TRUE(AnyPointFrames(track, lip, 15, 70)) << "the ramp's lip";
    EXPECT_TRUE(AnyPointFrames(track, loopCentre, 15, 70)) << "the loop";
    EXPECT_TRUE(AnyPointFrames(track, deck, 15, 70)) << "the landing deck";

    const game::LevelDefinition vizu = Def("vizurivoz_01.json");
    EXPECT_TRUE(AnyPointFrames(vizu, vizu.landing.platform.position, 15, 70)) << "the landing deck";
    // The intro stays short: the flight and the 2 s drop together under 15 s.
    for (const game::LevelDefinition* d : {&track, &vizu}) {
        float total = 2.0f;
        for (const auto& p : d->intro) total += std::max(p.translateDuration, p.rotateDuration) + p.endDelayTime;
        EXPECT_LT(total, 15.0f) << d->file;
    }
}

// A level over the sea with turbines (Track 6), as its copy in the scene holds it: the ringed tube, the
// embankment with both caps, the scrolling water with its foam capture switched on, the turbines and the level's
// own sky.
TEST_F(TrackLook, TheDressingOfALevelOverTheSeaIsInPlace) {
    const game::LevelDefinition def = Def("track_06.json");
    ASSERT_TRUE(def.scenery.water);
    LoadLevel(game::GameMode::Track, 5, false);
    ASSERT_NE(gm(), nullptr) << build().error;
    Frames(3);
    engine::Transform* root = LevelRoot();
    ASSERT_NE(root, nullptr);
    engine::Transform* pieces = root->Find("Pieces");
    int tubes = 0, embankments = 0;
    for (int i = 0; i < pieces->childCount(); ++i) {
        const game::PieceDef& p = def.pieces[static_cast<size_t>(i)];
        engine::Transform* piece = pieces->GetChild(i);
        if (p.kind == game::PieceKind::Tube) {
            ++tubes;
            engine::Transform* rings = piece->Find("Rings");
            ASSERT_NE(rings, nullptr);
            auto* g = rings->gameObject()->GetComponent<engine::MeshGenerator>();
            ASSERT_TRUE(g && g->built());
            EXPECT_GE(g->segmentCounts().at(0), 2);
        }
        if (p.embankment) {
            ++embankments;
            engine::Transform* wall = piece->Find("Embankment");
            ASSERT_NE(wall, nullptr);
            auto* g = wall->gameObject()->GetComponent<engine::MeshGenerator>();
            ASSERT_TRUE(g && g->built());
            EXPECT_NEAR(g->generatedMesh()->bounds().min().y, p.embankmentFoot, 1e-3);  // down to its foot
            for (const char* cap : {"CapFirst", "CapLast"}) {
                auto* f = wall->Find(cap)->gameObject()->GetComponent<engine::MeshFilter>();
                ASSERT_TRUE(f && f->sharedMesh) << cap;
                EXPECT_EQ(f->sharedMesh->vertices.size(), 4u);
            }
        }
    }
    EXPECT_GT(tubes, 0);
    EXPECT_GT(embankments, 0);
    engine::Transform* water = root->Find("Water");
    ASSERT_NE(water, nullptr);
    auto* wc = water->gameObject()->GetComponent<game::WaterController>();
    ASSERT_TRUE(wc && wc->mat);
    EXPECT_TRUE(wc->mat->IsKeywordEnabled("FOAM"));  // the capture draws with the water's own material
    EXPECT_NE(wc->mat->GetTexture("_FoamMap"), nullptr);
    const float before = wc->mat->mainTextureOffset().y;
    Step(1.0);
    EXPECT_NEAR(wc->mat->mainTextureOffset().y - before, 0.1f, 0.01f);
    EXPECT_EQ(root->Find("Turbines")->childCount(), static_cast<int>(def.scenery.turbines.size()));
    ASSERT_NE(engine::RenderSettings::skybox(), nullptr);
    ASSERT_EQ(def.sky, 1);
    EXPECT_EQ(engine::RenderSettings::skybox()->name, engine::SkyPresets::Make(def.sky)->name);
    EXPECT_EQ(engine::RenderSettings::ambientLight(), engine::Color(0.52f, 0.42f, 0.42f, 1));  // lit as a sunset
}

}  // namespace
}  // namespace levels_test
