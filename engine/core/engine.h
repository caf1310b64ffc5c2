// The engine: owns the objects, the clocks, the scheduler, the tweens and the scene manager, and runs the frame.
//
// One frame, in this order:
//   1. application events (pause / resume / focus / quit) and input of this frame
//   2. fixed steps: FixedUpdate, then each subsystem's fixed step (the physics step and its trigger and
//      collision callbacks); 1/60 s each, as many as the game time that passed calls for, at most 8
//   3. Start of components that became active and enabled since the last frame
//   4. Update
//   5. scheduler: delays and routines that are due
//   6. tweens
//   7. LateUpdate
//   8. destroy queue, then a pending scene load
//   9. render (subsystems that draw)
//
// Exactly one engine is current at a time (`Engine::Current()`); the static helpers (Time, GameObject::Find,
// Destroy ...) act on it. Tests make one per test and drive it with `Step(seconds)`.
//
// What an engine owns, so that a new engine starts clean and nothing of one engine leaks into the next:
//   - the objects and scenes, the clocks, the scheduler, the tweens (with the text tweens' scramble seeds), the
//     input, the application facts (with the quality level, `facts().qualityLevel`) and the platform;
//   - the subsystems emplaced in it (renderer, physics world, event system, audio mixer ...);
//   - the settings store (`settingsStore()`, reached through Settings::Current()), closed after every object and
//     subsystem; code that runs with no engine has a store of its own (see engine/storage/settings_store.h);
//   - engine-wide state of the modules above core, one slot per type (`EnsureState<T>()`), made on first use, so
//     core needs to know none of them:
//       RenderSettings::Values (engine/render/light.h)   sky, ambient light, sun, fog
//       the audio state (engine/audio/audio_source.cpp)  the listener's volume and pause, and every live source
//                                                        that woke or played, for the end-of-frame volume sync
//       the canvas registry (engine/ui/canvas.cpp)       the enabled canvases, in the order they were enabled
//     The slots go last, after every object and subsystem, so OnDisable / OnDestroy and destructors can still
//     reach them while the engine shuts down. A source remembers the registry it joined and leaves that one.
// The static accessors of those modules (RenderSettings::set_skybox, AudioListener::volume,
// Canvas::ActiveCanvases, QualitySettings::GetQualityLevel ...) act on the current engine (`CurrentOrNull()`: an
// engine is current while it runs a frame or shuts down, and from its creation until another is made). Without
// one (before the first engine, after the last) they read what a new engine starts with (registries read empty)
// and a change is refused: nothing is stored and an error names what was not set (`CurrentOrRefuse`). Nothing is
// kept in a process static for later.
//
// Deliberately process-wide, not per engine: the log and its switch (it is needed before the first and after
// the last engine, from any thread), the platform's files and folders (engine/platform/platform.h), the installed
// wall clock, audio device and render backend (each installed and removed by its owner, the platform backend or a
// test), the pseudo-random generator (seeded from the system at start, thread-safe; a test that needs a sequence
// seeds it), and caches of data that never changes once made (material property ids, synthesized sound clips, the
// dashboard's drawn sprites).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/app/application.h"
#include "engine/core/scene.h"
#include "engine/time/scheduler.h"
#include "engine/time/time.h"

namespace engine {

class GameObject;
class Component;
class TweenManager;
class Input;
class SettingsStore;

// A piece of the engine that joins the frame at fixed points (physics, event system, renderer, audio).
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual void BeginFrame() {}
    virtual void FixedStep(float /*dt*/) {}
    virtual void PreUpdate() {}    // after Start, before Update
    virtual void EndFrame() {}     // after the destroy queue and scene loads
    virtual void Render() {}
    virtual void OnObjectDestroyed(GameObject* /*go*/) {}
    virtual void OnSceneUnloaded() {}
    // Subsystems run in increasing priority within each step.
    virtual int priority() const { return 0; }
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static Engine* CurrentOrNull();

    // Runs one frame after `realSeconds` of real time passed.
    void RunFrame(double realSeconds);
    // Runs frames of `frameSeconds` (default 1/60 s) until `seconds` of real time have passed.
    void Step(double seconds, double frameSeconds = 1.0 / 60.0);
    // Runs `count` frames of `frameSeconds` each.
    void StepFrames(int count, double frameSeconds = 1.0 / 60.0);

    TimeState& time() { return time_; }
    Scheduler& scheduler() { return scheduler_; }
    SceneManager& scenes() { return scenes_; }
    TweenManager& tweens() { return *tweens_; }
    Input& input() { return *input_; }
    ApplicationFacts& facts() { return facts_; }
    Platform& platform() { return *platform_; }
    void SetPlatform(std::unique_ptr<Platform> p);
    HeadlessPlatform* headlessPlatform();

    void AddSubsystem(Subsystem* s);
    void RemoveSubsystem(Subsystem* s);
    template <class T>
    T* FindSubsystem() const {
        for (auto* s : subsystems_)
            if (auto* t = dynamic_cast<T*>(s)) return t;
        return nullptr;
    }
    // Subsystems the engine owns (created by the app or a test, kept until the engine goes).
    template <class T, class... Args>
    T* EmplaceSubsystem(Args&&... args) {
        auto p = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = p.get();
        ownedSubsystems_.push_back(std::move(p));
        AddSubsystem(raw);
        return raw;
    }

    // Application events, thread-safe. Delivered at the start of the next frame.
    void PostAppEvent(AppEvent e);
    bool quitRequested() const { return quitRequested_; }

