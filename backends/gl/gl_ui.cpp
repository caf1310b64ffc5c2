// Interface drawing of GlRenderer (see gl_renderer.h for what is drawn and in which order).
#include <algorithm>
#include <cmath>

#include "backends/gl/font.h"
#include "backends/gl/gl_renderer.h"
#include "backends/gl/ui_geometry.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/mesh_effect.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine {

namespace {

// A layer is one root canvas, or one nested canvas with overrideSorting, and the graphics painted
// with it. sequence is its place in the hierarchy walk and settles equal orders. The Graphic
// pointers are borrowed and are used only within one DrawUI call.
struct UILayer {
    int order = 0;
    int sequence = 0;
    std::vector<Graphic*> graphics;
};

// Compares exactly the fields that DrawUI fills in, floats included. A new field in the request
// that affects the layout must be added here too, or a cached text would keep its old layout.
bool SameRequest(const TextLayoutRequest& a, const TextLayoutRequest& b) {
    return a.text == b.text && a.fontName == b.fontName && a.fontSize == b.fontSize && a.alignment == b.alignment &&
           a.richText == b.richText && a.lineSpacing == b.lineSpacing && a.bestFit == b.bestFit &&
           a.minSize == b.minSize && a.maxSize == b.maxSize && a.rect == b.rect &&
           a.pixelsPerUnit == b.pixelsPerUnit && a.color == b.color;
}

// Walks depth first and adds a parent's graphics before its children's, so children paint over
// their parent. The layer is passed as an index because push_back may move the vector's elements,
// and by value so that siblings of a nested canvas return to the outer layer. An inactive object
// ends the walk for its whole subtree.
void Collect(Transform* t, std::vector<UILayer>& layers, size_t layer, int& sequence) {
    GameObject* go = t->gameObject();
    if (!go || !go->activeInHierarchy()) return;
    // A nested canvas without overrideSorting stays in the current layer. With it, and the same
    // order as its root, it has the later sequence, so it paints over the whole root layer, even
    // over siblings that come after it.
    if (Canvas* c = go->GetComponent<Canvas>(); c && c->enabled() && !c->isRootCanvas() && c->overrideSorting) {
        layers.push_back(UILayer{c->sortingOrder, sequence++, {}});
        layer = layers.size() - 1;
    }
    for (Graphic* g : go->GetComponents<Graphic>())
        if (g->enabled()) layers[layer].graphics.push_back(g);
    for (Transform* child : t->children()) Collect(child, layers, layer, sequence);
}

}  // namespace

// Draws the waiting quads with the current uiTex_, uiMode_ and uiSweep_, so it has to run before
// any of these changes. It relies on the pass state that DrawUI has set up, and leaves uiVerts_
// empty for the next batch.
void GlRenderer::FlushUI() {
    // A vertex is 8 floats and a quad 4 vertices, hence 32: 320 floats make 10 quads, drawn as 60
    // indices and 20 triangles.
    const int quads = static_cast<int>(uiVerts_.size() / 32);
    if (quads == 0) return;
    EnsureQuadIndices(static_cast<size_t>(quads));
    glUniform1i(uiProgram_.Uniform("u_mode"), uiMode_);
    if (uiMode_ == 3 && uiSweep_) {
        static const int brightness = Shader::PropertyToID("_Brightness");
        static const int cosAngle = Shader::PropertyToID("_CosAngle");
        static const int sinAngle = Shader::PropertyToID("_SinAngle");
        static const int tiling = Shader::PropertyToID("_LightTilingOffset");
        const Vector4 st = uiSweep_->GetVector(tiling);
        glUniform4f(uiProgram_.Uniform("u_sweep"), uiSweep_->GetFloat(brightness), uiSweep_->GetFloat(cosAngle),
                    uiSweep_->GetFloat(sinAngle), 0.0f);
        glUniform4f(uiProgram_.Uniform("u_sweepST"), st.x, st.y, st.z, st.w);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, uiTex_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVerts_.size() * sizeof(float)), uiVerts_.data(),
                 GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    ++stats_.uiDrawCalls;
    stats_.triangles += quads * 2;
    uiVerts_.clear();
}

