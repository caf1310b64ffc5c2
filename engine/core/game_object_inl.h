// Template bodies of game_object.h that need Transform and Engine.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/transform.h"

namespace engine {

namespace detail {
// Visits an object before its children. When f returns false, only that object's subtree is
// skipped and its siblings are still visited, so a caller that wants to stop must keep returning
// false. An inactive object cuts off its whole subtree unless includeInactive is set.
template <class T, class F>
void VisitDepthFirst(const GameObject* go, bool includeInactive, F&& f) {
    if (!includeInactive && !go->activeInHierarchy()) return;
    if (!f(go)) return;
    for (Transform* child : go->transform()->children()) VisitDepthFirst<T>(child->gameObject(), includeInactive, f);
}
bool IsFindable(const GameObject* go, bool includeInactive);
}  // namespace detail

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    detail::VisitDepthFirst<T>(this, includeInactive, [&](const GameObject* g) {
        // Once a match exists, the remaining siblings are turned away here, so a match in a root's
        // first child is not overwritten by one in its second.
        if (found) return false;
        found = g->GetComponent<T>();
        return found == nullptr;
    });
    return found;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    detail::VisitDepthFirst<T>(this, includeInactive, [&](const GameObject* g) {
        // Results follow visit order, and within one object the order of its components.
        for (T* t : g->GetComponents<T>()) out.push_back(t);
        return true;
    });
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    // The search begins with this object itself and does not look at active state.
    for (Transform* t = transform_; t; t = t->parent())
        if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    // The guard covers a component that has no object yet; AttachComponent is what sets
    // gameObject_.
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
T* Component::GetComponentInParent() const {
    return gameObject_ ? gameObject_->GetComponentInParent<T>() : nullptr;
}

template <class T>
T* FindObjectOfType(bool includeInactive) {
    for (GameObject* go : Engine::Current().allObjects()) {
        // Passing includeInactive still leaves templates out.
        if (!detail::IsFindable(go, includeInactive)) continue;
        if (T* t = go->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    for (GameObject* go : Engine::Current().allObjects()) {
        if (!detail::IsFindable(go, includeInactive)) continue;
        // An object with several matching components contributes them all.
        for (T* t : go->GetComponents<T>()) out.push_back(t);
    }
    return out;
}

}  // namespace engine
