// Materials: a shader name plus named properties (colours, vectors, floats, textures) and keywords.
//
// Property names are turned into process-wide integer ids by Shader::PropertyToID; every setter and getter
// takes either. The names the game writes, and what the built-in shaders do with them:
//   "_Color"        base colour (Material::color())            "_MainTex", "_MainTex_ST"  main texture, scale/offset
//   "_ColorA", "_ColorB"  two-tone colours of track pieces     "_MaskTex", "_MaskTex_ST"  mask picking A or B
//   "_MainColor", "_DecalColor"  car body paint and decal      "_BumpMap", "_BumpMap_ST"  normal map
//   "_SpecColor", "_Shininess"  highlight colour and size      "_EmissionColor"            added light
//   "_Brightness", "_CosAngle", "_SinAngle", "_LightTilingOffset"  the interface light sweep ("UI/LightSweep")
// Unknown names are stored and simply not read by the shader.
//
// MaterialPropertyBlock holds overrides: a renderer (or one material slot of it) draws its shared material
// with the block's values on top, so pieces that share a material can differ without a copy of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector.h"

namespace engine {

class Texture;

// Built-in shader names (the renderer knows these; an unknown name draws as "Standard").
namespace shaders {
inline constexpr const char* kStandard = "Standard";             // lit, _Color x _MainTex, specular
inline constexpr const char* kUnlit = "Unlit";                   // _Color x _MainTex, no light
inline constexpr const char* kVertexColor = "VertexColor";       // lit, vertex colours x _Color
inline constexpr const char* kTrack = "Track";                   // lit, _ColorA/_ColorB mixed by _MaskTex
inline constexpr const char* kCarPaint = "CarPaint";             // lit, _MainColor body, _DecalColor decal
inline constexpr const char* kWater = "Water";                   // lit, _Color x scrolling _MainTex; keyword FOAM
                                                                 // lays on "_FoamMap" (a screen-wide mask)
inline constexpr const char* kTransparent = "Transparent";       // lit, alpha blended
inline constexpr const char* kParticle = "Particles/Alpha";      // alpha-blended particles
inline constexpr const char* kParticleAdditive = "Particles/Additive";
inline constexpr const char* kBlobShadow = "BlobShadow";         // soft dark disc under an object
inline constexpr const char* kSkyProcedural = "Skybox/Procedural";
inline constexpr const char* kUIDefault = "UI/Default";
inline constexpr const char* kUIGrayscale = "UI/Grayscale";      // interface images drawn in grey
inline constexpr const char* kUILightSweep = "UI/LightSweep";    // interface images with a band of light
}  // namespace shaders

enum class BlendMode { Opaque, AlphaBlend, Additive, Multiply };

class Shader {
public:
    // A stable id for a property name, the same for the whole process.
    static int PropertyToID(std::string_view name);
    // The name of an id (empty for an unknown id).
    static std::string IDToName(int id);
    // Whether the renderer has a shader of this name.
    static bool IsKnown(std::string_view shaderName);
    // How a shader blends by default.
    static BlendMode DefaultBlend(std::string_view shaderName);
};

enum class ShaderPropertyType { Color, Vector, Float, Texture };

struct ShaderPropertyValue {
    ShaderPropertyType type = ShaderPropertyType::Float;
    Vector4 vector;  // colours as (r, g, b, a); floats in x
    std::shared_ptr<Texture> texture;
};

// A small sorted map of property id -> value, shared by Material and MaterialPropertyBlock.
class ShaderProperties {
public:
    struct Entry {
        int id;
        ShaderPropertyValue value;
    };

    void Set(int id, ShaderPropertyValue v);
    const ShaderPropertyValue* Find(int id) const;
    bool Has(int id) const { return Find(id) != nullptr; }
    bool Remove(int id);
    void Clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }
    // A value that is equal for equal contents (textures by identity).
    uint64_t Hash() const;
    bool operator==(const ShaderProperties& o) const;

private:
    std::vector<Entry> entries_;
};

