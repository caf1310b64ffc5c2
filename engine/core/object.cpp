/*
 * Gives each object its id and liveness flag, and keeps the table through which Instantiate
 * redirects copied handles.
 */
#include "engine/core/object.h"

#include <atomic>
#include <unordered_map>

namespace engine {

namespace {
std::atomic<int64_t> g_nextId{1};
}

Object::Object() : Object(std::string()) {}
Object::Object(std::string name)
    : name_(std::move(name)), id_(g_nextId.fetch_add(1)), life_(std::make_shared<detail::Life>()) {}
Object::Object(const Object& other) : Object(other.name_) {}
Object::~Object() { life_->alive = false; }

namespace detail {

struct RefFixups {
    std::unordered_map<void*, void (*)(void*, const void*)> entries;
};

namespace {
// Being per thread, it leaves handles copied on other threads unregistered.
thread_local RefFixups* t_fixups = nullptr;
}

RefFixups* ActiveRefFixups() { return t_fixups; }
void RegisterRefFixup(RefFixups* f, void* ref, void (*retarget)(void*, const void*)) {
    f->entries[ref] = retarget;
}
// Temporary handles die during cloning; dropping their entries keeps ApplyRefFixups from writing
// to dead addresses.
void UnregisterRefFixup(RefFixups* f, void* ref) { f->entries.erase(ref); }
RefFixups* NewRefFixups() { return new RefFixups(); }
void DeleteRefFixups(RefFixups* f) { delete f; }
void ApplyRefFixups(RefFixups* f, const void* map) {
    for (auto& [ref, retarget] : f->entries) retarget(ref, map);
}
void SetActiveRefFixups(RefFixups* f) { t_fixups = f; }

Object* LookupCopy(const void* map, const Object* original) {
    // The cast is unchecked, so the caller must pass exactly this map type, as CopyMap does.
    auto* m = static_cast<const std::unordered_map<const Object*, Object*>*>(map);
    auto it = m->find(original);
    return it == m->end() ? nullptr : it->second;
}

}  // namespace detail
}  // namespace engine
