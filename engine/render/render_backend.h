// RenderBackend: what the engine's render data asks of the renderer outside the regular frame: drawing one
// camera now (Camera::Render), reading a target back, clears and copies (Graphics). The GL renderer installs
// itself; without one these calls fail with a logged error (a headless run that has no GL context).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/color.h"

namespace engine {

class Camera;
class RenderTexture;
class Texture;

class RenderBackend {
public:
    virtual ~RenderBackend() = default;

    // Draws the camera into its target texture (or the screen) right away.
    virtual bool RenderCamera(Camera& camera) = 0;
    // Reads a rectangle of `source` (null: the screen) as RGBA8, rows from the bottom. The rectangle is already
    // clipped to the source by the caller.
    virtual bool ReadPixels(RenderTexture* source, int x, int y, int width, int height, std::vector<uint8_t>& out) = 0;
    // Clears `target` (null: the screen).
    virtual void Clear(RenderTexture* target, bool clearDepth, bool clearColor, const Color& color) = 0;
    // Copies `source` over the whole of `target` (null: the screen), stretching it.
    virtual void Blit(const Texture* source, RenderTexture* target) = 0;
    // Frees the GPU copy of a texture (its object is going away or was released).
    virtual void ReleaseTexture(uint64_t textureId) = 0;

    static RenderBackend* current();
    static void Install(RenderBackend* backend);    // null uninstalls
    static void Uninstall(RenderBackend* backend);  // only if it is the installed one
};

// The copies and clears a capture tool needs.
struct Graphics {
    // Copies source over the whole of target (null: the screen). False without a renderer.
    static bool Blit(const Texture* source, RenderTexture* target);
};

struct GL {
    // Clears the active render target (RenderTexture::active(), the screen when none).
    static bool Clear(bool clearDepth, bool clearColor, const Color& backgroundColor);
};

}  // namespace engine
