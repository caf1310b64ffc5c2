// The demo scene: what the game binary shows until the game's own scenes exist, and what the rendering tests
// and benchmarks draw. A lit ground with a striped road, a few coloured shapes (one spinning), blob shadows, a
// fire with smoke, the clear-day sky, and an interface panel (a picture, a title with an outline, a line of text
// with an icon, a radial progress ring and a button that counts its clicks).
//
// Layout facts the capture tests rely on (interface units of the 1920 x 1080 reference, origin lower left):
//   panel        x 60..760, y 600..1020, colour kPanelColor
//   title text   inside x 300..740, y 900..1000, white with a black outline
//   red cube     in the middle of the screen (the camera looks at it)
//   sky          above the horizon, the upper right of the screen is sky
#pragma once

#include "engine/math/color.h"
#include "engine/ui/rect.h"

namespace game {

inline constexpr engine::Color kPanelColor{0.08f, 0.12f, 0.22f, 0.85f};
inline constexpr engine::Color kCubeColor{0.85f, 0.12f, 0.1f, 1.0f};

struct DemoSceneInfo {
    engine::Rect panel{60, 600, 700, 420};
    engine::Rect title{300, 900, 440, 100};
};

// Builds the demo into the active scene (call inside a scene builder or a ConstructionBatch). Adds an event
// system to the engine when it has none, so the button works.
DemoSceneInfo BuildDemoScene();

// The batching benchmark's scene: `count` small meshes (four shapes) using `materials` materials, on a grid in
// front of one camera.
void BuildManyMeshesScene(int count, int materials);

}  // namespace game
