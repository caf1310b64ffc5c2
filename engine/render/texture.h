// Textures: pictures that materials and interface images sample, and render targets that cameras draw into.
// Data only: the renderer uploads a texture when it first meets it and again whenever `version()` changes.
//
// Texture2D keeps 8-bit RGBA pixels with rows from the bottom (GetPixel(0, 0) is the lower-left pixel), the way
// render targets are read back. PNG files are read with stb_image and written with stb_image_write; PNG files
// store rows from the top, the conversion happens on load and save.
//
// RenderTexture is a colour target (RGBA8) with an optional depth buffer. `RenderTexture::active()` is the target
// that ReadPixels and the clears of Graphics read and write (null: the screen).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/ui/rect.h"

namespace engine {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp };

class Texture {
public:
    Texture();
    Texture(const Texture& other);
    Texture& operator=(const Texture&) = delete;
    virtual ~Texture();

    std::string name;
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;

    int width() const { return width_; }
    int height() const { return height_; }
    // Unique for the process; the renderer keys its GPU copies by it.
    uint64_t id() const { return id_; }
    // Changes whenever the pixels (or the size) change.
    uint64_t version() const { return version_; }

protected:
    void Touch() { ++version_; }
    // Puts the version back (a picture painted on first use is the same picture it was before).
    void KeepVersion(uint64_t version) { version_ = version; }
    int width_ = 0;
    int height_ = 0;

private:
    uint64_t id_;
    uint64_t version_ = 1;
};

class Texture2D : public Texture {
public:
    // A texture of the given size, all pixels transparent black. Throws std::invalid_argument for a size that is
    // not positive or larger than 16384.
    Texture2D(int width, int height);

    struct LoadResult {
        std::shared_ptr<Texture2D> texture;
        std::string error;  // what went wrong, naming the file
    };
    // Reads a PNG (or any picture stb_image reads) into an RGBA texture, through the platform
    // (engine/platform/platform.h).
    static LoadResult Load(const std::string& path);
    // Decodes a picture held in memory; `what` names it in error messages.
    static LoadResult Decode(const std::vector<uint8_t>& bytes, const std::string& what);
    // From RGBA8 pixels with rows from the top (as sprites and picture files hold them).
    static std::shared_ptr<Texture2D> FromRowsTopDown(int width, int height, const std::vector<uint8_t>& rgba);

    // A shared 1x1 opaque white texture (the default of unset texture properties).
    static const std::shared_ptr<Texture2D>& white();

    Color32 GetPixel32(int x, int y) const;  // clamped to the edges
    Color GetPixel(int x, int y) const { return GetPixel32(x, y).toColor(); }
    void SetPixel(int x, int y, const Color& c);  // ignored outside the texture
    void SetPixel32(int x, int y, Color32 c);
    // Every pixel at once: width x height RGBA8 values, rows from the bottom. False (nothing changed) when the
    // size does not match.
    bool SetPixels32(const std::vector<uint8_t>& rgba);
    void Fill(const Color& c);
    // Marks edits made through SetPixel as done (the renderer re-uploads).
    void Apply() { Touch(); }
    // Changes the size; the pixels become transparent black.
    void Reinitialize(int width, int height);

    // Rows from the bottom, 4 bytes per pixel.
    const std::vector<uint8_t>& pixels() const {
        if (painter_) Paint();
        return pixels_;
    }
    // A picture made in code, painted the first time its pixels are wanted (read, edited, uploaded, saved):
    // a run that never draws it never paints it, and holds no pixels for it until then. Replacing every pixel
    // (SetPixels32, Fill, Reinitialize) before that drops the painter. Painting keeps the version: it is the
    // same picture.
    void PaintOnFirstUse(std::function<void(Texture2D&)> painter);
    bool painted() const { return !painter_; }
    // Frees the pixels of a painted picture that nothing has edited since it was painted; the next read paints
    // it again, the same. For the renderer once the picture is on the GPU (which keeps its own copy). False, and
    // nothing freed, for any other texture.
    bool ReleasePaintedPixels();
    // Rows from the top (for files and sprites).
    std::vector<uint8_t> RowsTopDown() const;

    // Copies the rectangle `source` (pixels, origin lower-left) of the active render target (the screen when none
    // is active) into this texture at (destX, destY). The part outside either picture is skipped. False with a
    // logged error when no renderer is installed or the read fails.
    bool ReadPixels(const Rect& source, int destX, int destY);

    std::vector<uint8_t> EncodeToPNG() const;
    // Writes the texture as a PNG file, replacing an existing one atomically through the platform. Empty on
    // success, else what went wrong with the path.
    std::string SavePNG(const std::string& path) const;

private:
    void Paint() const;
    void Allocate();     // transparent black pixels of the current size, where there are none
    void Edited();       // the pixels are no longer the painter's
    size_t byteSize() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4u; }
    std::vector<uint8_t> pixels_;
    mutable std::function<void(Texture2D&)> painter_;
    // The painter that made the current pixels, while nothing else has changed them (they can be made again).
    std::function<void(Texture2D&)> repainter_;
};

class RenderTexture : public Texture {
public:
    // Throws std::invalid_argument for a size that is not positive or larger than 16384. depthBits: 0 (no depth
    // buffer), 16 or 24.
    RenderTexture(int width, int height, int depthBits = 24);
    ~RenderTexture() override;

    int depth() const { return depthBits_; }
    // The renderer creates the GPU target on first use; Create marks it wanted at once, Release frees it (it is
    // created again when used again).
    bool Create();
    void Release();
    bool IsCreated() const { return created_; }
    // Changes the size (the contents are lost).
    void Resize(int width, int height);

    // The target that ReadPixels and Graphics clears use; null is the screen.
    static RenderTexture* active();
    static void set_active(RenderTexture* rt);

    // Renderer bookkeeping: set when the GPU target exists.
    void MarkCreated(bool created) { created_ = created; }

private:
    int depthBits_;
    bool created_ = false;
};

// Saves RGBA8 pixels (rows from the bottom) as a PNG file. Empty on success, else what went wrong with the path.
std::string WritePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgbaBottomUp);

}  // namespace engine
