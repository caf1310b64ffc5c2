// GlRenderer: draws the engine's render and interface data with OpenGL ES 3.0 (or desktop GL 3.3 core).
//
// It is a Subsystem: its Render() (the last step of every frame) draws every enabled camera on an active
// object, those with a target texture first, then those that draw to the screen, each group by depth; then the
// interface canvases over the screen. It is also the engine's RenderBackend, so Camera::Render, ReadPixels,
// Graphics::Blit and GL::Clear work while it exists.
//
// Scene drawing, per camera:
//   clear (sky, colour, depth or nothing) -> opaque meshes (render queue < 2500) sorted by shader, material,
//   overrides and mesh -> blob shadows (one draw) -> transparent meshes and particle systems, far to near.
//   Consecutive items with the same mesh, sub-mesh, material and equal overrides are one instanced draw, so a
//   scene of many copies of a few meshes costs one call per (mesh, material) pair. Items outside the camera's
//   view (by their bounds) are skipped.
// Materials: see engine/render/material.h for the property names each built-in shader reads.
// Quality: level 0 draws the 3D view at a reduced resolution and scales it up; the interface stays sharp.
//
// Interface drawing: root canvases by sorting order (nested canvases with overrideSorting in their own order),
// widgets in hierarchy order (parents under children, earlier siblings under later ones). Images: colour
// rectangles, sprites (files or pixels), preserveAspect, horizontal / vertical / radial fills, the grayscale
// material ("UI/Grayscale"), the light sweep ("UI/LightSweep"). Texts: TrueType glyphs (see
// backends/gl/font.h) with size, alignment, line spacing, best fit, rich text and an Outline component. Colours are multiplied by the canvas groups' alpha.
// Widget rotation and scale come from the RectTransforms. Mesh effects (IMeshModifier components) receive the
// widget's vertices as quads: four vertices each (lower-left, upper-left, upper-right, lower-right).
//
// Create it with a GL context current on the calling thread; it must be destroyed while the context is still
// current.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/gl/font.h"
#include "backends/gl/gl_context.h"
#include "backends/gl/gl_program.h"
#include "engine/core/engine.h"
#include "engine/math/matrix.h"
#include "engine/render/render_backend.h"
#include "engine/ui/mesh_effect.h"

namespace engine {

class Camera;
class Mesh;
class Material;
class MaterialPropertyBlock;
class Texture;
class Texture2D;
struct Sprite;
class ParticleSystem;
class GameObject;

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int cameras = 0;
    int meshItems = 0;      // renderer slots that were drawn (before batching)
    int culled = 0;         // renderer slots skipped as out of view
    int uiDrawCalls = 0;
    int particles = 0;
    double cpuMs = 0.0;     // CPU time of the rendering thread in Render()
    double wallMs = 0.0;    // wall time of Render() (includes waiting for the GPU or a software rasteriser)
};

class GlRenderer : public Subsystem, public RenderBackend {
public:
    struct Options {
        std::vector<std::string> fontDirs;  // searched before the system font folders
    };
    // Throws std::runtime_error when the context is not ES 3.0+ / GL 3.3+ or a shader does not build.
    explicit GlRenderer(Options options);
    GlRenderer() : GlRenderer(Options{}) {}
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Subsystem
    void Render() override;
    // A run without a window that only wants its last picture (stuntline --headless --screenshot) turns drawing
    // off and asks for the frames it needs; cameras rendered on demand (RenderCamera) are not affected.
    void set_drawEveryFrame(bool on) { drawEveryFrame_ = on; }
    void DrawNextFrame() { drawNextFrame_ = true; }
    int priority() const override { return 1000; }

    // RenderBackend
    bool RenderCamera(Camera& camera) override;
    bool ReadPixels(RenderTexture* source, int x, int y, int width, int height, std::vector<uint8_t>& out) override;
    void Clear(RenderTexture* target, bool clearDepth, bool clearColor, const Color& color) override;
    void Blit(const Texture* source, RenderTexture* target) override;
    void ReleaseTexture(uint64_t textureId) override;

    // The size of the screen (default framebuffer) in pixels: the current engine's facts (the window keeps them).
    int screenWidth() const;
    int screenHeight() const;
    // Reads the whole screen (after Render, before the buffers are swapped). Rows from the bottom.
    bool ReadScreen(std::vector<uint8_t>& rgba, int& width, int& height);

