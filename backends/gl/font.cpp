/*
 * Turns marked-up text into coloured, textured rectangles ready to draw. LayoutText drives it: the
 * text is split into styled runs, the runs are shaped into measured glyphs and broken into lines,
 * and visible glyphs are fetched from the atlas, which rasterises a glyph when it has no entry for
 * it. Fonts come from the library, which caches faces and failures by name. Face metrics stay in
 * font units until shaping scales them to the local units of the rectangle. Atlas entries last
 * until a reset, so results laid out before one no longer match the pages.
 */
#include "backends/gl/font.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "engine/log/log.h"
#include "engine/platform/platform.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

namespace fs = std::filesystem;

// ---- FontFace -------------------------------------------------------------------------------------------------

FontFace::~FontFace() { delete static_cast<stbtt_fontinfo*>(info_); }

// Maps the file and lets stb_truetype read from it in place, so bytes_ has to live as long as
// info_. On failure returns null with error set; on success clears error.
std::unique_ptr<FontFace> FontFace::Load(const std::string& path, std::string& error) {
    auto file = Io().MapFile(path);
    if (!file) {
        error = fmt::format("cannot open font file '{}'", path);
        return nullptr;
    }
    std::unique_ptr<FontFace> f(new FontFace());
    f->path_ = path;
    f->bytes_ = std::move(*file);
    // Must come before the data is read: DesktopPlatform maps an empty file to a null pointer.
    if (f->bytes_->size() < 12) {
        error = fmt::format("font file '{}' is empty or truncated", path);
        return nullptr;
    }
    auto* info = new stbtt_fontinfo();
    // Stored before the checks so that the destructor frees it on the failing returns below.
    f->info_ = info;
    int offset = stbtt_GetFontOffsetForIndex(f->bytes_->data(), 0);
    if (offset < 0 || !stbtt_InitFont(info, f->bytes_->data(), offset)) {
        error = fmt::format("font file '{}' is not a TrueType/OpenType font stb_truetype can read", path);
        return nullptr;
    }
    stbtt_GetFontVMetrics(info, &f->ascent_, &f->descent_, &f->lineGap_);
    error.clear();
    return f;
}

bool FontFace::HasGlyph(uint32_t cp) const {
    return stbtt_FindGlyphIndex(static_cast<const stbtt_fontinfo*>(info_), static_cast<int>(cp)) != 0;
}

float FontFace::ScaleForEm(float pixels) const {
    return stbtt_ScaleForMappingEmToPixels(static_cast<const stbtt_fontinfo*>(info_), pixels);
}

// In unscaled font units, like Kern; callers multiply by a scale from ScaleForEm.
int FontFace::Advance(uint32_t cp) const {
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(static_cast<const stbtt_fontinfo*>(info_), static_cast<int>(cp), &adv, &lsb);
    return adv;
}

int FontFace::Kern(uint32_t a, uint32_t b) const {
    return stbtt_GetCodepointKernAdvance(static_cast<const stbtt_fontinfo*>(info_), static_cast<int>(a),
                                         static_cast<int>(b));
}

// ---- GlyphAtlas -----------------------------------------------------------------------------------------------

bool GlyphAtlas::Place(int w, int h, int& page, int& x, int& y) {
    // Glyphs are packed left to right on shelves, with an empty pixel between neighbours so that
    // filtering does not mix them. The 2 is that border on both sides; a larger glyph would fit no
    // page.
    if (w + 2 > kPageSize || h + 2 > kPageSize) return false;
    // Pages are tried oldest first, and the step past the last one adds a new page. After a reset
    // a page starts at 1,1: a 20 by 30 glyph lands there, the next goes to x 22, and if none is
    // taller the next shelf begins at y 32.
    for (size_t i = 0; i <= pages_.size(); ++i) {
        if (i == pages_.size()) {
            if (pages_.size() >= 4) return false;  // the renderer resets the atlas when this happens
            pages_.push_back(std::make_unique<Page>());
        }
        Page& p = *pages_[i];
        if (p.shelfX + w + 1 > kPageSize) {  // next shelf
            p.shelfY += p.shelfHeight + 1;
            p.shelfX = 1;
            p.shelfHeight = 0;
        }
        if (p.shelfY + h + 1 > kPageSize) continue;  // page full
        page = static_cast<int>(i);
        x = p.shelfX;
        y = p.shelfY;
        p.shelfX += w + 1;
        p.shelfHeight = std::max(p.shelfHeight, h);
        return true;
    }
    return false;
}

