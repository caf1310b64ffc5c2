/*
 * Adds to a level template what the level shows beyond its plain pieces: loop tints, tube rings,
 * embankments, checkpoint and hazard looks, water, turbines, floats, trails and the sky.
 * DressTrackVisuals drives it, finding the template's groups by name and pairing child i of a
 * group with entry i of the definition. Materials come from two process-wide sets built on first
 * use, and hazard meshes from a cache keyed by shape and size, so they must not be edited for one
 * object alone. Pieces must have built generators by then, and a second run on the same template
 * would add everything again.
 */
#include "content/game_scene/track_visuals.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "content/game_scene/track_textures.h"
#include "content/levels/level_loader.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/math/quaternion.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/track_fx/scenery.h"
#include "game/track_fx/track_materials.h"
#include "splines/mesh_generator.h"
#include "splines/track_mesh_modifiers.h"
#include "splines/track_shapes.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Material;
using engine::MeshRenderer;
using engine::Vector3;

namespace {

// These three are target lengths, not exact ones: the code divides by them and rounds to whole
// segments with a lower limit, so real bands, rings and slices come out a little longer or
// shorter.
constexpr float kBandMetres = 4.0f;      // loop tint bands
constexpr float kRingMetres = 3.0f;      // tube ring segments
constexpr float kPilasterMetres = 8.0f;  // embankment wall slices

// ---- pictures ---------------------------------------------------------------------------------------------------

std::shared_ptr<engine::Texture2D> Painted(int w, int h, std::function<Color(float u, float v)> f) {
    // Painting waits until the pixels are wanted, long after this call has returned, so the size
    // and the colour function are captured by value and live on with the texture.
    auto t = std::make_shared<engine::Texture2D>(w, h);
    t->PaintOnFirstUse([w, h, f = std::move(f)](engine::Texture2D& tex) {
        // Colours are sampled at pixel centres: in a picture 64 wide, x = 0 gives u = 0.5 / 64,
        // about 0.008, so `f` is never asked for exactly 0 or 1.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                tex.SetPixel(x, y, f((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                                     (static_cast<float>(y) + 0.5f) / static_cast<float>(h)));
    });
    return t;
}

// Rounding down rather than towards zero keeps the pattern running evenly through negative input:
// -0.25 gives 0.75.
float Frac(float x) { return x - std::floor(x); }

// Diagonal stripes of two colours (hazard markings), `n` pairs across a picture.
std::shared_ptr<engine::Texture2D> Stripes(Color a, Color b, int n) {
    // Lines of equal u + v are diagonals, so the fraction of (u + v) * n picks the stripe. With n
    // = 3, the point (0.05, 0.05) gives 0.3 and takes `a`, while (0.1, 0.1) gives 0.6 and takes
    // `b`. A whole n makes opposite edges of the stripe pattern match.
    return Painted(64, 64, [a, b, n](float u, float v) {
        const float s = Frac((u + v) * static_cast<float>(n));
        // Distance to the nearest edge of the picture. At 64 pixels the limit of 0.04 darkens
        // three pixels on each side: the third one's centre is at 2.5 / 64 = 0.039, the fourth's
        // at 0.055.
        const float edge = std::min(u, std::min(v, std::min(1 - u, 1 - v)));
        const Color c = s < 0.5f ? a : b;
        return edge < 0.04f ? Color(0.12f, 0.12f, 0.12f, 1) : c;  // a dark rim shows each face's edges
    });
}

// `post` is the track's own concrete material, not a copy, so a change to either shows on both.
struct HazardLooks {
    std::shared_ptr<Material> crate, drum, barrier, pusher, post, rock;
};

// The function-local static is filled on the first call and kept for the rest of the process, so
// hazards in different levels hold the same material objects and can be batched together.
const HazardLooks& Looks() {
    static const HazardLooks looks = [] {
        HazardLooks l;
        auto textured = [](std::shared_ptr<engine::Texture2D> t) {
            auto m = std::make_shared<Material>(engine::shaders::kStandard);
            m->set_mainTexture(std::move(t));
            return m;
        };
        // A wooden crate: planks with a dark frame and a cross brace.
        l.crate = textured(Painted(64, 64, [](float u, float v) {
            // The frame is a band along the edges, and the two brace tests are bands around the
            // diagonals u = v and u + v = 1, which together make the cross.
            const float frame = std::min(u, std::min(v, std::min(1 - u, 1 - v)));
            const bool brace = std::abs(u - v) < 0.07f || std::abs(u + v - 1) < 0.07f;
            // Four whole cosine waves over the height give four planks, with brightness running
            // from 1.0 down to 0.7 at the seams. The whole count lets the top edge meet the bottom
            // one.
            const float plank = 0.85f + 0.15f * std::cos(v * 6.2832f * 4);
            if (frame < 0.1f || brace) return Color(0.42f, 0.26f, 0.12f, 1);
            return Color(0.78f * plank, 0.56f * plank, 0.3f * plank, 1);
        }));
        // An oil drum: red with two white bands.
        l.drum = textured(Painted(32, 64, [](float, float v) {
            // The bands cover v from 0.25 to 0.35 and from 0.65 to 0.75. The u argument is
            // ignored, so they run unbroken across the full width of the picture.
            const bool band = std::abs(v - 0.3f) < 0.05f || std::abs(v - 0.7f) < 0.05f;
            return band ? Color(0.95f, 0.95f, 0.92f, 1) : Color(0.78f, 0.12f, 0.1f, 1);
        }));
        l.barrier = textured(Stripes({0.9f, 0.1f, 0.1f, 1}, {0.97f, 0.97f, 0.97f, 1}, 3));
        l.pusher = textured(Stripes({1.0f, 0.8f, 0.05f, 1}, {0.1f, 0.1f, 0.1f, 1}, 3));
        l.post = SharedTrackMaterials().concrete;
        l.rock = textured(Painted(64, 64, [](float u, float v) {
            // The factors are close to 6, 4, 10 and 2 full turns, so the mottling nearly meets
            // itself at the picture's edges. The two waves add at most 0.2 either way, which keeps
            // n between 0.55 and 0.95 and the colours in range.
            const float n = 0.75f + 0.12f * std::sin(u * 37.7f + std::sin(v * 25.1f) * 2) +
                            0.08f * std::sin(v * 62.8f + u * 12.6f);
            return Color(0.45f * n, 0.33f * n, 0.27f * n, 1);
        }));
        return l;
    }();
    return looks;
}

struct SceneryLooks {
    std::shared_ptr<Material> loopTinted, rings, wall, cap, water, foam, tower, blade;
    // Props: buoys, balloons, boats and planes.
    std::shared_ptr<Material> red, white, lamp, wicker, envelopes[3], cabin;
};

// Built once like the hazard looks. Asking for the shared track materials inside the initialiser
// makes sure they exist before the loop's material is copied and the concrete picture is borrowed.
const SceneryLooks& Scenery() {
    static const SceneryLooks looks = [] {
        SceneryLooks l;
        const TrackMaterials& track = SharedTrackMaterials();
        // The loop's picture under per-vertex tints.
        l.loopTinted = std::make_shared<Material>(*track.loop);
        // The shader is changed on the copy only, so loops that name a look of their own still
        // draw with the plain shared material.
        l.loopTinted->set_shader(engine::shaders::kVertexColor);
        l.rings = std::make_shared<Material>(engine::shaders::kTrack);
        l.rings->SetVector("_MaskTex_ST", engine::Vector4(1, 1, 0, 0));
        l.wall = std::make_shared<Material>(engine::shaders::kTrack);
        l.wall->set_mainTexture(track.concrete->mainTexture());
        l.wall->SetVector("_MaskTex_ST", engine::Vector4(1, 1.0f / 16.0f, 0, 0));  // bands every 8 m along
        l.wall->SetFloat("_AlbedoStrength", 0.2f);
        // Copied after the wall's picture, mask tiling and strength are set, so the caps match the
        // wall. A setting added to `wall` below this point would not reach them.
        l.cap = std::make_shared<Material>(*l.wall);
        // A cap is a flat sheet closing an end of the wall, so it has to show from whichever side
        // it is seen.
        l.cap->doubleSided = true;
        l.water = std::make_shared<Material>(engine::shaders::kWater);
        l.water->set_color({0.16f, 0.42f, 0.62f, 1});
        // Both waves make whole numbers of turns across u and v (3 and 2, then 1 and 5), so the
        // picture tiles without a seam. That matters because BuildWater repeats it many times over
        // the sea.
        l.water->set_mainTexture(Painted(128, 128, [](float u, float v) {
            const float t = 6.2832f;
            const float w = 0.5f + 0.25f * std::sin(t * (3 * u + 2 * v)) + 0.25f * std::sin(t * (5 * v - u));
            const float s = 0.8f + 0.3f * w;
            return Color(s, s, std::min(1.0f, s + 0.05f), 1);
        }));
        l.foam = std::make_shared<Material>(engine::shaders::kUnlit);
        l.foam->set_color(Color::white());
        l.tower = std::make_shared<Material>(engine::shaders::kStandard);
        l.tower->set_color({0.92f, 0.93f, 0.95f, 1});
        l.blade = std::make_shared<Material>(engine::shaders::kStandard);
        l.blade->set_color({0.97f, 0.97f, 0.97f, 1});
        auto paint = [](const Color& c) {
            auto m = std::make_shared<Material>(engine::shaders::kStandard);
            m->set_color(c);
            return m;
        };
        l.red = paint({0.85f, 0.16f, 0.12f, 1});
        l.white = paint({0.95f, 0.95f, 0.93f, 1});
        l.lamp = paint({1.0f, 0.82f, 0.2f, 1});
        l.wicker = paint({0.55f, 0.38f, 0.2f, 1});
        l.envelopes[0] = paint({0.95f, 0.45f, 0.1f, 1});
        l.envelopes[1] = paint({0.2f, 0.5f, 0.9f, 1});
        l.envelopes[2] = paint({0.95f, 0.8f, 0.15f, 1});
        l.cabin = paint({0.15f, 0.3f, 0.6f, 1});
        return l;
    }();
    return looks;
}

// New objects are made here as template objects, since they join a level template that is copied
// into the scene later. The parent's hierarchy holds the object; callers only use the returned
// pointer to fill it in.
GameObject* Child(GameObject* parent, const std::string& name) {
    GameObject* go = GameObject::CreateTemplate(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
}

// `mesh` may be null when the mesh arrives later, as it does for generated rings, walls and their
// caps. The order of `mats` is the order of the mesh's material slots. Both components are added
// unconditionally, so call it once per object.
MeshRenderer* AddMesh(GameObject* go, std::shared_ptr<engine::Mesh> mesh, std::vector<std::shared_ptr<Material>> mats) {
    go->AddComponent<engine::MeshFilter>()->sharedMesh = std::move(mesh);
    auto* r = go->AddComponent<MeshRenderer>();
    r->sharedMaterials = std::move(mats);
    return r;
}

// ---- pieces -----------------------------------------------------------------------------------------------------

void DressLoop(GameObject* go, engine::MeshGenerator& gen, MeshRenderer* r, const PieceDef& p) {
    auto* rainbow = go->AddComponent<engine::TrackMetalRainbowMeshModifier>();
    rainbow->surfaceRenderer = r;
    rainbow->meshGenerator = &gen;
    const engine::MeshChannel* ch = gen.GetChannel(0);
    // The modifier works at the piece's own segment count, taken from channel 0; without that
    // channel it falls back to a single step.
    rainbow->resolution = ch ? ch->count : 1;
    const Color tints[] = {{1, 1, 1, 1}, {0.75f, 0.88f, 1, 1}, {1, 0.86f, 0.62f, 1}, {0.8f, 1, 0.82f, 1}};
    // Whole segments per tint, at least one. Segments of 1.5 m give 4 / 1.5 = 2.67, rounded to 3,
    // so a band is 4.5 m long; segments of 10 m round to 0 and are raised to 1.
    const int perBand = std::max(1, static_cast<int>(std::lround(kBandMetres / p.segmentLength)));
    // Each tint is repeated `perBand` times in a row. With three segments to a band the list has
    // 12 entries: three white, three blue, three amber, three green.
    for (const Color& c : tints) rainbow->colors.insert(rainbow->colors.end(), static_cast<size_t>(perBand), c);
    // The overrides keep the loop picture's own tiling.
    const engine::Vector2 st = Scenery().loopTinted->mainTextureScale();
    rainbow->bumpTiling = st;
    // The modifier has to be in the generator's list, and the tinted material in place, before
    // Validate at the end.
    gen.overriders.push_back(rainbow);
    // Only slot 0, the driving surface, is swapped; the sides keep the material they already had.
    if (r) r->sharedMaterials[0] = Scenery().loopTinted;
    rainbow->Validate();
}

// The rings are a child with a generator of its own, so their segment count can follow kRingMetres
// without touching the tube's own mesh.
void DressTube(GameObject* go, const PieceDef& p, float length) {
    GameObject* ringsGo = Child(go, "Rings");
    auto* rings = ringsGo->AddComponent<engine::MeshGenerator>();
    engine::TubeSliceSettings s;
    // Set 0.04 beyond the tube's radius plus thickness, so the rings do not share a surface with
    // the tube's outside and flicker against it. Radius 5 and thickness 0.3 give 5.34.
    s.radius = p.radius + p.thickness + 0.04f;
    s.thickness = 0.05f;
    s.arcDegrees = p.arc;
    engine::MeshChannel ch;
    ch.mesh = engine::MakeTubeSlice(s);
    ch.uvMode = engine::MeshChannelUv::PerSegment;
    rings->channels = {ch};
    // Slot 0 is left without a material on purpose and slot 1 gets the ring look, so the positions
    // in this list matter.
    AddMesh(ringsGo, nullptr, {nullptr, Scenery().rings})->receiveShadows = false;
    // The filter takes the generator's mesh before the segment count is set, so it relies on the
    // later rebuild refilling this same mesh object.
    ringsGo->GetComponent<engine::MeshFilter>()->sharedMesh = rings->generatedMesh();
    auto* tube = go->AddComponent<engine::TrackTubeRingMeshModifier>();
    tube->colorA = {1.0f, 0.78f, 0.1f, 1};
    tube->colorB = {0.95f, 0.95f, 0.98f, 1};
    // A 50 m tube gives 16.7, rounded to 17 rings of about 2.9 m. The minimum of two leaves room
    // for both colours even on a very short tube or one whose length came back as 0.
    tube->count = std::max(2, static_cast<int>(std::lround(length / kRingMetres)));
    tube->maskTiling = 1;
    rings->overriders.push_back(tube);
    tube->Validate();  // child 0 (the rings) takes `count` segments and is rebuilt
}

// Hangs a wall below the road, made of a generated slice repeated along the spline plus two caps
// for its open ends. `index` and `def` serve only the error message.
void DressEmbankment(GameObject* go, const PieceDef& p, MeshRenderer* road, float length, const LevelDefinition& def,
                     size_t index) {
    GameObject* wallGo = Child(go, "Embankment");
    auto* wallGen = wallGo->AddComponent<engine::MeshGenerator>();
    engine::TrackWallSliceSettings s;
    // The road's side walls stand outside its driving width, so one default wall thickness is
    // added on each side to bring the embankment out to them.
    s.width = p.width + 2 * engine::RoadSliceSettings{}.wallThickness;
    // The top reaches 0.02 into the slab so no gap shows below the road. With a thickness of 0.5
    // the slice runs from -0.48 to -1.48; the foot is passed separately, as the modifier's height.
    s.top = -p.thickness + 0.02f;
    s.bottom = s.top - 1.0f;
    engine::MeshChannel ch;
    ch.mesh = engine::MakeTrackWallSlice(s);
    // A 50 m piece gives 50 / 8 = 6.25, so six slices of about 8.3 m. A 3 m piece rounds to 0 and
    // still gets one.
    ch.count = std::max(1, static_cast<int>(std::lround(length / kPilasterMetres)));
    wallGen->channels = {ch};
    MeshRenderer* wallR = AddMesh(wallGo, nullptr, {Scenery().wall});
    wallGo->GetComponent<engine::MeshFilter>()->sharedMesh = wallGen->generatedMesh();
    GameObject* first = Child(wallGo, "CapFirst");
    GameObject* last = Child(wallGo, "CapLast");
    // The caps start with empty filters, which are handed to the wall modifier below. They must
    // exist before it looks them up.
    MeshRenderer* firstR = AddMesh(first, nullptr, {Scenery().cap});
    MeshRenderer* lastR = AddMesh(last, nullptr, {Scenery().cap});
    auto* wall = wallGo->AddComponent<engine::TrackAsphaltWallMeshModifier>();
    wall->height = p.embankmentFoot;
    wall->fillFirstMeshFilter = first->GetComponent<engine::MeshFilter>();
    wall->fillLastMeshFilter = last->GetComponent<engine::MeshFilter>();
    wallGen->overriders.push_back(wall);
    // The rebuild comes after the modifier is registered and both caps are connected. A failure is
    // logged with the piece's index and dressing goes on; the modifier's own message is preferred
    // because it is the more specific of the two.
    if (!wallGen->Rebuild() || !wall->lastError().empty())
        engine::Log::Error("{}: pieces[{}]: embankment: {}", def.file, index,
                           wall->lastError().empty() ? wallGen->lastError() : wall->lastError());
    auto* colours = go->AddComponent<MPCTrackAsphaltWall>();
    (void)road;  // the road's surface keeps its shared look without overrides (the asphalt has no two tones)
    colours->wallRenderer = wallR;
    colours->fillFirstRenderer = firstR;
    colours->fillLastRenderer = lastR;
    colours->wallColorA = {0.82f, 0.8f, 0.76f, 1};
    colours->wallColorB = {0.7f, 0.68f, 0.64f, 1};
    // Both caps take the second wall colour.
    colours->fillFirstColor = colours->fillLastColor = colours->wallColorB;
    colours->Validate();
}

void DressPieces(engine::Transform* pieces, const LevelDefinition& def) {
    // The shorter of the two counts limits the loop, so a mismatch between template and definition
    // leaves the surplus undressed instead of reading past the end.
    const int n = std::min(pieces->childCount(), static_cast<int>(def.pieces.size()));
    for (int i = 0; i < n; ++i) {
        GameObject* go = pieces->GetChild(i)->gameObject();
        const PieceDef& p = def.pieces[static_cast<size_t>(i)];
        auto* gen = go->GetComponent<engine::MeshGenerator>();
        auto* r = go->GetComponent<MeshRenderer>();
        // Pieces without a generator, or whose generator has not built, have nothing for the
        // modifiers to work on.
        if (!gen || !gen->built()) continue;
        // Without a spline the length is 0, and the minimums further down then give two rings or
        // one wall slice.
        const float length = gen->ResolveSpline() ? gen->ResolveSpline()->spline.length() : 0;
        // A loop that names its own look keeps that look's material; only the default one gets the
        // tint bands.
        if (p.kind == PieceKind::Loop && p.look.empty()) DressLoop(go, *gen, r, p);
        // Runs before the embankment because the ring modifier works on the piece's child 0. Added
        // the other way round, the embankment would take that place.
        if (p.kind == PieceKind::Tube) DressTube(go, p, length);
        if (p.embankment) DressEmbankment(go, p, r, length, def, static_cast<size_t>(i));
    }
}

// ---- checkpoints and hazards ------------------------------------------------------------------------------------

void DressCheckpoints(engine::Transform* cps) {
    for (int i = 0; i < cps->childCount(); ++i) {
        engine::Transform* sign = cps->GetChild(i)->Find("Sign");
        auto* r = sign ? sign->gameObject()->GetComponent<MeshRenderer>() : nullptr;
        // A checkpoint without a sign, or a sign without a renderer, is passed over.
        if (!r) continue;
        auto* anim = sign->gameObject()->AddComponent<MPCAnimateColor>();
        anim->property = "_Color";
        anim->meshRenderer = r;
        anim->duration = 0.4f;
        // The alpha is 0.85 in every entry, so the animation changes the colour but leaves the
        // sign's transparency steady.
        anim->colors = {{1, 0.85f, 0.1f, 0.85f}, {1, 0.45f, 0.05f, 0.85f}, {1, 1, 1, 0.85f}};
    }
}

// One mesh per shape and size for the whole process: hazards of the same size share it, so the renderer draws
// all of them (with the same look) in one instanced call.
std::shared_ptr<engine::Mesh> SharedShape(bool round, const Vector3& size) {
    // The map holds strong references, so a shape stays loaded after the level that asked for it
    // is gone. Sizes are compared exactly: two that differ in the last digit get separate meshes.
    static std::map<std::tuple<bool, float, float, float>, std::shared_ptr<engine::Mesh>> shapes;
    auto& m = shapes[{round, size.x, size.y, size.z}];
    // The lookup above has already inserted an empty entry, which is filled here on a miss. A
    // round shape takes its diameter from size.x: 1.2 wide and 1.6 high gives radius 0.6 and
    // height 1.6.
    if (!m) m = round ? engine::Mesh::Cylinder(size.x * 0.5f, size.y, 16) : engine::Mesh::Box(size);
    return m;
}

// The mesh is sized from the box collider, so what the player sees agrees with what the physics
// uses. Without a collider or a filter the old mesh stays and only the material changes. The
// collider is not touched, even for a round look.
void SetLook(GameObject* go, std::shared_ptr<Material> m, bool round = false) {
    if (auto* r = go->GetComponent<MeshRenderer>()) r->sharedMaterials = {std::move(m)};
    auto* f = go->GetComponent<engine::MeshFilter>();
    auto* box = go->GetComponent<engine::BoxCollider>();
    if (f && box) f->sharedMesh = SharedShape(round, box->size);
}

void DressHazards(engine::Transform* hazards, const LevelDefinition& def) {
    const HazardLooks& l = Looks();
    const int n = std::min(hazards->childCount(), static_cast<int>(def.hazards.size()));
    for (int i = 0; i < n; ++i) {
        GameObject* go = hazards->GetChild(i)->gameObject();
        const HazardDef& h = def.hazards[static_cast<size_t>(i)];
        using K = HazardDef::Kind;
        switch (h.kind) {
            // Mass alone does not decide: a hazard of mass 250 is a drum at a width of 1.2 but a
            // crate at a width of 2.
            case K::Obstacle:
                // Heavy ones are drums (round, banded), light ones crates: a player sees which will stop him.
                if (h.mass >= 200 && h.size.x <= 1.5f)
                    SetLook(go, l.drum, true);
                else
                    SetLook(go, l.crate);
                break;
            case K::Breakable:
                // The whole barrier and its fragments get the same material, so the colours carry
                // over when it breaks. Each fragment's mesh comes from its own collider.
                if (engine::Transform* whole = go->transform()->Find("Whole")) SetLook(whole->gameObject(), l.barrier);
                if (engine::Transform* parts = go->transform()->Find("Pieces"))
                    for (int k = 0; k < parts->childCount(); ++k) SetLook(parts->GetChild(k)->gameObject(), l.barrier);
                break;
            case K::Pusher: SetLook(go, l.pusher); break;
            case K::Block: SetLook(go, l.post); break;
            case K::Meteorite: SetLook(go, l.rock); break;
            case K::Pedestrian: break;
        }
    }
}

// ---- scenery ----------------------------------------------------------------------------------------------------

struct Area {
    // Starts inside out, so the first point added sets both ends: adding x = 5 leaves minX and
    // maxX at 5. Height is ignored.
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    void Add(const Vector3& p) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
    }
};

void BuildWater(GameObject* root, const LevelDefinition& def) {
    Area a;
    for (const PieceDef& p : def.pieces)
        for (const Vector3& v : p.points) a.Add(v);
    // Adding the landing also covers a level whose pieces list no points: the area is then that
    // single spot, and the sea is 1400 by 1400 around it.
    a.Add(def.landing.platform.position);
    const float margin = 700;
    // The margin applies on both sides. A level spanning x from -50 to 150 gets 200 + 1400 = 1600
    // of water, centred on x = 50.
    const float w = a.maxX - a.minX + 2 * margin, d = a.maxZ - a.minZ + 2 * margin;
    GameObject* water = Child(root, "Water");
    water->transform()->set_localPosition({(a.minX + a.maxX) / 2, def.scenery.waterHeight, (a.minZ + a.maxZ) / 2});
    // The ripples repeat every 24 m. Each copy of the level scrolls its renderer's own copy of this material.
    auto mat = std::make_shared<Material>(*Scenery().water);
    mat->SetVector("_MainTex_ST", engine::Vector4(w / 24, d / 24, 0, 0));
    AddMesh(water, engine::Mesh::Plane(w, d, 8), {mat});
    water->AddComponent<WaterController>()->offset = {0.0f, 0.1f};

    // Foam: a ring in the mask around everything that stands in the water.
    GameObject* capture = Child(root, "FoamCapture");
    auto* cam = capture->AddComponent<engine::Camera>();
    // This camera sees only the foam layer and clears to black, and the discs are plain unlit
    // white, so its picture is a mask: white where there is foam, black elsewhere.
    cam->cullingMask = 1 << kFoamLayer;
    cam->clearFlags = engine::CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0, 0, 0, 1);
    cam->depth = -10;
    auto* foam = capture->AddComponent<WaterFoamCapture>();
    foam->oceanMaterial = mat;  // the water's foam user hands it the material its copy draws with
    water->AddComponent<WaterFoamUser>()->capture = foam;
    GameObject* rings = Child(root, "FoamRings");
    // The disc has radius 1, so the scale given to each ring is directly its radius. One mesh
    // serves them all.
    auto disc = engine::Mesh::Cylinder(1, 0.05f, 20);
    auto ring = [&](const Vector3& at, float radius) {
        GameObject* g = Child(rings, "Foam");
        g->set_layer(kFoamLayer);
        g->transform()->set_localPosition({at.x, def.scenery.waterHeight, at.z});
        g->transform()->set_localScale({radius, 1, radius});
        AddMesh(g, disc, {Scenery().foam});
    };
    // A block counts as standing in the water when its bottom is no more than 0.5 above the
    // surface. One at height 3 and 6 tall has its bottom at 0, so it gets a ring at water height
    // 0; a 2 by 3 footprint makes the radius 3 * 1.6 = 4.8.
    for (const HazardDef& h : def.hazards)
        if (h.kind == HazardDef::Kind::Block && h.position.y - h.size.y * 0.5f <= def.scenery.waterHeight + 0.5f)
            ring(h.position, std::max(h.size.x, h.size.z) * 1.6f);
    // A turbine's position is its foot, so no half height is taken off here.
    for (const TurbineDef& t : def.scenery.turbines)
        if (t.position.y <= def.scenery.waterHeight + 0.5f) ring(t.position, 4.5f);
}

