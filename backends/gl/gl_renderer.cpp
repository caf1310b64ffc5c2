/*
 * Draws the engine's scene with OpenGL, to the screen or into render textures. Render walks the
 * cameras, those with a target texture first; DrawCamera clears, gathers visible objects into
 * items_, sorts them and passes runs to DrawMeshItems, which merges equal neighbours into
 * instanced draws. Engine meshes, textures and sprites become GL objects on first use and stay in
 * caches that detect changed or replaced sources. Passes share blend_, a mirror of the GL blend
 * mode, and scratch_, which holds quad vertices between filling and drawing, and they put culling,
 * depth writes and winding back for the next pass. Construction, drawing and destruction make GL
 * calls, so the context must be current throughout.
 */
#include "backends/gl/gl_renderer.h"

#include <fmt/format.h>
#include <glm/matrix.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <unordered_set>

#include "backends/gl/font.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/render/blob_shadow.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_system.h"
#include "engine/render/quality_settings.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

namespace engine {

// ---- cached GPU objects ------------------------------------------------------------------------------------------

struct GlRenderer::GpuMesh {
    // The cache key is the mesh's address, which a later mesh can reuse once this one is freed.
    // Comparing the locked pointer tells the two apart, and an expired one lets SweepCaches drop
    // the entry.
    std::weak_ptr<Mesh> ref;
    // The mesh version these buffers were filled from; a different number makes MeshFor fill them
    // again.
    uint64_t version = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    struct Range {
        GLsizei offset = 0;  // in indices
        GLsizei count = 0;
    };
    // Indexed by sub-mesh number. A rejected sub-mesh still has an entry, with count 0, so the
    // numbers keep matching the renderer's material slots.
    std::vector<Range> submeshes;
    GLenum indexType = GL_UNSIGNED_INT;  // 16-bit indices for meshes of up to 65536 vertices
    Vector3 boundsMin, boundsMax;
    // True when there is nothing to draw: no vertices, or no valid sub-mesh with indices.
    // CollectItems skips such meshes before culling.
    bool empty = true;
    // Deletes GL names, so an entry may be erased or replaced only while the context is current.
    ~GpuMesh() {
        if (ibo) glDeleteBuffers(1, &ibo);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
    }
};

// One uploaded picture, used for both engine textures and sprites. A tex of 0 in a sprite entry
// records that loading failed.
struct GlRenderer::GpuTexture {
    GLuint tex = 0;
    uint64_t version = 0;
    // For a pixel sprite this watches the pixel buffer, so that a reused address is not taken for
    // the old picture. It never keeps the source alive.
    std::weak_ptr<const void> owner;
    int width = 0, height = 0;
    ~GpuTexture() {
        if (tex) glDeleteTextures(1, &tex);
    }
};

// The GL side of a RenderTexture: a framebuffer with a colour texture and, when depth bits are
// asked for, a depth renderbuffer. Size and depth bits are kept to notice when the source has
// changed shape.
struct GlRenderer::RenderTarget {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, depthBits = 0;
    uint64_t version = 0;
    ~RenderTarget() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteTextures(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
    }
};

// One thing to draw for one camera: either a sub-mesh with its material, or a particle system, in
// which case mesh and material stay null. The pointers are borrowed and the list is rebuilt for
// the next camera, so an item must not be kept beyond that.
struct GlRenderer::DrawItem {
    GpuMesh* mesh = nullptr;
    int submesh = 0;
    const Material* material = nullptr;
    const MaterialPropertyBlock* rendererBlock = nullptr;
    const MaterialPropertyBlock* slotBlock = nullptr;
    // Combines the hashes of both property blocks. It takes part in the sort and stands for the
    // blocks' contents when batches are formed.
    uint64_t blockHash = 0;
    const ParticleSystem* particles = nullptr;
    glm::mat4 model{1.0f};
    // Below 2500 an item is drawn with the opaque ones and sorted by state; from 2500 up it is
    // sorted far to near.
    int queue = 2000;
    // Depth along the camera's forward axis, not straight-line distance; negative behind the
    // camera.
    float distance = 0.0f;
    bool mirrored = false;  // the model matrix mirrors (negative scale on an odd number of axes): winding flips
};

namespace {

// 12 + 12 + 8 + 4 bytes. The attribute offsets 0, 12, 24 and 32 in MeshFor and its memcpy to byte
// 32 depend on this layout.
constexpr GLuint kVertexStride = 36;  // position 3f, normal 3f, uv 2f, colour 4ub

// Property ids resolved once, so that drawing looks properties up by number and not by string.
struct Ids {
    int color = Shader::PropertyToID("_Color");
    int colorA = Shader::PropertyToID("_ColorA");
    int colorB = Shader::PropertyToID("_ColorB");
    int mainColor = Shader::PropertyToID("_MainColor");
    int decalColor = Shader::PropertyToID("_DecalColor");
    int specColor = Shader::PropertyToID("_SpecColor");
    int emission = Shader::PropertyToID("_EmissionColor");
    int mainTex = Shader::PropertyToID("_MainTex");
    int mainST = Shader::PropertyToID("_MainTex_ST");
    int maskTex = Shader::PropertyToID("_MaskTex");
    int maskST = Shader::PropertyToID("_MaskTex_ST");
    int bumpMap = Shader::PropertyToID("_BumpMap");
    int bumpST = Shader::PropertyToID("_BumpMap_ST");
    int shininess = Shader::PropertyToID("_Shininess");
    int albedoStrength = Shader::PropertyToID("_AlbedoStrength");
    int foamMap = Shader::PropertyToID("_FoamMap");
    int skyTint = Shader::PropertyToID("_SkyTint");
    int horizon = Shader::PropertyToID("_HorizonColor");
    int ground = Shader::PropertyToID("_GroundColor");
    int sunColor = Shader::PropertyToID("_SunColor");
    int sunSize = Shader::PropertyToID("_SunSize");
    int exposure = Shader::PropertyToID("_Exposure");
    int sunDirection = Shader::PropertyToID("_SunDirection");
};
const Ids& PropIds() {
    // Built on the first call rather than at program start, so it does not depend on the
    // initialisation order of statics in other source files.
    static const Ids ids;
    return ids;
}

// Picks the branch of the single mesh shader from the material's shader name. Particle shaders
// placed on a mesh draw as Unlit, and an unknown name falls back to Standard.
MeshShaderKind KindOf(const std::string& shader) {
    if (shader == shaders::kUnlit || shader == shaders::kParticle || shader == shaders::kParticleAdditive)
        return MeshShaderKind::Unlit;
    if (shader == shaders::kVertexColor) return MeshShaderKind::VertexColor;
    if (shader == shaders::kTrack) return MeshShaderKind::Track;
    if (shader == shaders::kCarPaint) return MeshShaderKind::CarPaint;
    if (shader == shaders::kWater) return MeshShaderKind::Water;
    return MeshShaderKind::Standard;
}

// Frustum planes (a, b, c, d) with a point inside when a x + b y + c z + d >= 0.
struct Frustum {
    glm::vec4 planes[6];
    // GLM stores columns first, so m[column][row] is read across to get the matrix rows. A point
    // is inside when -w <= x, y, z <= w in clip space, which gives row 3 plus or minus rows 0 to
    // 2. With an identity matrix the first plane is (1, 0, 0, 1), meaning x >= -1. The planes are
    // not normalised, as only the sign of the result is used.
    explicit Frustum(const glm::mat4& m) {
        glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
        glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
        glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
        glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
    }
    // Tests a box by its centre and half sizes; r is the box's reach along the plane normal. For
    // the plane (1, 0, 0, 1) and a half size of 1, a centre at x = -3 gives -2 + 1 < 0 and is
    // culled, while x = -1.5 gives -0.5 + 1 and is kept. A box outside the frustum but not wholly
    // behind one plane also passes, which costs a draw but loses nothing.
    bool Visible(const glm::vec3& center, const glm::vec3& extents) const {
        for (const glm::vec4& p : planes) {
            float d = p.x * center.x + p.y * center.y + p.z * center.z + p.w;
            float r = std::fabs(p.x) * extents.x + std::fabs(p.y) * extents.y + std::fabs(p.z) * extents.z;
            if (d + r < 0.0f) return false;
        }
        return true;
    }
};

void SetUniform(GLint loc, const Color& c) {
    // GL reports -1 for a uniform that the linked program does not use, so these helpers skip
    // negative locations.
    if (loc >= 0) glUniform4f(loc, c.r, c.g, c.b, c.a);
}
void SetUniform(GLint loc, const Vector4& v) {
    if (loc >= 0) glUniform4f(loc, v.x, v.y, v.z, v.w);
}
// `k` scales the three channels, for colours that carry an intensity; alpha is not sent.
void SetUniform3(GLint loc, const Color& c, float k = 1.0f) {
    if (loc >= 0) glUniform3f(loc, c.r * k, c.g * k, c.b * k);
}
void SetUniform3(GLint loc, const Vector3& v) {
    if (loc >= 0) glUniform3f(loc, v.x, v.y, v.z);
}
void SetMat4(GLint loc, const glm::mat4& m) {
    // GL_FALSE because GLM matrices are already column-major, as GL expects.
    if (loc >= 0) glUniformMatrix4fv(loc, 1, GL_FALSE, &m[0][0]);
}

GLint WrapOf(const Texture& t) { return t.wrapMode == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

// Replaces the texture's whole storage and leaves it bound on the active texture unit, so the
// caller must have chosen a unit whose binding may change.
void UploadRGBA(GLuint tex, int w, int h, const uint8_t* pixels, FilterMode filter, GLint wrap, bool mipmaps) {
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    const bool linear = filter != FilterMode::Point;
    // A mipmap filter on a texture without its smaller levels makes it incomplete, so the
    // minification filter has to follow whether levels were generated. Point filtering never gets
    // them.
    if (mipmaps && linear) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        filter == FilterMode::Trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// v & (v - 1) clears the lowest set bit, so only a single-bit number gives 0: 64 & 63 is 0, 96 &
// 95 is 64. Zero and negative sizes are refused first.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// A vertex array of interleaved float quad vertices: position (`positionSize` floats), uv (2), colour (4), drawn
// through the index buffer `indices`. Leaves the array bound.
void MakeQuadVertexArray(GLuint& vao, GLuint& vbo, int positionSize, GLuint indices) {
    const int sizes[3] = {positionSize, 2, 4};
    // 9 floats (36 bytes) for world quads and 8 floats (32 bytes) for interface quads.
    // PushQuadVertex and the array in Blit must write their vertices in this order and size.
    const GLsizei stride = static_cast<GLsizei>((positionSize + 2 + 4) * sizeof(float));
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    size_t offset = 0;
    for (GLuint attribute = 0; attribute < 3; ++attribute) {
        glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, sizes[attribute], GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offset));
        offset += static_cast<size_t>(sizes[attribute]) * sizeof(float);
    }
    // The index buffer binding is stored in the vertex array, so it is made while `vao` is bound.
    // Both arrays then see whatever EnsureQuadIndices later puts into that buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
}

}  // namespace

// ---- construction -------------------------------------------------------------------------------------------------

GlRenderer::GlRenderer(Options options) : options_(std::move(options)) {
    // The context check and BuildPrograms can throw, and the destructor does not run for a
    // constructor that throws. They therefore come before the plain GL names below are generated.
    context_ = GlContextInfo::Query();
    if (!context_.Supported())
        throw std::runtime_error(fmt::format("the renderer needs OpenGL ES 3.0 or OpenGL 3.3 core; this context is {}",
                                             context_.Describe()));
    BuildPrograms();
    fonts_ = std::make_unique<FontLibrary>(options_.fontDirs);

    // The instance buffer gets its storage in DrawMeshItems. The empty vertex array is for
    // DrawSky: a core profile refuses to draw with none bound, even when no attributes are read.
    glGenBuffers(1, &instanceBuffer_);
    glGenVertexArrays(1, &emptyVao_);

    // World quads (particles, shadows) have a 3D position, interface quads a 2D one; both share the quad index
    // buffer.
    glGenBuffers(1, &quadIbo_);
    MakeQuadVertexArray(quadVao_, quadVbo_, 3, quadIbo_);
    MakeQuadVertexArray(uiVao_, uiVbo_, 2, quadIbo_);
    glBindVertexArray(0);

    // A single white texel, bound wherever a texture is absent or cannot be made, so that a
    // sampler has a complete texture to read.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    UploadRGBA(whiteTexture_, 1, 1, white, FilterMode::Point, GL_REPEAT, false);

    // Comes last, so that the backend is registered only once its programs and buffers exist.
    RenderBackend::Install(this);
}

GlRenderer::~GlRenderer() {
    RenderBackend::Uninstall(this);
    // These entries delete their GL objects in their own destructors; clearing them here does it
    // at a known point, ahead of the names deleted by hand below.
    meshes_.clear();
    textures_.clear();
    spriteTextures_.clear();
    targets_.clear();
    // Atlas pages are stored as plain names with a version, with no destructor to free them.
    for (auto& p : atlasPages_) glDeleteTextures(1, &p.first);
    GLuint buffers[] = {instanceBuffer_, quadVbo_, quadIbo_, uiVbo_};
    glDeleteBuffers(4, buffers);
    GLuint vaos[] = {quadVao_, uiVao_, emptyVao_};
    glDeleteVertexArrays(3, vaos);
    glDeleteTextures(1, &whiteTexture_);
    // The low-resolution target exists only if some frame was drawn with a resolution scale below
    // 1.
    if (lowResFbo_) glDeleteFramebuffers(1, &lowResFbo_);
    if (lowResColor_) glDeleteTextures(1, &lowResColor_);
    if (lowResDepth_) glDeleteRenderbuffers(1, &lowResDepth_);
}

// Builds the four programs with the context's version header and throws the compiler's log at the
// first failure. Sampler units are program state that survives switching programs, so they are set
// once here and not again while drawing.
void GlRenderer::BuildPrograms() {
    const std::string h = context_.ShaderHeader();
    struct P {
        GlProgram* prog;
        const char* name;
        const char* vs;
        const char* fs;
    } programs[] = {
        {&meshProgram_, "mesh", glsl::kMeshVertex, glsl::kMeshFragment},
        {&skyProgram_, "sky", glsl::kSkyVertex, glsl::kSkyFragment},
        {&quadProgram_, "quad", glsl::kColoredQuadVertex, glsl::kQuadFragment},
        {&uiProgram_, "ui", glsl::kColoredQuadVertex, glsl::kUIFragment},
    };
    for (auto& p : programs) {
        std::string err = p.prog->Build(p.name, h, p.vs, p.fs);
        if (!err.empty()) throw std::runtime_error(err);
    }
    // glUniform calls act on the program in use, hence the Use before each group. The unit numbers
    // must match the GL_TEXTURE0 to GL_TEXTURE3 bindings in ApplyMaterial.
    meshProgram_.Use();
    glUniform1i(meshProgram_.Uniform("u_mainTex"), 0);
    glUniform1i(meshProgram_.Uniform("u_maskTex"), 1);
    glUniform1i(meshProgram_.Uniform("u_bumpMap"), 2);
    glUniform1i(meshProgram_.Uniform("u_foamMap"), 3);
    quadProgram_.Use();
    glUniform1i(quadProgram_.Uniform("u_tex"), 0);
    uiProgram_.Use();
    glUniform1i(uiProgram_.Uniform("u_tex"), 0);
    glUseProgram(0);
}

// Gives at least 1, also without a running engine, so that viewports and sizes derived from it are
// never empty.
int GlRenderer::screenWidth() const {
    Engine* e = Engine::CurrentOrNull();
    return e ? std::max(1, e->facts().screenWidth) : 1;
}
int GlRenderer::screenHeight() const {
    Engine* e = Engine::CurrentOrNull();
    return e ? std::max(1, e->facts().screenHeight) : 1;
}

// ---- caches ---------------------------------------------------------------------------------------------------------

GlRenderer::GpuMesh* GlRenderer::MeshFor(const std::shared_ptr<Mesh>& mesh) {
    if (!mesh) return nullptr;
    // operator[] adds a null entry for a mesh not seen before; the checks below treat it as a
    // miss.
    auto& slot = meshes_[mesh.get()];
    if (slot && slot->ref.lock() == mesh && slot->version == mesh->version()) return slot.get();
    // A different mesh at the same address gets a new entry, which frees the old GL objects. The
    // same mesh with a new version keeps its vertex array and buffers and only has them refilled.
    if (!slot || slot->ref.lock() != mesh) slot = std::make_unique<GpuMesh>();
    GpuMesh& g = *slot;
    g.ref = mesh;
    g.version = mesh->version();
    const size_t n = mesh->vertices.size();
    std::vector<uint8_t> data(n * kVertexStride);
    // Inverted start values, so the first vertex replaces both. With no vertices they would stay
    // inverted, which is why the bounds are set to zero further down in that case.
    Vector3 mn(1e30f, 1e30f, 1e30f), mx(-1e30f, -1e30f, -1e30f);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* v = data.data() + i * kVertexStride;
        const Vector3& p = mesh->vertices[i];
        // Missing or short attribute arrays are filled in per vertex: normal up, uv (0, 0), colour
        // white. A mesh with 4 vertices and 2 normals uses its own two and then the default.
        Vector3 nrm = i < mesh->normals.size() ? mesh->normals[i] : Vector3::up();
        Vector2 uv = i < mesh->uv.size() ? mesh->uv[i] : Vector2();
        Color32 c = i < mesh->colors.size() ? Color32(mesh->colors[i]) : Color32(255, 255, 255, 255);
        float f[8] = {p.x, p.y, p.z, nrm.x, nrm.y, nrm.z, uv.x, uv.y};
        std::memcpy(v, f, sizeof(f));
        uint8_t cb[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(v + 32, cb, 4);
        mn = Vector3::Min(mn, p);
        mx = Vector3::Max(mx, p);
    }
    std::vector<uint32_t> indices;
    g.submeshes.clear();
    for (int s = 0; s < mesh->subMeshCount(); ++s) {
        const auto& tris = mesh->GetTriangles(s);
        GpuMesh::Range r;
        r.offset = static_cast<GLsizei>(indices.size());
        // One index at or beyond the vertex count, or a count that is not a multiple of 3, drops
        // the whole sub-mesh. Its indices never reach the GPU, which would otherwise read past the
        // vertex buffer.
        bool valid = tris.size() % 3 == 0;
        for (uint32_t idx : tris)
            if (idx >= n) valid = false;
        if (valid) {
            indices.insert(indices.end(), tris.begin(), tris.end());
            r.count = static_cast<GLsizei>(tris.size());
        } else {
            Log::Error("mesh '{}': sub-mesh {} has indices outside its {} vertices (or a partial triangle); it is "
                       "not drawn",
                       mesh->name, s, n);
        }
        // Pushed for rejected sub-meshes too, with count 0, so that position s still means
        // sub-mesh s.
        g.submeshes.push_back(r);
    }
    g.empty = n == 0 || indices.empty();
    g.boundsMin = n ? mn : Vector3();
    g.boundsMax = n ? mx : Vector3();
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size()), data.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kVertexStride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kVertexStride, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kVertexStride, reinterpret_cast<void*>(24));
    glEnableVertexAttribArray(3);
    // Normalised bytes: the shader receives 255 as 1.0. The four colour bytes follow the eight
    // floats at byte 32.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexStride, reinterpret_cast<void*>(32));
    // Must happen while g.vao is bound, as the vertex array remembers its index buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    // Half the index memory (the driver keeps its copy) for every mesh that 16 bits can index.
    if (n <= 65536) {
        // Narrowing loses nothing: accepted indices are below n, so with the limit of 65536
        // vertices the largest is 65535, the top of the 16-bit range.
        const std::vector<uint16_t> shortIndices(indices.begin(), indices.end());
        g.indexType = GL_UNSIGNED_SHORT;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shortIndices.size() * sizeof(uint16_t)),
                     shortIndices.data(), GL_STATIC_DRAW);
    } else {
        g.indexType = GL_UNSIGNED_INT;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    // Attributes 4 to 7 carry the model matrix, one column each, and advance once per instance
    // instead of once per vertex. Their buffer and offset are not set here; DrawMeshItems points
    // them at its slice before each draw.
    for (GLuint a = 4; a < 8; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    // Unbound so that a later index buffer binding cannot change this mesh's vertex array.
    glBindVertexArray(0);
    return &g;
}

// Finds or builds the framebuffer for a render texture, keyed by its id. A changed size or depth
// replaces it, and the old picture is lost. Building one changes the framebuffer binding,
// viewport, scissor, clear values and depth mask. Returns null for a null texture or an incomplete
// framebuffer.
GlRenderer::RenderTarget* GlRenderer::TargetFor(RenderTexture* rt) {
    if (!rt) return nullptr;
    auto& slot = targets_[rt->id()];
    if (slot && slot->width == rt->width() && slot->height == rt->height() && slot->depthBits == rt->depth())
        return slot.get();
    slot = std::make_unique<RenderTarget>();
    RenderTarget& t = *slot;
    t.width = rt->width();
    t.height = rt->height();
    t.depthBits = rt->depth();
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D, t.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const bool linear = rt->filterMode != FilterMode::Point;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, WrapOf(*rt));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, WrapOf(*rt));
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    // 0 bits means no depth attachment, 16 a 16-bit one, and any other positive number 24 bits.
    if (t.depthBits > 0) {
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, t.depthBits == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24,
                              t.width, t.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
    // The status belongs to the bound framebuffer, so it is read before the binding goes back to 0
    // and acted on afterwards.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // A fresh target starts transparent black.
    glViewport(0, 0, t.width, t.height);
    // A clear is limited by the scissor box and skips depth while depth writes are off, so both
    // are reset before it.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClearDepthf(1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | (t.depth ? GL_DEPTH_BUFFER_BIT : 0));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("render texture '{}' ({}x{}): the framebuffer is incomplete (status 0x{:x})", rt->name, t.width,
                   t.height, status);
        // `slot` refers into the map and is unusable after the erase. With no entry left, the next
        // call tries to build the target again.
        slot.reset();
        targets_.erase(rt->id());
        return nullptr;
    }
    rt->MarkCreated(true);
    return &t;
}

