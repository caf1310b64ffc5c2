// The look of the track: pictures painted in code when the game first needs them, the few materials every level
// shares, and the step that dresses a level template in them.
//
// Pictures (all power-of-two, repeating, so the renderer mip-maps them and they tile without seams). The track's
// pieces are made by the spline mesh generator, whose U runs across a face (0..1 edge to edge of the driving
// surface) and whose V runs along the spline in metres times the piece's texture scale. One picture tile covers
// `kTrackTileMetres` of road along the spline unless stated:
//   road      asphalt with a little grain, red and white kerbs, solid edge lines, a dashed centre line (3 m dash,
//             5 m gap) and a faint joint at every tile: the dashes and joints are what make speed readable
//   wall      orange with white chevrons pointing the way the road runs (four per tile) and dark trims; also the
//             slab's sides and underside
//   loop      bright blue with yellow edge lines and white arrows down the middle
//   tube      violet with lighter rings every 2 m, a yellow guide line along the bottom and bright rims
//   platform  concrete plates in a two-tone checker (2 m squares, tile = 4 m x 4 m)
//   landing   the landing deck, mapped once over its top face: yellow and black hazard border, a chequered band
//             across the end the car arrives from, and target rectangles in the middle
//   concrete  grey concrete with stains (platform sides, tube outsides, the landing deck's sides, pillars)
//   grass     fine grass blades (the ground's detail, tile = `kGroundTileMetres`) and `grassPatches`, a soft mask
//             of large patches (tile = 16 grass tiles) that mixes two greens, so the wide ground shows no repeat
//
// Materials are made once per process and shared by every level and every piece of the same look, so the track
// costs one draw call per piece and material slot, as it did untextured. Surfaces use the "Standard" shader
// with "_MainTex" (and "_MainTex_ST" where a material repeats its picture more often than the piece's UVs say);
// the ground uses "Track", whose "_ColorA"/"_ColorB" are mixed by "_MaskTex" (the patches) and multiplied by
// "_MainTex" (the blades).
//
// ApplyTrackLook(levelTemplate, def) runs on a template made by BuildLevelTemplate, before it is copied into the
// scene: each piece gets the materials of its look (the piece's `look`, else its kind's) and the texture scale
// of its generator's channel 0 that fits them (across: once per piece, or per tile for platforms and ground;
// along: one tile per `kTrackTileMetres`), and is rebuilt so the template's mesh matches what its copies build.
// The landing deck gets a mesh of its own (top and sides as two material slots). Pieces without a generator or
// a renderer are left as they are.
#pragma once

#include <memory>
#include <string>

namespace engine {
class GameObject;
class Material;
class Mesh;
class Texture2D;
struct Vector3;
}  // namespace engine

namespace game {

struct LevelDefinition;

inline constexpr float kTrackTileMetres = 8.0f;     // road, wall, loop, tube pictures along the spline
inline constexpr float kPlatformTileMetres = 4.0f;  // platform checker tile, both ways
inline constexpr float kGroundTileMetres = 8.0f;    // grass blades, both ways
inline constexpr int kGroundPatchTiles = 16;        // grass patches repeat every this many blade tiles

struct TrackTextureSet {
    std::shared_ptr<engine::Texture2D> road, wall, loop, tube, platform, landing, concrete, grass, grassPatches;
};

// The pictures (deterministic: the same every run). Each is painted when its pixels are first wanted (the
// renderer's upload, a read): a run that draws nothing never paints them.
const TrackTextureSet& TrackTextures();

struct TrackMaterials {
    std::shared_ptr<engine::Material> road, wall, loop, tube, platform, landing, concrete, ground, soil;
};

// The shared materials, made on first use.
const TrackMaterials& SharedTrackMaterials();

// The material of a piece's driving surface (slot 0) and of its sides (slot 1) for a look name ("road", "loop",
// "tube", "platform", "ground"); an unknown name gives the road's.
std::shared_ptr<engine::Material> SurfaceMaterialFor(const std::string& look);
std::shared_ptr<engine::Material> SideMaterialFor(const std::string& look);

// A box centred on the origin with the top face as sub-mesh 0 (UV 0..1 over the face: U along x, V along z) and
// the other five faces as sub-mesh 1 (UV in metres / `sideTileMetres`, so a texture keeps its size on every face).
std::shared_ptr<engine::Mesh> MakeDeckMesh(const engine::Vector3& size, float sideTileMetres);

void ApplyTrackLook(engine::GameObject* levelTemplate, const LevelDefinition& def);

}  // namespace game