void BuildTurbines(GameObject* root, const LevelDefinition& def) {
    if (def.scenery.turbines.empty()) return;
    GameObject* group = Child(root, "Turbines");
    const SceneryLooks& l = Scenery();
    auto tower = engine::Mesh::Cylinder(1.3f, 1, 16);
    auto nacelle = engine::Mesh::Box({2.4f, 2.4f, 6});
    auto blade = engine::Mesh::Box({1.4f, 17, 0.35f});
    auto hub = engine::Mesh::Sphere(1.4f, 8, 12);
    for (size_t i = 0; i < def.scenery.turbines.size(); ++i) {
        const TurbineDef& t = def.scenery.turbines[i];
        GameObject* go = Child(group, "Turbine" + std::to_string(i));
        // The object sits at hub height, so the rotor needs no vertical offset and the tower hangs
        // below it. With a height of 40 the unit cylinder is stretched to 40 and centred 20 down,
        // which brings its end to the turbine's foot.
        go->transform()->set_localPosition({t.position.x, t.position.y + t.height, t.position.z});
        go->transform()->set_localRotation(engine::Quaternion::Euler(0, t.yaw, 0));
        GameObject* mast = Child(go, "Tower");
        mast->transform()->set_localPosition({0, -t.height * 0.5f, 0});
        mast->transform()->set_localScale({1, t.height, 1});
        AddMesh(mast, tower, {l.tower});
        AddMesh(Child(go, "Nacelle"), nacelle, {l.tower});
        GameObject* rotor = Child(go, "Blades");
        // Puts the hub in front of the nacelle, whose face is at z = -3. The hub's radius of 1.4
        // reaches back to -2, so the two overlap with no gap.
        rotor->transform()->set_localPosition({0, 0, -3.4f});
        AddMesh(rotor, hub, {l.blade});
        for (int b = 0; b < 3; ++b) {
            GameObject* bl = Child(rotor, "Blade" + std::to_string(b));
            bl->transform()->set_localRotation(engine::Quaternion::Euler(0, 0, 120.0f * static_cast<float>(b)));
            // The offset is turned by the same angle as the blade; turning the blade alone would
            // spin it about its own middle. A 17 long blade centred 9 out runs from 0.5 to 17.5,
            // and the hub hides its inner end.
            bl->transform()->set_localPosition(engine::Quaternion::Euler(0, 0, 120.0f * static_cast<float>(b)) *
                                               Vector3(0, 9, 0));
            AddMesh(bl, blade, {l.blade});
        }
        auto* wt = go->AddComponent<WindTurbine>();
        wt->speed = t.speed;
        wt->blades = rotor->transform();  // no body: nothing reaches the blades, and the cars' physics stays as it is
    }
}