// Returns the GL name for a texture, uploading it on first use or after a version change. Render
// textures give the colour attachment of their target. Null, an unknown texture type or a failed
// target gives the white texture, so the result can be bound without a check.
GLuint GlRenderer::TextureFor(const Texture* texture, const std::shared_ptr<Texture>& owner) {
    if (!texture) return whiteTexture_;
    if (auto* rt = dynamic_cast<const RenderTexture*>(texture)) {
        RenderTarget* t = TargetFor(const_cast<RenderTexture*>(rt));
        return t ? t->color : whiteTexture_;
    }
    auto* t2d = dynamic_cast<const Texture2D*>(texture);
    if (!t2d) return whiteTexture_;
    auto& slot = textures_[texture->id()];
    if (slot && slot->version == texture->version()) return slot->tex;
    // A changed texture keeps its GL name and only gets new storage, so the name is generated once
    // per entry.
    if (!slot) {
        slot = std::make_unique<GpuTexture>();
        glGenTextures(1, &slot->tex);
    }
    slot->version = texture->version();
    slot->owner = owner;
    slot->width = t2d->width();
    slot->height = t2d->height();
    // Mipmaps for repeating power-of-two textures (ES 3.0 allows any size, but these are the tiled ones).
    bool mips = IsPowerOfTwo(t2d->width()) && IsPowerOfTwo(t2d->height()) && t2d->width() > 1;
    UploadRGBA(slot->tex, t2d->width(), t2d->height(), t2d->pixels().data(), t2d->filterMode, WrapOf(*t2d), mips);
    // The GL driver keeps its own copy: a picture painted in code need not stay in memory twice (a later read
    // paints it again).
    const_cast<Texture2D*>(t2d)->ReleasePaintedPixels();
    return slot->tex;
}

