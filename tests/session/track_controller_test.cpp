// The checkpoint controller of a level and the checkpoint record that carries a run across reloads, on a flat
// ground with four checkpoint volumes along the car's way (+X).
#include "game/frontend/loading_manager.h"
#include "game/session/car_volumes.h"
#include "game/session/track_controller.h"
#include "rules_fixture.h"

namespace session_test {
namespace {

// Runs the checkpoint controller in a small level built in code and checks what it records, what
// it hides and where the car starts. Load writes the record before BuildWorld, because the
// controller and the spawn read it while the level comes up, and then lets the world settle. The
// tests drive through the volumes or call the controller directly, then read the record, the
// volumes and the event log. Load sets both fields of the record, so no case inherits the progress
// of the one before.
class Checkpoints : public RulesWorld {
protected:
    static constexpr float kSpacing = 25;

    // Loads the little level with the record as a reload would find it.
    void Load(int checkpointIndex, bool isIngame) {
        game::LoadingManager* loading = game::LoadingManager::Instance();
        loading->checkpointIndex = checkpointIndex;
        loading->isIngame = isIngame;
        BuildWorld(game::GameMode::Track, {0, 0.4f, 0}, 10000, [](engine::GameObject* level) {
            engine::GameObject* parent = engine::GameObject::CreateTemplate("CheckPoints");
            parent->transform()->SetParent(level->transform(), false);
            for (int i = 0; i < 4; ++i) {
                engine::GameObject* cp = engine::GameObject::CreateTemplate("CheckPoint");
                cp->transform()->SetParent(parent->transform(), false);
                // The volumes stand at x = 25, 50, 75 and 100. They are 3 off the car's line, so a
                // start at a checkpoint (z = 3) differs from a fresh start (z = 0). With a depth
                // of 14 they reach from z = -4 to 10, and a car driving along z = 0 still passes
                // through.
                cp->transform()->set_localPosition({kSpacing * static_cast<float>(i + 1), 1.0f, 3.0f});
                auto* box = cp->AddComponent<engine::BoxCollider>();
                box->isTrigger = true;
                box->size = {1, 4, 14};
                cp->AddComponent<game::CarVolumeCheckPoint>();
            }
            // The controller is given only the parent; the list and the order numbers are its own
            // work, which the first test checks.
            level->AddComponent<game::TrackController>()->checkpoint = parent->transform();
        });
        Settle();
        ASSERT_NE(car(), nullptr);
        ASSERT_NE(tc(), nullptr);
    }
    game::TrackController* tc() { return game::TrackController::Instance(); }
    game::LoadingManager* loading() { return game::LoadingManager::Instance(); }
    std::vector<bool> Shown() {
        std::vector<bool> v;
        for (auto& cp : tc()->listCheckpoints) v.push_back(cp->gameObject()->activeSelf());
        return v;
    }
};

TEST_F(Checkpoints, DrivingThroughRecordsEachCheckpointOnceInOrder) {
    Load(-1, false);
    ASSERT_EQ(tc()->listCheckpoints.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tc()->listCheckpoints[static_cast<size_t>(i)]->order, i);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true, true}));
    EXPECT_NEAR(car()->transform()->position().x, 0.0f, 0.5f) << "a fresh start is at the spawn point";

    // The record is 0-based and the event text 1-based: index 3 is logged as "checkpoint 4".
    ASSERT_TRUE(Drive({1, 0, 0, 0}, 20.0, [&] { return loading()->checkpointIndex == 3; }));
    EXPECT_EQ(Count("checkpoint"), 4);
    EXPECT_TRUE(Happened("checkpoint 4"));
    for (auto& cp : tc()->listCheckpoints) {
        EXPECT_TRUE(cp->isTriggered);
        EXPECT_FALSE(cp->GetComponent<engine::Collider>()->enabled()) << "a passed checkpoint stops listening";
    }
    EXPECT_EQ(tc()->currentCheckPoint.get(), tc()->listCheckpoints[3].get());
}

TEST_F(Checkpoints, AnEarlierOrTheSameCheckpointLeavesTheRecordAlone) {
    Load(-1, false);
    auto& cps = tc()->listCheckpoints;
    // Called directly to get an order that driving forward cannot give: 2, 1, 2. Only the first
    // call raises the record, so one event is logged.
    tc()->OnCheckPointActivated(cps[2].get(), car());
    tc()->OnCheckPointActivated(cps[1].get(), car());
    tc()->OnCheckPointActivated(cps[2].get(), car());
    EXPECT_EQ(loading()->checkpointIndex, 2);
    EXPECT_EQ(Count("checkpoint"), 1) << "one notification";
    tc()->OnCheckPointActivated(cps[3].get(), car());
    EXPECT_EQ(loading()->checkpointIndex, 3);
}

TEST_F(Checkpoints, TheRecordHidesPassedCheckpointsAndPlacesTheCarOnARestart) {
    struct Case {
        int index;
        bool isIngame;
        std::vector<bool> shown;
        float spawnX;
        bool offersNext;  // the next-checkpoint button of the interface
    };
    // The fields act separately. The index alone hides the checkpoints up to it; isIngame decides
    // whether the car also starts there and whether a skip may be offered. With {2, true},
    // checkpoints 0 to 2 are hidden and the car starts at 3 x 25 = 75.
    const Case cases[] = {
        {1, false, {false, false, true, true}, 0, false},      // a replay after reaching checkpoint 1
        {-1, true, {true, true, true, true}, 0, true},        // a retry before the first checkpoint
        {2, true, {false, false, false, true}, 3 * kSpacing, true},
        {3, true, {false, false, false, false}, 4 * kSpacing, false},  // the last one: nothing to skip to
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "checkpointIndex " << c.index << (c.isIngame ? " in game" : " fresh"));
        Load(c.index, c.isIngame);
        EXPECT_EQ(tc()->listCheckpoints.size(), 4u);
        EXPECT_EQ(Shown(), c.shown);
        const engine::Vector3 at = car()->transform()->position();
        EXPECT_NEAR(at.x, c.spawnX, 0.6f);
        EXPECT_NEAR(at.z, c.spawnX > 0 ? 3.0f : 0.0f, 0.6f);
        EXPECT_NEAR(car()->transform()->eulerAngles().y, 90.0f, 2.0f) << "always facing along the track";
        EXPECT_EQ(ui()->buttonNextCheckpoint->activeSelf(), c.offersNext);
        EXPECT_EQ(loading()->checkpointIndex, c.index) << "loading does not change the record";
        // The old engine is destroyed first, on its own line: assigning the new one directly would
        // construct it while the old one still exists.
        engine_.reset();
        engine_ = std::make_unique<engine::Engine>();
        events.clear();
    }
}

}  // namespace
}  // namespace session_test