// Springs: each float hangs on an Oscilation spring from an anchor that SwellBob rides on the swell, so it lags and
// overshoots the swell as a float on a spring does. Floats side by side ride it out of step. Buoys are red and
// white, balloons take turns of three envelope colours.
void BuildSprings(GameObject* root, const LevelDefinition& def) {
    if (def.scenery.springs.empty()) return;
    GameObject* group = Child(root, "Springs");
    const SceneryLooks& l = Scenery();
    auto body = engine::Mesh::Cylinder(0.9f, 1.6f, 12);
    auto pole = engine::Mesh::Box({0.15f, 2.2f, 0.15f});
    auto top = engine::Mesh::Sphere(0.3f, 6, 8);
    auto envelope = engine::Mesh::Sphere(5.5f, 10, 14);
    auto basket = engine::Mesh::Box({1.8f, 1.2f, 1.8f});
    for (size_t i = 0; i < def.scenery.springs.size(); ++i) {
        const SpringDef& d = def.scenery.springs[i];
        const bool buoy = d.kind == SpringDef::Kind::Buoy;
        const std::string name = (buoy ? "Buoy" : "Balloon") + std::to_string(i);
        GameObject* anchor = Child(group, name);
        anchor->transform()->set_localPosition(d.position);
        auto* swell = anchor->AddComponent<SwellBob>();
        swell->amplitude = d.swell;
        swell->period = d.period;
        // The index sets the phase, so the spread is the same on every run: 0, 137.5, 275 and so
        // on.
        swell->phase = 137.5f * static_cast<float>(i);
        // The float is a sibling of its anchor, not a child: as a child it would move rigidly with
        // the swell, and the spring would have no lag to show. Both start at the same place, so
        // the spring begins unstretched.
        GameObject* f = Child(group, name + "Float");
        f->transform()->set_localPosition(d.position);
        if (buoy) {
            GameObject* b = Child(f, "Body");
            // The parts stack up: the body spans -0.6 to 1.0, the mast 1.0 to 3.2, and the lamp,
            // centred at 3.3 with radius 0.3, sits over the mast's tip.
            b->transform()->set_localPosition({0, 0.2f, 0});
            AddMesh(b, body, {l.red});
            GameObject* m = Child(f, "Mast");
            m->transform()->set_localPosition({0, 2.1f, 0});
            AddMesh(m, pole, {l.white});
            GameObject* lit = Child(f, "Lamp");
            lit->transform()->set_localPosition({0, 3.3f, 0});
            AddMesh(lit, top, {l.lamp});
        } else {
            GameObject* e = Child(f, "Envelope");
            e->transform()->set_localPosition({0, 7.5f, 0});
            e->transform()->set_localScale({1, 1.2f, 1});
            // The index counts every spring, buoys included, so balloons separated by buoys can
            // skip a colour.
            AddMesh(e, envelope, {l.envelopes[i % 3]});
            AddMesh(Child(f, "Basket"), basket, {l.wicker});
        }
        auto* spring = anchor->AddComponent<Oscilation>();
        // A buoy bobs quickly and settles soon; a balloon swings slowly on its tether.
        spring->k = buoy ? 30.0f : 6.0f;
        spring->drag = buoy ? 0.8f : 0.3f;
        spring->target = f;
    }
}