    // The settings store of this engine, reached through Settings::Current() (engine/storage/settings_store.h).
    // Empty until one is installed; closed when the engine goes, after every object is gone.
    std::unique_ptr<SettingsStore>& settingsStore() { return settingsStore_; }

    // Every live game object (scene objects, surviving objects, templates).
    const std::vector<GameObject*>& allObjects() const { return objectList_; }

    // ---- engine-wide state of the modules above core (see the header comment) ----
    // This engine's one T, value-initialised on first use and kept until the engine goes.
    template <class T>
    T& EnsureState() {
        if (T* t = FindState<T>()) return *t;
        auto made = std::make_unique<T>();
        T* raw = made.get();
        states_.push_back(
            {std::type_index(typeid(T)), StatePtr(made.release(), [](void* p) { delete static_cast<T*>(p); })});
        return *raw;
    }
    // This engine's T, or null when nothing made it yet.
    template <class T>
    T* FindState() const {
        for (const StateSlot& s : states_)
            if (s.type == std::type_index(typeid(T))) return static_cast<T*>(s.value.get());
        return nullptr;
    }
    // The current engine's T, or null without a current engine (for readers, which then use the defaults).
    template <class T>
    static T* CurrentState() {
        Engine* e = CurrentOrNull();
        return e ? &e->EnsureState<T>() : nullptr;
    }
    // The current engine, for a change; without one, logs that `what` was not set and returns null.
    static Engine* CurrentOrRefuse(std::string_view what);

    // ---- engine internals used by GameObject / Component ----
    GameObject* NewGameObject(const std::string& name, Scene* scene, bool rect);
    // For copies: the object gets the given Transform (a copy of the original's) and starts inactive.
    GameObject* NewGameObjectForCopy(const std::string& name, Scene* scene, std::unique_ptr<Component> transform,
                                     bool activeSelf);
    void RegisterBehaviour(Component* c);
    void QueueStart(Component* c);
    void RequestDestroy(GameObject* go);
    void RequestDestroy(Component* c);
    void DestroyNow(GameObject* go);
    void DestroyScene(Scene* s);  // every object of the scene
    uint64_t NextSerial() { return ++serial_; }
    // Construction batches defer Awake/OnEnable until the outermost batch ends (see ConstructionBatch).
    bool inBatch() const { return batchDepth_ > 0; }
    void BeginBatch() { ++batchDepth_; }
    void EndBatch();
    void DeferActivation(GameObject* go);
    // Runs Awake / OnEnable on the components of an object that just became active in the hierarchy.
    void ActivateComponents(GameObject* go);
    void DeactivateComponents(GameObject* go);
    void NotifyDestroyed(GameObject* go);
    void DeliverAppEvent(AppEvent e);

private:
    void FixedSteps();
    void PrepareBehaviours();
    // Pass: which of the component's no* flags says it has nothing to do (kFixedPass, kUpdatePass, kLatePass).
    template <int Pass, class F>
    void ForEachBehaviour(F&& f);
    void ActivateOne(Component* c);
    void RebuildObjectList();
    void RunStarts();
    void CompactBehaviours();
    void ProcessDestroyQueue();

    // Engine-wide module state (EnsureState<T>()). The first member, so it goes last: after the destructor has
    // taken every object and subsystem down.
    using StatePtr = std::unique_ptr<void, void (*)(void*)>;
    struct StateSlot {
        std::type_index type;
        StatePtr value;
    };
    std::vector<StateSlot> states_;

    TimeState time_;
    Scheduler scheduler_;
    SceneManager scenes_;
    std::unique_ptr<TweenManager> tweens_;
    std::unique_ptr<Input> input_;
    ApplicationFacts facts_;
    std::unique_ptr<Platform> platform_;
    std::vector<Subsystem*> subsystems_;
    std::vector<std::unique_ptr<Subsystem>> ownedSubsystems_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> objectList_;
    std::vector<Component*> behaviours_;  // sorted by (order, serial); null holes compacted at end of frame
    std::vector<Component*> addedBehaviours_;
    // Per pass (fixed, update, late): the behaviours that may have something for it, in the order of
    // behaviours_; made again from behaviours_ when that changes or a pass found members with nothing to do.
    std::vector<Component*> passBehaviours_[3];
    bool passStale_[3] = {true, true, true};
    std::vector<Ref<Component>> startQueue_;
    std::vector<Ref<GameObject>> destroyQueue_;
    std::vector<Ref<Component>> destroyComponentQueue_;
    std::vector<Ref<GameObject>> deferred_;
    bool behavioursDirty_ = false;
    int batchDepth_ = 0;
    uint64_t serial_ = 0;
    double accumulator_ = 0;
    bool quitRequested_ = false;
    std::mutex eventsMutex_;
    std::vector<AppEvent> events_;
    Engine* previous_ = nullptr;
    std::unique_ptr<SettingsStore> settingsStore_;
};

// Defers Awake/OnEnable of everything created or activated inside it until it ends; then they run in execution
// order. Scene loads run their builder inside one. Nested batches flush when the outermost ends.
class ConstructionBatch {
public:
    ConstructionBatch() { Engine::Current().BeginBatch(); }
    ~ConstructionBatch() { Engine::Current().EndBatch(); }
    ConstructionBatch(const ConstructionBatch&) = delete;
    ConstructionBatch& operator=(const ConstructionBatch&) = delete;
};

}  // namespace engine