// Empties the pages but keeps the Page objects. References returned by Get and texture coordinates
// handed out earlier are void afterwards; generation_ changes with each reset and so marks the
// difference.
void GlyphAtlas::Reset() {
    ++generation_;
    glyphs_.clear();
    for (auto& p : pages_) {
        // Swapping with an empty vector gives the memory back, which clear would not do.
        std::vector<uint8_t>().swap(p->pixels);
        p->shelfX = p->shelfY = 1;
        p->shelfHeight = 0;
        ++p->version;
    }
}

// Returns the cached entry, or rasterises the glyph, places it and copies it into a page. The key
// holds the face's address, so a face must outlive its entries. The result is a reference into
// glyphs_, good until the next reset.
const AtlasGlyph& GlyphAtlas::Get(const FontFace& face, uint32_t cp, int em) {
    Key key{&face, cp, em};
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;

    AtlasGlyph g;
    const auto* info = static_cast<const stbtt_fontinfo*>(face.info());
    float scale = face.ScaleForEm(static_cast<float>(em));
    g.advance = static_cast<float>(face.Advance(cp)) * scale;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* bmp = stbtt_GetCodepointBitmap(info, scale, scale, static_cast<int>(cp), &w, &h, &xoff, &yoff);
    if (bmp && w > 0 && h > 0) {
        int page = 0, px = 0, py = 0;
        if (!Place(w, h, page, px, py)) {
            Reset();
            Place(w, h, page, px, py);
        }
        if (page < static_cast<int>(pages_.size())) {
            Page& p = *pages_[static_cast<size_t>(page)];
            // The rows up to the glyph's and the empty one above it (what filtering at its top edge reads).
            const size_t rows = static_cast<size_t>(std::min(py + h + 1, kPageSize));
            // The buffer grows by whole rows as glyphs arrive, so pixels already there keep their
            // offsets.
            if (p.pixels.size() < rows * kPageSize) p.pixels.resize(rows * kPageSize, 0);
            // The bitmap's rows run from the top; the page's from the bottom (as GL textures).
            for (int row = 0; row < h; ++row) {
                // With h 3 and py 5, bitmap row 0 goes to page row 7 and bitmap row 2 to page row
                // 5.
                int dy = py + (h - 1 - row);
                std::copy(bmp + row * w, bmp + row * w + w,
                          p.pixels.begin() + static_cast<std::ptrdiff_t>(dy) * kPageSize + px);
            }
            ++p.version;
            g.page = page;
            const float inv = 1.0f / static_cast<float>(kPageSize);
            g.uvMin = Vector2(static_cast<float>(px) * inv, static_cast<float>(py) * inv);
            g.uvMax = Vector2(static_cast<float>(px + w) * inv, static_cast<float>(py + h) * inv);
            g.x0 = static_cast<float>(xoff);
            g.x1 = static_cast<float>(xoff + w);
            // stb_truetype measures yoff downwards from the baseline to the bitmap's top, while y
            // points up here. With yoff -8 and h 10, y1 is 8 and y0 is -2, two pixels below the
            // baseline.
            g.y1 = static_cast<float>(-yoff);
            g.y0 = static_cast<float>(-yoff - h);
        }
    }
    if (bmp) stbtt_FreeBitmap(bmp, nullptr);
    return glyphs_.emplace(key, g).first->second;
}

// ---- FontLibrary ------------------------------------------------------------------------------------------------

FontLibrary::FontLibrary(std::vector<std::string> extraDirs) : dirs_(std::move(extraDirs)) {
    // Order is priority: the folders passed in, then STL_FONT_DIR, then the platform's.
    if (auto env = Io().Env("STL_FONT_DIR")) dirs_.push_back(*env);
    for (const auto& d : Io().fontDirs()) dirs_.push_back(d.string());
}

FontLibrary::~FontLibrary() = default;

std::vector<std::string> FontLibrary::CandidatePaths(const std::string& name) const {
    std::vector<std::string> out;
    std::vector<std::string> files = {name + ".ttf", name + ".otf"};
    if (name == "FontAwesome") files.insert(files.begin(), "fontawesome-webfont.ttf");
    for (const auto& d : dirs_)
        for (const auto& f : files) out.push_back((fs::path(d) / f).string());
    return out;
}

