/*
 * Reads the rim, tyre and wheel lists from JSON, draws the decal pictures pixel by pixel and
 * builds a chosen wheel on a car's mount. Text and files go through one reader function, so both
 * meet the same checks. The catalogue is created once for the current engine: decals are made
 * first, then the wheel file is loaded, and the stock wheel stands in if that fails. Screens work
 * with indices into these lists, while saved looks and the JSON refer to entries by id, so the
 * lookups here translate between the two. Mounting a wheel needs the rim and tyre entries as well
 * as the car's template, which gives the real sizes.
 */
#include "game/customize/customize_catalogue.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/json/json_reader.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/customize/car_customize.h"
#include "vehicle/car_mesh.h"
#include "vehicle/car_template.h"

namespace game {

namespace {

using engine::Color;
using engine::Json;
using engine::JsonReader;

// Each channel is limited to 0..1 and alpha is fixed at 1, so a colour from the file is opaque.
Color ReadColor(JsonReader& r, const Json& obj, const std::string& path) {
    const engine::Vector3 v = r.Vec3(obj, path, "color", 0, 1);
    return Color(v.x, v.y, v.z, 1);
}

template <class T>
void CheckUnique(JsonReader& r, const std::vector<T>& items, const char* list) {
    // insert() gives false for an id already in the set, so the first use passes and each later
    // one is reported at its own index: ids a, b, a report index 2.
    std::set<std::string> seen;
    for (size_t i = 0; i < items.size(); ++i)
        if (!seen.insert(items[i].id).second)
            r.Fail(JsonReader::Join(JsonReader::Index(list, i), "id"), "expected an id not used before in the list");
}

WheelCatalogue ReadCatalogue(JsonReader& r, const Json& doc) {
    WheelCatalogue c;
    r.Keys(doc, "", {"rims", "tyres", "wheels"});
    const Json& rims = r.Array(doc, "", "rims", 1, 64);
    for (size_t i = 0; i < rims.size(); ++i) {
        const std::string p = JsonReader::Index("rims", i);
        r.Keys(rims[i], p, {"id", "stock", "spokes", "share", "color", "shininess"});
        RimModel m;
        m.id = r.String(rims[i], p, "id");
        m.stock = r.Bool(rims[i], p, "stock", false);
        // A stock rim keeps the struct defaults here; MountWheelModel fills in its spokes, share,
        // colour and shininess from the car's template.
        if (!m.stock) {
            m.spokes = r.Integer(rims[i], p, "spokes", 0, 12);
            // The range above lets 1 and 2 through, so they are refused separately: 0 is a plain
            // disc and a star starts at 3.
            if (m.spokes > 0 && m.spokes < 3) r.Fail(JsonReader::Join(p, "spokes"), "expected 0 or 3 to 12");
            m.share = r.Number(rims[i], p, "share", 0.3, 0.9);
            m.color = ReadColor(r, rims[i], p);
            m.shininess = r.NumberOr(rims[i], p, "shininess", 0.8f, 0, 1);
        }
        c.rims.push_back(m);
    }
    const Json& tyres = r.Array(doc, "", "tyres", 1, 64);
    for (size_t i = 0; i < tyres.size(); ++i) {
        const std::string p = JsonReader::Index("tyres", i);
        r.Keys(tyres[i], p, {"id", "width", "color"});
        TyreModel m;
        m.id = r.String(tyres[i], p, "id");
        m.width = r.Number(tyres[i], p, "width", 0.5, 2);
        m.color = ReadColor(r, tyres[i], p);
        c.tyres.push_back(m);
    }
    // The wheels come last because their references are looked up in c, which must already hold
    // all rims and tyres.
    const Json& wheels = r.Array(doc, "", "wheels", 1, 64);
    for (size_t i = 0; i < wheels.size(); ++i) {
        const std::string p = JsonReader::Index("wheels", i);
        r.Keys(wheels[i], p, {"id", "rim", "tyre"});
        WheelModel m;
        m.id = r.String(wheels[i], p, "id");
        m.rim = r.String(wheels[i], p, "rim");
        m.tyre = r.String(wheels[i], p, "tyre");
        // An empty reference is not looked up, so it adds no report of an unknown rim. The lookup
        // sees the entries read so far, whatever their order in the list.
        if (!m.rim.empty() && !c.FindRim(m.rim)) r.Fail(JsonReader::Join(p, "rim"), "expected the id of a rim above");
        if (!m.tyre.empty() && !c.FindTyre(m.tyre))
            r.Fail(JsonReader::Join(p, "tyre"), "expected the id of a tyre above");
        c.wheels.push_back(m);
    }
    // FindRim, FindTyre and WheelIndex stop at the first match, so an entry repeating an earlier
    // id could not be reached by its id.
    CheckUnique(r, c.rims, "rims");
    CheckUnique(r, c.tyres, "tyres");
    CheckUnique(r, c.wheels, "wheels");
    return c;
}

// Rows from the bottom; (u, v) in 0..1 at the pixel's centre.
std::shared_ptr<engine::Texture2D> Paint(const std::string& name, bool (*mark)(float u, float v)) {
    constexpr int kSize = 128;
    auto t = std::make_shared<engine::Texture2D>(kSize, kSize);
    t->name = name;
    t->wrapMode = engine::TextureWrapMode::Clamp;
    // Four bytes per pixel, 128 * 128 * 4 = 65536 in all. They start at zero, so a pixel that is
    // not marked stays fully transparent.
    std::vector<uint8_t> px(static_cast<size_t>(kSize * kSize * 4), 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // The half pixel moves the sample to the centre: x = 0 gives u = 0.0039 and x = 127
            // gives 0.9961, so marks are tested evenly about 0.5.
            const float u = (static_cast<float>(x) + 0.5f) / kSize, v = (static_cast<float>(y) + 0.5f) / kSize;
            if (!mark(u, v)) continue;
            uint8_t* p = &px[static_cast<size_t>((y * kSize + x) * 4)];
            p[0] = p[1] = p[2] = p[3] = 255;
        }
    t->SetPixels32(px);
    return t;
}

}  // namespace

// The pointer leads into the vector, so it holds only until rims is changed or the catalogue is
// replaced. The same goes for FindTyre.
const RimModel* WheelCatalogue::FindRim(const std::string& id) const {
    for (const auto& r : rims)
        if (r.id == id) return &r;
    return nullptr;
}
const TyreModel* WheelCatalogue::FindTyre(const std::string& id) const {
    for (const auto& t : tyres)
        if (t.id == id) return &t;
    return nullptr;
}
// Gives a position rather than a pointer; callers must handle -1 before using it as a subscript.
int WheelCatalogue::WheelIndex(const std::string& id) const {
    for (size_t i = 0; i < wheels.size(); ++i)
        if (wheels[i].id == id) return static_cast<int>(i);
    return -1;
}
int WheelCatalogue::TyreIndex(const std::string& id) const {
    for (size_t i = 0; i < tyres.size(); ++i)
        if (tyres[i].id == id) return static_cast<int>(i);
    return -1;
}

// The ids come from a default CarCustomizeProperty, so a car with an unchanged look finds its
// wheel and tyre at index 0 of this catalogue too.
WheelCatalogue WheelCatalogue::StockOnly() {
    const CarCustomizeProperty defaults;
    WheelCatalogue c;
    RimModel rim;
    rim.id = defaults.rimId;
    rim.stock = true;
    c.rims.push_back(rim);
    TyreModel tyre;
    tyre.id = defaults.tireId;
    c.tyres.push_back(tyre);
    c.wheels.push_back({defaults.wheelId, defaults.rimId, defaults.tireId});
    return c;
}

// Uses the same reader as LoadWheelCatalogue, so text already in memory meets the same rules as a
// file.
engine::LoadResult<WheelCatalogue> ParseWheelCatalogue(const std::string& text, const std::string& file) {
    return engine::ReadJson<WheelCatalogue>(text, file, ReadCatalogue);
}

engine::LoadResult<WheelCatalogue> LoadWheelCatalogue(const std::string& path) {
    return engine::LoadJsonFile<WheelCatalogue>(path, ReadCatalogue);
}

// ---- decals -------------------------------------------------------------------------------------------------

std::vector<DecalModel> MakeDecals() {
    std::vector<DecalModel> d;
    // This must stay the first entry: DecalIndex and Decal fall back to index 0, which therefore
    // has to mean no picture.
    d.push_back({"Decal_00", nullptr});
    // Marks u from 0.41 to 0.59 for every v. Paint takes a plain function pointer, so these
    // lambdas cannot capture anything.
    d.push_back({"Decal_01", Paint("Decal Stripe", [](float u, float) { return std::abs(u - 0.5f) < 0.09f; })});
    d.push_back({"Decal_02", Paint("Decal Twin Stripes", [](float u, float) {
                     const float a = std::abs(u - 0.5f);
                     // Two stripes mirrored about the middle, u 0.35..0.44 and 0.56..0.65, with a
                     // clear gap between them.
                     return a > 0.06f && a < 0.15f;
                 })});
    d.push_back({"Decal_03", Paint("Decal Band", [](float, float v) { return v > 0.38f && v < 0.56f; })});
    d.push_back({"Decal_04", Paint("Decal Checks", [](float u, float v) {
                     if (v < 0.62f || v > 0.86f) return false;
                     // Twelve cells along each axis, marked where column plus row is even. At v =
                     // 0.7 the row is 8, so u = 0.2 (column 2) is marked and u = 0.1 (column 1) is
                     // clear.
                     return (static_cast<int>(u * 12) + static_cast<int>(v * 12)) % 2 == 0;
                 })});
    d.push_back({"Decal_05", Paint("Decal Arrow", [](float u, float v) {
                     // A chevron pointing along u.
                     const float w = std::abs(v - 0.5f);
                     // The near edge starts at u = 0.35 on the middle line and moves 0.6 for each
                     // unit of w. The mark covers u 0.35..0.49 at w = 0 and 0.47..0.61 at w = 0.2.
                     const float c = u - 0.35f - w * 0.6f;
                     return c > 0 && c < 0.14f && w < 0.3f;
                 })});
    return d;
}

// ---- the catalogue of an engine -----------------------------------------------------------------------------

CustomizeCatalogue& CustomizeCatalogue::Get() {
    engine::Engine& eng = engine::Engine::Current();
    if (auto* c = eng.FindSubsystem<CustomizeCatalogue>()) return *c;
    // The subsystem is registered before it is filled, so later calls find it even after a failed
    // load and do not read the file again.
    auto* c = eng.EmplaceSubsystem<CustomizeCatalogue>();
    c->decals = MakeDecals();
    const auto root = engine::Io().contentRoot();
    if (root.empty()) {
        // wheels is left alone here because its member initializer already holds the stock wheel.
        c->error = "no content folder: " + engine::Io().contentProblem();
        engine::Log::Error("Customize: {}; only the stock wheel is offered", c->error);
    } else {
        c->LoadWheels((root / "wheels" / "catalogue.json").string());
    }
    return *c;
}

// Replaces the whole list on success and on failure, so pointers and indices taken from the old
// one must be looked up again.
void CustomizeCatalogue::LoadWheels(const std::string& path) {
    auto loaded = LoadWheelCatalogue(path);
    if (loaded.ok()) {
        wheels = std::move(*loaded.value);
        error.clear();
        return;
    }
    wheels = WheelCatalogue::StockOnly();
    error = loaded.error;
    engine::Log::Error("Customize: {}; only the stock wheel is offered", error);
}

int CustomizeCatalogue::DecalIndex(const std::string& id) const {
    for (size_t i = 0; i < decals.size(); ++i)
        if (decals[i].id == id) return static_cast<int>(i);
    return 0;
}

// An index out of range, negative ones included, gives the first entry. The static entry serves
// only an empty list, so the returned reference is valid in every case.
const DecalModel& CustomizeCatalogue::Decal(int index) const {
    static const DecalModel none{"", nullptr};
    if (index < 0 || static_cast<size_t>(index) >= decals.size()) return decals.empty() ? none : decals[0];
    return decals[static_cast<size_t>(index)];
}

// ---- wheel models on a car ----------------------------------------------------------------------------------

engine::GameObject* MountWheelModel(engine::Transform* mount, const WheelCatalogue& catalogue, const WheelModel& model,
                                    const std::string& tyreId, const engine::CarTemplate& t, int wheelIndex) {
    if (!mount || wheelIndex < 0 || wheelIndex >= static_cast<int>(t.wheels.size())) return nullptr;
    const engine::WheelParams& w = t.wheels[static_cast<size_t>(wheelIndex)];
    // Worked on as a copy, so filling in the car's own values below leaves the shared catalogue
    // unchanged. An unknown rim id is treated as stock.
    RimModel rim;
    if (const RimModel* r = catalogue.FindRim(model.rim)) rim = *r;
    else rim.stock = true;
    if (rim.stock) {
        rim.spokes = t.look.rimSpokes;
        rim.share = t.look.rimShare;
        rim.color = t.look.rim;
        rim.shininess = 0.8f;
    }
    TyreModel tyre;
    // A tyreId that is given but unknown does not fall back to the model's tyre; the default
    // TyreModel stays, with width factor 1.
    if (const TyreModel* ty = catalogue.FindTyre(tyreId.empty() ? model.tyre : tyreId)) tyre = *ty;

    // The old look goes at once (out of the mount, so the new parts are its first and second children now).
    std::vector<engine::Transform*> old;
    // The children are gathered first because detaching them in the same loop would shift the
    // indices still to be visited.
    for (int i = 0; i < mount->childCount(); ++i) old.push_back(mount->GetChild(i));
    for (engine::Transform* o : old) {
        o->SetParent(nullptr, false);
        engine::Destroy(o->gameObject());
    }
    const int layer = mount->gameObject()->layer();
    // Makes one visible part on the mount's layer. Each part gets a material of its own, so
    // recolouring one does not tint another.
    auto part = [&](const std::string& name, engine::Transform* parent, std::shared_ptr<engine::Mesh> mesh,
                    const Color& c, float shininess) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->set_layer(layer);
        go->transform()->SetParent(parent, false);
        go->AddComponent<engine::MeshFilter>()->sharedMesh = std::move(mesh);
        auto mat = std::make_shared<engine::Material>();
        mat->name = name;
        mat->set_color(c);
        mat->SetFloat("_Shininess", shininess);
        auto* r = go->AddComponent<engine::MeshRenderer>();
        r->set_sharedMaterial(std::move(mat));
        return go;
    };
    // With a car wheel 0.2 wide and 0.3 in radius, a tyre width of 1.5 and a share of 0.64, the
    // tyre is 0.3 wide and the rim radius is 0.192. The rim is then 0.312 wide, a little wider
    // than the tyre, and the disc is 0.075 wide.
    const float width = w.width * tyre.width;
    const float rimRadius = w.radius * rim.share;
    engine::GameObject* rimGo =
        part("Rim", mount, engine::BuildRimMesh(rimRadius, width * 1.04f, rim.spokes), rim.color, rim.shininess);
    // Parented to the rim, not the mount, so the mount's children stay rim first and tyre second.
    // CustomizeRimUIController::OnUIShow relies on child 0 being the rim.
    engine::GameObject* disc = part("BrakeDisc", rimGo->transform(),
                                    engine::BuildWheelMesh(rimRadius * 0.78f, width * 0.25f),
                                    Color(0.35f, 0.34f, 0.33f, 1), 0.3f);
    engine::GameObject* tyreGo = part("Tyre", mount, engine::BuildWheelMesh(w.radius, width), tyre.color, 0.1f);
    auto* visual = rimGo->AddComponent<WheelVisual>();
    visual->radius = w.radius;
    // The width after the tyre's factor, not the template's, so it matches the mesh that was
    // built.
    visual->width = width;
    visual->brake = disc->GetComponent<engine::MeshRenderer>();
    visual->wheel = tyreGo->GetComponent<engine::MeshRenderer>();
    return rimGo;
}

}  // namespace game
