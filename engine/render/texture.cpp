/*
 * Holds the CPU side of textures and render targets, and hands pixel reads, blits, clears and GPU
 * releases to the installed backend. Pixels are kept with rows from the bottom, so decoding,
 * encoding and sprite rows go through a flip. A Texture2D may carry a painter instead of pixels:
 * the first access paints, the painter is then kept as the repainter, and an edit drops it, so
 * only an unedited painted picture can free its pixels and be painted again. The active target and
 * the backend are global pointers that own nothing, which is why destruction and uninstalling
 * clear them.
 */
#include "engine/render/texture.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/render_backend.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_FAILURE_USERMSG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {
// Captures and saved textures are written with a fast deflate level: level 1 takes a fraction of the default
// level 8's time for files a little larger (the pictures are lossless either way).
struct FastPngCompression {
    // Runs during static initialization and sets a global of stb_image_write, so the level applies
    // to EncodeToPNG and WritePNG alike without either passing it.
    FastPngCompression() { stbi_write_png_compression_level = 1; }
} const kFastPngCompression;
}  // namespace
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

namespace {

// Atomic so that textures constructed on different threads still get distinct ids. Counting starts
// at 1, so 0 is not handed out first.
std::atomic<uint64_t> g_nextTextureId{1};
// Not owned. ~RenderTexture resets it when the active target dies, so it does not dangle.
RenderTexture* g_active = nullptr;
constexpr int kMaxSize = 16384;

// Runs before any byte count is computed or storage is allocated. At the upper limit a picture
// takes 16384 * 16384 * 4 bytes, which is 1 GiB.
void CheckSize(const char* what, int w, int h) {
    if (w <= 0 || h <= 0 || w > kMaxSize || h > kMaxSize)
        throw std::invalid_argument(fmt::format("{}: size {}x{} must be between 1 and {}", what, w, h, kMaxSize));
}

// Works in both directions, since flipping twice gives the original. With h = 3, output row 0
// comes from source row 2, row 1 from row 1 and row 2 from row 0. The caller must make sure that
// src holds exactly w * h * 4 bytes, because the copy itself does not check.
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& src, int w, int h) {
    std::vector<uint8_t> out(src.size());
    const size_t row = static_cast<size_t>(w) * 4u;
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * row, src.data() + static_cast<size_t>(h - 1 - y) * row, row);
    return out;
}

// Write callback for stb_image_write: `context` is the vector given to stbi_write_png_to_func, and
// appending keeps it correct however many pieces the encoder delivers.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* p = static_cast<uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

// ---- Texture ----------------------------------------------------------------------------------------------

Texture::Texture() : id_(g_nextTextureId++) {}
// A copy takes a fresh id, and its version starts again at 1. Sharing the id would let the
// destructor of one texture release the GPU copy the other still uses.
Texture::Texture(const Texture& other)
    : name(other.name),
      filterMode(other.filterMode),
      wrapMode(other.wrapMode),
      width_(other.width_),
      height_(other.height_),
      id_(g_nextTextureId++) {}

// The backend may already be gone when a texture outlives the renderer, hence the null check.
Texture::~Texture() {
    if (auto* b = RenderBackend::current()) b->ReleaseTexture(id_);
}

// ---- Texture2D --------------------------------------------------------------------------------------------

Texture2D::Texture2D(int width, int height) {
    CheckSize("Texture2D", width, height);
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
}

// A missing file and an undecodable one both come back as a null texture with an error text. The
// path becomes the texture's name only on success.
Texture2D::LoadResult Texture2D::Load(const std::string& path) {
    auto file = Io().ReadFile(path);
    if (!file) return {nullptr, fmt::format("cannot open picture '{}'", path)};
    auto r = Decode(std::vector<uint8_t>(file->begin(), file->end()), path);
    if (r.texture) r.texture->name = path;
    return r;
}

