/*
 * Stores the settings a material draws with and turns property names into process-wide integer
 * ids. A name passes through Shader::PropertyToID, and the setters file a typed value under the
 * resulting id in a vector sorted by id, which the getters search by halving. PropertyHolder bumps
 * its version after each store, so a reader can tell that something changed. Material adds a
 * shader name, keywords, an optional blend mode and its own id. The name registry is shared by all
 * holders and guarded by a mutex; property values have no lock.
 */
#include "engine/render/material.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/render/texture.h"

namespace engine {

namespace {

// Both containers change together under the mutex: names[id] holds the text and ids maps it back,
// so an id is simply a position in names.
struct PropertyRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names;
};

// Process-wide on purpose: an id, once handed out, names the same property for good, in every engine.
PropertyRegistry& Registry() {
    static PropertyRegistry r;
    return r;
}

std::atomic<uint64_t> g_nextMaterialId{1};

// Order matters here: the same values fed in another order give another hash, so callers must feed
// them in a fixed order.
uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

uint64_t FloatBits(float f) {
    uint32_t u;
    static_assert(sizeof(u) == sizeof(f));
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

constexpr const char* kKnownShaders[] = {
    shaders::kStandard,    shaders::kUnlit,          shaders::kVertexColor,      shaders::kTrack,
    shaders::kCarPaint,    shaders::kTransparent,    shaders::kParticle,         shaders::kParticleAdditive,
    shaders::kBlobShadow,  shaders::kSkyProcedural,  shaders::kUIDefault,        shaders::kUIGrayscale,
    shaders::kUILightSweep, shaders::kWater,
};

}  // namespace

// ---- Shader -----------------------------------------------------------------------------------------------

int Shader::PropertyToID(std::string_view name) {
    auto& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::string key(name);
    auto it = r.ids.find(key);
    if (it != r.ids.end()) return it->second;
    // Ids count up from 0: with three names registered, the next new one gets 3. The search and
    // both inserts stay under one lock, or two threads could give one name two ids.
    int id = static_cast<int>(r.names.size());
    r.names.push_back(key);
    r.ids.emplace(std::move(key), id);
    return id;
}

std::string Shader::IDToName(int id) {
    auto& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (id < 0 || static_cast<size_t>(id) >= r.names.size()) return {};
    return r.names[static_cast<size_t>(id)];
}

bool Shader::IsKnown(std::string_view shaderName) {
    for (const char* s : kKnownShaders)
        if (shaderName == s) return true;
    return false;
}

// Names not listed here, unknown ones included, come out Opaque; so do kWater and kSkyProcedural.
BlendMode Shader::DefaultBlend(std::string_view s) {
    if (s == shaders::kTransparent || s == shaders::kParticle || s == shaders::kUIDefault ||
        s == shaders::kUIGrayscale || s == shaders::kUILightSweep || s == shaders::kBlobShadow)
        return BlendMode::AlphaBlend;
    if (s == shaders::kParticleAdditive) return BlendMode::Additive;
    return BlendMode::Opaque;
}

// ---- ShaderProperties -----------------------------------------------------------------------------------------

void ShaderProperties::Set(int id, ShaderPropertyValue v) {
    // Finds the first entry whose id is not below the wanted one; inserting there keeps the vector
    // sorted and free of duplicate ids. With ids 2, 5 and 9, setting 5 overwrites and setting 7
    // goes in before 9.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id, [](const Entry& e, int k) { return e.id < k; });
    if (it != entries_.end() && it->id == id)
        it->value = std::move(v);
    else
        entries_.insert(it, Entry{id, std::move(v)});
}

// The pointer leads into the vector, so the next Set, Remove or Clear can invalidate it.
const ShaderPropertyValue* ShaderProperties::Find(int id) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id, [](const Entry& e, int k) { return e.id < k; });
    return (it != entries_.end() && it->id == id) ? &it->value : nullptr;
}

bool ShaderProperties::Remove(int id) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id, [](const Entry& e, int k) { return e.id < k; });
    if (it == entries_.end() || it->id != id) return false;
    entries_.erase(it);
    return true;
}

// Entries are sorted by id, so the order in which properties were set doesn't affect the result.
// The same order lets operator== compare index by index.
uint64_t ShaderProperties::Hash() const {
    uint64_t h = 1469598103934665603ULL;
    for (const Entry& e : entries_) {
        h = Mix(h, static_cast<uint64_t>(e.id));
        h = Mix(h, static_cast<uint64_t>(e.value.type));
        h = Mix(h, FloatBits(e.value.vector.x));
        h = Mix(h, FloatBits(e.value.vector.y));
        h = Mix(h, FloatBits(e.value.vector.z));
        h = Mix(h, FloatBits(e.value.vector.w));
        h = Mix(h, e.value.texture ? e.value.texture->id() : 0);
    }
    return h;
}

bool ShaderProperties::operator==(const ShaderProperties& o) const {
    if (entries_.size() != o.entries_.size()) return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& a = entries_[i];
        const Entry& b = o.entries_[i];
        if (a.id != b.id || a.value.type != b.value.type || a.value.vector != b.value.vector ||
            a.value.texture != b.value.texture)
            return false;
    }
    return true;
}

