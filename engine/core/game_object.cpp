/*
 * Builds game objects, attaches their components, keeps activation in step down the hierarchy and
 * copies whole trees. AttachComponent decides whether a component's callbacks run at once, wait
 * for the current batch, or wait until the object becomes active. RefreshActiveInHierarchy carries
 * activation from parent to child, and both SetActive and Instantiate end in it. Instantiate
 * clones the tree while a fixup table collects the copied handles, retargets them, and only then
 * parents and activates the copy.
 */
#include "engine/core/game_object.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace detail {
void SetActiveRefFixups(RefFixups* f);
RefFixups* NewRefFixups();
void DeleteRefFixups(RefFixups* f);
void ApplyRefFixups(RefFixups* f, const void* map);

// Templates are refused even when includeInactive is true, so no search built on this returns one.
bool IsFindable(const GameObject* go, bool includeInactive) {
    if (!go || go->isTemplate()) return false;
    return includeInactive || go->activeInHierarchy();
}
}  // namespace detail

// The Transform is attached first, which sets transform_ for the rest of the class. No callback
// runs here, because activeInHierarchy_ is still false.
GameObject::GameObject(const std::string& name, Scene* scene, bool rect) : Object(name), scene_(scene) {
    if (rect) {
        AttachComponent(std::make_unique<RectTransform>());
    } else {
        AttachComponent(std::make_unique<Transform>());
    }
}

GameObject::GameObject(const std::string& name, Scene* scene, std::unique_ptr<Component> transform)
    : Object(name), scene_(scene) {
    AttachComponent(std::move(transform));
}

GameObject::~GameObject() {
    // Components go in reverse order; the Transform (first) goes last.
    while (!components_.empty()) components_.pop_back();
}

GameObject* GameObject::Create(const std::string& name) {
    Engine& e = Engine::Current();
    return e.NewGameObject(name, e.scenes().GetActiveScene(), false);
}

GameObject* GameObject::CreateUI(const std::string& name) {
    Engine& e = Engine::Current();
    return e.NewGameObject(name, e.scenes().GetActiveScene(), true);
}

GameObject* GameObject::CreateTemplate(const std::string& name) {
    Engine& e = Engine::Current();
    return e.NewGameObject(name, e.scenes().templateScene(), false);
}

void GameObject::set_layer(int l) {
    // Setting the same layer again returns early, so the watcher hears only of real changes.
    if (l == layer_) return;
    layer_ = l;
    transform_->NotifyWatcher();  // the physics world refilters the object's colliders
}

bool GameObject::isTemplate() const { return scene_ && scene_ == Engine::Current().scenes().templateScene(); }

void GameObject::AttachComponent(std::unique_ptr<Component> c) {
    Engine& e = Engine::Current();
    Component* raw = c.get();
    // The back pointer, serial and order are filled in before any callback below can run and use
    // them.
    raw->gameObject_ = this;
    raw->state_.serial = e.NextSerial();
    raw->state_.order = raw->ExecutionOrder();
    // The first Transform attached becomes transform_ and is not replaced by a later one; the cast
    // also accepts a derived type such as RectTransform.
    if (!transform_) transform_ = dynamic_cast<Transform*>(raw);
    components_.push_back(std::move(c));
    // On an inactive object the component is only stored; its callbacks are left to
    // ActivateComponents, called when the object turns active.
    if (!activeInHierarchy_ || raw == transform_) return;
    if (e.inBatch()) {
        e.DeferActivation(this);
        return;
    }
    auto& st = raw->state_;
    // Set before Awake is called, so code running inside Awake already sees the component as
    // awoken.
    st.awoken = true;
    e.RegisterBehaviour(raw);
    raw->Awake();
    // Awake may have disabled or destroyed the component, deactivated the object, or already
    // caused OnEnable, so each condition is read afresh. If Awake calls SetActive(false) on its
    // own object, for example, OnEnable is skipped here.
    if (raw->enabled() && activeInHierarchy_ && !st.destroyed && !st.enableCalled) {
        st.enableCalled = true;
        raw->OnEnable();
    }
    if (raw->enabled() && !st.started) e.QueueStart(raw);
}