Texture2D::LoadResult Texture2D::Decode(const std::vector<uint8_t>& bytes, const std::string& what) {
    if (bytes.empty()) return {nullptr, fmt::format("picture '{}' is empty", what)};
    int w = 0, h = 0, n = 0;
    // The final 4 makes stb expand every picture to RGBA, whatever channel count the file has
    // (reported in n), so the size computations below can rely on 4 bytes per pixel.
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!data) return {nullptr, fmt::format("picture '{}' cannot be decoded: {}", what, stbi_failure_reason())};
    // Checked here although the Texture2D constructor checks too: that one throws, while callers
    // of Decode expect an error result. The stb buffer has to be freed on this path as well.
    if (w <= 0 || h <= 0 || w > kMaxSize || h > kMaxSize) {
        stbi_image_free(data);
        return {nullptr, fmt::format("picture '{}' has an unsupported size {}x{}", what, w, h)};
    }
    std::vector<uint8_t> rgba(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    stbi_image_free(data);
    return {FromRowsTopDown(w, h, rgba), {}};
}

// The byte count must match before FlipRows runs, since the flip copies whole rows by width and
// height. For 2x3 pixels that is 2 * 3 * 4 = 24 bytes.
std::shared_ptr<Texture2D> Texture2D::FromRowsTopDown(int width, int height, const std::vector<uint8_t>& rgba) {
    auto t = std::make_shared<Texture2D>(width, height);
    if (rgba.size() != t->byteSize())
        throw std::invalid_argument(fmt::format("Texture2D: {} bytes of pixels for {}x{} RGBA (expected {})",
                                                rgba.size(), width, height, t->byteSize()));
    t->pixels_ = FlipRows(rgba, width, height);
    return t;
}

// Built once, on the first call, and then shared by every caller, so an edit made through the
// returned pointer would show wherever the white texture is used.
const std::shared_ptr<Texture2D>& Texture2D::white() {
    static const std::shared_ptr<Texture2D> w = [] {
        auto t = std::make_shared<Texture2D>(1, 1);
        t->name = "white";
        t->Fill(Color::white());
        return t;
    }();
    return w;
}

// The version is left alone. The old repainter is dropped because it belongs to the picture being
// replaced, and the swap gives the memory back, which clear() would not have to do.
void Texture2D::PaintOnFirstUse(std::function<void(Texture2D&)> painter) {
    painter_ = std::move(painter);
    repainter_ = nullptr;
    // Nothing can see the pixels before the painter runs: hold none until then.
    std::vector<uint8_t>().swap(pixels_);
}

namespace {
// The renderer may be the first to want the pixels, on its own thread.
std::mutex g_paintMutex;
}  // namespace

void Texture2D::Paint() const {
    std::lock_guard<std::mutex> lock(g_paintMutex);
    // Tested again under the lock: another thread may have painted while this one waited.
    if (!painter_) return;
    auto& self = const_cast<Texture2D&>(*this);
    // The painter is taken out before it runs. If it were still set, a SetPixel or pixels() call
    // inside the painter would enter Paint again and block on the mutex this thread already holds.
    auto painter = std::move(self.painter_);
    self.painter_ = nullptr;
    const uint64_t before = version();
    self.Allocate();
    painter(self);
    // Drawing with Fill or Apply raises the version, so the old value is put back; otherwise the
    // renderer would upload the same picture again.
    self.KeepVersion(before);
    // Stored only after painting, because the painter's own SetPixel or Fill calls go through
    // Edited(), which clears the repainter.
    self.repainter_ = std::move(painter);
}

// Refuses when the picture is still unpainted, was edited, or never had a painter. Otherwise the
// repainter becomes the painter again, so painted() turns false and the next read runs it. The
// version stays the same, so the release does not cause an upload.
bool Texture2D::ReleasePaintedPixels() {
    std::lock_guard<std::mutex> lock(g_paintMutex);
    if (painter_ || !repainter_) return false;
    painter_ = std::move(repainter_);
    repainter_ = nullptr;
    std::vector<uint8_t>().swap(pixels_);
    return true;
}

// Leaves existing pixels alone when their size already fits, so this is not a way to clear the
// picture.
void Texture2D::Allocate() {
    if (pixels_.size() != byteSize()) pixels_.assign(byteSize(), 0);
}

// Every path that changes pixels must call this. A missed call would let ReleasePaintedPixels free
// the edit, and the next paint would bring back the picture without it.
void Texture2D::Edited() { repainter_ = nullptr; }