// Adds quads to the current batch and flushes it when the texture, the mode or the sweep material
// changes. Batches are never reordered, because blending depends on the painting order.
void GlRenderer::PushUIQuads(const std::vector<UIVertex>& verts, const std::vector<GLuint>& quadTextures, int mode,
                             const Matrix4x4& toScreen, const Color& tint, const Material* sweep) {
    const size_t quads = verts.size() / 4;
    for (size_t q = 0; q < quads; ++q) {
        // When there are fewer textures than quads the last one repeats: an outlined picture has
        // five quads but one texture. An empty list means plain white.
        GLuint tex = q < quadTextures.size() ? quadTextures[q] : (quadTextures.empty() ? whiteTexture_ : quadTextures.back());
        if (tex != uiTex_ || mode != uiMode_ || (mode == 3 && sweep != uiSweep_)) {
            FlushUI();
            uiTex_ = tex;
            uiMode_ = mode;
            uiSweep_ = mode == 3 ? sweep : nullptr;
        }
        for (size_t k = 0; k < 4; ++k) {
            const UIVertex& v = verts[q * 4 + k];
            // Positions go to screen space here, so graphics with different transforms can share
            // one draw call. The z is dropped, and the layer order alone decides what is on top.
            Vector3 p = toScreen.MultiplyPoint3x4(v.position);
            Color c = v.color.toColor() * tint;
            float f[8] = {p.x, p.y, v.uv0.x, v.uv0.y, c.r, c.g, c.b, c.a};
            uiVerts_.insert(uiVerts_.end(), f, f + 8);
        }
    }
}

