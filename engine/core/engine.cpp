/*
 * Runs the frame and drives objects and components from activation to destruction. RunFrame
 * advances the clocks, then runs the passes, and frees what was asked to go near the end.
 * Activation puts a component in addedBehaviours_ and queues its Start; PrepareBehaviours merges
 * newcomers into the sorted behaviours_, from which each pass draws its own list. Callbacks may
 * create, disable or destroy things midway, so loops walk Ref handles or copies, and the lists a
 * pass walks lose a component by nulling its slot, not by shifting.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "engine/tween/tween.h"

namespace engine {

namespace {
Engine* g_current = nullptr;

// The serial breaks ties, so std::sort, which is not stable, still gives a fixed result. Order -10
// with serial 9 comes before order 0 with serial 3. Both pointers are dereferenced, so lists with
// null holes must be compacted before sorting or merging.
bool OrderLess(const Component* a, const Component* b) {
    const auto& x = a->engineState();
    const auto& y = b->engineState();
    if (x.order != y.order) return x.order < y.order;
    return x.serial < y.serial;
}

// The three per-frame passes over the behaviours, and the flag of each that says a component has nothing for it.
constexpr int kFixedPass = 0, kUpdatePass = 1, kLatePass = 2;
template <int Pass>
bool NothingToDo(const Component::State& st) {
    if constexpr (Pass == kFixedPass) return st.noFixedUpdate;
    else if constexpr (Pass == kUpdatePass) return st.noUpdate;
    else return st.noLateUpdate;
}
}  // namespace

Engine::Engine() {
    previous_ = g_current;
    // Set before the members below are made, so their constructors already find this engine as the
    // current one.
    g_current = this;
    tweens_ = std::make_unique<TweenManager>();
    input_ = std::make_unique<Input>();
    platform_ = std::make_unique<HeadlessPlatform>();
}

Engine::~Engine() {
    Engine* saved = g_current;
    // Callbacks during the teardown reach this engine through Current(), even if another one was
    // current when it began.
    g_current = this;
    tweens_->Clear();
    scheduler_.Clear();
    // Everything goes, with OnDisable / OnDestroy, while the subsystems it may talk to still exist.
    for (Scene* s : {scenes_.GetActiveScene(), scenes_.dontDestroyOnLoadScene(), scenes_.templateScene()})
        if (s) DestroyScene(s);
    // What is left (objects of no scene above, or made by OnDisable / OnDestroy while the scenes went). DestroyNow
    // rebuilds objects_, so walk handles taken beforehand; a few passes catch objects made during the last one.
    for (int pass = 0; pass < 4 && !objects_.empty(); ++pass) {
        std::vector<Ref<GameObject>> rest;
        for (auto& o : objects_)
            if (o) rest.emplace_back(o.get());
        for (auto& r : rest)
            if (GameObject* g = r.get()) DestroyNow(g);
    }
    // Cleared a second time because the OnDisable and OnDestroy calls above may have started new
    // tweens or delays.
    tweens_->Clear();
    scheduler_.Clear();
    // The raw pointers go before their owners, so the list never points at a subsystem that is
    // already freed.
    subsystems_.clear();
    ownedSubsystems_.clear();
    settingsStore_.reset();  // last: objects and subsystems may save on their way out
    // With A made first and B second, destroying B makes A current again. If some other engine was
    // current on entry, that one stays.
    g_current = (saved == this) ? previous_ : saved;
}

Engine& Engine::Current() {
    if (!g_current) {
        Log::Error("no engine is running");
        std::abort();
    }
    return *g_current;
}
Engine* Engine::CurrentOrNull() { return g_current; }

Engine* Engine::CurrentOrRefuse(std::string_view what) {
    if (!g_current) Log::Error("no engine is running: {} was not set", what);
    return g_current;
}

void Engine::SetPlatform(std::unique_ptr<Platform> p) { platform_ = std::move(p); }
HeadlessPlatform* Engine::headlessPlatform() { return dynamic_cast<HeadlessPlatform*>(platform_.get()); }

void Engine::AddSubsystem(Subsystem* s) {
    if (std::find(subsystems_.begin(), subsystems_.end(), s) != subsystems_.end()) return;
    subsystems_.push_back(s);
    // The stable sort keeps subsystems of equal priority in the order they were added.
    std::stable_sort(subsystems_.begin(), subsystems_.end(),
                     [](Subsystem* a, Subsystem* b) { return a->priority() < b->priority(); });
}
void Engine::RemoveSubsystem(Subsystem* s) {
    subsystems_.erase(std::remove(subsystems_.begin(), subsystems_.end(), s), subsystems_.end());
}

void Engine::PostAppEvent(AppEvent e) {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_.push_back(e);
}

// ------------------------------------------------------------------------------------------------ the frame

void Engine::Step(double seconds, double frameSeconds) {
    // A frame length of zero or less would never use up the time left, and the loop below would
    // not end.
    if (frameSeconds <= 0) frameSeconds = 1.0 / 60.0;
    double left = seconds;
    // The tolerance keeps a rounding remainder from causing one more tiny frame. Step(0.05, 0.02)
    // runs frames of 0.02, 0.02 and 0.01.
    while (left > 1e-9) {
        double dt = std::min(left, frameSeconds);
        RunFrame(dt);
        left -= dt;
    }
}

void Engine::StepFrames(int count, double frameSeconds) {
    for (int i = 0; i < count; ++i) RunFrame(frameSeconds);
}

void Engine::RunFrame(double realSeconds) {
    Engine* saved = g_current;
    g_current = this;
    // Negative time counts as zero, so the clocks never run backwards.
    double real = std::max(0.0, realSeconds);
    TimeState& t = time_;
    ++t.frameCount;
    t.realtimeSinceStartup += real;
    t.unscaledTime += real;
    t.unscaledDeltaTime = static_cast<float>(real);
    // The cap applies before the scale, and to game time only. With a maximum of 0.1 and a scale
    // of 2, a real 0.5 s gives 0.2 s of game time, while the unscaled clocks advance by the full
    // 0.5.
    float gameDt = std::min(static_cast<float>(real), t.maximumDeltaTime) * std::max(0.0f, t.timeScale);
    t.deltaTime = gameDt;
    t.time += gameDt;

    // 1. application events and input
    std::vector<AppEvent> events;
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        // Swapping the list out keeps the lock short. Handlers run without it, so one that posts
        // an event does not deadlock, and that event waits for the next frame.
        events.swap(events_);
    }
    for (AppEvent e : events) DeliverAppEvent(e);
    input_->BeginFrame();
    // Each walk over the subsystems uses a copy, so a callback may add or remove one without
    // invalidating the iteration.
    for (Subsystem* s : std::vector<Subsystem*>(subsystems_)) s->BeginFrame();

    // 2. fixed steps
    accumulator_ += gameDt;
    FixedSteps();
    // FixedSteps leaves deltaTime at the fixed step length when it ran a step; Start, Update and
    // LateUpdate need the frame's own value.
    t.deltaTime = gameDt;

    // 3. Start
    RunStarts();
    for (Subsystem* s : std::vector<Subsystem*>(subsystems_)) s->PreUpdate();

    // 4. Update
    ForEachBehaviour<kUpdatePass>([](Component* c) { c->Update(); });
    // 5. scheduler
    scheduler_.Tick(t.time, t.realtimeSinceStartup, t.frameCount);
    // 6. tweens
    tweens_->Update(gameDt, t.unscaledDeltaTime);
    // 7. LateUpdate
    ForEachBehaviour<kLatePass>([](Component* c) { c->LateUpdate(); });

    // 8. destroy queue and scene loads
    ProcessDestroyQueue();
    // Loading may request destroys of its own. The second pass over the queue carries them out in
    // this frame, before EndFrame and Render.
    if (scenes_.hasPendingLoad()) {
        scenes_.ProcessPendingLoads();
        ProcessDestroyQueue();
    }
    for (Subsystem* s : std::vector<Subsystem*>(subsystems_)) s->EndFrame();

    // 9. render
    for (Subsystem* s : std::vector<Subsystem*>(subsystems_)) s->Render();
    // Hands back the engine that was current before the frame. If there was none, this one stays
    // current.
    g_current = saved ? saved : this;
}

void Engine::FixedSteps() {
    TimeState& t = time_;
    const double fixed = t.fixedDeltaTime;
    int steps = 0;
    // The tolerance lets a step run when rounding leaves the accumulator a hair short. With a step
    // of 0.02 and 0.05 accumulated, two steps run, 0.01 stays for the next frame and
    // fixedStepFraction becomes 0.5.
    while (accumulator_ + 1e-9 >= fixed && steps < t.maxFixedStepsPerFrame) {
        // A component made during one of this frame's steps (a piece broken off in a collision) gets its Start before
        // the frame's next step, as it would at 60 frames a second, where each frame holds one step and the Start
        // pass comes between them. Without this its first FixedUpdate waited one to two steps more at 20 fps.
        if (steps > 0 && !startQueue_.empty()) RunStarts();
        t.inFixedTimeStep = true;
        t.deltaTime = t.fixedDeltaTime;
        ForEachBehaviour<kFixedPass>([](Component* c) { c->FixedUpdate(); });
        for (Subsystem* s : std::vector<Subsystem*>(subsystems_)) s->FixedStep(t.fixedDeltaTime);
        t.fixedTime += fixed;
        accumulator_ -= fixed;
        ++steps;
        t.inFixedTimeStep = false;
    }
    // With a step of 0.02 and a limit of 8, an accumulator of 0.2 runs 8 steps and leaves 0.04.
    // That is cut to 0.01998, just under one step, so a slow frame does not pass its debt on to
    // the next.
    if (steps == t.maxFixedStepsPerFrame && accumulator_ > fixed) accumulator_ = fixed * 0.999;  // drop a backlog
    // The tolerance in the loop can take the accumulator slightly below zero.
    if (accumulator_ < 0) accumulator_ = 0;
    t.fixedStepFraction = static_cast<float>(accumulator_ / fixed);
}

// Runs before a pass, not during it, because the insert may move the storage of behaviours_. A
// component registered in the middle of a pass therefore joins at the next one.
void Engine::PrepareBehaviours() {
    // Holes must go before the merge below, since OrderLess reads every entry. Code that nulls a
    // slot has to set behavioursDirty_ for this to work.
    if (behavioursDirty_) CompactBehaviours();
    if (!addedBehaviours_.empty()) {
        auto added = std::move(addedBehaviours_);
        addedBehaviours_.clear();
        added.erase(std::remove_if(added.begin(), added.end(),
                                   [](Component* c) { return c->engineState().destroyed; }),
                    added.end());
        // behaviours_ is already sorted, so sorting just the newcomers and merging them is enough.
        std::sort(added.begin(), added.end(), OrderLess);
        size_t mid = behaviours_.size();
        behaviours_.insert(behaviours_.end(), added.begin(), added.end());
        std::inplace_merge(behaviours_.begin(), behaviours_.begin() + static_cast<std::ptrdiff_t>(mid),
                           behaviours_.end(), OrderLess);
        for (bool& stale : passStale_) stale = true;
    }
}

template <int Pass, class F>
void Engine::ForEachBehaviour(F&& f) {
    PrepareBehaviours();
    std::vector<Component*>& list = passBehaviours_[Pass];
    if (passStale_[Pass]) {
        list.clear();
        for (Component* c : behaviours_)
            if (c && !NothingToDo<Pass>(c->engineState())) list.push_back(c);
        passStale_[Pass] = false;
    }
    // A component that goes is nulled in place here as in behaviours_, so the indices hold while the pass runs.
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c) continue;
        const auto& st = c->engineState();
        if (NothingToDo<Pass>(st)) {
            passStale_[Pass] = true;  // found out during an earlier run of this pass: leave it out next time
            continue;
        }
        // Components that are disabled or not yet started are skipped but stay in the list, so
        // enabling one needs no rebuild.
        if (!st.started || st.destroyed || !c->isActiveAndEnabled()) continue;
        // st is read again after this call. RequestDestroy only queues, so a component that asks
        // for its own end here still exists.
        f(c);
        // The first call of a component without this pass's method marks it; the next run leaves it out.
        if (NothingToDo<Pass>(st)) passStale_[Pass] = true;
    }
}

void Engine::CompactBehaviours() {
    behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
    behavioursDirty_ = false;
    // The pass lists have holes in the same places and are rebuilt from the compacted list.
    for (bool& stale : passStale_) stale = true;
}

// Runs queued Starts in execution order, one round at a time. The limit of 64 rounds ends a chain
// in which each Start brings up another; what is left then waits for the next call.
void Engine::RunStarts() {
    // Starts may enable further components; those start in the same pass.
    for (int guard = 0; guard < 64 && !startQueue_.empty(); ++guard) {
        auto queue = std::move(startQueue_);
        startQueue_.clear();
        std::vector<Component*> list;
        list.reserve(queue.size());
        for (auto& r : queue)
            if (Component* c = r.get()) list.push_back(c);
        std::sort(list.begin(), list.end(), OrderLess);
        // Handles are taken again after sorting, because one Start may free a component whose turn
        // is still to come.
        std::vector<Ref<Component>> refs(list.begin(), list.end());
        for (auto& r : refs) {
            Component* c = r.get();
            if (!c) continue;
            auto& st = c->engineState();
            // Cleared even when the Start is skipped below. Otherwise a component disabled before
            // its turn could not be queued again on being enabled.
            st.pendingStart = false;
            if (st.started || st.destroyed || !c->isActiveAndEnabled()) continue;
            // Set before the call, so that toggling enabled inside Start does not queue a second
            // one.
            st.started = true;
            c->Start();
        }
    }
}

// ------------------------------------------------------------------------------------------------ objects

GameObject* Engine::NewGameObject(const std::string& name, Scene* scene, bool rect) {
    auto go = std::unique_ptr<GameObject>(new GameObject(name, scene, rect));
    GameObject* raw = go.get();
    // engineIndex must equal the object's slot in objects_: DestroyNow finds the owning pointer
    // through it, and RebuildObjectList renumbers it.
    raw->engineIndex = objects_.size();
    objects_.push_back(std::move(go));
    objectList_.push_back(raw);
    raw->RefreshActiveInHierarchy(true);
    return raw;
}

GameObject* Engine::NewGameObjectForCopy(const std::string& name, Scene* scene, std::unique_ptr<Component> transform,
                                         bool activeSelf) {
    auto go = std::unique_ptr<GameObject>(new GameObject(name, scene, std::move(transform)));
    GameObject* raw = go.get();
    raw->SetActiveSelfNoNotify(activeSelf);
    raw->engineIndex = objects_.size();
    objects_.push_back(std::move(go));
    objectList_.push_back(raw);
    // Stays inactive in the hierarchy until Instantiate places it.
    return raw;
}

void Engine::RegisterBehaviour(Component* c) {
    auto& st = c->engineState();
    if (st.registered) return;
    st.registered = true;
    // Newcomers wait in a separate list, so registering during a pass leaves the list being walked
    // untouched.
    addedBehaviours_.push_back(c);
}

void Engine::QueueStart(Component* c) {
    auto& st = c->engineState();
    // Both ActivateOne and set_enabled may ask for the same Start; the two flags let only the
    // first request in.
    if (st.pendingStart || st.started) return;
    st.pendingStart = true;
    startQueue_.emplace_back(c);
}

void Engine::DeferActivation(GameObject* go) { deferred_.emplace_back(go); }

void Engine::ActivateOne(Component* c) {
    auto& st = c->engineState();
    GameObject* go = c->gameObject();
    // The transform is left out, so it gets no Awake from here and does not join the behaviour
    // lists.
    if (st.destroyed || !go->activeInHierarchy() || c == go->transform()) return;
    if (!st.awoken) {
        st.awoken = true;
        RegisterBehaviour(c);
        c->Awake();
    }
    // Everything is tested again because Awake may have changed it. If a disabled component
    // enables itself in Awake, set_enabled has already called OnEnable, and enableCalled prevents
    // a second call here.
    if (c->enabled() && go->activeInHierarchy() && !st.destroyed && !st.enableCalled) {
        st.enableCalled = true;
        c->OnEnable();
    }
    // An OnEnable that deactivated its object can still get here. RunStarts checks again and skips
    // the Start, and the next activation queues it anew.
    if (c->enabled() && !st.started) QueueStart(c);
}

void Engine::ActivateComponents(GameObject* go) {
    if (batchDepth_ > 0) {
        DeferActivation(go);
        return;
    }
    // The snapshot keeps the loop valid when an Awake adds or destroys components of this object.
    std::vector<Ref<Component>> comps;
    comps.reserve(go->components().size());
    for (auto& c : go->components()) comps.emplace_back(c.get());
    for (auto& r : comps) {
        // A callback may deactivate the object; the remaining components then wait for its next
        // activation.
        if (!go->activeInHierarchy()) break;
        if (Component* c = r.get()) ActivateOne(c);
    }
}

void Engine::EndBatch() {
    if (--batchDepth_ > 0) return;
    if (batchDepth_ < 0) batchDepth_ = 0;
    while (!deferred_.empty()) {
        // The list is taken out first, so a batch opened inside one of these callbacks fills and
        // flushes a list of its own.
        auto objs = std::move(deferred_);
        deferred_.clear();
        // An object activated, deactivated and activated again within the batch is listed twice;
        // the set keeps its components from being listed twice too.
        std::unordered_set<Component*> seen;
        std::vector<Component*> list;
        for (auto& r : objs) {
            GameObject* go = r.get();
            if (!go || !go->activeInHierarchy()) continue;
            for (auto& c : go->components())
                if (c.get() != go->transform() && seen.insert(c.get()).second) list.push_back(c.get());
        }
        // Sorting covers all objects of the batch together, so a component of order -10 on the
        // last object wakes before one of order 0 on the first.
        std::sort(list.begin(), list.end(), OrderLess);
        std::vector<Ref<Component>> refs(list.begin(), list.end());
        for (auto& r : refs)
            if (Component* c = r.get()) ActivateOne(c);
    }
}

void Engine::DeactivateComponents(GameObject* go) {
    // Done before the OnDisable calls, so work that an OnDisable starts is not stopped by this
    // line.
    scheduler_.StopAllOfObject(go);
    std::vector<Ref<Component>> comps;
    for (auto& c : go->components()) comps.emplace_back(c.get());
    for (auto& r : comps) {
        Component* c = r.get();
        if (!c) continue;
        auto& st = c->engineState();
        // Only components that had their OnEnable get an OnDisable. The enabled flag stays as it
        // is, so the next activation calls OnEnable again.
        if (st.enableCalled) {
            st.enableCalled = false;
            c->OnDisable();
        }
    }
}

void Engine::RequestDestroy(GameObject* go) {
    if (!go || go->destroyRequested) return;
    go->destroyRequested = true;
    destroyQueue_.emplace_back(go);
}

void Engine::RequestDestroy(Component* c) {
    if (!c || c->engineState().destroyed) return;
    // No flag is set here, so a component can be queued twice. ProcessDestroyQueue skips the
    // second handle, which by then is empty or leads to a destroyed component.
    destroyComponentQueue_.emplace_back(c);
}

// Takes components first, then objects, and repeats because callbacks may request more. After 16
// rounds the rest stays queued for a later call.
void Engine::ProcessDestroyQueue() {
    for (int guard = 0; guard < 16 && (!destroyQueue_.empty() || !destroyComponentQueue_.empty()); ++guard) {
        auto comps = std::move(destroyComponentQueue_);
        destroyComponentQueue_.clear();
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c || c->engineState().destroyed) continue;
            auto& st = c->engineState();
            if (st.enableCalled) {
                st.enableCalled = false;
                c->OnDisable();
            }
            if (st.awoken) c->OnDestroy();
            st.destroyed = true;
            scheduler_.StopAll(c);
            // Nulling keeps the indices steady. startQueue_ needs no such cleaning, because it
            // holds handles.
            std::replace(behaviours_.begin(), behaviours_.end(), c, static_cast<Component*>(nullptr));
            for (auto& list : passBehaviours_) std::replace(list.begin(), list.end(), c, static_cast<Component*>(nullptr));
            std::replace(addedBehaviours_.begin(), addedBehaviours_.end(), c, static_cast<Component*>(nullptr));
            addedBehaviours_.erase(std::remove(addedBehaviours_.begin(), addedBehaviours_.end(), nullptr),
                                   addedBehaviours_.end());
            behavioursDirty_ = true;
            // Comes last, once no list holds the raw pointer; c is not used after it.
            c->gameObject()->RemoveDestroyedComponents();
        }
        // Taken after the component loop, so objects that its callbacks asked to destroy go in
        // this same round.
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& r : objs)
            if (GameObject* go = r.get()) DestroyNow(go);
    }
}

namespace {
// Lists parents before their children. DestroyNow relies on this order for its callbacks and walks
// it backwards to free.
void CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* c : go->transform()->children()) CollectSubtree(c->gameObject(), out);
}
}  // namespace

void Engine::DestroyNow(GameObject* root) {
    if (!root || !root->alive()) return;
    std::vector<GameObject*> tree;
    CollectSubtree(root, tree);
    std::vector<Ref<GameObject>> refs(tree.begin(), tree.end());
    // Marked before any callback runs, so a RequestDestroy on an object of this tree from inside
    // one is ignored.
    for (GameObject* g : tree) g->destroyRequested = true;
    // OnDisable, then OnDestroy, parents first.
    for (auto& r : refs) {
        GameObject* g = r.get();
        if (!g) continue;
        // The size is read on each turn because a callback may add a component, which would
        // invalidate iterators. The whole tree gets its OnDisable before the first OnDestroy.
        for (size_t i = 0; i < g->components().size(); ++i) {
            Component* c = g->components()[i].get();
            auto& st = c->engineState();
            if (st.enableCalled) {
                st.enableCalled = false;
                c->OnDisable();
            }
        }
    }
    for (auto& r : refs) {
        GameObject* g = r.get();
        if (!g) continue;
        for (size_t i = 0; i < g->components().size(); ++i) {
            Component* c = g->components()[i].get();
            auto& st = c->engineState();
            if (st.destroyed) continue;
            // Set before the callback, so a destroy request for this component from within
            // OnDestroy has no effect.
            st.destroyed = true;
            if (st.awoken) c->OnDestroy();
            // Its routines go now, while it still exists: their frames' destructors may still use it.
            scheduler_.StopAll(c);
        }
        // Subsystems hear of the object while it still exists, and can drop what they keep for it.
        for (Subsystem* s : std::vector<Subsystem*>(subsystems_)) s->OnObjectDestroyed(g);
    }
    // Drop them from the behaviour lists before their memory goes.
    auto dead = [](Component* c) { return c && c->engineState().destroyed; };
    std::replace_if(behaviours_.begin(), behaviours_.end(), dead, nullptr);
    for (auto& list : passBehaviours_) std::replace_if(list.begin(), list.end(), dead, nullptr);
    addedBehaviours_.erase(std::remove_if(addedBehaviours_.begin(), addedBehaviours_.end(), dead),
                           addedBehaviours_.end());
    behavioursDirty_ = true;
    // Only the root leaves its parent; the rest of the tree goes with it. The handle is empty if a
    // callback already freed the root.
    if (GameObject* g = refs.front().get()) g->transform()->DetachFromParentForDestroy();
    // Free bottom-up.
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        GameObject* g = it->get();
        if (!g) continue;
        // Read only now, because a DestroyNow nested in a callback may have renumbered the
        // objects. The slot is emptied only if it still holds this one.
        size_t idx = g->engineIndex;
        if (idx < objects_.size() && objects_[idx].get() == g) objects_[idx].reset();
    }
    RebuildObjectList();
}

// Closes the gaps and renumbers. With slots A, empty, C, the index of C goes from 2 to 1. Only the
// owning pointers move, so GameObject addresses stay valid.
void Engine::RebuildObjectList() {
    std::vector<std::unique_ptr<GameObject>> kept;
    kept.reserve(objects_.size());
    for (auto& o : objects_)
        if (o) {
            o->engineIndex = kept.size();
            kept.push_back(std::move(o));
        }
    objects_ = std::move(kept);
    objectList_.clear();
    objectList_.reserve(objects_.size());
    for (auto& o : objects_) objectList_.push_back(o.get());
}

void Engine::DestroyScene(Scene* s) {
    // Roots are gathered first because DestroyNow rebuilds objectList_. Children are left out, as
    // they go with their root.
    std::vector<Ref<GameObject>> roots;
    for (GameObject* go : objectList_)
        if (go->scene() == s && !go->transform()->parent()) roots.emplace_back(go);
    for (auto& r : roots)
        if (GameObject* go = r.get()) DestroyNow(go);
    for (Subsystem* sub : std::vector<Subsystem*>(subsystems_)) sub->OnSceneUnloaded();
}

void Engine::NotifyDestroyed(GameObject* go) {
    for (Subsystem* s : subsystems_) s->OnObjectDestroyed(go);
}

void Engine::DeliverAppEvent(AppEvent e) {
    // The facts change before the callbacks, so a handler that reads them sees the new state. Quit
    // only sets a flag, and the frame runs on.
    switch (e) {
        case AppEvent::Pause: facts_.isPaused = true; break;
        case AppEvent::Resume: facts_.isPaused = false; break;
        case AppEvent::FocusLost: facts_.isFocused = false; break;
        case AppEvent::FocusGained: facts_.isFocused = true; break;
        case AppEvent::Quit: quitRequested_ = true; break;
    }
    PrepareBehaviours();
    std::vector<Ref<Component>> targets;
    // The enabled flag and Start are not tested, so a disabled component on an active object gets
    // these events too.
    for (Component* c : behaviours_)
        if (c && c->engineState().awoken && !c->engineState().destroyed && c->gameObject()->activeInHierarchy())
            targets.emplace_back(c);
    for (auto& r : targets) {
        Component* c = r.get();
        if (!c) continue;
        switch (e) {
            case AppEvent::Pause: c->OnApplicationPause(true); break;
            case AppEvent::Resume: c->OnApplicationPause(false); break;
            case AppEvent::FocusLost: c->OnApplicationFocus(false); break;
            case AppEvent::FocusGained: c->OnApplicationFocus(true); break;
            case AppEvent::Quit: c->OnApplicationQuit(); break;
        }
    }
}

}  // namespace engine
