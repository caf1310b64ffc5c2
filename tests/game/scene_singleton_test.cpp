// SceneSingleton<T>: one live instance, duplicates remove themselves, survivors cross scene loads.
#include <gtest/gtest.h>

#include "game/session/scene_singleton.h"
#include "support/test_engine.h"

using namespace engine;

namespace {

class Manager : public game::SceneSingleton<Manager> {
    STL_COMPONENT(Manager)
public:
    // Marks which copy is being read: the survivor is given 5 and the copy from the Game scene 99,
    // so reading 5 after the load shows which one stayed.
    int value = 0;
};

class SingletonTest : public testing_support::EngineTest {};

}  // namespace

TEST_F(SingletonTest, SecondCopyInTheSameSceneDestroysItsOwnObject) {
    auto* a = GameObject::Create("first")->AddComponent<Manager>();
    auto* bGo = GameObject::Create("second");
    auto* b = bGo->AddComponent<Manager>();
    EXPECT_FALSE(a->isDuplicateIntance);
    EXPECT_TRUE(b->isDuplicateIntance);
    // Taken while the object still exists. The duplicate flag is already set when AddComponent
    // returns, but the object itself goes during the next frame, after which the raw bGo must not
    // be used; the Ref then tests false.
    Ref<GameObject> second(bGo);
    Frames(1);
    EXPECT_FALSE(second);
    EXPECT_EQ(Manager::Instance(), a);
}

TEST_F(SingletonTest, InstanceIsFoundOrCreatedAndSurvivesLoads) {
    engine().scenes().Register(0, "Home", [](Scene&) {});
    engine().scenes().Register(1, "Game", [](Scene&) {
        // The game scene brings its own copy, which must give way to the surviving one.
        GameObject::Create("Manager copy")->AddComponent<Manager>()->value = 99;
    });
    EXPECT_FALSE(Manager::IsInstanceExisting());
    Manager* m = Manager::Instance();  // none in the scene: created
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->gameObject()->name(), "Manager");
    m->value = 5;
    engine().scenes().LoadScene(1);
    Frames(2);
    ASSERT_TRUE(Manager::IsInstanceExisting());
    EXPECT_EQ(Manager::Instance(), m);
    EXPECT_EQ(Manager::Instance()->value, 5);
    // Instance() returning m would not prove that the copy is gone, so the live components are
    // counted as well.
    EXPECT_EQ(FindObjectsOfType<Manager>().size(), 1u);
}

TEST_F(SingletonTest, WithoutDontDestroyOnLoadTheInstanceDiesWithItsScene) {
    engine().scenes().Register(0, "Home", [](Scene&) {
        auto* m = GameObject::Create("scene manager")->AddComponent<Manager>();
        // Cleared after AddComponent has returned, so the flag has to take effect later than the
        // moment of adding.
        m->dontDestroyOnLoad = false;
    });
    engine().scenes().LoadScene(0);
    Frames(1);
    Manager* first = Manager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject()->name(), "scene manager");
    // A handle, not a pointer comparison: the second Manager could be allocated at the address of
    // the first, and comparing addresses would then mislead.
    Ref<Manager> handle(first);
    // Loading the same scene again ends the first manager with its scene and runs the builder once
    // more.
    engine().scenes().LoadScene(0);
    Frames(1);
    EXPECT_FALSE(handle);
    Manager* second = Manager::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->gameObject()->name(), "");
}