void GameObject::RemoveDestroyedComponents() {
    components_.erase(std::remove_if(components_.begin(), components_.end(),
                                     [](const std::unique_ptr<Component>& c) {
                                         // A Transform stays even when flagged destroyed, since
                                         // transform_ points to it without owning it. The
                                         // survivors keep their order, so the Transform remains
                                         // first.
                                         return c->engineState().destroyed && !dynamic_cast<Transform*>(c.get());
                                     }),
                      components_.end());
}

void GameObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    Transform* p = transform_->parent();
    // A root has no parent to hold it back, so it counts as having an active one.
    bool parentActive = p ? p->gameObject()->activeInHierarchy() : true;
    RefreshActiveInHierarchy(parentActive);
}

void GameObject::RefreshActiveInHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_ && !isTemplate();
    // Callbacks depend on the combined state, not on the object's own flag. Turning activeSelf_ on
    // under an inactive parent gives false && true, which is still false, so nothing is activated.
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        if (now) {
            Engine::Current().ActivateComponents(this);
        } else {
            Engine::Current().DeactivateComponents(this);
        }
    }
    // Callbacks above may have changed the hierarchy: walk a copy, and use the live state of this object.
    std::vector<Transform*> kids = transform_->children();
    // Children are visited even if this object's state did not change. A child whose own flag is
    // off stays inactive under an active parent, and passes false on to its own children.
    for (Transform* child : kids) child->gameObject()->RefreshActiveInHierarchy(activeInHierarchy_);
}

void GameObject::SetSceneRecursive(Scene* s) {
    // Only the scene pointer changes here. As isTemplate() depends on it, activeInHierarchy_ may
    // lag behind until the next RefreshActiveInHierarchy.
    scene_ = s;
    for (Transform* child : transform_->children()) child->gameObject()->SetSceneRecursive(s);
}

GameObject* GameObject::Find(const std::string& name) {
    std::string first = name, rest;
    // Only the first slash splits the path: "a/b/c" gives first "a" and rest "b/c", and the rest
    // is resolved by the Transform.
    if (auto slash = name.find('/'); slash != std::string::npos) {
        first = name.substr(0, slash);
        rest = name.substr(slash + 1);
    }
    for (GameObject* go : Engine::Current().allObjects()) {
        if (!detail::IsFindable(go, false) || go->name() != first) continue;
        // A plain name matches at any depth, not just at a root.
        if (rest.empty()) return go;
        if (go->transform()->parent()) continue;  // a path starts at a root
        // If the path is missing or its target is inactive, the loop goes on, so another root of
        // the same name can still match.
        if (Transform* t = go->transform()->Find(rest); t && t->gameObject()->activeInHierarchy())
            return t->gameObject();
    }
    return nullptr;
}

