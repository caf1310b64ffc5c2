// The profile keeper: loads once at creation, saves when the game goes to the background or quits.
#include <gtest/gtest.h>

#include "engine/app/wall_clock.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "game/profile/serialize_event_handler.h"
#include "game/profile/user_data.h"
#include "support/test_engine.h"

using namespace engine;
using game::SerializeEventHandler;
using game::UserData;

namespace {

// Settings owns the store; store_ is a borrowed pointer for looking inside it and is good only
// while that store stays installed.
class KeeperTest : public testing_support::EngineTest {
protected:
    KeeperTest() {
        auto store = std::make_unique<MemorySettingsStore>();
        store_ = store.get();
        Settings::Install(std::move(store));
        SetWallClock(std::make_unique<ManualWallClock>(CivilTime{2026, 12, 22, 10, 0, 0}));
        // The profile is static state, so one left by an earlier test would otherwise still count
        // as loaded.
        UserData::Unload();
        Debug::SetLogEnabled(true);
    }
    ~KeeperTest() override { UserData::Unload(); }
    MemorySettingsStore* store_;
};

}  // namespace

TEST_F(KeeperTest, LoadsAtCreationAndSavesOnPauseAndQuitOnly) {
    auto* keeper = GameObject::Create("keeper")->AddComponent<SerializeEventHandler>();
    ASSERT_TRUE(UserData::IsLoaded());
    EXPECT_EQ(keeper->userData, UserData::current);
    EXPECT_FALSE(store_->HasKey("user_data"));  // loading alone writes nothing

    UserData::current->cash = 1234;
    // Resume goes first, with a changed profile in memory, to show that this event does not write
    // it.
    engine().PostAppEvent(AppEvent::Resume);
    Frames(1);
    EXPECT_FALSE(store_->HasKey("user_data"));
    engine().PostAppEvent(AppEvent::Pause);
    Frames(1);
    EXPECT_TRUE(keeper->saveData);
    EXPECT_NE(store_->GetString("user_data").find("\"cash\":1234"), std::string::npos);

    UserData::current->cash = 99;
    Application::Quit();
    Frames(1);
    EXPECT_NE(store_->GetString("user_data").find("\"cash\":99"), std::string::npos);
    // One save for the pause and one for the quit; the lower bound leaves room for further ones.
    EXPECT_GE(store_->saveCount(), 2);
}

TEST_F(KeeperTest, SecondKeeperOfALaterSceneRemovesItselfWithoutReloading) {
    engine().scenes().Register(0, "Home", [](Scene&) {
        // dontDestroyOnLoad lets the first keeper outlive the second scene load, so two keepers
        // meet.
        GameObject::Create("SerializeEventHandler")->AddComponent<SerializeEventHandler>()->dontDestroyOnLoad = true;
    });
    engine().scenes().LoadScene(0);
    Frames(1);
    UserData* first = UserData::current;
    ASSERT_NE(first, nullptr);
    int session = first->session;

    LogCapture capture;
    engine().scenes().LoadScene(0);  // brings a second keeper
    Frames(2);
    EXPECT_TRUE(capture.Contains("Duplicate Singleton: Destroy SerializeEventHandler"));
    EXPECT_EQ(UserData::current, first);
    // Every load of the profile raises the session count, so an unchanged number shows that the
    // second keeper did not load again.
    EXPECT_EQ(UserData::current->session, session);
    EXPECT_EQ(FindObjectsOfType<SerializeEventHandler>().size(), 1u);
}
