// The object model: lifecycle, execution order, destroy, handles, copies, finds, scenes, clocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/time/scheduler.h"
#include "support/test_engine.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

// Shared by all Recorders and kept in call order, so one list shows how the calls of several
// objects interleave. It outlives a test; the CoreTest constructor and Take empty it.
std::vector<std::string> g_log;

// Logs each lifecycle call as id plus hook name. The id is read when the call happens: on an
// active object outside a ConstructionBatch, an id set after AddComponent comes too late for Awake
// and OnEnable, which are then logged under "r".
class Recorder : public Component {
    STL_COMPONENT(Recorder)
public:
    std::string id = "r";
    int designerValue = 0;
    // Stays -1 until Awake runs, then holds what designerValue was at that moment: a value
    // assigned too late would show as 0 here.
    int seenAtAwake = -1;
    void Awake() override {
        seenAtAwake = designerValue;
        g_log.push_back(id + ".Awake");
    }
    void OnEnable() override { g_log.push_back(id + ".OnEnable"); }
    void Start() override { g_log.push_back(id + ".Start"); }
    void FixedUpdate() override { g_log.push_back(id + ".FixedUpdate"); }
    void Update() override { g_log.push_back(id + ".Update"); }
    void LateUpdate() override { g_log.push_back(id + ".LateUpdate"); }
    void OnDisable() override { g_log.push_back(id + ".OnDisable"); }
    void OnDestroy() override { g_log.push_back(id + ".OnDestroy"); }
    void OnApplicationPause(bool p) override { g_log.push_back(id + (p ? ".Pause" : ".Resume")); }
    void OnApplicationQuit() override { g_log.push_back(id + ".Quit"); }
};

class EarlyRecorder : public Recorder {
    STL_COMPONENT(EarlyRecorder)
public:
    // Lower values run first, so this class goes ahead of Recorder, which keeps the inherited
    // order.
    int ExecutionOrder() const override { return -100; }
};

// Holds a handle for each case Instantiate has to settle: one into the copied tree, one to an
// object beyond it, and handles inside a vector.
class Linker : public Component {
    STL_COMPONENT(Linker)
public:
    Ref<GameObject> child;
    Ref<Transform> outside;
    std::vector<Ref<Linker>> peers;
    float speed = 1.5f;
};

class Counter : public Component {
    STL_COMPONENT(Counter)
public:
    int fixed = 0, updates = 0;
    void FixedUpdate() override { ++fixed; }
    void Update() override { ++updates; }
};

// Returns the calls logged since the last Take, so each check sees only what the steps just before
// it caused.
std::vector<std::string> Take() {
    auto out = g_log;
    g_log.clear();
    return out;
}

class CoreTest : public EngineTest {
protected:
    // Drops whatever an earlier test logged after its last Take; left in place, it would show up
    // in this test's first comparison.
    CoreTest() { g_log.clear(); }
};

}  // namespace

TEST_F(CoreTest, LifecycleRunsInFrameOrderAndEndsWithDisableAndDestroy) {
    auto* go = GameObject::Create("car");
    auto* r = go->AddComponent<Recorder>();
    // No frame has run yet: with no batch open, AddComponent on an active object runs Awake and
    // OnEnable before it returns.
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    Frames(1);  // Start comes after the fixed steps of its first frame: no FixedUpdate before Start
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Start", "r.Update", "r.LateUpdate"}));
    Frames(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate"}));
    r->set_enabled(false);
    Frames(1);
    // The frame after disabling adds nothing to this one entry, so a disabled component gets
    // neither fixed nor per-frame calls.
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnDisable"}));
    r->set_enabled(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnEnable"}));  // Start does not run twice
    Destroy(go);
    EXPECT_TRUE(go->alive());  // deferred to the end of the frame
    Ref<GameObject> handle(go);
    Frames(1);
    // The doomed object still gets a whole frame of calls, and only then OnDisable followed by
    // OnDestroy. After this, ask the handle, not go.
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate", "r.OnDisable",
                                                "r.OnDestroy"}));
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.get(), nullptr);
}

