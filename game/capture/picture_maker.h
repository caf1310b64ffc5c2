// The picture maker: photographs a car or a level with the game's own renderer into a picture with a
// transparent background. The garage strip, the level lists, the authoring capture tool (CaptureCarFrame) and
// `stuntline --capture` all use it.
//
// Photograph(subject, shot):
//   1. copies what the subject shows (every MeshRenderer with its MeshFilter under the subject, on active
//      objects, with its shared materials and its overrides, so a repainted car looks repainted) into a
//      short-lived copy on the picture layer (kPictureLayer); the subject itself is not touched, and may be a
//      template (a level template, a car template) or an inactive object (a garage display car not shown);
//   2. frames the copy's bounds with a camera at the shot's heading and pitch (perspective, or orthographic
//      with the heading that shows the subject largest), leaving the shot's margin free on every side;
//   3. lights it with a light of its own (the scene's sun, ambient light and fog are put back afterwards), draws
//      it into a render target cleared to transparent black (0, 0, 0, 0) at `supersample` times the picture's
//      size, reads the target back and averages it down (colours weighted by their coverage, so edges blend
//      into the background instead of darkening);
//   4. hides the copy and its camera (they go at the end of the frame, before any other camera draws).
// It draws right away (one draw per mesh and material; a car is a few dozen, a level a few hundred) and works
// whenever a renderer is installed (engine::RenderBackend); without one it fails with a message saying so.
//
// The picture files: EncodePicture writes a PNG that also carries one text note (a "tEXt" chunk), the content
// fingerprint of what the picture shows, read back by PictureNote; the picture cache (picture_cache.h) uses it
// to see whether a stored picture is still up to date, and the capture tool writes plain PNGs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class GameObject;
class Texture2D;
}  // namespace engine

namespace game {

// The layer the picture copies are drawn on; no scene object uses it.
inline constexpr int kPictureLayer = 31;

struct PictureShot {
    int width = 360, height = 180;  // pixels of the picture
    int supersample = 2;            // drawn at this many times the size, then averaged down (1: none)
    // Heading of the camera, degrees about the vertical, added to the subject's own heading: 180 looks at the
    // subject's front, 0 at its back.
    float yaw = 145;
    float pitch = 16;  // degrees the camera looks down
    bool orthographic = false;
    float fieldOfView = 28;   // perspective, vertical degrees
    float margin = 0.05f;     // part of the width and of the height left free on each side
    bool bestHeading = false; // orthographic: try the heading in steps of 45 degrees, keep the largest view
};

// The shots the game uses: a car from the front three-quarter, a level from above at a slant.
PictureShot CarPictureShot();
PictureShot LevelPictureShot();

struct Picture {
    std::shared_ptr<engine::Texture2D> image;  // rows from the bottom, RGBA8 with alpha
    std::string error;                         // why there is none, naming the picture
    bool ok() const { return image != nullptr; }
};

// See the header comment. `what` names the picture in error messages ("car Sedan"). `dress`, when set, is given
// the copy before it is framed (to put a look on a template that does not wear it).
Picture Photograph(engine::GameObject& subject, const PictureShot& shot, const std::string& what,
                   const std::function<void(engine::GameObject& copy)>& dress = {});

// True when a renderer can draw pictures now.
bool CanPhotograph();

// Averages `factor` x `factor` blocks of RGBA8 pixels (width x height, a multiple of factor each way) into one,
// weighting colours by alpha. Rows keep their order.
std::vector<uint8_t> Downsample(const std::vector<uint8_t>& rgba, int width, int height, int factor);

// A PNG of the picture carrying `note` (may be empty: a plain PNG).
std::vector<uint8_t> EncodePicture(const engine::Texture2D& image, std::string_view note);
// The note a picture file carries (empty when it has none or the bytes are not a PNG).
std::string PictureNote(std::string_view pngBytes);

}  // namespace game
