// Routines on the scheduler: predicate waits that hold handles, and every way a waiting routine is dropped.
// Run under AddressSanitizer too: most faults here are a frame, a handle or a counter used after it was freed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/time/scheduler.h"
#include "support/test_engine.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

class Point : public Component {
    STL_COMPONENT(Point)
public:
    bool isCompleted = false;
};

// What WaitUntil accepts inline, and what must be named first (a temporary closure that owns a handle would be
// destroyed twice by GCC 12 inside co_await, releasing the handle's counter once too often).
using OwnsHandle = decltype([p = Ref<Point>()] { return !p; });
using OwnsFunction = std::function<bool()>;
using Borrows = decltype([p = static_cast<Point*>(nullptr)] { return p == nullptr; });
static_assert(!std::is_constructible_v<WaitUntil, OwnsHandle>);
static_assert(!std::is_constructible_v<WaitUntil, OwnsFunction>);
static_assert(std::is_constructible_v<WaitUntil, OwnsHandle&>);
static_assert(std::is_constructible_v<WaitUntil, const OwnsFunction&>);
static_assert(std::is_constructible_v<WaitUntil, Borrows>);
static_assert(std::is_constructible_v<WaitUntil, bool (*)()>);
static_assert(!std::is_constructible_v<WaitWhile, OwnsHandle>);
static_assert(std::is_constructible_v<WaitWhile, OwnsHandle&>);
static_assert(!std::is_constructible_v<WaitUntil, int>);

class PointWaiter : public Component {
    STL_COMPONENT(PointWaiter)
public:
    Ref<Point> point;
    int arrived = 0;
    int stillWaiting = 0;
    Routine WaitForPoint() {
        Ref<Point> p = point;
        auto done = [p] { return !p || p->isCompleted; };
        co_await WaitUntil(done);
        ++arrived;
        auto pending = [p] { return p && !p->isCompleted; };
        co_await WaitWhile(pending);
        ++arrived;
    }
};

class RoutineTest : public EngineTest {};

TEST_F(RoutineTest, PredicatesHoldingHandlesKeepTheHandleCountBalanced) {
    auto* point = GameObject::Create("point")->AddComponent<Point>();
    auto* early = GameObject::Create("early")->AddComponent<PointWaiter>();
    auto* late = GameObject::Create("late")->AddComponent<PointWaiter>();
    early->point = point;
    late->point = point;
    Frames(1);  // past the first frame, which also holds handles to the new components
    const long handles = point->life().use_count();  // the object and the two designer fields
    ASSERT_EQ(handles, 3);

    early->StartCoroutine(early->WaitForPoint());
    late->StartCoroutine(late->WaitForPoint());
    Frames(3);
    EXPECT_EQ(early->arrived, 0);
    // Each routine holds its local, its named predicate and the copy it waits on, nothing more.
    EXPECT_EQ(point->life().use_count(), handles + 6);

    point->isCompleted = true;
    Frames(1);
    EXPECT_EQ(early->arrived, 1);
    EXPECT_EQ(late->arrived, 1);
    Frames(1);  // the WaitWhile is tested on the next tick
    EXPECT_EQ(early->arrived, 2);
    EXPECT_EQ(late->arrived, 2);
    EXPECT_EQ(point->life().use_count(), handles);

    // The point goes while a routine waits on it: the handles read empty and the wait ends.
    point->isCompleted = false;
    late->arrived = 0;
    late->StartCoroutine(late->WaitForPoint());
    std::shared_ptr<detail::Life> life = point->life();
    Destroy(point->gameObject());
    Frames(3);
    EXPECT_EQ(late->arrived, 2);
    EXPECT_FALSE(late->point);
    EXPECT_FALSE(life->alive);
    EXPECT_EQ(life.use_count(), 3);  // ours and the two designer fields
}

// Every routine below keeps a guard whose destructor uses its owner, as a "reset the busy flag when the routine
// ends" guard does. The frame must go while the owner still exists, and the routine must not run on.
std::vector<std::string> g_guards;

class Runner : public Component {
    STL_COMPONENT(Runner)
public:
    bool release = false;
    int resumed = 0;
    int ranAfterStop = 0;
    TaskId waitingId = 0;

    struct Guard {
        Runner* owner;
        std::string tag;
        ~Guard() { g_guards.push_back(owner->gameObject()->name() + ":" + tag); }
    };