TEST_F(CoreTest, InactiveObjectAwakesAtFirstActivationAndDestroyOfNeverAwokenIsSilent) {
    auto* parent = GameObject::Create("screen");
    parent->SetActive(false);
    auto* child = GameObject::Create("button");
    // The child goes under the inactive parent before it gets its component. The other way round,
    // AddComponent would find it active and run Awake at once.
    child->transform()->SetParent(parent->transform());
    child->AddComponent<Recorder>()->id = "c";
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    Frames(2);
    EXPECT_TRUE(Take().empty());
    parent->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
    parent->SetActive(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnDisable"}));

    auto* never = GameObject::Create("never");
    never->SetActive(false);
    never->AddComponent<Recorder>()->id = "n";
    Destroy(never);
    Frames(1);
    // A component whose Awake never ran gets neither OnDisable nor OnDestroy, so those hooks can
    // rely on Awake having run.
    EXPECT_TRUE(Take().empty());
}

TEST_F(CoreTest, ExecutionOrderDecidesBetweenClassesCreationOrderWithin) {
    {
        // Holds back Awake and OnEnable until the closing brace. Without it each component would
        // wake inside its own AddComponent, in creation order and still named "r".
        ConstructionBatch batch;
        GameObject::Create("a")->AddComponent<Recorder>()->id = "a";
        GameObject::Create("b")->AddComponent<EarlyRecorder>()->id = "b";
        GameObject::Create("c")->AddComponent<Recorder>()->id = "c";
    }
    // Waking goes component by component, Awake then OnEnable, not all Awakes first. b leads with
    // order -100; a and c share an order and keep their creation order.
    EXPECT_EQ(Take(), (std::vector<std::string>{"b.Awake", "b.OnEnable", "a.Awake", "a.OnEnable", "c.Awake",
                                                "c.OnEnable"}));
    engine().time().timeScale = 0;  // no fixed steps: only Start and the per-frame calls
    Frames(1);
    // Inside a frame it is the other way round: each phase finishes for all components before the
    // next phase begins.
    EXPECT_EQ(Take(), (std::vector<std::string>{"b.Start", "a.Start", "c.Start", "b.Update", "a.Update", "c.Update",
                                                "b.LateUpdate", "a.LateUpdate", "c.LateUpdate"}));
}

TEST_F(CoreTest, ConstructionBatchLetsDesignerFieldsLandBeforeAwake) {
    Recorder* r = nullptr;
    {
        ConstructionBatch batch;
        r = GameObject::Create("x")->AddComponent<Recorder>();
        r->designerValue = 42;
        EXPECT_TRUE(Take().empty());
    }
    // Without the batch Awake would have run inside AddComponent and seen the initial 0 instead of
    // 42.
    EXPECT_EQ(r->seenAtAwake, 42);
}

TEST_F(CoreTest, InstantiateCopiesFieldsAndRetargetsHandlesInsideTheCopy) {
    auto* outside = GameObject::Create("world");
    auto* tmpl = GameObject::CreateTemplate("level");
    auto* cp = GameObject::CreateTemplate("checkpoint");
    cp->transform()->SetParent(tmpl->transform(), false);
    cp->transform()->set_localPosition({1, 2, 3});
    auto* link = tmpl->AddComponent<Linker>();
    auto* rec = cp->AddComponent<Recorder>();
    rec->designerValue = 7;
    link->child = cp;
    link->outside = outside->transform();
    // The component holds a handle to itself, so the copy must retarget component handles, also
    // inside a vector, and not just object handles.
    link->peers.push_back(link);
    link->speed = 4;
    EXPECT_TRUE(Take().empty());  // templates never run their lifecycle
    EXPECT_EQ(GameObject::Find("level"), nullptr);

    auto* parent = GameObject::Create("tfTrack");
    GameObject* copy = Instantiate(tmpl, parent->transform());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "level(Clone)");
    auto* l2 = copy->GetComponent<Linker>();
    ASSERT_NE(l2, nullptr);
    EXPECT_NE(l2, link);
    EXPECT_EQ(l2->speed, 4);
    ASSERT_TRUE(l2->child);
    // Had the handle been left on the template's checkpoint, this parent would be the template's
    // own transform.
    EXPECT_EQ(l2->child->transform()->parent(), copy->transform());  // points into the copy, not the template
    EXPECT_EQ(l2->outside.get(), outside->transform());              // outside the tree: unchanged
    ASSERT_EQ(l2->peers.size(), 1u);
    EXPECT_EQ(l2->peers[0].get(), l2);
    auto* r2 = copy->GetComponentInChildren<Recorder>();
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r2->seenAtAwake, 7);  // lifecycle ran at once, with the copied fields
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    EXPECT_EQ(copy->transform()->Find("checkpoint")->localPosition(), Vector3(1, 2, 3));
    // The path starts at the root object and names one child per slash. It reaches the copied
    // checkpoint, the object that carries r2.
    EXPECT_EQ(GameObject::Find("tfTrack/level(Clone)/checkpoint"), r2->gameObject());
}

TEST_F(CoreTest, FindSkipsInactiveObjectsUnlessAsked) {
    auto* a = GameObject::Create("A");
    a->AddComponent<Counter>();
    a->set_tag("Player");
    EXPECT_EQ(GameObject::Find("A"), a);
    EXPECT_EQ(GameObject::FindWithTag("Player"), a);
    EXPECT_NE(FindObjectOfType<Counter>(), nullptr);
    // One switch hides the object from lookups by name, by tag and by type; only the type lookup
    // is shown here with an argument that includes inactive objects.
    a->SetActive(false);
    EXPECT_EQ(GameObject::Find("A"), nullptr);
    EXPECT_EQ(FindObjectOfType<Counter>(), nullptr);
    EXPECT_NE(FindObjectOfType<Counter>(true), nullptr);
}