// Answers from faces_ or errors_ when the name was asked for before, so a missing font is searched
// for once and installing it later has no effect on this library. The face stays owned by faces_.
FontFace* FontLibrary::Get(const std::string& name) {
    if (auto it = faces_.find(name); it != faces_.end()) return it->second.get();
    if (errors_.count(name)) return nullptr;
    // A name is a file name, never a path: "../x" or "a/b" would reach outside the font folders.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
        name.find("..") != std::string::npos) {
        errors_[name] = fmt::format("font name '{}' is not a plain font name", name);
        Log::Error("{}", errors_[name]);
        return nullptr;
    }
    std::string lastError;
    for (const auto& path : CandidatePaths(name)) {
        if (!Io().IsFile(path)) continue;
        std::string err;
        if (auto face = FontFace::Load(path, err)) {
            FontFace* raw = face.get();
            faces_[name] = std::move(face);
            return raw;
        }
        // A file that exists but will not load does not end the search. Its message is kept and,
        // if nothing else loads, is reported instead of the list of paths.
        lastError = err;
    }
    std::string looked;
    for (const auto& p : CandidatePaths(name)) looked += "\n  " + p;
    errors_[name] = lastError.empty()
                        ? fmt::format("font '{}' not found; looked for:{}\n(install the Debian packages "
                                      "fonts-dejavu-core and fonts-font-awesome, or set STL_FONT_DIR)",
                                      name, looked)
                        : lastError;
    return nullptr;
}

std::string FontLibrary::ErrorFor(const std::string& name) const {
    auto it = errors_.find(name);
    return it == errors_.end() ? std::string() : it->second;
}

// Looks for a separate file, such as DejaVuSans-Bold for a bold DejaVuSans, and uses the plain
// face when there is none, so the text stays visible but loses the style. A null result therefore
// means the plain name failed, with its reason under ErrorFor(name).
FontFace* FontLibrary::GetStyled(const std::string& name, bool bold, bool italic) {
    if (bold || italic) {
        std::string styled = name + (bold && italic ? "-BoldOblique" : bold ? "-Bold" : "-Oblique");
        // Styled files are optional: look quietly, fall back to the plain face.
        if (auto it = faces_.find(styled); it != faces_.end()) return it->second.get();
        if (!errors_.count(styled))
            if (FontFace* f = Get(styled)) return f;
    }
    return Get(name);
}

// ---- rich text ----------------------------------------------------------------------------------------------------

std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The default for a byte that starts no complete character: it becomes U+FFFD and decoding
        // goes on at the next byte. A text ending in E2 82, a euro sign cut short, gives two of
        // them.
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            len = 4;
        }
        // Continuation bytes must be 10xxxxxx.
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0u) != 0x80u) {
                cp = 0xFFFD;
                len = 1;
                break;
            }
        out.push_back(cp);
        i += len;
    }
    return out;
}