// ---- PropertyHolder ---------------------------------------------------------------------------------------------

void PropertyHolder::SetColor(int id, const Color& c) {
    props_.Set(id, {ShaderPropertyType::Color, c.toVector4(), nullptr});
    Changed();
}
void PropertyHolder::SetVector(int id, const Vector4& v) {
    props_.Set(id, {ShaderPropertyType::Vector, v, nullptr});
    Changed();
}
void PropertyHolder::SetFloat(int id, float f) {
    props_.Set(id, {ShaderPropertyType::Float, Vector4(f, 0, 0, 0), nullptr});
    Changed();
}
// A null texture is still stored as an entry, so HasProperty is true for it afterwards.
void PropertyHolder::SetTexture(int id, std::shared_ptr<Texture> t) {
    props_.Set(id, {ShaderPropertyType::Texture, Vector4(), std::move(t)});
    Changed();
}

Color PropertyHolder::GetColor(int id) const {
    const ShaderPropertyValue* v = props_.Find(id);
    if (!v || (v->type != ShaderPropertyType::Color && v->type != ShaderPropertyType::Vector)) return Color(0, 0, 0, 0);
    return Color(v->vector);
}
Vector4 PropertyHolder::GetVector(int id) const {
    const ShaderPropertyValue* v = props_.Find(id);
    if (!v || (v->type != ShaderPropertyType::Color && v->type != ShaderPropertyType::Vector)) return Vector4();
    return v->vector;
}
float PropertyHolder::GetFloat(int id) const {
    const ShaderPropertyValue* v = props_.Find(id);
    return (v && v->type == ShaderPropertyType::Float) ? v->vector.x : 0.0f;
}
std::shared_ptr<Texture> PropertyHolder::GetTexture(int id) const {
    const ShaderPropertyValue* v = props_.Find(id);
    return (v && v->type == ShaderPropertyType::Texture) ? v->texture : nullptr;
}

// ---- Material ------------------------------------------------------------------------------------------------------

Material::Material(std::string shaderName) : shader_(std::move(shaderName)), id_(g_nextMaterialId++) {}

// Copies the values but draws a new id, which tells the copy apart from its source. The base class
// brings its version number along, so equal versions on two materials don't mean equal contents.
Material::Material(const Material& other)
    : PropertyHolder(other),
      name(other.name),
      renderQueue(other.renderQueue),
      doubleSided(other.doubleSided),
      shader_(other.shader_),
      keywords_(other.keywords_),
      blend_(other.blend_),
      id_(g_nextMaterialId++) {}

void Material::set_shader(std::string shaderName) {
    shader_ = std::move(shaderName);
    Changed();
}

Color Material::color() const {
    // Looked up once and kept, which spares later calls the registry lock.
    static const int id = Shader::PropertyToID("_Color");
    return HasProperty(id) ? GetColor(id) : Color::white();
}

// The _ST vector holds scale in x and y and offset in z and w. Asking also registers the _ST name
// if it is new.
Vector2 Material::GetTextureOffset(std::string_view textureName) const {
    int id = Shader::PropertyToID(std::string(textureName) + "_ST");
    if (!HasProperty(id)) return Vector2(0, 0);
    Vector4 st = GetVector(id);
    return Vector2(st.z, st.w);
}

Vector2 Material::GetTextureScale(std::string_view textureName) const {
    int id = Shader::PropertyToID(std::string(textureName) + "_ST");
    if (!HasProperty(id)) return Vector2(1, 1);
    Vector4 st = GetVector(id);
    return Vector2(st.x, st.y);
}

void Material::SetTextureOffset(std::string_view textureName, const Vector2& offset) {
    // Both halves share one vector, so the scale is read first and written back. With nothing set,
    // offset (0.5, 0) stores (1, 1, 0.5, 0).
    Vector2 s = GetTextureScale(textureName);
    SetVector(std::string(textureName) + "_ST", Vector4(s.x, s.y, offset.x, offset.y));
}

void Material::SetTextureScale(std::string_view textureName, const Vector2& scale) {
    Vector2 o = GetTextureOffset(textureName);
    SetVector(std::string(textureName) + "_ST", Vector4(scale.x, scale.y, o.x, o.y));
}

void Material::EnableKeyword(const std::string& keyword) {
    // Only a real change to the set bumps the version, so enabling a keyword twice doesn't look
    // like an edit.
    if (keywords_.insert(keyword).second) Changed();
}
void Material::DisableKeyword(const std::string& keyword) {
    if (keywords_.erase(keyword)) Changed();
}

// Once set, the mode outlasts set_shader; until then blendMode() follows whatever shader is
// current.
void Material::set_blendMode(BlendMode b) {
    blend_ = b;
    Changed();
}

int Material::effectiveRenderQueue() const {
    // Zero and above override the blend mode, so 2500 on an opaque material gives 2500. Without an
    // override, Additive and Multiply land in 3000 along with AlphaBlend.
    if (renderQueue >= 0) return renderQueue;
    return blendMode() == BlendMode::Opaque ? 2000 : 3000;
}

}  // namespace engine
