/*
 * Draws a game object off screen into a picture with a transparent background, and packs pictures
 * into PNG files that can carry a text note. Photograph drives the drawing: it copies the
 * subject's meshes, takes the world box corners of the copy, turns them into a camera pose,
 * renders under temporary lighting, reads the pixels back and averages them down. The scene's
 * lighting settings are the shared state it touches, and they are put back before the temporary
 * light is destroyed. EncodePicture and PictureNote are a pair that must agree on the keyword, the
 * chunk layout and the checksum.
 */
#include "game/capture/picture_maker.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/render_backend.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace game {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

// The size gives an aspect of 2 (360 / 180), which FramePerspective uses to derive the horizontal
// limit from the vertical field of view.
PictureShot CarPictureShot() {
    PictureShot s;
    s.width = 360;
    s.height = 180;
    s.yaw = 142;
    s.pitch = 14;
    s.fieldOfView = 26;
    s.margin = 0.04f;
    return s;
}

// With bestHeading set, yaw is just the first of the headings Photograph tries, and fieldOfView
// keeps its default because the framing is orthographic.
PictureShot LevelPictureShot() {
    PictureShot s;
    s.width = 480;
    s.height = 225;
    s.yaw = 0;
    s.pitch = 35;
    s.orthographic = true;
    s.bestHeading = true;
    s.margin = 0.03f;
    return s;
}

bool CanPhotograph() { return engine::RenderBackend::current() != nullptr; }

