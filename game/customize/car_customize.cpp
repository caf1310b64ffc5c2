/*
 * Keeps a car's custom look, puts it on the car and stores it as JSON in the settings, one entry
 * per car. EnsureCustomization must have run on a car first: it adds the two keeper components and
 * records the body renderer, colliders and wheel mounts that the other functions work on.
 * ApplyLook calls it, then paints through property blocks, mounts wheels and sets the ride height.
 * ApplyStoredLook joins loading and applying. Previews change what the renderers show without
 * touching the kept look.
 */
#include "game/customize/car_customize.h"

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/json/json_reader.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "engine/storage/settings_store.h"
#include "game/customize/customize_catalogue.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_mesh.h"
#include "vehicle/car_wheel.h"

namespace game {

namespace {

using engine::Color;

// The body slot's current overrides of renderer `r`.
engine::MaterialPropertyBlock SlotBlock(const engine::Renderer* r, int slot) {
    // A block returned by value is detached from the renderer: changes to it show only after
    // SetPropertyBlock. The preview methods use it to read, change one value and write back.
    engine::MaterialPropertyBlock b;
    r->GetPropertyBlock(b, slot);
    return b;
}

}  // namespace

// ---- CarCustomizeKeeper -------------------------------------------------------------------------------------

int CarCustomizeKeeper::MainColorId() {
    // Looked up on the first call and kept for later ones. The name has to match the property in
    // the body shader.
    static const int id = engine::Shader::PropertyToID("_MainColor");
    return id;
}
int CarCustomizeKeeper::DecalColorId() {
    static const int id = engine::Shader::PropertyToID("_DecalColor");
    return id;
}
int CarCustomizeKeeper::DecalTextureId() {
    // The decal takes the shader's main texture property, so setting one overrides whatever main
    // texture the body material has.
    static const int id = engine::Shader::PropertyToID("_MainTex");
    return id;
}

// Makes the renderers show what property holds, which also replaces colours or a decal set by a
// preview. Without a property nothing changes.
void CarCustomizeKeeper::UpdateMaterialProperty() {
    if (!property) return;
    const CustomizeCatalogue& catalogue = CustomizeCatalogue::Get();
    const auto decal = catalogue.Decal(catalogue.DecalIndex(property->decalTextureId)).texture;
    engine::MaterialPropertyBlock block;
    for (size_t i = 0; i < renderers.size(); ++i) {
        engine::Renderer* r = renderers[i].get();
        if (!r) continue;
        // materialIndices runs parallel to renderers; an entry with no counterpart falls back to
        // slot 0.
        const int slot = i < materialIndices.size() ? materialIndices[i] : 0;
        block.Clear();
        // The slot's present overrides are read first and written back with three values replaced,
        // so overrides set for other properties survive.
        r->GetPropertyBlock(block, slot);
        block.SetColor(MainColorId(), property->mainColor);
        block.SetColor(DecalColorId(), property->decorColor);
        block.SetTexture(DecalTextureId(), decal);
        r->SetPropertyBlock(block, slot);
    }
}

// Answers with what is on screen, previews included, rather than with property. The first renderer
// that can answer decides: its slot override if there is one, else its material. White is returned
// when none has either.
Color CarCustomizeKeeper::ShownColor(int propertyId) const {
    for (size_t i = 0; i < renderers.size(); ++i) {
        const engine::Renderer* r = renderers[i].get();
        if (!r) continue;
        const int slot = i < materialIndices.size() ? materialIndices[i] : 0;
        const engine::MaterialPropertyBlock b = SlotBlock(r, slot);
        if (b.HasProperty(propertyId)) return b.GetColor(propertyId);
        if (const engine::Material* m = r->MaterialForSlot(slot)) return m->GetColor(propertyId);
    }
    return Color::white();
}

// Same search as ShownColor, with null when no renderer has an override or a material.
std::shared_ptr<engine::Texture> CarCustomizeKeeper::ShownDecal() const {
    for (size_t i = 0; i < renderers.size(); ++i) {
        const engine::Renderer* r = renderers[i].get();
        if (!r) continue;
        const int slot = i < materialIndices.size() ? materialIndices[i] : 0;
        const engine::MaterialPropertyBlock b = SlotBlock(r, slot);
        if (b.HasProperty(DecalTextureId())) return b.GetTexture(DecalTextureId());
        if (const engine::Material* m = r->MaterialForSlot(slot)) return m->GetTexture(DecalTextureId());
    }
    return nullptr;
}

// Writes to the property blocks alone and leaves property as it was, so UpdateMaterialProperty
// brings the kept colour back when a preview is dropped.
void CarCustomizeKeeper::PreviewColor(int propertyId, const Color& c) {
    for (size_t i = 0; i < renderers.size(); ++i) {
        engine::Renderer* r = renderers[i].get();
        if (!r) continue;
        const int slot = i < materialIndices.size() ? materialIndices[i] : 0;
        engine::MaterialPropertyBlock b = SlotBlock(r, slot);
        b.SetColor(propertyId, c);
        r->SetPropertyBlock(b, slot);
    }
}

// Like PreviewColor, for the decal texture: property keeps its decal id, and
// UpdateMaterialProperty returns to it.
void CarCustomizeKeeper::PreviewDecal(const std::shared_ptr<engine::Texture>& t) {
    for (size_t i = 0; i < renderers.size(); ++i) {
        engine::Renderer* r = renderers[i].get();
        if (!r) continue;
        const int slot = i < materialIndices.size() ? materialIndices[i] : 0;
        engine::MaterialPropertyBlock b = SlotBlock(r, slot);
        b.SetTexture(DecalTextureId(), t);
        r->SetPropertyBlock(b, slot);
    }
}

// ---- CarVisualKeeper ----------------------------------------------------------------------------------------

bool CarVisualKeeper::GetWheelRenderer(int idx, engine::Renderer*& rimRenderer, engine::Renderer*& tireRenderer,
                                       engine::Renderer*& discRenderer) const {
    // Relies on the order of children under a wheel mount: child 0 is the rim, the rim's own child
    // 0 the disc, and child 1 of the mount the tyre. Code that builds a wheel has to keep that
    // order.
    rimRenderer = tireRenderer = discRenderer = nullptr;
    if (idx < 0 || static_cast<size_t>(idx) >= wheelPositions.size() || !wheelPositions[static_cast<size_t>(idx)])
        return false;
    engine::Transform* mount = wheelPositions[static_cast<size_t>(idx)].get();
    if (mount->childCount() > 0) {
        engine::Transform* rim = mount->GetChild(0);
        rimRenderer = rim->gameObject()->GetComponent<engine::Renderer>();
        if (rim->childCount() > 0) discRenderer = rim->GetChild(0)->gameObject()->GetComponent<engine::Renderer>();
    }
    if (mount->childCount() > 1) tireRenderer = mount->GetChild(1)->gameObject()->GetComponent<engine::Renderer>();
    // True says that the mount exists, not that its parts were found; each of the three pointers
    // may still be null.
    return true;
}

void CarVisualKeeper::SetColliderMaterial(const std::shared_ptr<engine::PhysicMaterial>& material) {
    for (auto& c : meshColliders)
        if (c) c->sharedMaterial = material;
}

// ---- ItemCustomize ------------------------------------------------------------------------------------------

void ItemCustomize::Start() {
    if (!button) return;
    // The listener holds a Ref instead of the bare pointer, so a click arriving after this item is
    // gone does nothing.
    engine::Ref<ItemCustomize> self(this);
    button->onClick.AddListener([self] {
        if (self) self->OnClickSelectItem();
    });
}

void ItemCustomize::OnClickSelectItem() {
    // The group is reset before this item is enlarged. The other way round, an item that is part
    // of its own group would lose its highlight again.
    for (auto& item : group)
        if (item) item->transform()->set_localScale({1, 1, 1});
    transform()->set_localScale({1.1f, 1.1f, 1.1f});
    // The colour of the image, when there is one, takes precedence over the color field.
    if (onSelect) onSelect(imgColor ? imgColor->color : color);
}

// ---- the stored look ----------------------------------------------------------------------------------------

std::string CarLookKey(const std::string& carId) { return "car_look." + carId; }

// These eight keys must match the list in LookFromJson. The ordered type writes them in the order
// set here, so an unchanged look gives the same text each time.
std::string LookToJson(const CarCustomizeProperty& p) {
    auto color = [](const Color& c) { return nlohmann::json::array({c.r, c.g, c.b, c.a}); };
    nlohmann::ordered_json j;
    j["carId"] = p.carId;
    j["mainColor"] = color(p.mainColor);
    j["decorColor"] = color(p.decorColor);
    j["decalTextureId"] = p.decalTextureId;
    j["rimId"] = p.rimId;
    j["tireId"] = p.tireId;
    j["wheelId"] = p.wheelId;
    j["suspension"] = p.suspension;
    return j.dump();
}

std::optional<CarCustomizeProperty> LookFromJson(const std::string& text, const std::string& key,
                                                 std::string* error) {
    auto read = [](engine::JsonReader& r, const engine::Json& doc) {
        CarCustomizeProperty p;
        r.Keys(doc, "", {"carId", "mainColor", "decorColor", "decalTextureId", "rimId", "tireId", "wheelId",
                         "suspension"});
        auto color = [&](const char* k) {
            const engine::Json& a = r.Array(doc, "", k, 4, 4);
            // Components that are not there stay at 1, and the loop checks the array's real size,
            // so a short or missing array is not read past its end.
            float v[4] = {1, 1, 1, 1};
            for (size_t i = 0; i < a.size() && i < 4; ++i) v[i] = r.Number(a[i], engine::JsonReader::Index(k, i), 0, 1);
            return Color(v[0], v[1], v[2], v[3]);
        };
        auto name = [&](const char* k, bool mayBeEmpty) {
            const engine::Json& v = r.Need(doc, "", k);
            if (engine::JsonReader::IsMissing(v)) return std::string();
            // An empty text is accepted directly just for the decal id, the one call that passes
            // true; the rim, tyre, wheel and car ids go through r.String even when empty.
            if (mayBeEmpty && v.is_string() && v.get_ref<const std::string&>().empty()) return std::string();
            return r.String(v, k);
        };
        p.carId = name("carId", false);
        p.mainColor = color("mainColor");
        p.decorColor = color("decorColor");
        p.decalTextureId = name("decalTextureId", true);
        p.rimId = name("rimId", false);
        p.tireId = name("tireId", false);
        p.wheelId = name("wheelId", false);
        p.suspension = r.Number(doc, "", "suspension", 0, 1);
        return p;
    };
    auto loaded = engine::ReadJson<CarCustomizeProperty>(text, "settings " + key, read);
    // The error pointer is optional; a caller that passes null simply gets no message.
    if (!loaded.ok()) {
        if (error) *error = loaded.error;
        return std::nullopt;
    }
    return loaded.value;
}

std::optional<CarCustomizeProperty> LoadStoredLook(const std::string& carId) {
    const std::string key = CarLookKey(carId);
    engine::SettingsStore& store = engine::Settings::Current();
    // A car that was never customized is the normal case and returns without a log entry, unlike
    // the two failures below.
    if (!store.HasKey(key)) return std::nullopt;
    std::string error;
    auto look = LookFromJson(store.GetString(key), key, &error);
    if (!look) {
        engine::Log::Error("Customize: the stored look of car {} is damaged and is not used: {}", carId, error);
        return std::nullopt;
    }
    // The id inside the text must agree with the key it was found under, so a look copied to
    // another car's entry is refused and not worn by the wrong car.
    if (look->carId != carId) {
        engine::Log::Error("Customize: the stored look under {} belongs to another car; it is not used", key);
        return std::nullopt;
    }
    return look;
}

// The key is built from p.carId, so that must be set; a new look replaces the car's earlier one.
// The result is what Save reports.
bool StoreLook(const CarCustomizeProperty& p) {
    engine::SettingsStore& store = engine::Settings::Current();
    store.SetString(CarLookKey(p.carId), LookToJson(p));
    return store.Save();
}

// ---- putting a look on a car --------------------------------------------------------------------------------

CarCustomizeKeeper* EnsureCustomization(engine::GameObject* car, const std::string& carId) {
    // Can be called repeatedly: a car that already has a keeper gets it back untouched, and carId
    // is then ignored.
    if (!car) return nullptr;
    if (auto* k = car->GetComponent<CarCustomizeKeeper>()) return k;
    auto* keeper = car->AddComponent<CarCustomizeKeeper>();
    // Added together with the keeper because ApplyLook expects to find both on the car.
    auto* visual = car->AddComponent<CarVisualKeeper>();
    keeper->property->carId = carId;
    if (auto* body = car->GetComponent<engine::MeshRenderer>()) {
        // Renderer and slot are pushed as a pair to keep the two lists parallel. The slot limits
        // painting to the body paint, leaving the mesh's other materials alone.
        keeper->renderers.emplace_back(body);
        keeper->materialIndices.push_back(engine::kBodyPaint);
        visual->mainRenderers.emplace_back(body);
        // The starting colours come from the material itself, so a car without a stored look keeps
        // describing the paint it came with. A material with no decal colour counts as white.
        if (const engine::Material* m = body->MaterialForSlot(engine::kBodyPaint)) {
            keeper->property->mainColor = m->GetColor(CarCustomizeKeeper::MainColorId());
            keeper->property->decorColor = m->HasProperty(CarCustomizeKeeper::DecalColorId())
                                               ? m->GetColor(CarCustomizeKeeper::DecalColorId())
                                               : Color::white();
        }
    }
    for (auto* c : car->GetComponentsInChildren<engine::Collider>(true)) visual->meshColliders.emplace_back(c);
    if (auto* cc = car->GetComponent<engine::CarController>()) {
        // A missing wheel still gets an empty entry, so an index into wheelPositions stays the
        // controller's wheel index.
        for (auto& w : cc->wheels) visual->wheelPositions.emplace_back(w ? w->transform() : nullptr);
        if (cc->wheelsRoot) visual->wheelsRoot = cc->wheelsRoot->transform();
    }
    return keeper;
}

void SetShownRideHeight(engine::GameObject* car, float height) {
    auto* visual = car ? car->GetComponent<CarVisualKeeper>() : nullptr;
    if (!visual) return;
    // The body moves by the difference while the wheels root is set to the full height. Going from
    // 0.02 to 0.05 lifts the car 0.03 and puts the root at -0.05, so at scale 1 the wheels stay
    // where they were. Repeating a height changes nothing.
    const float delta = height - visual->rideHeight;
    engine::Transform* t = car->transform();
    t->set_position(t->position() + t->up() * delta);
    if (visual->wheelsRoot) visual->wheelsRoot->set_localPosition({0, -height, 0});
    visual->rideHeight = height;
}

void ApplyLook(engine::GameObject* car, const CarCustomizeProperty& look) {
    // Also covers a null car, for which no keeper comes back.
    CarCustomizeKeeper* keeper = EnsureCustomization(car, look.carId);
    if (!keeper) return;
    *keeper->property = look;
    keeper->UpdateMaterialProperty();

    auto* visual = car->GetComponent<CarVisualKeeper>();
    auto* cc = car->GetComponent<engine::CarController>();
    const WheelCatalogue& wheels = CustomizeCatalogue::Get().wheels;
    // A negative index means the catalogue does not know the wheel. Then, or with an unknown tyre,
    // the mounted wheels stay while paint and ride height still follow the look.
    const int model = wheels.WheelIndex(look.wheelId);
    if (cc && model >= 0 && wheels.FindTyre(look.tireId) &&
        (visual->shownWheelId != look.wheelId || visual->shownTireId != look.tireId)) {
        for (size_t i = 0; i < visual->wheelPositions.size(); ++i)
            MountWheelModel(visual->wheelPositions[i].get(), wheels, wheels.wheels[static_cast<size_t>(model)],
                            look.tireId, cc->params, static_cast<int>(i));
        // Remembered so that applying a look with the same wheel and tyre again, for instance
        // after a colour change, skips the mounting.
        visual->shownWheelId = look.wheelId;
        visual->shownTireId = look.tireId;
    }

    // suspension is a share from 0 to 1 of the largest distance: 0.5 raises the body by half of
    // it.
    const float height = look.suspension * CarCustomizeProperty::maxSuspensionDistance;
    // The driven case starts from the positions in cc->params each time, not from the wheels'
    // current ones, so applying a look twice does not lower them twice.
    if (cc && cc->enabled()) {
        // A driven car: its wheels hang lower under the body, so the springs hold the body that much higher.
        for (size_t i = 0; i < cc->wheels.size() && i < cc->params.wheels.size(); ++i)
            if (auto& w = cc->wheels[i]) w->params.position = cc->params.wheels[i].position - engine::Vector3(0, height, 0);
    } else {
        // Without a running controller no springs lift the body, so the car and its wheels root
        // are moved directly.
        SetShownRideHeight(car, height);
    }
}

// The keeper is returned even when no usable look is stored; the car then keeps its present
// appearance. Null comes back for a null car alone.
CarCustomizeKeeper* ApplyStoredLook(engine::GameObject* car, const std::string& carId) {
    CarCustomizeKeeper* keeper = EnsureCustomization(car, carId);
    if (!keeper) return nullptr;
    if (auto look = LoadStoredLook(carId)) ApplyLook(car, *look);
    return keeper;
}

}  // namespace game
