// SceneSingleton<T>: the base of the managers that exist once (loading screen, track, ad managers, remote
// configuration).
//
//   T::Instance()          the live instance: the recorded one, else the first active T found in the loaded
//                          scenes, else a new object named after T with a T added. When found or created this
//                          way and its `dontDestroyOnLoad` is set, its object is kept across scene loads.
//   T::IsInstanceExisting  whether a live instance is recorded.
//   Awake                  records this component, or, when another live instance is already recorded, marks
//                          this one `isDuplicateIntance` and destroys this component's whole object. A class may
//                          replace Awake (and then need not call the base).
//
// The recorded instance is a weak handle: once its object is destroyed (a scene unloaded it) the next
// `Instance()` searches again.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace game {

template <class T>
class SceneSingleton : public engine::Component {
public:
    bool dontDestroyOnLoad = true;
    bool isDuplicateIntance = false;

    static T* Instance() {
        if (!instance_) {
            instance_ = engine::FindObjectOfType<T>();
            if (!instance_) {
                engine::GameObject* go = engine::GameObject::Create(T::kTypeName);
                T* created = go->AddComponent<T>();
                if (!instance_) instance_ = created;
            }
            if (T* t = instance_.get(); t && t->dontDestroyOnLoad) engine::DontDestroyOnLoad(t->gameObject());
        }
        return instance_.get();
    }
    static bool IsInstanceExisting() { return static_cast<bool>(instance_); }

    void Awake() override { RegisterSingleton(); }

protected:
    // The base creation step, for classes that add their own steps after it.
    void RegisterSingleton() {
        T* self = static_cast<T*>(this);
        if (instance_) {
            if (instance_.get() == self) return;
            isDuplicateIntance = true;
            engine::Destroy(gameObject());
            return;
        }
        instance_ = self;
        if (dontDestroyOnLoad) engine::DontDestroyOnLoad(gameObject());
    }
    static void SetInstance(T* t) { instance_ = t; }

private:
    static inline engine::Ref<T> instance_;
};

}  // namespace game