namespace {

// Names must match exactly: "Red" finds nothing, and ParseRichText then shows the tag as text.
std::optional<Color> NamedColor(const std::string& n) {
    static const std::pair<const char*, Color> names[] = {
        {"white", Color::white()}, {"black", Color::black()}, {"red", Color::red()},   {"green", Color(0, 0.5f, 0, 1)},
        {"blue", Color::blue()},   {"yellow", Color(1, 1, 0, 1)}, {"cyan", Color::cyan()}, {"magenta", Color::magenta()},
        {"grey", Color::gray()},   {"gray", Color::gray()},   {"orange", Color(1, 0.65f, 0, 1)},
    };
    for (auto& [k, c] : names)
        if (n == k) return c;
    return std::nullopt;
}

std::string Narrow(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

}  // namespace

// Splits the text where the style changes. Colours and sizes are stacks with the base value at the
// bottom, while bold and italic are counters, so tags may nest. Closing one kind leaves the others
// alone: after opening b and i, closing b leaves the text italic. Tags left open last to the end.
std::vector<TextRun> ParseRichText(const std::string& utf8, bool richText, const Color& baseColor, float baseSize) {
    std::u32string text = DecodeUtf8(utf8);
    std::vector<TextRun> runs;
    std::vector<Color> colors{baseColor};
    std::vector<float> sizes{baseSize};
    int bold = 0, italic = 0;
    TextRun cur;
    auto style = [&] {
        cur.color = colors.back();
        cur.size = sizes.back();
        cur.bold = bold > 0;
        cur.italic = italic > 0;
    };
    // Closes the run in its old style, so it must be called before a stack or counter changes; the
    // style() after the tag then picks up the new values. Empty runs are dropped.
    auto flush = [&] {
        if (!cur.text.empty()) runs.push_back(cur);
        cur.text.clear();
        style();
    };
    style();
    size_t i = 0;
    while (i < text.size()) {
        // An opening bracket with no closing one after it, or around an unknown tag, stays
        // ordinary text. Just the bracket itself is taken then, and scanning goes on at the next
        // character, where a real tag may begin.
        if (richText && text[i] == U'<') {
            size_t close = text.find(U'>', i + 1);
            if (close != std::u32string::npos) {
                std::string tag = Narrow(text.substr(i + 1, close - i - 1));
                bool handled = true;
                if (tag == "b") {
                    flush();
                    ++bold;
                } else if (tag == "/b" && bold > 0) {
                    flush();
                    --bold;
                } else if (tag == "i") {
                    flush();
                    ++italic;
                } else if (tag == "/i" && italic > 0) {
                    flush();
                    --italic;
                } else if (tag.rfind("color=", 0) == 0) {
                    std::string v = tag.substr(6);
                    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                        v = v.substr(1, v.size() - 2);
                    std::optional<Color> c = v.rfind('#', 0) == 0 ? ColorFromHex(v) : NamedColor(v);
                    if (c) {
                        flush();
                        colors.push_back(*c);
                    } else {
                        handled = false;
                    }
                } else if (tag == "/color" && colors.size() > 1) {
                    flush();
                    colors.pop_back();
                } else if (tag.rfind("size=", 0) == 0) {
                    char* end = nullptr;
                    std::string v = tag.substr(5);
                    double n = std::strtod(v.c_str(), &end);
                    // The whole value has to be a number: "12px" stops at the p and is refused, as
                    // are 0 and 1000.
                    if (!v.empty() && end && *end == '\0' && n > 0 && n < 1000) {
                        flush();
                        // Shape still multiplies this by the size scale, so best fit shrinks
                        // tagged text along with the rest.
                        sizes.push_back(static_cast<float>(n));
                    } else {
                        handled = false;
                    }
                } else if (tag == "/size" && sizes.size() > 1) {
                    flush();
                    sizes.pop_back();
                } else {
                    handled = false;
                }
                if (handled) {
                    style();
                    i = close + 1;
                    continue;
                }
            }
        }
        cur.text.push_back(text[i]);
        ++i;
    }
    flush();
    return runs;
}

// ---- layout --------------------------------------------------------------------------------------------------------

namespace {

struct Glyph {
    uint32_t cp;
    FontFace* face;
    int em;           // pixels per em at which it is rasterised
    float unitScale;  // local units per pixel
    float advance;    // local units (kerning included)
    float ascent, descent, gap;  // local units
    Color color;
    bool space, newline;
};

struct Line {
    size_t begin, end;  // glyph range
    float width = 0;
    float ascent = 0, descent = 0, gap = 0;
};

struct Shaped {
    std::vector<Glyph> glyphs;
    std::vector<Line> lines;
    float height = 0;
    float width = 0;
};

// Builds one glyph list for the runs, cuts it into lines as index ranges, then measures the lines.
// If a font is missing it sets error and returns without lines, so callers test error first; on
// success error is left as it was.
Shaped Shape(FontLibrary& fonts, const std::vector<TextRun>& runs, const TextLayoutRequest& req, float sizeScale,
             float wrapWidth, std::string& error) {
    Shaped s;
    const float ppu = std::max(1e-3f, req.pixelsPerUnit);
    FontFace* fallback = fonts.Get("DejaVuSans");
    for (const TextRun& run : runs) {
        FontFace* face = fonts.GetStyled(req.fontName, run.bold, run.italic);
        if (!face) {
            error = fonts.ErrorFor(req.fontName);
            return s;
        }
        const float size = run.size * sizeScale;
        // Pixels to rasterise at. Size 20 at 1.5 pixels per unit gives em 30 and unit 0.667. The
        // clamp limits sharpness, not layout size: size 400 at 1 pixel per unit gives em 300 and
        // unit 1.333, so the picture is enlarged.
        const int em = std::clamp(static_cast<int>(std::lround(size * ppu)), 4, 300);
        const float unit = size / static_cast<float>(em);  // local units per rasterised pixel
        uint32_t prev = 0;
        FontFace* prevFace = nullptr;
        for (char32_t c : run.text) {
            auto cp = static_cast<uint32_t>(c);
            if (cp == '\r') continue;
            Glyph g{};
            g.cp = cp;
            g.newline = cp == '\n';
            g.space = cp == ' ' || cp == '\t';
            FontFace* f = face;
            // A character that neither font has stays with the requested face, which supplies its
            // own missing-glyph shape.
            if (!g.newline && !face->HasGlyph(cp) && fallback && fallback->HasGlyph(cp)) f = fallback;
            g.face = f;
            g.em = em;
            g.unitScale = unit;
            // Font units to local units. The em cancels out: with 2048 units per em, 30 / 2048 *
            // 20 / 30 is 20 / 2048, so rounding em does not change widths.
            const float sc = f->ScaleForEm(static_cast<float>(em)) * unit;
            g.ascent = static_cast<float>(f->ascent()) * sc;
            g.descent = static_cast<float>(f->descent()) * sc;
            g.gap = static_cast<float>(f->lineGap()) * sc;
            g.color = run.color;
            if (!g.newline) {
                g.advance = static_cast<float>(f->Advance(cp)) * sc;
                if (cp == '\t') g.advance = static_cast<float>(f->Advance(' ')) * sc * 4.0f;
                // Kerning belongs to a pair; it goes into the earlier glyph's advance, because
                // that is what moves the pen to this one.
                if (prevFace == f && prev && !s.glyphs.empty())
                    s.glyphs.back().advance += static_cast<float>(f->Kern(prev, cp)) * sc;
            }
            prev = g.newline ? 0 : cp;
            prevFace = f;
            s.glyphs.push_back(g);
        }
    }
    // Line breaking: at newlines, and before a word that would pass the wrap width.
    size_t lineStart = 0;
    float x = 0;
    size_t lastBreak = std::string::npos;  // index of the space after which the line may break
    // Takes the end of this line and the start of the next separately, so the newline or space in
    // between belongs to neither.
    auto endLine = [&](size_t end, size_t next) {
        Line l;
        l.begin = lineStart;
        l.end = end;
        s.lines.push_back(l);
        lineStart = next;
        x = 0;
        lastBreak = std::string::npos;
    };
    for (size_t i = 0; i < s.glyphs.size(); ++i) {
        const Glyph& g = s.glyphs[i];
        if (g.newline) {
            endLine(i, i + 1);
            continue;
        }
        if (g.space) {
            lastBreak = i;
            x += g.advance;
            continue;
        }
        // The index test lets a line take at least one glyph, however narrow the rectangle;
        // otherwise breaking would yield empty lines. A width of 0 turns wrapping off.
        if (wrapWidth > 0 && x + g.advance > wrapWidth + 1e-3f && i > lineStart) {
            if (lastBreak != std::string::npos && lastBreak >= lineStart) {
                size_t next = lastBreak + 1;
                endLine(lastBreak, next);
                // Counts again what moved down. With glyphs 10 wide and a width of 55, the e of
                // "ab cdef" would reach 60: the line ends before the space, c and d make x 20, and
                // e brings it to 30.
                for (size_t k = next; k < i; ++k) x += s.glyphs[k].advance;
            } else {
                endLine(i, i);  // a word longer than the line breaks between characters
            }
        }
        x += g.advance;
    }
    // Runs for empty text too, giving one line of height 0; a text ending in a newline gets an
    // empty last line.
    endLine(s.glyphs.size(), s.glyphs.size());
    // Measure lines (trailing spaces do not count towards alignment).
    float lineSpacing = req.lineSpacing;
    for (size_t li = 0; li < s.lines.size(); ++li) {
        Line& l = s.lines[li];
        size_t e = l.end;
        while (e > l.begin && s.glyphs[e - 1].space) --e;
        float w = 0;
        for (size_t k = l.begin; k < e; ++k) w += s.glyphs[k].advance;
        l.width = w;
        // Line metrics: the largest of its glyphs (or of the glyph that ended the previous line, when empty).
        const Glyph* ref = nullptr;
        for (size_t k = l.begin; k < l.end; ++k) {
            const Glyph& g = s.glyphs[k];
            l.ascent = std::max(l.ascent, g.ascent);
            l.descent = std::min(l.descent, g.descent);
            l.gap = std::max(l.gap, g.gap);
            ref = &g;
        }
        if (!ref && !s.glyphs.empty()) {
            // In "a\n\nb" the empty middle line begins at glyph 2, its own newline, and takes that
            // height. In "a\n" the last line begins at 2, past the end, so the clamp picks glyph
            // 1.
            const Glyph& g = s.glyphs[std::min(l.begin, s.glyphs.size() - 1)];
            l.ascent = g.ascent;
            l.descent = g.descent;
            l.gap = g.gap;
        }
        s.width = std::max(s.width, l.width);
        // The last line has nothing below it, so spacing leaves it alone. Ascent 16, descent -4
        // and gap 2 make 22; two such lines at spacing 1.5 make 33 + 22 = 55.
        float lh = (l.ascent - l.descent + l.gap) * (li + 1 < s.lines.size() ? lineSpacing : 1.0f);
        s.height += lh;
    }
    return s;
}

}  // namespace

// Returns quads in the rectangle's own units, with y pointing up. There are no quads when error is
// set or the size is not positive. Text that overflows the rectangle is not cut off.
TextLayout LayoutText(FontLibrary& fonts, const TextLayoutRequest& req) {
    TextLayout out;
    const Rect rect = req.rect;
    const float wrapWidth = std::fabs(rect.width);
    std::vector<TextRun> baseRuns = ParseRichText(req.text, req.richText, req.color, static_cast<float>(req.fontSize));

    int size = req.fontSize;
    Shaped shaped;
    auto shapeAt = [&](int s) {
        float k = req.fontSize > 0 ? static_cast<float>(s) / static_cast<float>(req.fontSize) : 1.0f;
        if (req.fontSize <= 0) k = 0.0f;
        return Shape(fonts, baseRuns, req, k, wrapWidth, out.error);
    };
    if (req.bestFit) {
        // The largest size in [min, max] whose block fits the rectangle (the smallest when none fits).
        int lo = std::max(1, std::min(req.minSize, req.maxSize)), hi = std::max(lo, req.maxSize);
        int best = lo;
        // Halves the range, taking it that a text which fits at one size also fits at smaller
        // ones. From 10 to 40 it tries 25; if that fits, the range becomes 26 to 40 and 33 is
        // next.
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            Shaped t = shapeAt(mid);
            if (!out.error.empty()) return out;
            bool fits = t.height <= std::fabs(rect.height) + 1e-3f && t.width <= wrapWidth + 1e-3f;
            if (fits) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        size = best;
    }
    if (size <= 0) return out;
    // Shaped again because the last size tried need not be the best one.
    shaped = shapeAt(size);
    if (!out.error.empty()) return out;
    out.usedFontSize = size;
    out.lineCount = static_cast<int>(shaped.lines.size());
    out.size = Vector2(shaped.width, shaped.height);

    const int a = static_cast<int>(req.alignment);
    // Value 5 gives column 2 and row 1: right, middle.
    const int col = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    float top;
    if (row == 0)
        top = rect.yMax();
    else if (row == 1)
        top = rect.center().y + shaped.height * 0.5f;
    else
        top = rect.yMin() + shaped.height;

    // The top of the current line, moving down line by line; the baseline lies one ascent below
    // it.
    float y = top;
    for (size_t li = 0; li < shaped.lines.size(); ++li) {
        const Line& l = shaped.lines[li];
        float baseline = y - l.ascent;
        float x;
        if (col == 0)
            x = rect.xMin();
        else if (col == 1)
            x = rect.center().x - l.width * 0.5f;
        else
            x = rect.xMax() - l.width;
        for (size_t k = l.begin; k < l.end; ++k) {
            const Glyph& g = shaped.glyphs[k];
            if (!g.space && !g.newline) {
                // The fields are copied out before the next Get, which might reset the atlas and
                // drop this entry.
                const AtlasGlyph& ag = fonts.atlas().Get(*g.face, g.cp, g.em);
                if (ag.page >= 0) {
                    GlyphQuad q;
                    // Snap the pen to whole rasterised pixels so glyphs stay crisp.
                    float px = std::round(x / g.unitScale) * g.unitScale;
                    float pb = std::round(baseline / g.unitScale) * g.unitScale;
                    q.rect = Rect::MinMaxRect(px + ag.x0 * g.unitScale, pb + ag.y0 * g.unitScale, px + ag.x1 * g.unitScale,
                                              pb + ag.y1 * g.unitScale);
                    q.uvMin = ag.uvMin;
                    q.uvMax = ag.uvMax;
                    q.color = g.color;
                    q.page = ag.page;
                    out.quads.push_back(q);
                }
            }
            // Adds to the unrounded x, so snapping errors do not build up along the line: with
            // unitScale 0.5, a pen at 10.3 draws at 10.5, but the next glyph starts from 10.3 plus
            // the advance.
            x += g.advance;
        }
        y -= (l.ascent - l.descent + l.gap) * req.lineSpacing;
    }
    return out;
}

}  // namespace engine