namespace {

// ---- the copy that is photographed ------------------------------------------------------------------------

void CopyLooks(GameObject& from, GameObject& to) {
    // An object that draws nothing gets no mesh components, yet its bare copy stays in the tree,
    // because its children may still draw and need its transform.
    auto* mf = from.GetComponent<engine::MeshFilter>();
    auto* mr = from.GetComponent<engine::MeshRenderer>();
    if (!mf || !mr || !mf->sharedMesh || !mr->enabled() || mr->forceRenderingOff) return;
    to.AddComponent<engine::MeshFilter>()->sharedMesh = mf->sharedMesh;
    auto* r = to.AddComponent<engine::MeshRenderer>();
    r->sharedMaterials = mr->sharedMaterials;
    engine::MaterialPropertyBlock block;
    // Renderer-wide and per-slot overrides are separate, so both are carried over.
    // CarCustomizeKeeper writes a car's paint into a slot block, and copying the renderer-wide
    // block alone would lose it.
    if (mr->rendererBlock()) {
        mr->GetPropertyBlock(block);
        r->SetPropertyBlock(block);
    }
    for (int slot = 0; slot < static_cast<int>(mr->sharedMaterials.size()); ++slot) {
        if (!mr->slotBlock(slot)) continue;
        mr->GetPropertyBlock(block, slot);
        r->SetPropertyBlock(block, slot);
    }
}

// Copies one object and then its active children, depth first. Local position, rotation and scale
// are taken over unchanged, so the copied tree keeps its shape under the new parent. An inactive
// child is left out together with everything below it.
void CopyTree(GameObject& from, Transform* parent) {
    GameObject* to = GameObject::Create(from.name());
    to->set_layer(kPictureLayer);
    Transform* t = to->transform();
    t->SetParent(parent, false);
    t->set_localPosition(from.transform()->localPosition());
    t->set_localRotation(from.transform()->localRotation());
    t->set_localScale(from.transform()->localScale());
    CopyLooks(from, *to);
    for (Transform* child : from.transform()->children())
        if (child->gameObject()->activeSelf()) CopyTree(*child->gameObject(), t);
}

// The subject's copy, placed where the subject is in the world.
GameObject* VisualCopy(GameObject& subject) {
    // The subject's own active flag is not looked at, which is what lets an inactive template be
    // photographed; just the children are filtered.
    GameObject* root = GameObject::Create(subject.name() + " (picture)");
    root->set_layer(kPictureLayer);
    root->transform()->set_position(subject.transform()->position());
    root->transform()->set_rotation(subject.transform()->rotation());
    // The copy has no parent, so it needs the accumulated scale: a subject of scale 1 under a
    // parent of scale 2 must become 2 here.
    root->transform()->set_localScale(subject.transform()->lossyScale());
    CopyLooks(subject, *root);
    for (Transform* child : subject.transform()->children())
        if (child->gameObject()->activeSelf()) CopyTree(*child->gameObject(), root->transform());
    return root;
}

// Corners of the world boxes of every mesh the copy draws.
std::vector<Vector3> WorldCorners(GameObject& root) {
    // Each mesh's local box is worked out once and kept by mesh pointer, so wheels sharing one
    // mesh do not have their vertices scanned again. The eight corners are then moved to world
    // space per object. For a rotated object they can reach beyond the real vertices, so the
    // framing may be looser than the mesh but never cuts it.
    std::vector<Vector3> corners;
    std::unordered_map<const engine::Mesh*, std::pair<Vector3, Vector3>> local;
    std::vector<Transform*> stack{root.transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        for (Transform* c : t->children()) stack.push_back(c);
        auto* mf = t->gameObject()->GetComponent<engine::MeshFilter>();
        // Empty groups and meshes without vertices add no corners. Their children were pushed
        // above, so they are still visited.
        if (!mf || !mf->sharedMesh || mf->sharedMesh->vertices.empty()) continue;
        const engine::Mesh* mesh = mf->sharedMesh.get();
        auto it = local.find(mesh);
        if (it == local.end()) {
            Vector3 mn = mesh->vertices.front(), mx = mn;
            for (const Vector3& v : mesh->vertices) {
                mn = Vector3::Min(mn, v);
                mx = Vector3::Max(mx, v);
            }
            it = local.emplace(mesh, std::pair{mn, mx}).first;
        }
        const auto& [mn, mx] = it->second;
        const engine::Matrix4x4& m = t->localToWorldMatrix();
        // The three low bits of i pick max or min per axis: i = 5 (binary 101) gives max x, min y,
        // max z.
        for (int i = 0; i < 8; ++i)
            corners.push_back(m.MultiplyPoint3x4(
                Vector3((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z)));
    }
    return corners;
}

// ---- framing ----------------------------------------------------------------------------------------------

struct Framing {
    Vector3 position;
    Quaternion rotation;
    // Half the height of the view in world units. FramePerspective leaves it, and score, at the
    // default.
    float orthographicSize = 1;
    float nearClip = 0.1f, farClip = 100;
    float score = 0;  // how large the subject shows (orthographic heading choice)
};

struct Axes {
    // The camera's right, up and forward directions in world space; a dot product with them gives
    // a point's place across, up and into the picture.
    Vector3 r, u, f;
};
Axes AxesOf(const Quaternion& q) { return {q * Vector3::right(), q * Vector3::up(), q * Vector3::forward()}; }

struct Extent {
    // Starts inside out, so the first value added becomes both ends. mid and half mean something
    // only after one Add; Photograph ensures that by returning early when there are no corners.
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    void Add(float v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    float mid() const { return (lo + hi) * 0.5f; }
    float half() const { return (hi - lo) * 0.5f; }
};

Framing FrameOrthographic(const std::vector<Vector3>& corners, const Vector3& centre, const Quaternion& q,
                          float aspect, float margin) {
    const Axes a = AxesOf(q);
    Extent x, y, z;
    for (const Vector3& p : corners) {
        const Vector3 d = p - centre;
        x.Add(Vector3::Dot(d, a.r));
        y.Add(Vector3::Dot(d, a.u));
        z.Add(Vector3::Dot(d, a.f));
    }
    // The share of the picture the subject may fill: a margin of 0.03 leaves 0.94. The floor of
    // 0.1 keeps the division below valid for margins of 0.5 and more.
    const float keep = std::max(0.1f, 1.0f - 2.0f * margin);
    Framing fr;
    fr.rotation = q;
    // Whichever of height and width needs more room decides. With half extents of 4 across and 1
    // up and an aspect of 2.133, the width asks for 1.875, and dividing by 0.94 gives about 1.99.
    // The 0.01 stops a subject with no extent from giving size 0 and an infinite score.
    fr.orthographicSize = std::max({y.half(), x.half() / aspect, 0.01f}) / keep;
    fr.score = 1.0f / fr.orthographicSize;
    // Places the camera 10 units in front of the nearest corner. For a half depth of 3, back is
    // 13: corners lie 10 to 16 units away, well inside the clip planes at 1 and 26.
    const float back = z.half() + 10.0f;
    fr.position = centre + a.r * x.mid() + a.u * y.mid() + a.f * (z.mid() - back);
    fr.nearClip = 1.0f;
    fr.farClip = 2.0f * back;
    return fr;
}

Framing FramePerspective(const std::vector<Vector3>& corners, const Vector3& centre, const Quaternion& q,
                         float fieldOfView, float aspect, float margin) {
    const Axes a = AxesOf(q);
    const float keep = std::max(0.1f, 1.0f - 2.0f * margin);
    // The margin is applied by narrowing the view cone used for fitting, while the camera keeps
    // the full angle. At 26 degrees and a margin of 0.04, tanV is about 0.231 * 0.92 = 0.212.
    const float tanV = std::tan(fieldOfView * 0.5f * 0.01745329252f) * keep;
    const float tanH = tanV * aspect;
    Vector3 aim = centre;
    float dist = 1;
    // Twice: the distance that fits every corner, then the aim moved so the picture is centred on what it
    // shows, and the distance again for the new aim.
    for (int pass = 0; pass < 2; ++pass) {
        dist = 0.1f;
        for (const Vector3& p : corners) {
            const Vector3 d = p - aim;
            const float x = Vector3::Dot(d, a.r), y = Vector3::Dot(d, a.u), z = Vector3::Dot(d, a.f);
            // A corner at depth z past the aim is dist + z from the camera and fits when |x| <=
            // tanH * (dist + z), so it needs dist >= |x| / tanH - z. With tanH 0.425, x = 1 and z
            // = -0.5 need about 2.85; nearer corners push the camera further back.
            dist = std::max({dist, std::fabs(x) / tanH - z, std::fabs(y) / tanV - z});
        }
        // The last pass must stop before the aim moves again, or dist would belong to a different
        // aim than the one used for the position.
        if (pass == 1) break;
        Extent sx, sy;
        for (const Vector3& p : corners) {
            const Vector3 d = p - aim;
            // The floor keeps the divisions below finite for a corner at, or almost at, the
            // camera.
            const float depth = std::max(0.05f, dist + Vector3::Dot(d, a.f));
            sx.Add(Vector3::Dot(d, a.r) / depth);
            sy.Add(Vector3::Dot(d, a.u) / depth);
        }
        // The middles are slopes, sideways offset per unit of depth, so multiplying by dist turns
        // them into a world shift at the aim's depth.
        aim = aim + a.r * (sx.mid() * dist) + a.u * (sy.mid() * dist);
    }
    Extent z;
    for (const Vector3& p : corners) z.Add(Vector3::Dot(p - aim, a.f));
    Framing fr;
    fr.rotation = q;
    fr.position = aim - a.f * dist;
    // The near plane goes halfway to the nearest corner, so nothing is clipped and depth precision
    // is not wasted on empty space in front.
    fr.nearClip = std::max(0.05f, (dist + z.lo) * 0.5f);
    fr.farClip = dist + z.hi + 10.0f;
    return fr;
}

float HeadingOf(const Transform& t) {
    const Vector3 f = t.forward();
    // An object pointing straight up or down has no heading; atan2 of the tiny remainders would
    // return an arbitrary angle.
    if (std::fabs(f.x) + std::fabs(f.z) < 1e-4f) return 0;
    return std::atan2(f.x, f.z) * 57.2957795f;  // +Z is 0, +X is 90
}

// ---- lighting ---------------------------------------------------------------------------------------------

// Puts the scene's sun, ambient light and fog back when it goes.
class LightingSwap {
public:
    // The current values are saved in the initializer, before the first setter changes them. A
    // setting newly changed here needs a matching line in the destructor.
    explicit LightingSwap(engine::Light* light) : saved_(engine::RenderSettings::values()) {
        engine::RenderSettings::set_sun(light);
        engine::RenderSettings::set_ambientLight(engine::Color(0.55f, 0.57f, 0.62f, 1));
        engine::RenderSettings::set_ambientIntensity(1.0f);
        engine::RenderSettings::set_fog(false);
    }
    ~LightingSwap() {
        engine::RenderSettings::set_sun(saved_.sun.get());
        engine::RenderSettings::set_ambientLight(saved_.ambientLight);
        engine::RenderSettings::set_ambientIntensity(saved_.ambientIntensity);
        engine::RenderSettings::set_fog(saved_.fog);
    }
    // A copy would restore the settings a second time, at a moment nobody chose.
    LightingSwap(const LightingSwap&) = delete;
    LightingSwap& operator=(const LightingSwap&) = delete;

private:
    engine::RenderSettings::Values saved_;
};

void PutAway(GameObject* go) {
    if (!go) return;
    // Destruction waits until the end of the frame, so the object is switched off first and cannot
    // show up in a camera drawn before then.
    go->SetActive(false);
    engine::Destroy(go);
}

}  // namespace

// ---- photographing ------------------------------------------------------------------------------------------

Picture Photograph(GameObject& subject, const PictureShot& shot, const std::string& what,
                   const std::function<void(GameObject& copy)>& dress) {
    Picture result;
    if (!CanPhotograph()) {
        result.error = fmt::format("picture of {}: no renderer is running (no OpenGL context)", what);
        return result;
    }
    // The size limit applies to the enlarged target: a width of 4096 at supersample 2 is exactly
    // 8192 and passes, 4097 does not. The minimum of 8 also rules out a zero height in the aspect.
    const int ss = std::clamp(shot.supersample, 1, 4);
    if (shot.width < 8 || shot.height < 8 || shot.width * ss > 8192 || shot.height * ss > 8192) {
        result.error = fmt::format("picture of {}: size {}x{} (x{}) is out of range", what, shot.width, shot.height, ss);
        return result;
    }
    GameObject* copy = VisualCopy(subject);
    // Dressing comes before the corners are taken, so whatever it adds or moves counts in the
    // framing.
    if (dress) dress(*copy);
    const std::vector<Vector3> corners = WorldCorners(*copy);
    if (corners.empty()) {
        PutAway(copy);
        result.error = fmt::format("picture of {}: it shows nothing (no mesh under '{}')", what, subject.name());
        return result;
    }
    Vector3 mn = corners.front(), mx = mn;
    for (const Vector3& p : corners) {
        mn = Vector3::Min(mn, p);
        mx = Vector3::Max(mx, p);
    }
    const Vector3 centre = (mn + mx) * 0.5f;
    const float aspect = static_cast<float>(shot.width) / static_cast<float>(shot.height);
    // The yaw is relative to the subject: a car facing +X (90) with a yaw of 142 is viewed along
    // heading 232.
    const float heading = HeadingOf(*subject.transform()) + shot.yaw;
    Framing fr;
    if (shot.orthographic) {
        // Eight steps of 45 degrees cover the full circle.
        const int tries = shot.bestHeading ? 8 : 1;
        for (int i = 0; i < tries; ++i) {
            Framing f = FrameOrthographic(corners, centre, Quaternion::Euler(shot.pitch, heading + 45.0f * i, 0),
                                          aspect, shot.margin);
            // The margin is measured against the best view so far: after a score of 0.50 the next
            // must exceed 0.51. Near ties, as with symmetrical subjects, therefore keep the
            // earlier heading instead of flipping on rounding noise.
            if (i == 0 || f.score > fr.score * 1.02f) fr = f;  // a clearly larger view wins over the first heading
        }
    } else {
        fr = FramePerspective(corners, centre, Quaternion::Euler(shot.pitch, heading, 0), shot.fieldOfView, aspect,
                              shot.margin);
    }

    GameObject* rig = GameObject::Create("PictureCamera");
    rig->set_layer(kPictureLayer);
    rig->transform()->SetPositionAndRotation(fr.position, fr.rotation);
    auto* cam = rig->AddComponent<engine::Camera>();
    cam->set_enabled(false);  // drawn by hand, once
    cam->clearFlags = engine::CameraClearFlags::SolidColor;
    cam->backgroundColor = engine::Color(0, 0, 0, 0);
    // The copy stands exactly where the subject does, so the mask is what keeps the subject and
    // its surroundings out of the picture.
    cam->cullingMask = 1 << kPictureLayer;
    cam->orthographic = shot.orthographic;
    cam->orthographicSize = fr.orthographicSize;
    cam->fieldOfView = shot.fieldOfView;
    cam->nearClipPlane = fr.nearClip;
    cam->farClipPlane = fr.farClip;
    const int w = shot.width * ss, h = shot.height * ss;
    auto target = std::make_shared<engine::RenderTexture>(w, h, 24);
    target->name = "picture of " + what;
    cam->targetTexture = target;

    // Key light from over the camera's left shoulder, a little from above.
    GameObject* lightGo = GameObject::Create("PictureLight");
    // The light always falls at least 35 degrees downwards, even when the camera looks up; a pitch
    // of 14 gives 49.
    lightGo->transform()->set_rotation(Quaternion::Euler(std::max(shot.pitch, 0.0f) + 35.0f, heading + 30.0f, 0));
    auto* light = lightGo->AddComponent<engine::Light>();
    light->intensity = 1.05f;
    light->color = engine::Color(1, 0.97f, 0.92f, 1);

    bool drawn = false;
    auto image = std::make_shared<engine::Texture2D>(w, h);
    {
        // The inner block ends the swap before PutAway destroys the light, so the scene's sun
        // never refers to a light that is going away.
        LightingSwap lighting(light);
        drawn = cam->Render();
        if (drawn) {
            // ReadPixels reads the active render target, so ours is made active for the read and
            // the previous one is put back afterwards.
            engine::RenderTexture* before = engine::RenderTexture::active();
            engine::RenderTexture::set_active(target.get());
            drawn = image->ReadPixels(engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h)), 0, 0);
            engine::RenderTexture::set_active(before);
        }
    }
    // Reached after success and failure alike, so a failed draw leaves no helper objects behind.
    PutAway(copy);
    PutAway(rig);
    PutAway(lightGo);
    if (!drawn) {
        result.error = fmt::format("picture of {}: the renderer could not draw or read it back", what);
        return result;
    }
    if (ss == 1) {
        result.image = image;
        return result;
    }
    result.image = std::make_shared<engine::Texture2D>(shot.width, shot.height);
    result.image->SetPixels32(Downsample(image->pixels(), w, h, ss));
    result.image->name = what;
    return result;
}