    const RenderStats& lastFrameStats() const { return last_; }
    const GlContextInfo& context() const { return context_; }
    FontLibrary& fonts() { return *fonts_; }

private:
    bool drawEveryFrame_ = true;
    bool drawNextFrame_ = false;
    struct GpuMesh;
    struct GpuTexture;
    struct RenderTarget;
    struct DrawItem;
    struct UIBatchState;

    void BuildPrograms();
    void BeginStats();
    void DrawCamera(Camera& camera, GLuint framebuffer, int fbWidth, int fbHeight, float scale);
    void DrawSky(const Matrix4x4& viewProj, const Vector3& cameraPos);
    void CollectItems(Camera& camera, const Matrix4x4& viewProj, const Vector3& cameraPos);
    void DrawMeshItems(size_t begin, size_t end, const Matrix4x4& viewProj, const Vector3& cameraPos);
    void ApplyMaterial(const Material& m, const MaterialPropertyBlock* rendererBlock, const MaterialPropertyBlock* slotBlock);
    void DrawParticles(const ParticleSystem& ps, const Matrix4x4& viewProj, const Matrix4x4& view);
    void DrawBlobShadows(Camera& camera, const Matrix4x4& viewProj);
    void DrawQuadVertices(const std::vector<float>& verts, int quadCount);
    void DrawWorldQuads(int quads, const Matrix4x4& viewProj, GLuint texture, bool hasTexture, float softness,
                        int blend, bool pullForward);
    void EnsureQuadIndices(size_t quads);
    void DrawUI(int width, int height);
    void BeginFlatPass(GLuint framebuffer, int width, int height);
    void SetBlend(int mode);

    GpuMesh* MeshFor(const std::shared_ptr<Mesh>& mesh);
    GLuint TextureFor(const Texture* texture, const std::shared_ptr<Texture>& owner);
    GLuint SpriteTexture(const Sprite& sprite);
    RenderTarget* TargetFor(RenderTexture* rt);
    GLuint AtlasPage(int page);
    void SweepCaches();

    Options options_;
    GlContextInfo context_;
    std::unique_ptr<FontLibrary> fonts_;
    GlProgram meshProgram_, skyProgram_, quadProgram_, uiProgram_;
    GLuint instanceBuffer_ = 0;
    size_t instanceCapacity_ = 0;
    GLuint quadVao_ = 0, quadVbo_ = 0, quadIbo_ = 0;
    size_t quadCapacity_ = 0;
    GLuint uiVao_ = 0, uiVbo_ = 0;
    GLuint emptyVao_ = 0;
    GLuint whiteTexture_ = 0;
    GLuint lowResFbo_ = 0, lowResColor_ = 0, lowResDepth_ = 0;
    int lowResW_ = 0, lowResH_ = 0;

    std::unordered_map<const Mesh*, std::unique_ptr<GpuMesh>> meshes_;
    std::unordered_map<uint64_t, std::unique_ptr<GpuTexture>> textures_;
    std::unordered_map<std::string, std::unique_ptr<GpuTexture>> spriteTextures_;
    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> targets_;
    std::vector<std::pair<GLuint, uint64_t>> atlasPages_;
    struct TextCacheEntry {
        TextLayoutRequest request;
        uint64_t generation = 0;
        int lastFrame = 0;
        TextLayout layout;
    };
    std::unordered_map<const void*, std::unique_ptr<TextCacheEntry>> textCache_;
    std::vector<float> uiVerts_;
    GLuint uiTex_ = 0;
    int uiMode_ = -1;
    const Material* uiSweep_ = nullptr;  // the light-sweep material of the pending batch (mode 3)
    void FlushUI();
    // `sweep`: the "UI/LightSweep" material of mode 3 (batches break where it changes).
    void PushUIQuads(const std::vector<UIVertex>& verts, const std::vector<GLuint>& quadTextures, int mode,
                     const Matrix4x4& toScreen, const Color& tint, const Material* sweep = nullptr);
    std::vector<DrawItem> items_;
    std::vector<float> instanceData_;
    std::vector<float> scratch_;
    int frame_ = 0;
    int blend_ = -1;

    RenderStats stats_;
    RenderStats last_;
};

}  // namespace engine