// Returns the GL texture behind a sprite. Pixels take precedence over a file path, and sprites
// that share a pixel buffer or a path share one texture.
GLuint GlRenderer::SpriteTexture(const Sprite& sprite) {
    std::string key;
    if (sprite.pixels)
        key = fmt::format("px:{}", static_cast<const void*>(sprite.pixels.get()));
    else if (!sprite.texturePath.empty())
        key = "file:" + sprite.texturePath;
    else
        return whiteTexture_;
    auto& slot = spriteTextures_[key];
    if (slot) {
        // A file entry stays good for the renderer's lifetime, a failed one giving white. A pixel
        // entry counts only while its buffer lives, because the key is an address that a new
        // buffer may take over.
        if (!sprite.pixels || !slot->owner.expired()) return slot->tex ? slot->tex : whiteTexture_;
    }
    slot = std::make_unique<GpuTexture>();
    if (sprite.pixels) {
        const int w = sprite.textureWidth, h = sprite.textureHeight;
        // Four bytes per pixel, so a 2x2 sprite needs exactly 16. The sizes are widened before
        // multiplying, so large ones do not overflow an int.
        if (w <= 0 || h <= 0 || sprite.pixels->size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4u) {
            Log::Error("sprite '{}': {} bytes of pixels do not match {}x{}", sprite.name, sprite.pixels->size(), w, h);
            return whiteTexture_;
        }
        auto t = Texture2D::FromRowsTopDown(w, h, *sprite.pixels);
        glGenTextures(1, &slot->tex);
        UploadRGBA(slot->tex, w, h, t->pixels().data(), FilterMode::Bilinear, GL_CLAMP_TO_EDGE, false);
        // Watches the sprite's own buffer and not the temporary texture `t`, which ends with this
        // block.
        slot->owner = std::static_pointer_cast<const void>(sprite.pixels);
        slot->width = w;
        slot->height = h;
    } else {
        auto r = Texture2D::Load(sprite.texturePath);
        if (!r.texture) {
            Log::Error("sprite '{}': {}", sprite.name, r.error);  // once: the failed entry stays cached
            return whiteTexture_;
        }
        glGenTextures(1, &slot->tex);
        UploadRGBA(slot->tex, r.texture->width(), r.texture->height(), r.texture->pixels().data(),
                   FilterMode::Bilinear, GL_CLAMP_TO_EDGE, false);
        slot->width = r.texture->width();
        slot->height = r.texture->height();
    }
    return slot->tex;
}