// A factor of 1 or less returns the pixels unchanged. Sizes that are not multiples of the factor
// lose the incomplete blocks at the end of each row and the last rows.
std::vector<uint8_t> Downsample(const std::vector<uint8_t>& rgba, int width, int height, int factor) {
    if (factor <= 1) return rgba;
    const int ow = width / factor, oh = height / factor;
    std::vector<uint8_t> out(static_cast<size_t>(ow) * static_cast<size_t>(oh) * 4u, 0);
    const int n = factor * factor;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            // Colours are summed times alpha. One opaque red pixel and three clear ones give r =
            // 65025 and a = 255, so the result is full red (255) with alpha (255 + 2) / 4 = 64,
            // not a darkened red. At factor 4 a sum stays near a million, far within 32 bits.
            uint32_t a = 0, r = 0, g = 0, b = 0;
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const size_t i = (static_cast<size_t>(y * factor + dy) * static_cast<size_t>(width) +
                                      static_cast<size_t>(x * factor + dx)) * 4u;
                    const uint32_t pa = rgba[i + 3];
                    r += rgba[i] * pa;
                    g += rgba[i + 1] * pa;
                    b += rgba[i + 2] * pa;
                    a += pa;
                }
            uint8_t* o = &out[(static_cast<size_t>(y) * static_cast<size_t>(ow) + static_cast<size_t>(x)) * 4u];
            // A fully transparent block keeps the zeros it was filled with, which also avoids
            // dividing by zero. Adding half the divisor rounds to nearest.
            if (a > 0) {
                o[0] = static_cast<uint8_t>((r + a / 2) / a);
                o[1] = static_cast<uint8_t>((g + a / 2) / a);
                o[2] = static_cast<uint8_t>((b + a / 2) / a);
            }
            o[3] = static_cast<uint8_t>((a + static_cast<uint32_t>(n) / 2) / static_cast<uint32_t>(n));
        }
    return out;
}

