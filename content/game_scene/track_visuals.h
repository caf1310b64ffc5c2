// The track's visual dressing: what a level template gets on top of its look (track_textures.h), set up the way
// a designer's validation would set it up, when the level is built.
//
//   loops        TrackMetalRainbowMeshModifier on the generator: bands of tints (about 4 m each) cycling along
//                the loop, drawn by a vertex-colour copy of the loop material
//   tubes        a child "Rings": a skin just outside the tube, its segments (3 m) mapped by a
//                TrackTubeRingMeshModifier on the tube, so its two colours run in alternating bands
//   embankments  road pieces with `embankment`: a child "Embankment" whose wall slice the
//                TrackAsphaltWallMeshModifier pulls down to the foot, with its two end caps, and the
//                MPCTrackAsphaltWall colours of the wall
//   checkpoints  MPCAnimateColor on each checkpoint's sign: it cycles yellow, orange and white
//   water        the level's ocean (shader "Water"), scrolled by WaterController, with a foam capture camera
//                that renders the foam rings around whatever stands in the water (layer kFoamLayer) into its
//                mask; the main camera must leave that layer out (cullingMask)
//   turbines     tower, nacelle and three blades turned by WindTurbine (their transform: no physics body, so
//                scenery out of the cars' reach leaves the physics world as it is)
//   sky          LevelSky with the level's `sky`
//   hazards      readable shapes and pictures: crates, drums, striped bars and pushers, concrete posts
//
// A modifier that refuses its piece is reported as "<file>: pieces[<i>]: <what>" in the error log, and the
// piece is drawn as the generator made it.
#pragma once

namespace engine {
class GameObject;
}

namespace game {

struct LevelDefinition;

inline constexpr int kFoamLayer = 8;

void DressTrackVisuals(engine::GameObject* levelTemplate, const LevelDefinition& def);

}  // namespace game