// Returns the GL texture of one glyph page, bringing it up to date first. A page number out of
// range gives the white texture.
GLuint GlRenderer::AtlasPage(int page) {
    const auto& pages = fonts_->atlas().pages();
    if (page < 0 || static_cast<size_t>(page) >= pages.size()) return whiteTexture_;
    // Names are made for as many pages as the atlas has, with version 0, which marks a texture
    // that has no storage yet.
    while (atlasPages_.size() < pages.size()) {
        GLuint t = 0;
        glGenTextures(1, &t);
        atlasPages_.push_back({t, 0});
    }
    // These names refer into atlasPages_, so assigning `version` below records the upload.
    auto& [tex, version] = atlasPages_[static_cast<size_t>(page)];
    const auto& p = *pages[static_cast<size_t>(page)];
    if (version != p.version) {
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (version == 0) {
            // The whole page, left unset: glyphs sample only the rows the atlas has filled, uploaded below.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, GlyphAtlas::kPageSize, GlyphAtlas::kPageSize, 0, GL_RED,
                         GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        // Sends the page from its first row to the last filled one, including rows sent before.
        // The texture holds one byte per texel, and the alignment of 1 set above makes GL read the
        // rows as tightly packed.
        if (p.rows() > 0)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GlyphAtlas::kPageSize, p.rows(), GL_RED, GL_UNSIGNED_BYTE,
                            p.pixels.data());
        version = p.version;
    }
    return tex;
}

// An id is either a picture or a render target; erasing it from the map that lacks it does
// nothing. The GL objects go at once.
void GlRenderer::ReleaseTexture(uint64_t textureId) {
    textures_.erase(textureId);
    targets_.erase(textureId);
}

// Drops meshes and pixel sprites whose source has been freed; Render calls it once in 120 drawn
// frames. File sprites stay, and engine textures and targets leave through ReleaseTexture instead.
void GlRenderer::SweepCaches() {
    for (auto it = meshes_.begin(); it != meshes_.end();)
        it = it->second->ref.expired() ? meshes_.erase(it) : std::next(it);
    for (auto it = spriteTextures_.begin(); it != spriteTextures_.end();) {
        // rfind with position 0 tests only whether the key starts with "px:".
        bool pixelSprite = it->first.rfind("px:", 0) == 0;
        it = (pixelSprite && it->second->owner.expired()) ? spriteTextures_.erase(it) : std::next(it);
    }
}

// ---- frame ------------------------------------------------------------------------------------------------------------

void GlRenderer::BeginStats() { stats_ = RenderStats{}; }

// A flat pass with the interface program over a whole target (framebuffer 0: the screen): no scissor, depth test
// or culling. The blend state is left unknown for the pass to set.
void GlRenderer::BeginFlatPass(GLuint framebuffer, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    blend_ = -1;
    uiProgram_.Use();
}

// Issues GL calls only when the mode changes. Code that touches GL_BLEND directly, or cannot know
// its state, has to set blend_ to -1 so that the next call is not skipped.
void GlRenderer::SetBlend(int mode) {
    if (mode == blend_) return;
    blend_ = mode;
    switch (static_cast<BlendMode>(mode)) {
        case BlendMode::Opaque:
            glDisable(GL_BLEND);
            break;
        case BlendMode::AlphaBlend:
            glEnable(GL_BLEND);
            // Alpha has its own source factor of one, so coverage adds up properly in a render
            // texture: alpha 0.5 drawn over 0 leaves 0.5, where the colour factors would leave
            // 0.25.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            // Adds light weighted by source alpha and leaves the target's alpha as it was.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case BlendMode::Multiply:
            glEnable(GL_BLEND);
            // Source times destination for colour, so 0.5 over 0.8 gives 0.4; the target's alpha
            // is kept.
            glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
            break;
    }
}

namespace {
// CPU time of the calling thread. With a software rasteriser (llvmpipe under Xvfb) the pixels are filled by the
// driver's own threads and the GL calls may wait for them, so the wall time of Render() measures the machine,
// while this measures the renderer's own work.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds to milliseconds: 2 s and 500000 ns give 2000.5.
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}
}  // namespace