TEST_F(CoreTest, TransformHierarchyComposesAndKeepsWorldPoseOnReparent) {
    auto* p = GameObject::Create("p");
    auto* c = GameObject::Create("c");
    p->transform()->set_position({10, 0, 0});
    p->transform()->set_rotation(Quaternion::Euler(0, 90, 0));
    p->transform()->set_localScale({2, 2, 2});
    c->transform()->SetParent(p->transform(), false);
    c->transform()->set_localPosition({0, 0, 1});
    // Local (0, 0, 1) is scaled by 2 to (0, 0, 2), turned to (2, 0, 0), then moved by the parent's
    // 10 to x = 12.
    Vector3 w = c->transform()->position();
    EXPECT_NEAR(w.x, 12, 1e-4);  // +Z turned 90° about +Y points to +X, scaled by 2
    EXPECT_NEAR(w.z, 0, 1e-4);
    // With true the world pose is kept: the freed child stays at x = 12 and takes over the
    // parent's scale of 2.
    c->transform()->SetParent(nullptr, true);
    EXPECT_NEAR(c->transform()->position().x, 12, 1e-4);
    EXPECT_NEAR(c->transform()->lossyScale().x, 2, 1e-4);
    c->transform()->SetParent(p->transform(), true);
    // The reverse of the sum above: 12 - 10 = 2 along X, turned back onto +Z and divided by the
    // scale 2, gives 1.
    EXPECT_NEAR(c->transform()->localPosition().z, 1, 1e-4);
}

TEST_F(CoreTest, FixedStepsFollowGameTimeAtMostEightPerFrame) {
    auto* c = GameObject::Create("c")->AddComponent<Counter>();
    Step(1.0);
    // The tolerance of one step is needed because the first frame runs no FixedUpdate before
    // Start, while Update runs in all 60 frames.
    EXPECT_NEAR(c->fixed, 60, 1);
    EXPECT_EQ(c->updates, 60);
    c->fixed = 0;
    // At about 60 steps a second, 0.3 s would call for 18 steps, so the cap decides the result.
    engine().RunFrame(0.3);  // a hitch: at most 8 fixed steps
    EXPECT_EQ(c->fixed, 8);
    c->fixed = 0;
    engine().time().timeScale = 0;
    Step(1.0);
    EXPECT_EQ(c->fixed, 0);
}

TEST_F(CoreTest, RealTimeWaitsRunWhileTheGameClockIsStopped) {
    auto* owner = GameObject::Create("ads")->AddComponent<Counter>();
    bool gameFired = false, realFired = false, routineDone = false;
    owner->Delay(30, Clock::Game, [&] { gameFired = true; });
    owner->Delay(30, Clock::Real, [&] { realFired = true; });
    // The flag is a parameter, not a capture: the closure is a temporary that dies at the end of
    // this statement, while parameters live in the routine's frame until it ends.
    owner->StartCoroutine([](bool& done) -> Routine {
        co_await WaitForSecondsRealtime(30);
        done = true;
    }(routineDone));
    Time::set_timeScale(0);
    // 29.9 s stays just short of the 30 s wait; the next 0.2 s brings the total to 30.1 and
    // crosses it.
    Step(29.9);
    EXPECT_FALSE(realFired);
    Step(0.2);
    EXPECT_TRUE(realFired);
    EXPECT_TRUE(routineDone);
    EXPECT_FALSE(gameFired);
    EXPECT_DOUBLE_EQ(Time::time(), 0);
    Time::set_timeScale(1);
    // The game clock still stands at 0, so the game delay has its full 30 s ahead of it; the real
    // time already spent does not count.
    Step(30.1);
    EXPECT_TRUE(gameFired);
}

TEST_F(CoreTest, TimedWorkIsDroppedWithItsOwner) {
    auto* go = GameObject::Create("screen");
    auto* c = go->AddComponent<Counter>();
    int fired = 0;
    c->Delay(1, [&] { ++fired; });
    c->StartCoroutine([](int& n) -> Routine {
        for (;;) {
            co_await NextFrame();
            ++n;
        }
    }(fired));
    Frames(3);
    // All three come from the routine, one for each frame; the 1 s delay is not due yet.
    EXPECT_EQ(fired, 3);
    go->SetActive(false);  // deactivation stops the object's routines and delays
    go->SetActive(true);
    // Two seconds go past the delay's due time and many routine frames. Anything that survived the
    // deactivation, or was restarted by the activation, would raise the count.
    Step(2);
    EXPECT_EQ(fired, 3);

    auto* go2 = GameObject::Create("other");
    auto* c2 = go2->AddComponent<Counter>();
    c2->Delay(1, [&] { ++fired; });
    Destroy(go2);
    // Destruction happens at the end of the first frame, well before the 1 s delay is due.
    Step(2);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(engine().scheduler().taskCount(), 0u);
}

