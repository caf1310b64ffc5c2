/*
 * Stores the lighting and background settings per engine, picks the light that acts as the sun,
 * and builds the preset sky materials. Reads go through values(), which falls back to shared
 * defaults, while each setter first asks Changeable() for the current engine's own copy and does
 * nothing when there is none. ActiveSun() combines the stored sun with a search of the scene. The
 * sky presets are independent of that state: a material from Make() takes effect only once it is
 * passed to set_skybox().
 */
#include "engine/render/light.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/material.h"

namespace engine {

namespace {
// The current engine's settings for a change, or null (logged) without an engine.
RenderSettings::Values* Changeable(const char* what) {
    Engine* e = Engine::CurrentOrRefuse(what);
    return e ? &e->EnsureState<RenderSettings::Values>() : nullptr;
}
}  // namespace

const RenderSettings::Values& RenderSettings::values() {
    // Reading creates nothing; the engine's values come into being through EnsureState, for
    // example at the first setter call.
    if (const Values* v = Engine::CurrentState<Values>()) return *v;
    static const Values defaults;  // never changed: what a new engine starts with
    return defaults;
}

void RenderSettings::set_skybox(std::shared_ptr<Material> m) {
    if (Values* v = Changeable("RenderSettings::skybox")) v->skybox = std::move(m);
}
void RenderSettings::set_ambientLight(const Color& c) {
    if (Values* v = Changeable("RenderSettings::ambientLight")) v->ambientLight = c;
}
void RenderSettings::set_ambientIntensity(float i) {
    if (Values* v = Changeable("RenderSettings::ambientIntensity")) v->ambientIntensity = i;
}
void RenderSettings::set_sun(Light* l) {
    if (Values* v = Changeable("RenderSettings::sun")) v->sun = l;
}
void RenderSettings::set_fog(bool on) {
    if (Values* v = Changeable("RenderSettings::fog")) v->fog = on;
}
void RenderSettings::set_fogColor(const Color& c) {
    if (Values* v = Changeable("RenderSettings::fogColor")) v->fogColor = c;
}
void RenderSettings::set_fogStartDistance(float d) {
    if (Values* v = Changeable("RenderSettings::fogStartDistance")) v->fogStartDistance = d;
}
void RenderSettings::set_fogEndDistance(float d) {
    if (Values* v = Changeable("RenderSettings::fogEndDistance")) v->fogEndDistance = d;
}

Light* RenderSettings::ActiveSun() {
    // A sun that is set but inactive, disabled or not directional is passed over, and the search
    // below takes its place.
    if (Light* s = sun(); s && s->isActiveAndEnabled() && s->type == LightType::Directional) return s;
    Engine* e = Engine::CurrentOrNull();
    if (!e) return nullptr;
    Light* best = nullptr;
    for (GameObject* go : e->allObjects()) {
        if (!go || !go->activeInHierarchy() || go->isTemplate()) continue;
        // Only intensity is compared, not colour, and the strict > keeps the first of equals: 0.8,
        // 1.2, 1.2 picks the second light. The search visits every object on each call.
        for (Light* l : go->GetComponents<Light>())
            if (l->enabled() && l->type == LightType::Directional && (!best || l->intensity > best->intensity))
                best = l;
    }
    return best;
}

namespace {
struct SkyDef {
    const char* name;
    Color top, horizon, ground, sun;
    float sunSize, exposure;
};
// The row order is the preset index. A row added here needs kCount raised with it; raising kCount
// alone would leave a row with a null name, which Make and Name turn into a std::string.
constexpr SkyDef kSkies[SkyPresets::kCount] = {
    {"Clear day", {0.18f, 0.42f, 0.85f, 1}, {0.70f, 0.84f, 0.97f, 1}, {0.36f, 0.38f, 0.40f, 1}, {1.0f, 0.96f, 0.85f, 1}, 0.04f, 1.0f},
    {"Sunset", {0.20f, 0.22f, 0.50f, 1}, {0.98f, 0.58f, 0.32f, 1}, {0.30f, 0.22f, 0.22f, 1}, {1.0f, 0.70f, 0.40f, 1}, 0.07f, 1.0f},
    {"Dusk", {0.05f, 0.07f, 0.20f, 1}, {0.35f, 0.30f, 0.55f, 1}, {0.10f, 0.10f, 0.14f, 1}, {0.9f, 0.8f, 1.0f, 1}, 0.03f, 0.9f},
    {"Overcast", {0.55f, 0.60f, 0.66f, 1}, {0.80f, 0.82f, 0.84f, 1}, {0.40f, 0.41f, 0.42f, 1}, {0.95f, 0.95f, 0.95f, 1}, 0.0f, 1.0f},
};
// In C++ the remainder keeps the sign of i, so kCount is added and the remainder taken again: -1
// gives -1, then 3, and 5 gives 1.
int Wrap(int i) { return ((i % SkyPresets::kCount) + SkyPresets::kCount) % SkyPresets::kCount; }
}  // namespace

// Each call makes a new material, so changing one sky leaves others of the same preset untouched.
std::shared_ptr<Material> SkyPresets::Make(int index) {
    const SkyDef& d = kSkies[Wrap(index)];
    auto m = std::make_shared<Material>(shaders::kSkyProcedural);
    m->name = std::string("Sky ") + d.name;
    m->SetColor("_SkyTint", d.top);
    m->SetColor("_HorizonColor", d.horizon);
    m->SetColor("_GroundColor", d.ground);
    m->SetColor("_SunColor", d.sun);
    m->SetFloat("_SunSize", d.sunSize);
    m->SetFloat("_Exposure", d.exposure);
    return m;
}

std::string SkyPresets::Name(int index) { return kSkies[Wrap(index)].name; }

}  // namespace engine