// ---- picture files ----------------------------------------------------------------------------------------

namespace {

// Written into stored files: after a change here PictureNote finds no note in the older ones.
// sizeof counts the terminating zero, which PNG text chunks need between keyword and text.
constexpr char kNoteKeyword[] = "stuntline-content";
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The CRC-32 that PNG chunks use, one table lookup per byte. Inverting on entry and exit lets an
// earlier result be passed as crc to continue over a further piece of data.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// PNG stores numbers with the high byte first: 34 becomes 0, 0, 0, 34. GetU32 is the inverse.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
uint32_t GetU32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

std::vector<uint8_t> EncodePicture(const engine::Texture2D& image, std::string_view note) {
    std::vector<uint8_t> png = image.EncodeToPNG();
    // The note goes right after the header chunk (8 bytes of signature, then IHDR: 4 + 4 + 13 + 4 bytes), so a
    // reader finds it before the pixels.
    constexpr size_t kAfterHeader = 8 + 25;
    if (note.empty() || png.size() < kAfterHeader) return png;
    std::vector<uint8_t> chunk;
    const size_t dataSize = sizeof(kNoteKeyword) + note.size();  // keyword, its terminating zero, the text
    PutU32(chunk, static_cast<uint32_t>(dataSize));
    for (char c : std::string_view("tEXt")) chunk.push_back(static_cast<uint8_t>(c));
    // The length is given explicitly because a view made from the bare pointer would stop before
    // the zero that has to be written.
    for (char c : std::string_view(kNoteKeyword, sizeof(kNoteKeyword))) chunk.push_back(static_cast<uint8_t>(c));
    for (char c : note) chunk.push_back(static_cast<uint8_t>(c));
    // The checksum covers type and data but not the length, hence the 4 bytes skipped. A
    // 16-character note has 18 + 16 = 34 data bytes and makes a chunk of 46.
    PutU32(chunk, Crc32(chunk.data() + 4, chunk.size() - 4));
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(kAfterHeader), chunk.begin(), chunk.end());
    return png;
}