Color32 Texture2D::GetPixel32(int x, int y) const {
    if (painter_) Paint();
    // In a texture 4 pixels wide, x = 9 reads column 3 and x = -1 reads column 0.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // Pixels are stored row by row: in a texture 4 wide, (2, 1) starts at byte (1 * 4 + 2) * 4 =
    // 24.
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4u];
    return {p[0], p[1], p[2], p[3]};
}

void Texture2D::SetPixel(int x, int y, const Color& c) { SetPixel32(x, y, Color32(c)); }

// Paints first, so the edit lands on the finished picture. It does not raise the version, so a
// batch of edits needs one Apply() at the end to reach the GPU.
void Texture2D::SetPixel32(int x, int y, Color32 c) {
    if (painter_) Paint();
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Edited();
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4u];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

bool Texture2D::SetPixels32(const std::vector<uint8_t>& rgba) {
    // Rejected before the painter is dropped, so a call with the wrong size leaves an unpainted
    // picture able to paint itself.
    if (rgba.size() != byteSize()) return false;
    painter_ = nullptr;
    Edited();
    pixels_ = rgba;
    Touch();
    return true;
}

void Texture2D::Fill(const Color& c) {
    Color32 v(c);
    painter_ = nullptr;
    Edited();
    // Needed when a painter was pending: the pixel vector is empty then, and the loop below would
    // fill nothing.
    Allocate();
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = v.r;
        pixels_[i + 1] = v.g;
        pixels_[i + 2] = v.b;
        pixels_[i + 3] = v.a;
    }
    Touch();
}

void Texture2D::Reinitialize(int width, int height) {
    CheckSize("Texture2D", width, height);
    width_ = width;
    height_ = height;
    painter_ = nullptr;
    Edited();
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
    Touch();
}

std::vector<uint8_t> Texture2D::RowsTopDown() const { return FlipRows(pixels(), width_, height_); }

// Clips the rectangle against both pictures, reads the remaining block from the backend, then
// copies it in. A negative width or height counts by its absolute value.
bool Texture2D::ReadPixels(const Rect& source, int destX, int destY) {
    RenderBackend* backend = RenderBackend::current();
    if (!backend) {
        Log::Error("Texture2D::ReadPixels: no renderer is running, nothing to read");
        return false;
    }
    RenderTexture* src = RenderTexture::active();
    int sx = static_cast<int>(source.xMin()), sy = static_cast<int>(source.yMin());
    int sw = static_cast<int>(source.width < 0 ? -source.width : source.width);
    int sh = static_cast<int>(source.height < 0 ? -source.height : source.height);
    // Clip against the destination.
    if (destX < 0) { sx -= destX; sw += destX; destX = 0; }
    // Cutting the destination's low edge moves the source start by the same amount. With destX =
    // -10, sx = 0 and sw = 50, the read becomes sx = 10, sw = 40, destX = 0.
    if (destY < 0) { sy -= destY; sh += destY; destY = 0; }
    sw = std::min(sw, width_ - destX);
    sh = std::min(sh, height_ - destY);
    // Clip against the source (its size is known for targets; the screen is clipped by the backend).
    if (sx < 0) { destX -= sx; sw += sx; sx = 0; }
    // The mirror case: with sx = -5 and sw = 20, the first 5 columns do not exist, so 15 are read
    // and they land 5 further right.
    if (sy < 0) { destY -= sy; sh += sy; sy = 0; }
    if (src) {
        sw = std::min(sw, src->width() - sx);
        sh = std::min(sh, src->height() - sy);
    }
    // No overlap counts as success, and neither the pixels nor the version change.
    if (sw <= 0 || sh <= 0) return true;
    std::vector<uint8_t> block;
    if (!backend->ReadPixels(src, sx, sy, sw, sh, block) ||
        block.size() != static_cast<size_t>(sw) * static_cast<size_t>(sh) * 4u) {
        Log::Error("Texture2D::ReadPixels: reading {}x{} pixels from {} failed", sw, sh,
                   src ? "render texture '" + src->name + "'" : std::string("the screen"));
        return false;
    }
    const size_t row = static_cast<size_t>(sw) * 4u;
    // Left until the read has succeeded, so a failed read neither paints the picture nor drops its
    // repainter. The block may cover only part of the texture, so the rest must be painted first.
    if (painter_) Paint();
    Edited();
    for (int y = 0; y < sh; ++y)
        std::memcpy(&pixels_[(static_cast<size_t>(destY + y) * static_cast<size_t>(width_) + static_cast<size_t>(destX)) * 4u],
                    block.data() + static_cast<size_t>(y) * row, row);
    Touch();
    return true;
}

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
    std::vector<uint8_t> out;
    std::vector<uint8_t> rows = RowsTopDown();
    stbi_write_png_to_func(&AppendBytes, &out, width_, height_, 4, rows.data(), width_ * 4);
    return out;
}

