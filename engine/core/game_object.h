// GameObject: a named node of a scene. It owns its components; its Transform (always the first component)
// places it in the hierarchy. Activation has two levels, as players of any scene-graph engine expect:
// the object's own flag (`activeSelf`) and whether it and all its parents are active (`activeInHierarchy`).
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {

class Scene;
class Transform;

class GameObject final : public Object {
public:
    // Creates an active, empty object (with a Transform) at the root of the active scene.
    static GameObject* Create(const std::string& name = "GameObject");
    // Creates an object whose root Transform is a RectTransform (for interface widgets).
    static GameObject* CreateUI(const std::string& name = "GameObject");
    // Creates an object in the template store: it never runs its lifecycle and is not found by Find; it exists
    // to be copied by Instantiate (a level template, a car template).
    static GameObject* CreateTemplate(const std::string& name = "Template");

    ~GameObject() override;

    Transform* transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    const std::string& tag() const { return tag_; }
    void set_tag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(const std::string& t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void set_layer(int l);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->engineState().destroyed) return t;
        return nullptr;
    }
    template <class T>
    T* GetOrAddComponent() {
        if (T* t = GetComponent<T>()) return t;
        return AddComponent<T>();
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->engineState().destroyed) out.push_back(t);
        return out;
    }
    // Depth first, this object first. Inactive objects are skipped unless asked for.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Finds an active object by name in the loaded scenes ("a/b" paths look below the root named a).
    static GameObject* Find(const std::string& name);
    static GameObject* FindWithTag(const std::string& tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag);

    // Engine internals.
    void AttachComponent(std::unique_ptr<Component> c);
    void RemoveDestroyedComponents();
    void SetSceneRecursive(Scene* s);
    void RefreshActiveInHierarchy(bool parentActive);
    bool isTemplate() const;
    void SetActiveSelfNoNotify(bool v) { activeSelf_ = v; }
    bool destroyRequested = false;
    size_t engineIndex = 0;

private:
    friend class Engine;
    friend class Transform;
    GameObject(const std::string& name, Scene* scene, bool rect);
    GameObject(const std::string& name, Scene* scene, std::unique_ptr<Component> transform);

    std::vector<std::unique_ptr<Component>> components_;
    Transform* transform_ = nullptr;
    Scene* scene_ = nullptr;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
};

// Copies an object tree with all its components and their field values. Handles that point inside the copied
// tree are retargeted to the copies. The copy goes under `parent` (or to the active scene's root); its
// lifecycle runs at once when it is active (or at the end of the current construction batch).
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
struct Vector3;
struct Quaternion;
GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
template <class T>
T* Instantiate(const T* originalComponent, Transform* parent = nullptr) {
    const GameObject* go = originalComponent->gameObject();
    size_t index = 0;
    for (; index < go->components().size(); ++index)
        if (go->components()[index].get() == originalComponent) break;
    GameObject* copy = Instantiate(go, parent);
    return dynamic_cast<T*>(copy->components()[index].get());
}

// Destroys an object (with its children) or a component at the end of the frame; with a delay, after that many
// seconds of game time.
void Destroy(GameObject* go, float delaySeconds = 0.0f);
void Destroy(Component* c);
void DestroyImmediate(GameObject* go);
// Keeps a root object (and its children) alive across scene loads.
void DontDestroyOnLoad(GameObject* go);

// Finds the first object of type T in the loaded scenes (active objects only, unless asked).
template <class T>
T* FindObjectOfType(bool includeInactive = false);
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);

}  // namespace engine

#include "engine/core/game_object_inl.h"