void GlRenderer::DrawUI(int width, int height) {
    Canvas::UpdateCanvases();
    std::vector<UILayer> layers;
    int sequence = 0;
    for (Canvas* c : Canvas::ActiveCanvases()) {
        // Nested canvases are skipped because Collect reaches them through their root; starting
        // from them as well would draw them twice.
        if (!c->isRootCanvas() || !c->gameObject() || !c->gameObject()->activeInHierarchy()) continue;
        layers.push_back(UILayer{c->sortingOrder, sequence++, {}});
        Collect(c->transform(), layers, layers.size() - 1, sequence);
    }
    std::stable_sort(layers.begin(), layers.end(), [](const UILayer& a, const UILayer& b) {
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });

    BeginFlatPass(0, width, height);
    glDepthMask(GL_FALSE);
    SetBlend(static_cast<int>(BlendMode::AlphaBlend));
    // Puts the origin at the lower left, one unit per pixel: at a width of 1920, x = 960 lands on
    // clip 0 and x = 1920 on clip 1.
    const glm::mat4 proj = Matrix4x4::Ortho(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1).value;
    glUniformMatrix4fv(uiProgram_.Uniform("u_viewProj"), 1, GL_FALSE, &proj[0][0]);
    uiVerts_.clear();
    uiTex_ = 0;
    // No graphic has mode -1, so the first quad always sets the batch state; the flush it causes
    // finds no vertices and returns at once.
    uiMode_ = -1;
    uiSweep_ = nullptr;

    std::vector<UIVertex> verts;
    std::vector<GLuint> quadTex;
    for (const UILayer& layer : layers) {
        for (Graphic* g : layer.graphics) {
            RectTransform* rt = g->rectTransform();
            if (!rt) continue;
            const float groupAlpha = EffectiveAlpha(g->gameObject());
            Color tint = g->rendererColor;
            tint.a *= groupAlpha;
            // Fully faded graphics stop here, before any layout work. Such a text does not refresh
            // its lastFrame either, so its cached layout can expire while it is hidden.
            if (tint.a <= 0.0f) continue;
            const Rect rect = rt->rect();
            const Matrix4x4& toScreen = rt->localToWorldMatrix();
            verts.clear();
            quadTex.clear();
            int mode = 0;
            if (g->material && g->material->shader() == shaders::kUIGrayscale) mode = 2;
            if (g->material && g->material->shader() == shaders::kUILightSweep) mode = 3;
            // base is baked into the vertices and is part of the text request, whereas tint is
            // applied later in PushUIQuads. Fading a group or changing rendererColor therefore
            // does not force a new text layout.
            Color base = g->color;
            if (g->material) base = base * g->material->color();

            if (auto* img = dynamic_cast<Image*>(g)) {
                GLuint tex = whiteTexture_;
                Rect uv(0, 0, 1, 1);
                float aspect = 0.0f;
                if (const Sprite* s = img->sprite.get()) {
                    tex = SpriteTexture(*s);
                    if (s->textureWidth > 0 && s->textureHeight > 0) {
                        float tw = static_cast<float>(s->textureWidth), th = static_cast<float>(s->textureHeight);
                        // The sprite's pixel rectangle as a part of its texture: x = 64 and width
                        // = 32 in a texture 256 wide give 0.25 and 0.125. If the texture size is
                        // unknown, the whole texture is shown.
                        uv = Rect(s->rect.x / tw, s->rect.y / th, s->rect.width / tw, s->rect.height / th);
                    }
                    if (s->rect.height > 0) aspect = s->rect.width / s->rect.height;
                } else if (g->material && g->material->mainTexture()) {
                    auto t = g->material->mainTexture();
                    tex = TextureFor(t.get(), t);
                }
                BuildImageQuads(*img, rect, uv, aspect, base, verts);
                quadTex.push_back(tex);
            } else if (auto* txt = dynamic_cast<Text*>(g)) {
                if (txt->text.empty()) continue;
                // Replaces a mode chosen by the material, since glyph pages carry coverage in the
                // red channel and would not read as a picture.
                mode = 1;
                TextLayoutRequest req;
                req.text = txt->text;
                req.fontName = txt->fontName;
                req.fontSize = txt->fontSize;
                req.alignment = txt->alignment;
                req.richText = txt->richText;
                req.lineSpacing = txt->lineSpacing;
                req.bestFit = txt->resizeTextForBestFit;
                req.minSize = txt->resizeTextMinSize;
                req.maxSize = txt->resizeTextMaxSize;
                req.rect = rect;
                const Vector4 col0 = toScreen.GetColumn(0);
                // The length of the transformed x axis is the number of screen pixels per local
                // unit, whatever the rotation: a scale of 2 gives 2. The lower bound keeps a
                // collapsed transform from asking for size zero.
                req.pixelsPerUnit = std::max(0.05f, std::sqrt(col0.x * col0.x + col0.y * col0.y));
                req.color = base;
                auto& entry = textCache_[txt];
                // A layout is rebuilt when it is new, when its request changed or when the atlas
                // generation moved on, as its quads hold atlas pages and coordinates. Layout
                // errors are thus logged per rebuild, not per frame.
                if (!entry || !SameRequest(entry->request, req) || entry->generation != fonts_->atlas().generation()) {
                    entry = std::make_unique<TextCacheEntry>();
                    entry->request = req;
                    entry->layout = LayoutText(*fonts_, req);
                    entry->generation = fonts_->atlas().generation();
                    if (!entry->layout.error.empty()) Log::Error("text '{}': {}", txt->gameObject()->name(), entry->layout.error);
                }
                entry->lastFrame = frame_;
                for (const GlyphQuad& q : entry->layout.quads) {
                    Color32 c(q.color);
                    const Rect& r = q.rect;
                    verts.push_back({Vector3(r.xMin(), r.yMin(), 0), c, Vector2(q.uvMin.x, q.uvMin.y)});
                    verts.push_back({Vector3(r.xMin(), r.yMax(), 0), c, Vector2(q.uvMin.x, q.uvMax.y)});
                    verts.push_back({Vector3(r.xMax(), r.yMax(), 0), c, Vector2(q.uvMax.x, q.uvMax.y)});
                    verts.push_back({Vector3(r.xMax(), r.yMin(), 0), c, Vector2(q.uvMax.x, q.uvMin.y)});
                    // Each glyph brings its own texture, because one text may use several atlas
                    // pages.
                    quadTex.push_back(AtlasPage(q.page));
                }
            } else {
                continue;
            }
            // Mesh effects, then the outline (which copies what the effects made).
            for (const auto& comp : g->gameObject()->components()) {
                if (!comp->enabled() || comp->engineState().destroyed) continue;
                if (auto* mod = dynamic_cast<IMeshModifier*>(comp.get())) mod->ModifyMesh(verts);
            }
            // Modifiers may change the vertex count. A remainder would shift every outline copy
            // after the first off the groups of four that PushUIQuads reads; 10 vertices become 8.
            verts.resize(verts.size() / 4 * 4);
            if (auto* outline = g->gameObject()->GetComponent<Outline>(); outline && outline->enabled()) {
                const size_t quads = verts.size() / 4;
                AddOutline(verts, outline->effectDistance, Color32(outline->effectColor), outline->useGraphicAlpha);
                // AddOutline puts four copies before the originals, so the texture list has to
                // repeat in the same way: pages A, A, B become five runs of A, A, B. A single
                // texture already serves every quad.
                if (quadTex.size() > 1) {
                    std::vector<GLuint> all;
                    for (int k = 0; k < 4; ++k) all.insert(all.end(), quadTex.begin(), quadTex.begin() + static_cast<std::ptrdiff_t>(std::min(quads, quadTex.size())));
                    all.insert(all.end(), quadTex.begin(), quadTex.end());
                    quadTex.swap(all);
                }
            }
            PushUIQuads(verts, quadTex, mode, toScreen, tint, mode == 3 ? g->material.get() : nullptr);
        }
    }
    // The last batch has no later state change to push it out.
    FlushUI();
    // Forget layouts of texts that were not drawn for a while.
    if (frame_ % 120 == 0)
        for (auto it = textCache_.begin(); it != textCache_.end();)
            it = frame_ - it->second->lastFrame > 240 ? textCache_.erase(it) : std::next(it);
    // glClear obeys the depth mask, so leaving it off would stop later depth clears as well as
    // depth writes.
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

}  // namespace engine