// Walks the chunks from the signature on and returns the first intact note under our keyword.
// Cut-off or malformed data ends the walk with an empty result, which callers cannot tell from a
// file without a note.
std::string PictureNote(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() < 8 || std::memcmp(p, kPngSignature, 8) != 0) return {};
    size_t at = 8;
    // 12 bytes is the smallest chunk: length, type and checksum with no data.
    while (at + 12 <= bytes.size()) {
        const uint32_t len = GetU32(p + at);
        // Compared by subtraction, which the loop condition keeps from going below zero, so a huge
        // length in a damaged file cannot carry a read past the end.
        if (len > bytes.size() - at - 12) return {};
        const std::string_view type(bytes.data() + at + 4, 4);
        // EncodePicture puts the note before the pixels, so the search can stop here without
        // walking the image data.
        if (type == "IDAT" || type == "IEND") return {};
        // A note with a wrong checksum is passed over like a text chunk with another keyword, and
        // the walk goes on.
        if (type == "tEXt" && Crc32(p + at + 4, len + 4) == GetU32(p + at + 8 + len)) {
            const std::string_view data(bytes.data() + at + 8, len);
            const std::string_view key(kNoteKeyword, sizeof(kNoteKeyword));  // with its zero
            if (data.substr(0, key.size()) == key) return std::string(data.substr(key.size()));
        }
        at += 12 + len;
    }
    return {};
}

}  // namespace game