    Routine Waiting(std::string tag) {
        Guard g{this, std::move(tag)};
        co_await WaitUntil([this] { return release; });
        ++resumed;
    }
    Routine StartsAnother() {
        Guard g{this, "parent"};
        StartCoroutine(Waiting("child"));
        Ref<Runner> self(this);
        auto released = [self] { return self && self->release; };
        co_await WaitUntil(released);
        ++resumed;
    }
    Routine StopsEverything() {
        Guard g{this, "self"};
        co_await NextFrame();
        StopAllCoroutines();
        ++ranAfterStop;  // a routine that stops itself runs on to its next wait
        co_await NextFrame();
        ++resumed;
    }
    Routine StopsInItsPredicate() {
        Guard g{this, "predicate"};
        co_await WaitUntil([this] {
            StopAllCoroutines();
            return true;
        });
        ++resumed;
    }
};

struct DropCase {
    const char* name;
    std::function<void(Runner*)> start;
    std::function<void(Runner*, EngineTest*)> drop;
    std::vector<std::string> guards;  // in the order the frames go
};

void StartWaiting(Runner* r) { r->waitingId = r->StartCoroutine(r->Waiting("wait")); }

class RoutineDropTest : public EngineTest {
public:
    void ShutDown() { engine_.reset(); }

protected:
    void ResetEngine() {
        engine_.reset();
        engine_ = std::make_unique<Engine>();
    }
};

TEST_F(RoutineDropTest, DroppedRoutinesNeverResumeAndLoseTheirFrameWhileTheOwnerExists) {
    const std::vector<DropCase> cases = {
        {"owner destroyed", StartWaiting,
         [](Runner* r, EngineTest*) {
             Destroy(r->gameObject());
             Engine::Current().StepFrames(1);  // destroyed at the end of the frame
         },
         {"runner:wait"}},
        {"owner deactivated", StartWaiting, [](Runner* r, EngineTest*) { r->gameObject()->SetActive(false); },
         {"runner:wait"}},
        {"stopped by id", StartWaiting, [](Runner* r, EngineTest*) { r->StopCoroutine(r->waitingId); },
         {"runner:wait"}},
        {"StopAllCoroutines", StartWaiting, [](Runner* r, EngineTest*) { r->StopAllCoroutines(); }, {"runner:wait"}},
        {"engine shut down", StartWaiting,
         [](Runner*, EngineTest* t) {
             // The scene's objects go after the routines, so the guard still finds its owner.
             static_cast<RoutineDropTest*>(t)->ShutDown();
         },
         {"runner:wait"}},
        {"parent and child, owner destroyed", [](Runner* r) { r->StartCoroutine(r->StartsAnother()); },
         [](Runner* r, EngineTest*) {
             Destroy(r->gameObject());
             Engine::Current().StepFrames(1);
         },
         {"runner:parent", "runner:child"}},
        {"parent and child, owner deactivated", [](Runner* r) { r->StartCoroutine(r->StartsAnother()); },
         [](Runner* r, EngineTest*) { r->gameObject()->SetActive(false); }, {"runner:parent", "runner:child"}},
        {"StopAllCoroutines from inside a routine",
         [](Runner* r) {
             StartWaiting(r);
             r->StartCoroutine(r->StopsEverything());
         },
         [](Runner*, EngineTest*) { Engine::Current().StepFrames(1); }, {"runner:wait", "runner:self"}},
        {"StopAllCoroutines from inside a predicate", [](Runner* r) { r->StartCoroutine(r->StopsInItsPredicate()); },
         [](Runner*, EngineTest*) { Engine::Current().StepFrames(1); }, {"runner:predicate"}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_guards.clear();
        ResetEngine();
        auto* r = GameObject::Create("runner")->AddComponent<Runner>();
        c.start(r);
        Frames(2);
        const std::string name = c.name;
        const bool fromInside = name.find("from inside") != std::string::npos;
        if (!fromInside) {
            EXPECT_TRUE(g_guards.empty());
        }
        Ref<Runner> alive(r);
        c.drop(r, this);
        EXPECT_EQ(g_guards, c.guards);  // the frames are gone by the time the drop returns
        if (!engine_) continue;
        if (Runner* still = alive.get()) {
            still->release = true;
            still->gameObject()->SetActive(true);
            EXPECT_EQ(still->ranAfterStop, name == "StopAllCoroutines from inside a routine" ? 1 : 0);
        }
        Frames(3);
        if (Runner* still = alive.get()) {
            EXPECT_EQ(still->resumed, 0);
        }
        EXPECT_EQ(engine().scheduler().taskCount(), 0u);
        EXPECT_EQ(g_guards, c.guards);  // nothing went twice
    }
}

}  // namespace