std::string Texture2D::SavePNG(const std::string& path) const { return WritePNG(path, width_, height_, pixels()); }

std::string WritePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgbaBottomUp) {
    // Also protects FlipRows, which would read past the end of a buffer that is too short.
    if (width <= 0 || height <= 0 || rgbaBottomUp.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4u)
        return fmt::format("cannot write '{}': {}x{} does not match {} bytes of pixels", path, width, height,
                           rgbaBottomUp.size());
    std::vector<uint8_t> png;
    std::vector<uint8_t> rows = FlipRows(rgbaBottomUp, width, height);
    if (!stbi_write_png_to_func(&AppendBytes, &png, width, height, 4, rows.data(), width * 4) || png.empty())
        return fmt::format("cannot encode '{}' as PNG", path);
    // Written beside the target and renamed, so a failed write never leaves half a picture under the name.
    return Io().WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

// ---- RenderTexture ------------------------------------------------------------------------------------------

RenderTexture::RenderTexture(int width, int height, int depthBits) : depthBits_(depthBits) {
    CheckSize("RenderTexture", width, height);
    if (depthBits != 0 && depthBits != 16 && depthBits != 24)
        throw std::invalid_argument(fmt::format("RenderTexture: depth bits must be 0, 16 or 24, not {}", depthBits));
    width_ = width;
    height_ = height;
    // Overrides the Repeat default, so sampling past one edge does not bring in the opposite side.
    wrapMode = TextureWrapMode::Clamp;
}

RenderTexture::~RenderTexture() {
    // Pixel reads and clears fall back to the screen once the active target is gone. The base
    // destructor then releases the GPU copy.
    if (g_active == this) g_active = nullptr;
}

bool RenderTexture::Create() {
    created_ = true;
    return true;
}

// The id and size stay, so the same object can be used again afterwards.
void RenderTexture::Release() {
    if (auto* b = RenderBackend::current()) b->ReleaseTexture(id());
    created_ = false;
}

void RenderTexture::Resize(int width, int height) {
    CheckSize("RenderTexture", width, height);
    // The same size keeps the contents; only a real change releases the GPU target.
    if (width == width_ && height == height_) return;
    Release();
    width_ = width;
    height_ = height;
    Touch();
}

RenderTexture* RenderTexture::active() { return g_active; }
void RenderTexture::set_active(RenderTexture* rt) { g_active = rt; }

// ---- backend ------------------------------------------------------------------------------------------------

namespace {
RenderBackend* g_backend = nullptr;
}

RenderBackend* RenderBackend::current() { return g_backend; }
void RenderBackend::Install(RenderBackend* backend) { g_backend = backend; }
void RenderBackend::Uninstall(RenderBackend* backend) {
    // Only the backend currently installed can clear the pointer, so an old one shutting down late
    // does not remove its successor.
    if (g_backend == backend) g_backend = nullptr;
}

bool Graphics::Blit(const Texture* source, RenderTexture* target) {
    RenderBackend* b = RenderBackend::current();
    if (!b) {
        Log::Error("Graphics::Blit: no renderer is running");
        return false;
    }
    if (!source) {
        Log::Error("Graphics::Blit: no source texture");
        return false;
    }
    b->Blit(source, target);
    return true;
}

bool GL::Clear(bool clearDepth, bool clearColor, const Color& backgroundColor) {
    RenderBackend* b = RenderBackend::current();
    if (!b) {
        Log::Error("GL::Clear: no renderer is running");
        return false;
    }
    // Clears the active render target, or the screen when none is active.
    b->Clear(RenderTexture::active(), clearDepth, clearColor, backgroundColor);
    return true;
}

}  // namespace engine