// Trails: a craft runs round its circle through a ParticleDistanceEmiiter, which drops a puff of its trail for
// every metre or so it covers (a boat's white wake on the sea, a plane's smoke), left behind in the world.
void BuildTrails(GameObject* root, const LevelDefinition& def) {
    if (def.scenery.trails.empty()) return;
    GameObject* group = Child(root, "Trails");
    const SceneryLooks& l = Scenery();
    for (size_t i = 0; i < def.scenery.trails.size(); ++i) {
        const TrailDef& d = def.scenery.trails[i];
        const bool boat = d.kind == TrailDef::Kind::Boat;
        GameObject* craft = Child(group, (boat ? "Boat" : "Plane") + std::to_string(i));
        if (boat) {
            GameObject* h = Child(craft, "Hull");
            h->transform()->set_localPosition({0, 0.5f, 0});
            AddMesh(h, engine::Mesh::Box({2.6f, 1.2f, 8}), {l.white});
            GameObject* c = Child(craft, "Cabin");
            c->transform()->set_localPosition({0, 1.6f, -0.8f});
            AddMesh(c, engine::Mesh::Box({2, 1.2f, 3}), {l.cabin});
        } else {
            // The nose points along +Z: the 8 long body reaches from -4 to 4 and the tail sits at
            // -3.6.
            AddMesh(Child(craft, "Fuselage"), engine::Mesh::Box({1.4f, 1.4f, 8}), {l.red});
            GameObject* w = Child(craft, "Wings");
            w->transform()->set_localPosition({0, 0.2f, 0.8f});
            AddMesh(w, engine::Mesh::Box({11, 0.25f, 1.8f}), {l.red});
            GameObject* t = Child(craft, "Tail");
            t->transform()->set_localPosition({0, 0.8f, -3.6f});
            AddMesh(t, engine::Mesh::Box({3.6f, 1.6f, 0.9f}), {l.white});
        }
        auto* ps = craft->AddComponent<engine::ParticleSystem>();
        // The preset comes first, because the settings below replace some of its values and would
        // be lost if it ran after them.
        engine::ParticlePresets::Smoke(*ps);
        ps->rateOverTime = 0;  // only what the distance covered emits
        ps->playOnAwake = true;
        ps->startSpeed = {0.2f, 0.8f};
        ps->startLifetime = boat ? engine::Vector2{5, 7} : engine::Vector2{4, 6};
        ps->startSize = boat ? engine::Vector2{1.2f, 1.8f} : engine::Vector2{1.0f, 1.6f};
        ps->sizeOverLifetime = boat ? engine::Vector2{1.0f, 3.0f} : engine::Vector2{0.8f, 3.5f};
        ps->startColor = boat ? Color(1, 1, 1, 0.85f) : Color(0.95f, 0.95f, 0.95f, 0.8f);
        ps->startColor2 = boat ? Color(0.9f, 0.96f, 1, 0.7f) : Color(0.8f, 0.8f, 0.82f, 0.7f);
        ps->gravityModifier = boat ? 0.0f : -0.02f;
        // Enough for the longest trail at ordinary speeds: a boat drops 0.8 puffs per metre that
        // live up to 7 s, so the limit is met only at about 400 / 5.6 = 71 metres per second.
        ps->maxParticles = 400;
        auto* emitter = craft->AddComponent<ParticleDistanceEmiiter>();
        emitter->ps = ps;
        // One puff every 1.25 m for a boat and every 2 m for a plane.
        emitter->rateOverDistance = boat ? 0.8f : 0.5f;
        auto* run = craft->AddComponent<CircleRunner>();
        run->centre = d.centre;
        run->radius = d.radius;
        run->speed = d.speed;
        run->angle = d.start;
        run->emitter = emitter;
        // Called once the circle and start angle are set, so the template already holds the craft
        // at its starting point rather than at the group's origin.
        run->Place();
    }
}

}  // namespace

// Run this after ApplyTrackLook, which assigns each piece's materials and would replace the loop's
// tinted one. A null template is ignored, and a group missing from the template is skipped. The
// scenery is built into the template, so every copy of the level brings its own objects.
void DressTrackVisuals(GameObject* levelTemplate, const LevelDefinition& def) {
    if (!levelTemplate) return;
    engine::Transform* root = levelTemplate->transform();
    if (engine::Transform* pieces = root->Find("Pieces")) DressPieces(pieces, def);
    if (engine::Transform* cps = root->Find("CheckPoints")) DressCheckpoints(cps);
    if (engine::Transform* hazards = root->Find("Hazards")) DressHazards(hazards, def);
    if (def.scenery.water) BuildWater(levelTemplate, def);
    // Turbines, springs and trails do not depend on the water flag; each builder returns at once
    // when its list is empty and leaves no empty group behind.
    BuildTurbines(levelTemplate, def);
    BuildSprings(levelTemplate, def);
    BuildTrails(levelTemplate, def);
    levelTemplate->AddComponent<LevelSky>()->sky = def.sky;
}

}  // namespace game