// The common setters and getters of materials and property blocks.
class PropertyHolder {
public:
    void SetColor(int id, const Color& c);
    void SetColor(std::string_view name, const Color& c) { SetColor(Shader::PropertyToID(name), c); }
    void SetVector(int id, const Vector4& v);
    void SetVector(std::string_view name, const Vector4& v) { SetVector(Shader::PropertyToID(name), v); }
    void SetFloat(int id, float f);
    void SetFloat(std::string_view name, float f) { SetFloat(Shader::PropertyToID(name), f); }
    void SetInt(std::string_view name, int v) { SetFloat(name, static_cast<float>(v)); }
    void SetTexture(int id, std::shared_ptr<Texture> t);
    void SetTexture(std::string_view name, std::shared_ptr<Texture> t) { SetTexture(Shader::PropertyToID(name), std::move(t)); }

    // Getters return the stored value; a missing property (or one of another type) gives the fallback: black for
    // colours, zero for vectors and floats, null for textures. Colours and vectors read each other.
    Color GetColor(int id) const;
    Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
    Vector4 GetVector(int id) const;
    Vector4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
    float GetFloat(int id) const;
    float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
    std::shared_ptr<Texture> GetTexture(int id) const;
    std::shared_ptr<Texture> GetTexture(std::string_view name) const { return GetTexture(Shader::PropertyToID(name)); }
    bool HasProperty(int id) const { return props_.Has(id); }
    bool HasProperty(std::string_view name) const { return HasProperty(Shader::PropertyToID(name)); }

    const ShaderProperties& properties() const { return props_; }
    // Changes on every write.
    uint64_t version() const { return version_; }

protected:
    void Changed() { ++version_; }
    ShaderProperties props_;
    uint64_t version_ = 1;
};

class Material : public PropertyHolder {
public:
    explicit Material(std::string shaderName = shaders::kStandard);
    // A copy is a separate material with the same shader, properties and keywords.
    Material(const Material& other);
    Material& operator=(const Material&) = delete;

    std::string name;

    const std::string& shader() const { return shader_; }
    void set_shader(std::string shaderName);

    // "_Color" (white when unset).
    Color color() const;
    void set_color(const Color& c) { SetColor(Shader::PropertyToID("_Color"), c); }
    // "_MainTex" and its scale/offset "_MainTex_ST".
    std::shared_ptr<Texture> mainTexture() const { return GetTexture(Shader::PropertyToID("_MainTex")); }
    void set_mainTexture(std::shared_ptr<Texture> t) { SetTexture(Shader::PropertyToID("_MainTex"), std::move(t)); }
    Vector2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void set_mainTextureOffset(const Vector2& o) { SetTextureOffset("_MainTex", o); }
    Vector2 mainTextureScale() const { return GetTextureScale("_MainTex"); }
    void set_mainTextureScale(const Vector2& s) { SetTextureScale("_MainTex", s); }
    // Scale and offset of a texture property (stored as "<name>_ST"; unset: scale (1, 1), offset (0, 0)).
    Vector2 GetTextureOffset(std::string_view textureName) const;
    Vector2 GetTextureScale(std::string_view textureName) const;
    void SetTextureOffset(std::string_view textureName, const Vector2& offset);
    void SetTextureScale(std::string_view textureName, const Vector2& scale);

    void EnableKeyword(const std::string& keyword);
    void DisableKeyword(const std::string& keyword);
    bool IsKeywordEnabled(const std::string& keyword) const { return keywords_.count(keyword) > 0; }
    const std::set<std::string>& keywords() const { return keywords_; }

    // The blend the material draws with (the shader's default until set).
    BlendMode blendMode() const { return blend_ ? *blend_ : Shader::DefaultBlend(shader_); }
    void set_blendMode(BlendMode b);
    // Draw order bucket: opaque (2000) before alpha-blended (3000). -1: from the blend mode.
    int renderQueue = -1;
    int effectiveRenderQueue() const;
    // Back faces are skipped unless this is set.
    bool doubleSided = false;

    // Unique for the process (the renderer sorts and batches by it).
    uint64_t id() const { return id_; }

private:
    std::string shader_;
    std::set<std::string> keywords_;
    std::optional<BlendMode> blend_;
    uint64_t id_;
};

class MaterialPropertyBlock : public PropertyHolder {
public:
    void Clear() {
        props_.Clear();
        Changed();
    }
    bool isEmpty() const { return props_.empty(); }
    // Copies another block's values (used by renderers to hand out and take in blocks).
    void CopyFrom(const MaterialPropertyBlock& o) {
        props_ = o.props_;
        Changed();
    }
};

}  // namespace engine