TEST_F(CoreTest, SceneLoadsReplaceObjectsButKeepSurvivors) {
    int built0 = 0, built1 = 0;
    // The builder runs again at each load of its scene, so the counter tells a rebuilt scene from
    // one that was kept.
    engine().scenes().Register(0, "Home", [&](Scene&) {
        ++built0;
        GameObject::Create("menu")->AddComponent<Recorder>()->id = "menu";
    });
    engine().scenes().Register(1, "Game", [&](Scene&) {
        ++built1;
        GameObject::Create("level")->AddComponent<Recorder>()->id = "level";
    });
    engine().scenes().LoadScene(0);
    auto* keeper = GameObject::Create("loading");
    keeper->AddComponent<Recorder>()->id = "keep";
    // The load requested above is still pending, so the keeper exists before the swap and needs
    // this mark to outlast it and the later loads.
    DontDestroyOnLoad(keeper);
    Frames(1);
    EXPECT_EQ(built0, 1);
    ASSERT_NE(GameObject::Find("menu"), nullptr);
    EXPECT_EQ(engine().scenes().GetActiveScene()->buildIndex(), 0);
    // Throws away the calls of the first load, so the log read below covers only the change to
    // scene 1.
    Take();

    engine().scenes().LoadScene(1);
    EXPECT_NE(GameObject::Find("menu"), nullptr);  // completes at the end of the frame
    Frames(1);
    EXPECT_EQ(GameObject::Find("menu"), nullptr);
    EXPECT_NE(GameObject::Find("level"), nullptr);
    EXPECT_NE(GameObject::Find("loading"), nullptr);
    auto log = Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "menu.OnDestroy"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "keep.OnDestroy"), log.end());

    // An async load takes two frames here: after the first it reports 0.9 and the old scene is
    // still there, after the second the scenes are swapped.
    auto op = engine().scenes().LoadSceneAsync(0);
    Frames(1);
    EXPECT_FALSE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_NE(GameObject::Find("level"), nullptr);
    Frames(1);
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(GameObject::Find("level"), nullptr);
    EXPECT_NE(GameObject::Find("menu"), nullptr);
    EXPECT_EQ(built0, 2);
}

TEST_F(CoreTest, ApplicationEventsReachComponentsAtTheNextFrame) {
    GameObject::Create("k")->AddComponent<Recorder>()->id = "k";
    Take();
    engine().time().timeScale = 0;
    // Posting only queues the event; the components hear of it when the next frame runs.
    engine().PostAppEvent(AppEvent::Pause);
    EXPECT_TRUE(Take().empty());
    Frames(1);
    auto log = Take();
    ASSERT_FALSE(log.empty());
    // Being first in the log shows that the event is delivered before the frame makes its other
    // calls.
    EXPECT_EQ(log.front(), "k.Pause");
    EXPECT_TRUE(engine().facts().isPaused);
    Application::Quit();
    // No resume was posted, so frames still deliver events while the application is paused.
    Frames(1);
    log = Take();
    EXPECT_EQ(log.front(), "k.Quit");
    EXPECT_TRUE(engine().quitRequested());
}

namespace {

// Counts C++ lifetimes through constructor and destructor rather than through OnDestroy, so it
// reaches 0 only when the components are really freed.
int g_markersAlive = 0;

class Marker : public Component {
    STL_COMPONENT(Marker)
public:
    Marker() { ++g_markersAlive; }
    ~Marker() override { --g_markersAlive; }
};

// Its OnDestroy leaves new objects behind, as a component that spawns debris or an effect when it goes does.
class DebrisOnDestroy : public Component {
    STL_COMPONENT(DebrisOnDestroy)
public:
    void OnDestroy() override {
        // With five spawners this makes 15 new objects in the middle of the teardown.
        for (int i = 0; i < 3; ++i) GameObject::Create("debris")->AddComponent<Marker>();
    }
};

}  // namespace

// Shutting the engine down while OnDestroy keeps making objects: everything goes, nothing is touched after it is
// freed (the object list is rebuilt while it is being walked).
TEST(CoreShutdown, ObjectsMadeWhileTheEngineShutsDownAreDestroyedToo) {
    g_markersAlive = 0;
    // Held by pointer so that the test picks the moment of shutdown and can still look at the
    // counter afterwards.
    auto e = std::make_unique<Engine>();
    for (int i = 0; i < 5; ++i) GameObject::Create("spawner")->AddComponent<DebrisOnDestroy>();
    e->StepFrames(1);
    e.reset();
    EXPECT_EQ(g_markersAlive, 0);
}