// Draws one frame: texture cameras, screen cameras, then the interface. When continuous drawing is
// off, a frame is drawn only if drawNextFrame_ was set, and that request is used up here. A
// skipped frame leaves the last statistics in place.
void GlRenderer::Render() {
    if (!drawEveryFrame_ && !drawNextFrame_) return;
    drawNextFrame_ = false;
    auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = ThreadCpuMs();
    BeginStats();
    // The GL blend state may have changed since the last frame, so the cached mode is forgotten.
    blend_ = -1;
    const int W = screenWidth(), H = screenHeight();
    std::vector<Camera*> cams = Camera::allCameras();
    // Cameras with a target first (their pictures may be shown by later ones), then the screen's, by depth.
    std::stable_partition(cams.begin(), cams.end(), [](Camera* c) { return static_cast<bool>(c->targetTexture); });

    bool anyScreen = false;
    for (Camera* c : cams) {
        if (c->targetTexture) {
            // A camera whose target cannot be built is skipped and the others still draw.
            if (RenderTarget* t = TargetFor(c->targetTexture.get())) DrawCamera(*c, t->fbo, t->width, t->height, 1.0f);
        } else {
            anyScreen = true;
        }
    }

    // The scale is kept between a quarter and full size. From 0.999 up, or with no screen camera,
    // the extra target and its copy are not used.
    const float scale = std::clamp(QualitySettings::current().resolutionScale, 0.25f, 1.0f);
    const bool lowRes = anyScreen && scale < 0.999f;
    if (lowRes) {
        // Rounds down but never to 0: 1920x1080 at 0.5 becomes 960x540.
        int lw = std::max(1, static_cast<int>(static_cast<float>(W) * scale));
        int lh = std::max(1, static_cast<int>(static_cast<float>(H) * scale));
        // The three names are made once; storage is renewed only when the size changes, from a new
        // window size or scale.
        if (!lowResFbo_ || lw != lowResW_ || lh != lowResH_) {
            if (!lowResFbo_) {
                glGenFramebuffers(1, &lowResFbo_);
                glGenTextures(1, &lowResColor_);
                glGenRenderbuffers(1, &lowResDepth_);
            }
            glBindTexture(GL_TEXTURE_2D, lowResColor_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glBindRenderbuffer(GL_RENDERBUFFER, lowResDepth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, lw, lh);
            glBindFramebuffer(GL_FRAMEBUFFER, lowResFbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, lowResColor_, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, lowResDepth_);
            lowResW_ = lw;
            lowResH_ = lh;
        }
        // Cleared once, before the cameras, because a camera clears only its own rectangle or
        // nothing at all. What none of them covers then stays black.
        glBindFramebuffer(GL_FRAMEBUFFER, lowResFbo_);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, lowResW_, lowResH_);
        glClearColor(0, 0, 0, 1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The screen: black where no camera draws.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (Camera* c : cams) {
        if (c->targetTexture) continue;
        // The scale goes along because a camera's pixel rectangle is given in full screen pixels.
        if (lowRes)
            DrawCamera(*c, lowResFbo_, lowResW_, lowResH_, scale);
        else
            DrawCamera(*c, 0, W, H, 1.0f);
    }
    if (lowRes) {
        // Stretches the small picture over the whole screen with linear filtering, colour only.
        // The interface is drawn after it, straight to the screen, so text keeps full resolution.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, lowResFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, lowResW_, lowResH_, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    DrawUI(W, H);

    // The statistics are copied to last_ only at the end, so last_ describes a finished frame and
    // never a partial one.
    if (++frame_ % 120 == 0) SweepCaches();
    stats_.cpuMs = ThreadCpuMs() - cpu0;
    stats_.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    last_ = stats_;
}

// Draws one camera outside the frame loop, at full size whatever the resolution scale is, and adds
// to the current statistics without resetting them. Fails only when the camera's target cannot be
// built. Leaves framebuffer 0 bound.
bool GlRenderer::RenderCamera(Camera& camera) {
    blend_ = -1;
    if (camera.targetTexture) {
        RenderTarget* t = TargetFor(camera.targetTexture.get());
        if (!t) return false;
        DrawCamera(camera, t->fbo, t->width, t->height, 1.0f);
    } else {
        DrawCamera(camera, 0, screenWidth(), screenHeight(), 1.0f);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

// Draws one camera into its rectangle of a framebuffer, in a fixed order: clear, sky, opaque
// meshes, blob shadows, then transparent meshes and particles. `scale` converts the camera's
// screen pixels to those of the framebuffer.
void GlRenderer::DrawCamera(Camera& camera, GLuint framebuffer, int fbWidth, int fbHeight, float scale) {
    ++stats_.cameras;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    Rect pr = camera.pixelRect();
    int vx = static_cast<int>(std::lround(pr.x * scale)), vy = static_cast<int>(std::lround(pr.y * scale));
    int vw = std::max(1, static_cast<int>(std::lround(pr.width * scale)));
    int vh = std::max(1, static_cast<int>(std::lround(pr.height * scale)));
    // Rounding can go one pixel past the edge. A full-width camera on a 1365 pixel screen at 0.5
    // rounds to 683, while the low-resolution target has 682, so the width is cut to 682. A
    // rectangle wholly outside ends up at or below 0 and draws nothing.
    vw = std::min(vw, fbWidth - vx);
    vh = std::min(vh, fbHeight - vy);
    if (vw <= 0 || vh <= 0) return;
    glViewport(vx, vy, vw, vh);
    // Clears ignore the viewport; the scissor box is what keeps this camera's clear out of its
    // neighbours' rectangles.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);

    const Matrix4x4 view = camera.worldToCameraMatrix();
    const Matrix4x4 proj = camera.projectionMatrix();
    const Matrix4x4 viewProj = proj * view;
    const Vector3 camPos = camera.transform()->position();

    // The sky pass needs a skybox material with the procedural shader. Otherwise a Skybox camera
    // falls back to clearing with its background colour.
    bool sky = camera.clearFlags == CameraClearFlags::Skybox && RenderSettings::skybox() &&
               RenderSettings::skybox()->shader() == shaders::kSkyProcedural;
    glDepthMask(GL_TRUE);
    switch (camera.clearFlags) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor: {
            // A Skybox clear is opaque whatever the background's alpha. A SolidColor clear keeps
            // that alpha, so a render texture can have a transparent background.
            Color bg = camera.backgroundColor;
            if (camera.clearFlags == CameraClearFlags::Skybox && !sky) bg.a = 1.0f;
            glClearColor(bg.r, bg.g, bg.b, camera.clearFlags == CameraClearFlags::Skybox ? 1.0f : bg.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        }
        case CameraClearFlags::Depth:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Nothing:
            break;
    }
    // Comes right after the clear and writes no depth, so whatever is drawn later covers it.
    if (sky) DrawSky(viewProj, camPos);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Our meshes wind clockwise seen from the front; the picture on screen is not mirrored, so they stay
    // clockwise in window coordinates.
    glFrontFace(GL_CW);

    CollectItems(camera, viewProj, camPos);
    // Opaque: by queue, then state (material, overrides, mesh) so equal neighbours batch.
    auto split = std::stable_partition(items_.begin(), items_.end(), [](const DrawItem& d) { return d.queue < 2500; });
    // Only neighbours can be merged by DrawMeshItems, so its batch conditions appear here as sort
    // keys. The order of the pointers themselves means nothing; it only brings equal ones
    // together.
    std::sort(items_.begin(), split, [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.material != b.material) return a.material < b.material;
        if (a.blockHash != b.blockHash) return a.blockHash < b.blockHash;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.submesh != b.submesh) return a.submesh < b.submesh;
        return a.mirrored < b.mirrored;
    });
    // Blending depends on order, so depth decides within a queue. The sort is stable because the
    // sub-meshes of one object share a distance and should stay in slot order.
    std::stable_sort(split, items_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        return a.distance > b.distance;
    });
    const size_t opaqueEnd = static_cast<size_t>(split - items_.begin());
    DrawMeshItems(0, opaqueEnd, viewProj, camPos);

    // Drawn once the opaque surfaces are there to darken, and before transparent items, which then
    // blend over the shadows.
    if (QualitySettings::current().blobShadows) DrawBlobShadows(camera, viewProj);

    // Transparent meshes and particles, far to near; runs of meshes still batch.
    size_t i = opaqueEnd;
    while (i < items_.size()) {
        if (items_[i].particles) {
            // A particle system ends a run of meshes, since merging across it would break the far
            // to near order.
            DrawParticles(*items_[i].particles, viewProj, view);
            ++i;
            continue;
        }
        size_t j = i;
        while (j < items_.size() && !items_[j].particles) ++j;
        DrawMeshItems(i, j, viewProj, camPos);
        i = j;
    }

    // Put back for whatever draws next: a scissor box left on would cut its clears and copies, and
    // depth writes left off would stop its depth clears.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    SetBlend(static_cast<int>(BlendMode::Opaque));
    glBindVertexArray(0);
}

// Fills the camera's rectangle with the procedural sky. The skybox material must exist, which
// DrawCamera checks before calling. Colours and numbers the material does not define get the
// defaults given here.
void GlRenderer::DrawSky(const Matrix4x4& viewProj, const Vector3& cameraPos) {
    const Material& m = *RenderSettings::skybox();
    const Ids& ids = PropIds();
    skyProgram_.Use();
    SetMat4(skyProgram_.Uniform("u_invViewProj"), glm::inverse(viewProj.value));
    SetUniform3(skyProgram_.Uniform("u_cameraPos"), cameraPos);
    auto col = [&](int id, const Color& fallback) { return m.HasProperty(id) ? m.GetColor(id) : fallback; };
    SetUniform3(skyProgram_.Uniform("u_top"), col(ids.skyTint, Color(0.2f, 0.45f, 0.85f)));
    SetUniform3(skyProgram_.Uniform("u_horizon"), col(ids.horizon, Color(0.7f, 0.82f, 0.95f)));
    SetUniform3(skyProgram_.Uniform("u_ground"), col(ids.ground, Color(0.35f, 0.35f, 0.37f)));
    SetUniform3(skyProgram_.Uniform("u_sunColor"), col(ids.sunColor, Color(1, 0.95f, 0.85f)));
    // The sun direction comes from the material if it has one, else from the active sun, else this
    // default. A light's forward points away from it, so it is negated to point towards the sun.
    Vector3 sunDir(0.3f, 0.5f, 0.8f);
    if (m.HasProperty(ids.sunDirection)) {
        Vector4 v = m.GetVector(ids.sunDirection);
        sunDir = Vector3(v.x, v.y, v.z);
    } else if (Light* sun = RenderSettings::ActiveSun()) {
        sunDir = -sun->transform()->forward();
    }
    // A zero vector has no direction and normalising it would divide by zero, so straight up is
    // used.
    SetUniform3(skyProgram_.Uniform("u_sunDir"), sunDir.sqrMagnitude() > 0 ? sunDir.normalized() : Vector3::up());
    glUniform1f(skyProgram_.Uniform("u_sunSize"), m.HasProperty(ids.sunSize) ? m.GetFloat(ids.sunSize) : 0.04f);
    glUniform1f(skyProgram_.Uniform("u_exposure"), m.HasProperty(ids.exposure) ? m.GetFloat(ids.exposure) : 1.0f);
    SetBlend(static_cast<int>(BlendMode::Opaque));
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    // No attribute arrays are enabled in this vertex array, so the vertex shader has only the
    // vertex number to place the three corners from.
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    ++stats_.triangles;
    // Depth testing and culling are turned on again by DrawCamera; the depth mask is restored
    // here.
    glDepthMask(GL_TRUE);
}

// Fills items_ with what this camera can see: one item per visible sub-mesh and one per live
// particle system. Meshes are uploaded here on first sight, so the later sorting and drawing work
// with ready buffers.
void GlRenderer::CollectItems(Camera& camera, const Matrix4x4& viewProj, const Vector3& cameraPos) {
    items_.clear();
    Engine* e = Engine::CurrentOrNull();
    if (!e) return;
    const Frustum frustum(viewProj.value);
    const Vector3 camFwd = camera.transform()->forward();
    for (GameObject* go : e->allObjects()) {
        if (!go || !go->activeInHierarchy() || go->isTemplate() || go->destroyRequested) continue;
        // The mask keeps the shift within 0 to 31. Layer 3, for example, tests bit value 8.
        if ((camera.cullingMask & (1 << (go->layer() & 31))) == 0) continue;
        for (const auto& comp : go->components()) {
            Component* c = comp.get();
            if (c->engineState().destroyed || !c->enabled()) continue;
            if (auto* ps = dynamic_cast<ParticleSystem*>(c)) {
                if (ps->particleCount() == 0) continue;
                DrawItem d;
                d.particles = ps;
                // Above the 2500 limit, so particle items are never in the opaque range, where
                // DrawMeshItems expects a mesh in each item.
                d.queue = 3000;
                d.distance = Vector3::Dot(go->transform()->position() - cameraPos, camFwd);
                items_.push_back(d);
                continue;
            }
            auto* mr = dynamic_cast<MeshRenderer*>(c);
            if (!mr || mr->forceRenderingOff) continue;
            MeshFilter* mf = go->GetComponent<MeshFilter>();
            if (!mf || !mf->sharedMesh) continue;
            GpuMesh* gm = MeshFor(mf->sharedMesh);
            if (!gm || gm->empty) continue;
            const Matrix4x4& model = go->transform()->localToWorldMatrix();
            // World bounds of the local box.
            glm::vec3 lc = (gm->boundsMin.toGlm() + gm->boundsMax.toGlm()) * 0.5f;
            glm::vec3 le = (gm->boundsMax.toGlm() - gm->boundsMin.toGlm()) * 0.5f;
            glm::vec3 wc = glm::vec3(model.value * glm::vec4(lc, 1.0f));
            glm::mat3 a(model.value);
            // Taking absolute values of the rotation and scale part gives the half sizes of an
            // upright box that still encloses the turned one. Half sizes (2, 1, 0.5) turned by 90
            // degrees about y become (0.5, 1, 2).
            glm::vec3 we(std::fabs(a[0][0]) * le.x + std::fabs(a[1][0]) * le.y + std::fabs(a[2][0]) * le.z,
                         std::fabs(a[0][1]) * le.x + std::fabs(a[1][1]) * le.y + std::fabs(a[2][1]) * le.z,
                         std::fabs(a[0][2]) * le.x + std::fabs(a[1][2]) * le.y + std::fabs(a[2][2]) * le.z);
            const int slots = static_cast<int>(gm->submeshes.size());
            if (!frustum.Visible(wc, we)) {
                // Counted in sub-meshes, the same unit as the draw items, not in objects.
                stats_.culled += slots;
                continue;
            }
            // A negative determinant means an odd number of mirrored axes, which reverses the
            // winding on screen.
            const bool mirrored = glm::determinant(a) < 0.0f;
            const MaterialPropertyBlock* rb = mr->rendererBlock();
            const uint64_t rbHash = rb ? rb->properties().Hash() : 0;
            // Measured to the centre of the bounds, once for the whole object, so its sub-meshes
            // tie when sorted.
            const float dist = glm::dot(wc - cameraPos.toGlm(), camFwd.toGlm());
            for (int s = 0; s < slots; ++s) {
                Material* mat = mr->MaterialForSlot(s);
                // A slot without a material, or a sub-mesh that MeshFor rejected, gives no item.
                if (!mat || gm->submeshes[static_cast<size_t>(s)].count == 0) continue;
                DrawItem d;
                d.mesh = gm;
                d.submesh = s;
                d.material = mat;
                d.rendererBlock = rb;
                d.slotBlock = mr->slotBlock(s);
                // The multiplication comes before the exclusive or, so the same two blocks swapped
                // between renderer and slot give another result. Unsigned overflow simply wraps,
                // and an absent block counts as 0.
                d.blockHash = rbHash * 1099511628211ULL ^ (d.slotBlock ? d.slotBlock->properties().Hash() : 0);
                d.model = model.value;
                d.mirrored = mirrored;
                d.queue = mat->effectiveRenderQueue();
                d.distance = dist;
                items_.push_back(d);
            }
        }
    }
    stats_.meshItems += static_cast<int>(items_.size());
}

// Sends a material's values, textures, blend mode and culling to the mesh program, which must
// already be in use. A property is looked up in the slot's block, then the renderer's block, then
// the material, and the first one found wins.
void GlRenderer::ApplyMaterial(const Material& m, const MaterialPropertyBlock* rb, const MaterialPropertyBlock* sb) {
    const Ids& ids = PropIds();
    auto find = [&](int id) -> const ShaderPropertyValue* {
        if (sb)
            if (auto* v = sb->properties().Find(id)) return v;
        if (rb)
            if (auto* v = rb->properties().Find(id)) return v;
        return m.properties().Find(id);
    };
    // A stored value of the wrong type counts as missing, here and in the lookups below, so the
    // fallback is used instead of a meaningless number.
    auto color = [&](int id, const Color& fallback) {
        const ShaderPropertyValue* v = find(id);
        return (v && v->type != ShaderPropertyType::Texture && v->type != ShaderPropertyType::Float) ? Color(v->vector)
                                                                                                     : fallback;
    };
    auto vec = [&](int id, const Vector4& fallback) {
        const ShaderPropertyValue* v = find(id);
        return (v && (v->type == ShaderPropertyType::Vector || v->type == ShaderPropertyType::Color)) ? v->vector
                                                                                                      : fallback;
    };
    auto flt = [&](int id, float fallback) {
        const ShaderPropertyValue* v = find(id);
        // Floats are kept in the first component of the property's vector.
        return (v && v->type == ShaderPropertyType::Float) ? v->vector.x : fallback;
    };
    auto tex = [&](int id) -> const ShaderPropertyValue* {
        const ShaderPropertyValue* v = find(id);
        return (v && v->type == ShaderPropertyType::Texture && v->texture) ? v : nullptr;
    };
    GlProgram& p = meshProgram_;
    const MeshShaderKind kind = KindOf(m.shader());
    glUniform1i(p.Uniform("u_kind"), static_cast<int>(kind));
    const Color base = color(ids.color, Color::white());
    SetUniform(p.Uniform("u_color"), base);
    SetUniform(p.Uniform("u_colorA"), color(ids.colorA, Color::white()));
    SetUniform(p.Uniform("u_colorB"), color(ids.colorB, Color::white()));
    // Without a main colour of its own the shader gets the already resolved `_Color`, overrides
    // included.
    SetUniform(p.Uniform("u_mainColor"), color(ids.mainColor, base));
    SetUniform(p.Uniform("u_decalColor"), color(ids.decalColor, Color::white()));
    SetUniform(p.Uniform("u_specColor"), color(ids.specColor, Color(0.5f, 0.5f, 0.5f, 1)));
    SetUniform(p.Uniform("u_emission"), color(ids.emission, Color(0, 0, 0, 0)));
    SetUniform(p.Uniform("u_mainST"), vec(ids.mainST, Vector4(1, 1, 0, 0)));
    SetUniform(p.Uniform("u_maskST"), vec(ids.maskST, Vector4(1, 1, 0, 0)));
    SetUniform(p.Uniform("u_bumpST"), vec(ids.bumpST, Vector4(1, 1, 0, 0)));
    glUniform1f(p.Uniform("u_shininess"), flt(ids.shininess, 0.3f));
    glUniform1f(p.Uniform("u_albedoStrength"), flt(ids.albedoStrength, 0.25f));
    const ShaderPropertyValue* mainTex = tex(ids.mainTex);
    const ShaderPropertyValue* maskTex = tex(ids.maskTex);
    const ShaderPropertyValue* bumpTex = tex(ids.bumpMap);
    // The unit is selected before TextureFor runs, because an upload there binds on the active
    // unit and would otherwise replace another map's binding.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mainTex ? TextureFor(mainTex->texture.get(), mainTex->texture) : whiteTexture_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, maskTex ? TextureFor(maskTex->texture.get(), maskTex->texture) : whiteTexture_);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, bumpTex ? TextureFor(bumpTex->texture.get(), bumpTex->texture) : whiteTexture_);
    // Water's foam mask, only while its keyword is on.
    const ShaderPropertyValue* foamTex = kind == MeshShaderKind::Water && m.IsKeywordEnabled("FOAM") ? tex(ids.foamMap) : nullptr;
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, foamTex ? TextureFor(foamTex->texture.get(), foamTex->texture) : whiteTexture_);
    glUniform1i(p.Uniform("u_foam"), foamTex ? 1 : 0);
    // Leaves unit 0 active, where later uploads and single-texture passes do their binding.
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(p.Uniform("u_hasMainTex"), mainTex ? 1 : 0);
    glUniform1i(p.Uniform("u_hasMask"), maskTex ? 1 : 0);
    glUniform1i(p.Uniform("u_hasBump"), bumpTex ? 1 : 0);
    const BlendMode blend = m.blendMode();
    glUniform1i(p.Uniform("u_transparent"), blend == BlendMode::Opaque ? 0 : 1);
    SetBlend(static_cast<int>(blend));
    // Blended surfaces still test depth but do not write it, so they do not hide what is drawn
    // behind them later.
    glDepthMask(blend == BlendMode::Opaque ? GL_TRUE : GL_FALSE);
    if (m.doubleSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
}

// Draws items_[begin, end), which must hold meshes only. Frame-wide uniforms are set first and the
// range's matrices uploaded together; then each run of equal neighbours becomes one instanced
// draw.
void GlRenderer::DrawMeshItems(size_t begin, size_t end, const Matrix4x4& viewProj, const Vector3& cameraPos) {
    if (begin >= end) return;
    GlProgram& p = meshProgram_;
    p.Use();
    SetMat4(p.Uniform("u_viewProj"), viewProj.value);
    SetUniform3(p.Uniform("u_cameraPos"), cameraPos);
    const QualityLevel& q = QualitySettings::current();
    if (Light* sun = RenderSettings::ActiveSun()) {
        SetUniform3(p.Uniform("u_lightDir"), -sun->transform()->forward());
        SetUniform3(p.Uniform("u_lightColor"), sun->color, sun->intensity);
    } else {
        // Without a sun the light is black, leaving the ambient term; the direction is still a
        // valid unit vector.
        SetUniform3(p.Uniform("u_lightDir"), Vector3::up());
        SetUniform3(p.Uniform("u_lightColor"), Color(0, 0, 0, 1));
    }
    SetUniform3(p.Uniform("u_ambient"), RenderSettings::ambientLight(), RenderSettings::ambientIntensity());
    glUniform1i(p.Uniform("u_specular"), q.specularHighlights ? 1 : 0);
    // Fog needs both the scene's setting and the quality level to allow it.
    glUniform1i(p.Uniform("u_fog"), (RenderSettings::fog() && q.fog) ? 1 : 0);
    SetUniform3(p.Uniform("u_fogColor"), RenderSettings::fogColor());
    if (GLint loc = p.Uniform("u_fogRange"); loc >= 0)
        glUniform2f(loc, RenderSettings::fogStartDistance(), RenderSettings::fogEndDistance());

    // Every model matrix of the range in one buffer; each batch points its instance attributes at its slice.
    instanceData_.resize((end - begin) * 16);
    // 64 bytes are the 16 floats of one matrix. Slots count from `begin`: with begin = 10, item 12
    // starts at float 32, byte 128.
    for (size_t i = begin; i < end; ++i) std::memcpy(&instanceData_[(i - begin) * 16], &items_[i].model[0][0], 64);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    const size_t bytes = instanceData_.size() * sizeof(float);
    // At least doubles when too small, so a slowly growing scene does not change the size each
    // frame: a capacity of 64000 bytes asked for 70000 becomes 128000.
    if (bytes > instanceCapacity_) instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    // Fresh storage every time (orphaning): the driver need not wait for draws still reading the old contents.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instanceData_.data());

    // No item has a null material here, so the first batch applies its material whatever the other
    // two values are.
    const Material* lastMat = nullptr;
    uint64_t lastHash = ~0ULL;
    uint64_t lastVersion = 0;
    size_t i = begin;
    while (i < end) {
        const DrawItem& d = items_[i];
        size_t j = i + 1;
        // A batch shares one set of uniforms and one winding, so everything that affects either
        // must match. Block contents are compared through the hash; an absent block hashes to 0,
        // so presence is compared separately.
        while (j < end && items_[j].mesh == d.mesh && items_[j].submesh == d.submesh &&
               items_[j].material == d.material && items_[j].blockHash == d.blockHash &&
               (items_[j].rendererBlock == nullptr) == (d.rendererBlock == nullptr) &&
               (items_[j].slotBlock == nullptr) == (d.slotBlock == nullptr) && items_[j].mirrored == d.mirrored)
            ++j;
        // Consecutive batches that differ only in mesh, sub-mesh or mirroring skip the whole
        // uniform and texture setup.
        if (d.material != lastMat || d.blockHash != lastHash || d.material->version() != lastVersion) {
            ApplyMaterial(*d.material, d.rendererBlock, d.slotBlock);
            lastMat = d.material;
            lastHash = d.blockHash;
            lastVersion = d.material->version();
        }
        // Mirroring turns clockwise triangles counter-clockwise, and without this switch culling
        // would remove the front faces.
        glFrontFace(d.mirrored ? GL_CCW : GL_CW);
        glBindVertexArray(d.mesh->vao);
        // glVertexAttribPointer records the buffer bound at the time of the call, and the vertex
        // array does not restore this binding.
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        // OpenGL ES 3.0 has no draw with a starting instance, so the attributes are pointed at the
        // batch's first matrix instead. With i - begin = 3 the columns start at bytes 192, 208,
        // 224 and 240.
        const size_t base = (i - begin) * 64;
        for (GLuint a = 0; a < 4; ++a)
            glVertexAttribPointer(4 + a, 4, GL_FLOAT, GL_FALSE, 64, reinterpret_cast<void*>(base + a * 16));
        const GpuMesh::Range& r = d.mesh->submeshes[static_cast<size_t>(d.submesh)];
        const auto instances = static_cast<GLsizei>(j - i);
        const size_t indexBytes = d.mesh->indexType == GL_UNSIGNED_SHORT ? sizeof(uint16_t) : sizeof(uint32_t);
        // GL wants a byte offset while the range counts indices: offset 300 is byte 600 with
        // 16-bit indices and 1200 with 32-bit ones.
        glDrawElementsInstanced(GL_TRIANGLES, r.count, d.mesh->indexType,
                                reinterpret_cast<void*>(static_cast<uintptr_t>(r.offset) * indexBytes), instances);
        ++stats_.drawCalls;
        stats_.triangles += static_cast<int>(r.count / 3) * instances;
        i = j;
    }
    glBindVertexArray(0);
    // ApplyMaterial and mirrored batches change these, so the passes that follow get the usual
    // state back.
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
}

// Uploads world-quad vertices and draws them in one call. `verts` must hold 36 floats per quad:
// four vertices of nine.
void GlRenderer::DrawQuadVertices(const std::vector<float>& verts, int quadCount) {
    if (quadCount <= 0) return;
    // Comes before the binding below, since growing the index buffer leaves no vertex array bound.
    EnsureQuadIndices(static_cast<size_t>(quadCount));
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, quadCount * 6, GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    stats_.triangles += quadCount * 2;
}

// Makes the shared index buffer long enough for `quads` quads. It only grows, at least doubling
// from a minimum of 256, so 300 quads after 256 allocate 512.
void GlRenderer::EnsureQuadIndices(size_t quads) {
    if (quads <= quadCapacity_) return;
    quadCapacity_ = std::max<size_t>(std::max<size_t>(quads, 256), quadCapacity_ * 2);
    std::vector<uint32_t> idx(quadCapacity_ * 6);
    for (size_t q = 0; q < quadCapacity_; ++q) {
        auto b = static_cast<uint32_t>(q * 4);
        // Two triangles that share the diagonal from the first to the third corner: 0, 1, 2 and 0,
        // 2, 3 for the first quad, 4, 5, 6 and 4, 6, 7 for the second. The four corners must
        // therefore be given in order around the edge.
        uint32_t v[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        std::copy(v, v + 6, idx.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    // The quad and interface vertex arrays both refer to this buffer; bind it through one of them.
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
}

namespace {
void PushQuadVertex(std::vector<float>& v, const Vector3& p, float u, float t, const Color& c) {
    // Nine floats in the order that the world-quad vertex array describes: position, uv, colour.
    float f[9] = {p.x, p.y, p.z, u, t, c.r, c.g, c.b, c.a};
    v.insert(v.end(), f, f + 9);
}
// A quad around `c` spanned by the half axes `ax` and `ay`, uv (0, 0) at c - ax - ay.
void PushWorldQuad(std::vector<float>& v, const Vector3& c, const Vector3& ax, const Vector3& ay, const Color& col) {
    PushQuadVertex(v, c - ax - ay, 0, 0, col);
    PushQuadVertex(v, c - ax + ay, 0, 1, col);
    PushQuadVertex(v, c + ax + ay, 1, 1, col);
    PushQuadVertex(v, c + ax - ay, 1, 0, col);
}
}  // namespace

// Draws the world quads in scratch_ with the quad program, both faces and without depth writes. `pullForward`
// moves them a little towards the camera (shadows lying on the ground).
void GlRenderer::DrawWorldQuads(int quads, const Matrix4x4& viewProj, GLuint texture, bool hasTexture, float softness,
                                int blend, bool pullForward) {
    // The program must be in use before its uniforms are set. The caller has filled scratch_ with
    // exactly `quads` quads.
    quadProgram_.Use();
    SetMat4(quadProgram_.Uniform("u_viewProj"), viewProj.value);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(quadProgram_.Uniform("u_hasTex"), hasTexture ? 1 : 0);
    glUniform1f(quadProgram_.Uniform("u_softness"), softness);
    SetBlend(blend);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    if (pullForward) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -2.0f);
    }
    DrawQuadVertices(scratch_, quads);
    if (pullForward) glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

// Builds one camera-facing quad per visible particle on the CPU and draws the system in a single
// call. Particles keep their order in the system; only whole systems are sorted by distance.
void GlRenderer::DrawParticles(const ParticleSystem& ps, const Matrix4x4& viewProj, const Matrix4x4& view) {
    const auto& parts = ps.particles();
    if (parts.empty()) return;
    // Camera axes in world space: rows of the view matrix (the view flips z, which does not touch x and y).
    const Vector3 camRight(view.value[0][0], view.value[1][0], view.value[2][0]);
    const Vector3 camUp(view.value[0][1], view.value[1][1], view.value[2][1]);
    const Vector3 camBack(view.value[0][2], view.value[1][2], view.value[2][2]);
    scratch_.clear();
    scratch_.reserve(parts.size() * 36);
    const bool stretched = ps.renderMode == ParticleRenderMode::StretchedBillboard;
    for (const auto& p : parts) {
        const Vector3 c = ps.WorldPosition(p);
        const float s = ps.SizeOf(p) * 0.5f;
        const Color col = ps.ColorOf(p);
        // Empty or fully transparent particles add no vertices, so the quad count is later taken
        // from scratch_ and not from the particle count.
        if (s <= 0.0f || col.a <= 0.0f) continue;
        Vector3 ax, ay;
        if (stretched) {
            Vector3 vel = p.velocity;
            // Locally simulated velocities are turned into world space, where the camera axes are.
            if (ps.simulationSpace == ParticleSimulationSpace::Local && ps.transform())
                vel = ps.transform()->TransformDirection(vel);
            float speed = vel.magnitude();
            // A particle that hardly moves has no usable direction, and dividing by its speed
            // would blow up, so it stands along the camera's up axis.
            Vector3 dir = speed > 1e-4f ? vel / speed : camUp;
            // Size 0.2 with length scale 2 gives 0.4; a speed of 10 with velocity scale 0.05 adds
            // 0.5. The quad is 0.9 long, and half of that goes on either side of the centre.
            float len = ps.SizeOf(p) * ps.lengthScale + speed * ps.velocityScale;
            // At right angles to both the motion and the view axis, so the streak turns its face
            // to the camera. For motion straight along the view axis the product vanishes and the
            // camera's right axis is used.
            Vector3 side = Vector3::Cross(dir, camBack);
            side = side.sqrMagnitude() > 1e-8f ? side.normalized() * s : camRight * s;
            ax = side;
            ay = dir * (len * 0.5f);
        } else {
            // Degrees to radians. The axes turn together in the camera plane: at 90 degrees ax
            // points along the camera's up axis and ay opposite its right axis.
            float r = p.rotation * 0.0174532925f;
            float cs = std::cos(r), sn = std::sin(r);
            ax = (camRight * cs + camUp * sn) * s;
            ay = (camUp * cs - camRight * sn) * s;
        }
        PushWorldQuad(scratch_, c, ax, ay, col);
    }
    const int quads = static_cast<int>(scratch_.size() / 36);
    if (!quads) return;
    stats_.particles += quads;
    const Ids& ids = PropIds();
    const Material* m = ps.material.get();
    std::shared_ptr<Texture> tex = m ? m->GetTexture(ids.mainTex) : nullptr;
    // A system without a material draws untextured with alpha blending.
    DrawWorldQuads(quads, viewProj, tex ? TextureFor(tex.get(), tex) : whiteTexture_, tex != nullptr,
                   stretched ? 0.9f : 1.0f, static_cast<int>(m ? m->blendMode() : BlendMode::AlphaBlend), false);
}

// Draws a flat dark quad for each enabled blob shadow on the layers this camera shows, collected
// in scratch_ and drawn in one call. They are not tested against the frustum.
void GlRenderer::DrawBlobShadows(Camera& camera, const Matrix4x4& viewProj) {
    Engine* e = Engine::CurrentOrNull();
    if (!e) return;
    scratch_.clear();
    for (GameObject* go : e->allObjects()) {
        if (!go || !go->activeInHierarchy() || go->isTemplate() || go->destroyRequested) continue;
        if ((camera.cullingMask & (1 << (go->layer() & 31))) == 0) continue;
        for (BlobShadow* b : go->GetComponents<BlobShadow>()) {
            if (!b->enabled()) continue;
            float alpha = b->EffectiveOpacity();
            if (alpha <= 0.0f) continue;
            Vector3 c = b->ShadowCenter();
            Vector3 fwd = go->transform()->forward();
            // Only the heading matters for a quad lying flat. An object that points straight up or
            // down has none left, so the world's forward direction is used.
            fwd.y = 0;
            fwd = fwd.sqrMagnitude() > 1e-6f ? fwd.normalized() : Vector3::forward();
            // The heading turned by a quarter in the ground plane: forward (0, 0, 1) gives right
            // (1, 0, 0). It has unit length because fwd does.
            Vector3 right(fwd.z, 0, -fwd.x);
            // size.x is the full width across the heading and size.y the full length along it, so
            // both are halved for the half axes.
            Vector3 ax = right * (b->size.x * 0.5f), az = fwd * (b->size.y * 0.5f);
            Color col(0, 0, 0, alpha);
            PushWorldQuad(scratch_, c, ax, az, col);
        }
    }
    const int quads = static_cast<int>(scratch_.size() / 36);
    if (!quads) return;
    DrawWorldQuads(quads, viewProj, whiteTexture_, false, 1.0f, static_cast<int>(BlendMode::AlphaBlend), true);
}

// ---- targets, read-back, clears ------------------------------------------------------------------------------------

bool GlRenderer::ReadPixels(RenderTexture* source, int x, int y, int width, int height, std::vector<uint8_t>& out) {
    // Framebuffer 0, the screen, is read unless a render texture is given. GL counts rows from the
    // bottom, so y = 0 is the lowest row and comes first in `out`.
    GLuint fbo = 0;
    if (source) {
        RenderTarget* t = TargetFor(source);
        if (!t) return false;
        fbo = t->fbo;
    } else {
        // Clip to the screen.
        width = std::min(width, screenWidth() - x);
        height = std::min(height, screenHeight() - y);
    }
    // Clipping trims only the right and top edges; a negative origin is refused. On this return
    // `out` is left as it was.
    if (width <= 0 || height <= 0 || x < 0 || y < 0) return false;
    out.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

// The size is filled in even when reading fails, so the return value has to be checked.
bool GlRenderer::ReadScreen(std::vector<uint8_t>& rgba, int& width, int& height) {
    width = screenWidth();
    height = screenHeight();
    return ReadPixels(nullptr, 0, 0, width, height, rgba);
}

// Clears a whole target, or the screen when `target` is null, regardless of any camera rectangle.
// With both flags false nothing is cleared.
void GlRenderer::Clear(RenderTexture* target, bool clearDepth, bool clearColor, const Color& color) {
    GLuint fbo = 0;
    int w = screenWidth(), h = screenHeight();
    if (target) {
        RenderTarget* t = TargetFor(target);
        if (!t) return;
        fbo = t->fbo;
        w = t->width;
        h = t->height;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // A scissor box would limit the clear, and switched-off depth writes would make GL skip the
    // depth part.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glClearColor(color.r, color.g, color.b, color.a);
    glDepthMask(GL_TRUE);
    glClear((clearColor ? GL_COLOR_BUFFER_BIT : 0) | (clearDepth ? GL_DEPTH_BUFFER_BIT : 0));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Copies a texture over a whole render texture, or over the screen when `target` is null,
// stretching it to fit. A source without a usable GL texture comes out white.
void GlRenderer::Blit(const Texture* source, RenderTexture* target) {
    if (!source) return;
    GLuint srcTex = whiteTexture_;
    if (auto* rt = dynamic_cast<const RenderTexture*>(source)) {
        if (RenderTarget* t = TargetFor(const_cast<RenderTexture*>(rt))) srcTex = t->color;
    } else {
        srcTex = TextureFor(source, nullptr);
    }
    GLuint fbo = 0;
    int w = screenWidth(), h = screenHeight();
    if (target) {
        // Reading a texture while drawing into it gives undefined results in GL, so a copy onto
        // itself does nothing.
        if (target == source) return;
        RenderTarget* t = TargetFor(target);
        if (!t) return;
        fbo = t->fbo;
        w = t->width;
        h = t->height;
    }
    BeginFlatPass(fbo, w, h);
    // Changed past SetBlend, which is fine because BeginFlatPass has just marked the cached mode
    // as unknown.
    glDisable(GL_BLEND);
    // The corners are already in clip space, from -1 to 1, so the matrix leaves them alone.
    SetMat4(uiProgram_.Uniform("u_viewProj"), glm::mat4(1.0f));
    glUniform1i(uiProgram_.Uniform("u_mode"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, srcTex);
    // Four vertices of eight floats: position, uv, white. They run around the edge, from bottom
    // left to top left, top right and bottom right, to suit the shared quad indices.
    const float v[32] = {-1, -1, 0, 0, 1, 1, 1, 1, -1, 1, 0, 1, 1, 1, 1, 1,
                         1,  1,  1, 1, 1, 1, 1, 1, 1,  -1, 1, 0, 1, 1, 1, 1};
    // Before the binding below, because the first call creates the indices and leaves no vertex
    // array bound.
    EnsureQuadIndices(1);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace engine