GameObject* GameObject::FindWithTag(const std::string& tag) {
    for (GameObject* go : Engine::Current().allObjects())
        if (detail::IsFindable(go, false) && go->tag() == tag) return go;
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(const std::string& tag) {
    std::vector<GameObject*> out;
    for (GameObject* go : Engine::Current().allObjects())
        if (detail::IsFindable(go, false) && go->tag() == tag) out.push_back(go);
    return out;
}

// ---------------------------------------------------------------------------------------------- Instantiate

namespace {

using CopyMap = std::unordered_map<const Object*, Object*>;

GameObject* CloneTree(Engine& e, const GameObject* original, Scene* scene, CopyMap& map) {
    // The Transform is cloned ahead of the other components because the new object is constructed
    // around it.
    std::unique_ptr<Component> tclone = original->transform()->Clone();
    // Each original is paired with its copy as the tree is walked; the fixups later look up handle
    // targets in this map.
    map[original->transform()] = tclone.get();
    GameObject* copy = e.NewGameObjectForCopy(original->name(), scene, std::move(tclone), original->activeSelf());
    copy->set_tag(original->tag());
    copy->set_layer(original->layer());
    map[original] = copy;
    for (const auto& c : original->components()) {
        // The Transform was already cloned above, and components awaiting removal are not carried
        // over.
        if (c->engineState().destroyed || c.get() == original->transform()) continue;
        std::unique_ptr<Component> clone = c->Clone();
        // The address is recorded before ownership moves to the copy, after which clone is empty.
        map[c.get()] = clone.get();
        copy->AttachComponent(std::move(clone));
    }
    for (Transform* child : original->transform()->children()) {
        GameObject* childCopy = CloneTree(e, child->gameObject(), scene, map);
        childCopy->transform()->SetParent(copy->transform(), false);
    }
    return copy;
}

}  // namespace

GameObject* Instantiate(const GameObject* original, Transform* parent) {
    if (!original) {
        Log::Error("Instantiate: the object to copy is missing");
        return nullptr;
    }
    Engine& e = Engine::Current();
    ConstructionBatch batch;  // Awake/OnEnable of the copies run after every field and handle is in place
    Scene* scene = parent ? parent->gameObject()->scene() : e.scenes().GetActiveScene();
    CopyMap map;
    detail::RefFixups* fixups = detail::NewRefFixups();
    // From here until the reset below, each Ref copied or moved into being on this thread
    // registers itself in the table.
    detail::SetActiveRefFixups(fixups);
    // Build the copy inactive at the root, so nothing activates before it is complete.
    GameObject* copy = CloneTree(e, original, scene, map);
    // Ref constructors and destructors consult the active table, so it must be cleared before the
    // table is deleted.
    detail::SetActiveRefFixups(nullptr);
    // A handle to an object inside the tree now points to that object's copy; one to an object
    // outside is not in the map and keeps its target.
    detail::ApplyRefFixups(fixups, &map);
    detail::DeleteRefFixups(fixups);
    // Only the root is renamed, so "Car" becomes "Car(Clone)" while its children keep their names.
    copy->set_name(original->name() + "(Clone)");
    if (parent) copy->transform()->SetParent(parent, false);
    // Copies of templates start life here: bring their activation state in line with where they now sit.
    Transform* p = copy->transform()->parent();
    copy->RefreshActiveInHierarchy(p ? p->gameObject()->activeInHierarchy() : true);
    return copy;
}

GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
    GameObject* copy = nullptr;
    {
        // This outer batch stays open past the inner call's own, so the pose is set before the
        // copies' callbacks run.
        ConstructionBatch batch;
        copy = Instantiate(original, parent);
        if (copy) copy->transform()->SetPositionAndRotation(position, rotation);
    }
    return copy;
}

void Destroy(GameObject* go, float delaySeconds) {
    if (!go) return;
    if (delaySeconds > 0) {
        // The object may be destroyed before the delay ends; the weak handle then reads as empty
        // and the callback does nothing. Otherwise it calls Destroy again with the default delay
        // of zero, which files the request.
        Ref<GameObject> ref(go);
        Engine::Current().scheduler().Delay(nullptr, delaySeconds, Clock::Game, [ref] {
            if (ref) Destroy(ref.get());
        });
        return;
    }
    Engine::Current().RequestDestroy(go);
}

void Destroy(Component* c) {
    if (!c) return;
    if (dynamic_cast<Transform*>(c)) {
        Log::Error("Destroy: a Transform cannot be removed from its object ({})", c->gameObject()->name());
        return;
    }
    Engine::Current().RequestDestroy(c);
}

void DestroyImmediate(GameObject* go) {
    if (go) Engine::Current().DestroyNow(go);
}

void DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    // Starting from the root moves the whole tree, even when a child was passed in.
    Transform* root = go->transform()->root();
    root->gameObject()->SetSceneRecursive(Engine::Current().scenes().dontDestroyOnLoadScene());
}

}  // namespace engine
