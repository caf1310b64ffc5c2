// Fonts for interface text: TrueType files rasterised with stb_truetype into glyph atlases (8-bit coverage
// pages, 1024 x 1024), and the text layout that turns a Text widget into glyph quads. No GL here: the renderer
// uploads atlas pages whose version changed.
//
// Fonts are found by name: "<dir>/<name>.ttf" (or .otf) in the font folders, in order: the folders given to the
// library, $STL_FONT_DIR, then the platform's font folders (engine/platform/platform.h; on a desktop the
// content folder's fonts/ and the Debian font packages: /usr/share/fonts/truetype/dejavu for DejaVuSans*,
// /usr/share/fonts-font-awesome/fonts for "FontAwesome", whose file is fontawesome-webfont.ttf). Files are read
// through the platform. A missing font is reported once, naming every path looked at.
//
// Style names: <b> uses "<name>-Bold", <i> "<name>-Oblique", both "<name>-BoldOblique", falling back to the
// plain face when the styled file does not exist. A character missing from a face is taken from "DejaVuSans".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/ui/rect.h"
#include "engine/platform/platform.h"
#include "engine/ui/text.h"

namespace engine {

class FontFace {
public:
    ~FontFace();
    // Empty `error` on success.
    static std::unique_ptr<FontFace> Load(const std::string& path, std::string& error);

    const std::string& path() const { return path_; }
    bool HasGlyph(uint32_t codepoint) const;
    // Scale from font units to pixels for an em of `pixels`.
    float ScaleForEm(float pixels) const;
    // Unscaled metrics (font units).
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }  // negative
    int lineGap() const { return lineGap_; }
    int Advance(uint32_t codepoint) const;
    int Kern(uint32_t a, uint32_t b) const;
    const void* info() const { return info_; }

private:
    FontFace() = default;
    std::string path_;
    std::shared_ptr<const FileBytes> bytes_;  // the font file, mapped: only the tables and glyphs read take memory
    void* info_ = nullptr;  // stbtt_fontinfo
    int ascent_ = 0, descent_ = 0, lineGap_ = 0;
};

// One rasterised glyph in an atlas page.
struct AtlasGlyph {
    int page = -1;       // -1: nothing to draw (spaces)
    Vector2 uvMin, uvMax;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixel box relative to the pen on the baseline, +y up
    float advance = 0;                      // pixels
};

class GlyphAtlas {
public:
    static constexpr int kPageSize = 1024;
    struct Page {
        // Coverage values, rows from the bottom, kPageSize to a row: only the rows in use so far (the rest of
        // the page is empty).
        std::vector<uint8_t> pixels;
        int rows() const { return static_cast<int>(pixels.size() / kPageSize); }
        uint64_t version = 1;
        int shelfX = 1, shelfY = 1, shelfHeight = 0;
    };

    // The glyph of `codepoint` in `face` at `pixelEm` pixels per em, rasterised on first use.
    const AtlasGlyph& Get(const FontFace& face, uint32_t codepoint, int pixelEm);
    const std::vector<std::unique_ptr<Page>>& pages() const { return pages_; }
    size_t glyphCount() const { return glyphs_.size(); }
    // Forgets every glyph (pages are reused); happens by itself when the pages are full.
    void Reset();
    // Changes on every Reset (cached layouts made before it are stale).
    uint64_t generation() const { return generation_; }

private:
    struct Key {
        const FontFace* face;
        uint32_t codepoint;
        int em;
        bool operator<(const Key& o) const {
            if (face != o.face) return face < o.face;
            if (codepoint != o.codepoint) return codepoint < o.codepoint;
            return em < o.em;
        }
    };
    bool Place(int w, int h, int& page, int& x, int& y);
    std::map<Key, AtlasGlyph> glyphs_;
    std::vector<std::unique_ptr<Page>> pages_;
    uint64_t generation_ = 1;
};

class FontLibrary {
public:
    explicit FontLibrary(std::vector<std::string> extraDirs = {});
    ~FontLibrary();

    // The face of that name, or null (the error is logged once per name).
    FontFace* Get(const std::string& name);
    // The face for a style; falls back to the plain face.
    FontFace* GetStyled(const std::string& name, bool bold, bool italic);
    // Every path looked at for a name (for error messages and tests).
    std::vector<std::string> CandidatePaths(const std::string& name) const;
    // The error of the last failed lookup of `name` (empty when it loaded).
    std::string ErrorFor(const std::string& name) const;
    GlyphAtlas& atlas() { return atlas_; }

private:
    std::vector<std::string> dirs_;
    std::unordered_map<std::string, std::unique_ptr<FontFace>> faces_;
    std::unordered_map<std::string, std::string> errors_;
    GlyphAtlas atlas_;
};

// ---- layout -------------------------------------------------------------------------------------------------

// A piece of text in one style, after rich-text tags are taken out.
struct TextRun {
    std::u32string text;
    Color color;
    float size = 14;  // interface units
    bool bold = false;
    bool italic = false;
};

// UTF-8 to code points; invalid bytes become U+FFFD.
std::u32string DecodeUtf8(const std::string& s);
// Splits rich text into styled runs. Tags: <b> </b> <i> </i> <color=#RRGGBB[AA]> or <color=name> </color>
// <size=N> </size>. A tag that is not one of these (or is malformed) is kept as text.
std::vector<TextRun> ParseRichText(const std::string& utf8, bool richText, const Color& baseColor, float baseSize);

struct GlyphQuad {
    Rect rect;  // local units
    Vector2 uvMin, uvMax;
    Color color;
    int page = 0;
};

struct TextLayoutRequest {
    std::string text;
    std::string fontName = "DejaVuSans";
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    float lineSpacing = 1.0f;
    bool bestFit = false;
    int minSize = 10;
    int maxSize = 40;
    Rect rect;                 // the widget's local rectangle
    float pixelsPerUnit = 1;   // screen pixels per interface unit (glyphs are rasterised at that resolution)
    Color color = Color::white();
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    int usedFontSize = 0;
    int lineCount = 0;
    Vector2 size;  // of the laid out block, local units
    std::string error;  // the font could not be loaded
};

TextLayout LayoutText(FontLibrary& fonts, const TextLayoutRequest& request);

}  // namespace engine
