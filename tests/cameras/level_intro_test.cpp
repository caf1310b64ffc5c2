// The level intro on a real engine with a real player car: the flight along the camera points, the drop onto
// the car, the skip (also through the interface manager's button handler), the short drop of a restart, and
// the zoom.
#include <gtest/gtest.h>

#include "camera_world.h"
#include "engine/log/log.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "game/cameras/level_intro.h"
#include "game/frontend/loading_manager.h"
#include "game/ingame_ui/track_screens.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/session/game_manager.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_dashboard.h"
#include "vehicle/vehicle_system.h"

namespace {

using namespace engine;

// Notes, at each physics step, how many steps the world had run before it when the car was first seen under
// control (it runs before the car's own step).
class ControlProbe : public Component {
    STL_COMPONENT(ControlProbe)
public:
    CarController* car = nullptr;
    uint64_t from = 0;
    int64_t seenAfter = -1;
    void FixedUpdate() override {
        if (seenAfter < 0 && car && car->canControl())
            seenAfter = static_cast<int64_t>(PhysicsWorld::Find()->stepCount() - from);
    }
};
using camera_testing::CameraWorld;
using game::DriveCameraController;
using game::LevelIntro;
using game::LevelIntroCameraPoint;

::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tol) {
    if (Vector3::Distance(a, b) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within " << tol
                                         << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
}

class LevelIntroTest : public CameraWorld {
protected:
    void SetUp() override {
        CameraWorld::SetUp();
        MakeProfile(game::GameMode::Track);
        auto loaded = VehicleSystem::Get().LoadCatalogue((testing_support::SourceDir() / "content" / "cars").string());
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        GameObject* ground = GameObject::Create("Ground");
        ground->AddComponent<MeshCollider>()->sharedMesh = Mesh::Plane(400, 400, 4);
        car = VehicleSystem::Get().Spawn(0, {0, 0.3f, 0}, Quaternion::Euler(0, 90, 0));
        ASSERT_TRUE(car);
        rig = MakeRig(car->body());

        // The session's managers, wired by hand (their own start sequences are not under test here).
        GameObject* gmGo = GameObject::Create("GameManager");
        gmGo->SetActive(false);
        gm = gmGo->AddComponent<game::GameManager>();
        gm->driveCamera = rig;
        game::GameManager::Instance = gm;
        GameObject* uiGo = GameObject::Create("UIManager");
        uiGo->SetActive(false);
        ui = uiGo->AddComponent<game::UIManager>();
        overlay = GameObject::Create("PopupIntro");
        overlay->SetActive(false);
        ui->popupIntro = overlay;
        game::UIManager::Instance = ui;
        loading = game::LoadingManager::Instance();
    }
    void TearDown() override {
        game::GameManager::Instance = nullptr;
        game::UIManager::Instance = nullptr;
        Debug::SetLogEnabled(true);
        CameraWorld::TearDown();
    }

    // An intro chain at the root: marker, the given points (each from -> to, looking along +Z at both ends; a
    // point without `to` has no end marker), zoom point.
    struct PointDef {
        Vector3 from;
        bool hasEnd = true;
        Vector3 to;
        float translate = 4, rotate = 4, endDelay = 0.5f;
        Quaternion endRotation = Quaternion::Euler(0, 90, 0);
    };
    LevelIntro* MakeIntro(const std::vector<PointDef>& points) {
        ConstructionBatch batch;
        GameObject* intro = GameObject::Create("Intro");
        GameObject::Create("Start")->transform()->SetParent(intro->transform(), false);
        for (const PointDef& p : points) {
            GameObject* pt = GameObject::Create("Point");
            pt->transform()->SetParent(intro->transform(), false);
            pt->transform()->set_position(p.from);
            if (p.hasEnd) {
                GameObject* end = GameObject::Create("End");
                end->transform()->SetParent(pt->transform(), false);
                end->transform()->SetPositionAndRotation(p.to, p.endRotation);
            }
        }
        GameObject* zoom = GameObject::Create("Zoom");
        zoom->transform()->SetParent(intro->transform(), false);
        zoom->transform()->set_position({0, 30, -30});
        LevelIntro* li = game::AddLevelIntro(intro);
        for (size_t i = 0; i < points.size(); ++i) {
            auto* cp = intro->transform()->GetChild(static_cast<int>(i) + 1)->gameObject()->GetComponent<LevelIntroCameraPoint>();
            cp->translateDuration = points[i].translate;
            cp->rotateDuration = points[i].rotate;
            cp->endDelayTime = points[i].endDelay;
        }
        return li;
    }

    Transform* camera() { return rig->cameraTransform.get(); }
    bool dashboardShown() {
        CarDashboard* d = VehicleSystem::Get().playerDashboard();
        return d && d->drivingButtons && d->drivingButtons->activeSelf() && d->topButtons->activeSelf() &&
               d->gauges->activeSelf();
    }
    bool dashboardHidden() {
        CarDashboard* d = VehicleSystem::Get().playerDashboard();
        return d && d->drivingButtons && !d->drivingButtons->activeSelf() && !d->topButtons->activeSelf() &&
               !d->gauges->activeSelf();
    }
    void ExpectIntroRunning() {
        EXPECT_FALSE(rig->enabled());
        EXPECT_FALSE(car->canControl());
        EXPECT_TRUE(dashboardHidden());
    }
    void ExpectHandedOver(LevelIntro* intro) {
        EXPECT_EQ(intro->state(), LevelIntro::State::Ended);
        EXPECT_EQ(intro->endCount(), 1);
        EXPECT_TRUE(rig->enabled());
        EXPECT_TRUE(car->canControl());
        EXPECT_TRUE(dashboardShown());
        EXPECT_FALSE(overlay->activeSelf());
        EXPECT_TRUE(Near(camera()->localPosition(), {0, 0, 0}, 1e-5f));
        EXPECT_TRUE(Near(camera()->localEulerAngles(), {0, 0, 0}, 1e-3f));
    }

    CarController* car = nullptr;
    DriveCameraController* rig = nullptr;
    game::GameManager* gm = nullptr;
    game::UIManager* ui = nullptr;
    GameObject* overlay = nullptr;
    game::LoadingManager* loading = nullptr;
};

TEST_F(LevelIntroTest, FreshStartFliesThroughThePointsThenDropsOntoTheCar) {
    loading->isIngame = false;
    loading->checkpointIndex = 3;
    LevelIntro* intro = MakeIntro({{.from = {-40, 20, 0}, .to = {-20, 10, 10}, .translate = 3, .rotate = 5},
                                   {.from = {5, 5, 5}, .hasEnd = false, .endDelay = 0.5f}});
    Frames(1);
    EXPECT_EQ(intro->state(), LevelIntro::State::Flying);
    EXPECT_TRUE(overlay->activeSelf());
    EXPECT_EQ(loading->checkpointIndex, -1);
    EXPECT_FALSE(loading->isIngame);
    ExpectIntroRunning();

    // Half way along the first point's move; the move ends at 3 s, the turn at 5 s.
    Step(1.5);
    const Vector3 mid = camera()->position();
    EXPECT_GT(Vector3::Distance(mid, {-40, 20, 0}), 3.0f);
    EXPECT_GT(Vector3::Distance(mid, {-20, 10, 10}), 3.0f);
    Step(2.0);
    EXPECT_TRUE(Near(camera()->position(), {-20, 10, 10}, 1e-3f));
    auto* point1 = intro->transform()->GetChild(1)->gameObject()->GetComponent<LevelIntroCameraPoint>();
    EXPECT_FALSE(point1->isCompleted);  // still turning
    Step(1.55);                         // 5.05 s
    EXPECT_TRUE(point1->isCompleted);
    EXPECT_TRUE(camera()->rotation() == Quaternion::Euler(0, 90, 0));
    ExpectIntroRunning();

    // Then 0.5 s pause, the childless point completes at once and waits its 0.5 s, then the 2 s drop (from about
    // 6.05 s to 8.05 s).
    Step(1.2);
    EXPECT_EQ(intro->state(), LevelIntro::State::Dropping);
    EXPECT_EQ(camera()->parent(), rig->cameraPivotTransform.get());
    EXPECT_LT(camera()->localPosition().y, 19.9f);
    EXPECT_GT(camera()->localPosition().y, 15.0f);
    EXPECT_NEAR(camera()->localPosition().x, 0.0f, 1e-4f);
    ExpectIntroRunning();
    Step(1.0);
    ExpectIntroRunning();
    Step(1.0);
    ExpectHandedOver(intro);
}

// The camera flies on drawn frames, but the controls come on the same physics step at every frame rate: the step
// after the one that reaches the intro's length (here 1.3 + 0.35 + 2 s = 219 steps of 1/60 s) since the load.
TEST_F(LevelIntroTest, TheControlsComeOnTheSameStepAtEveryFrameRate) {
    for (const double frame : {0.05, 1.0 / 60.0, 1.0 / 144.0, 0.0371}) {
        SCOPED_TRACE(frame);
        loading->isIngame = false;
        rig->set_enabled(true);
        LevelIntro* intro = MakeIntro({{.from = {-40, 20, 0}, .to = {-20, 10, 10}, .translate = 1.3f, .rotate = 1.1f,
                                        .endDelay = 0.35f}});
        auto* probe = GameObject::Create("Probe")->AddComponent<ControlProbe>();
        probe->car = car;
        probe->from = PhysicsWorld::Find()->stepCount();
        engine().Step(4.2, frame);
        EXPECT_EQ(probe->seenAfter, 219);
        ExpectHandedOver(intro);
        Destroy(intro->gameObject());
        Destroy(probe->gameObject());
        Frames(1);
    }
}

TEST_F(LevelIntroTest, AChainWithoutPointsGoesStraightToTheDrop) {
    LevelIntro* intro = MakeIntro({});
    Frames(1);
    EXPECT_EQ(intro->state(), LevelIntro::State::Dropping);
    EXPECT_TRUE(Near(camera()->localPosition(), Vector3(0, 20, -6.5f) * (1.0f - kDt / 2.0f), 1e-3f));
    Step(1.9);
    ExpectIntroRunning();
    Step(0.15);
    ExpectHandedOver(intro);
}

TEST_F(LevelIntroTest, SkipDuringThePauseEndsTheFlightWithTheDropOnce) {
    LevelIntro* intro = MakeIntro({{.from = {-40, 20, 0}, .to = {-20, 10, 10}, .translate = 1, .rotate = 1, .endDelay = 3},
                                   {.from = {30, 30, 30}, .to = {40, 40, 40}}});
    Frames(1);
    Step(2.0);  // inside the 3 s pause after the first point
    ASSERT_EQ(intro->state(), LevelIntro::State::Flying);
    ui->OnSkipIntro();  // the overlay's button
    EXPECT_EQ(ui->levelIntro.get(), intro);
    EXPECT_FALSE(overlay->activeSelf());
    EXPECT_EQ(intro->state(), LevelIntro::State::Dropping);
    EXPECT_TRUE(Near(camera()->localPosition(), {0, 20, -6.5f}, 1e-5f));
    intro->Skip();  // a second press while dropping changes nothing
    Step(1.0);
    EXPECT_NEAR(camera()->localPosition().y, 10.0f, 0.2f);
    ExpectIntroRunning();
    Step(1.05);
    ExpectHandedOver(intro);
    // The second point never played, and a late skip does not run the end step again.
    Step(5.0);
    EXPECT_TRUE(Near(camera()->localPosition(), {0, 0, 0}, 1e-5f));
    rig->set_enabled(false);  // as the win does
    intro->Skip();
    Frames(1);
    EXPECT_EQ(intro->endCount(), 1);
    EXPECT_FALSE(rig->enabled());
}

TEST_F(LevelIntroTest, SkipWhileAPointMovesStopsItsAnimation) {
    LevelIntro* intro = MakeIntro({{.from = {-40, 20, 0}, .to = {-20, 10, 10}, .translate = 4, .rotate = 4}});
    Frames(1);
    Step(1.0);
    intro->Skip();
    Step(0.5);
    // The camera follows the drop only: no world-space point move fights it.
    EXPECT_NEAR(camera()->localPosition().x, 0.0f, 1e-4f);
    EXPECT_NEAR(camera()->localPosition().y, 15.0f, 0.2f);
    Step(1.6);
    ExpectHandedOver(intro);
}

TEST_F(LevelIntroTest, RestartInsideARunDropsTheCameraOnTheCarForOneSecond) {
    struct Case {
        int checkpoint;
        bool chaseDuringDrop;
    } cases[] = {{-1, false}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkpoint);
        loading->isIngame = true;
        loading->checkpointIndex = c.checkpoint;
        rig->set_enabled(true);
        LevelIntro* intro = MakeIntro({{.from = {-40, 20, 0}, .to = {-20, 10, 10}}});
        Frames(1);
        EXPECT_EQ(intro->state(), LevelIntro::State::Dropping);
        EXPECT_FALSE(overlay->activeSelf());
        EXPECT_FALSE(loading->isIngame);
        EXPECT_EQ(loading->checkpointIndex, c.checkpoint);
        EXPECT_EQ(rig->enabled(), c.chaseDuringDrop);
        EXPECT_FALSE(car->canControl());
        EXPECT_TRUE(Near(camera()->localPosition(), Vector3(0, 10, -2.5f) * (1.0f - kDt), 1e-3f));
        Step(0.5);
        EXPECT_NEAR(camera()->localPosition().y, 5.0f, 0.2f);
        Step(0.55);
        ExpectHandedOver(intro);
        Destroy(intro->gameObject());
        Frames(1);
    }
}

TEST_F(LevelIntroTest, ZoomFadesAndFliesToTheFinalPoseThenCallsBack) {
    // The fade screen.
    GameObject* canvasGo = GameObject::CreateUI("Canvas");
    canvasGo->AddComponent<Canvas>();
    GameObject* fadeGo = GameObject::CreateUI("Fade");
    fadeGo->transform()->SetParent(canvasGo->transform(), false);
    auto* fadeImage = fadeGo->AddComponent<Image>();
    auto* fade = canvasGo->AddComponent<game::TrackTransitionUIController>();
    fade->imageFade = fadeImage;

    loading->isIngame = true;  // a short intro first, so the zoom runs on its own
    LevelIntro* intro = MakeIntro({});
    intro->transitionUI = fade;
    auto* zoom = intro->transform()->GetChild(intro->transform()->childCount() - 1)
                     ->gameObject()->GetComponent<game::LevelIntroCameraZoomPoint>();
    ASSERT_TRUE(zoom);
    zoom->translateDuration = 1;
    zoom->rotateDuration = 2;
    Step(1.2);
    ASSERT_EQ(intro->state(), LevelIntro::State::Ended);

    int calls = 0;
    intro->finalPosition = {3, 4, 5};
    intro->finalRotation = Quaternion::Euler(10, 20, 0);
    intro->OnComplete = [&] { ++calls; };
    intro->Zoom();
    EXPECT_FLOAT_EQ(fade->fadeInDuration, 0.3f);
    EXPECT_FLOAT_EQ(fade->fullDarkDuration, 0.1f);
    Step(0.2);
    EXPECT_FALSE(zoom->isCompleted);
    EXPECT_TRUE(Near(camera()->position(), rig->cameraPivotTransform->position(), 1e-4f));  // not yet moving
    Step(0.2);  // the fade-in is over: the camera starts at the zoom point
    EXPECT_LT(Vector3::Distance(camera()->position(), {0, 30, -30}), 10.0f);
    Step(1.0);
    EXPECT_TRUE(Near(camera()->position(), {3, 4, 5}, 1e-3f));
    EXPECT_EQ(calls, 0);  // still turning
    Step(1.0);
    EXPECT_TRUE(zoom->isCompleted);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(camera()->rotation() == Quaternion::Euler(10, 20, 0));
}

TEST_F(LevelIntroTest, ZoomWithoutAFadeScreenStillCompletesAndFixZoomPositionPlacesTheLastChild) {
    loading->isIngame = true;
    LevelIntro* intro = MakeIntro({{.from = {1, 1, 1}, .to = {2, 2, 2}}});
    Step(1.2);
    GameObject* anchor = GameObject::Create("Anchor");
    anchor->transform()->SetPositionAndRotation({10, 0, -4}, Quaternion::Euler(0, 30, 0));
    intro->FixZoomPosition(anchor->transform());
    Transform* zoomTf = intro->transform()->GetChild(intro->transform()->childCount() - 1);
    EXPECT_TRUE(Near(zoomTf->position(), {10, 5, -4}, 1e-4f));
    EXPECT_NEAR(zoomTf->eulerAngles().y, 210.0f, 1e-2f);

    bool done = false;
    intro->OnComplete = [&] { done = true; };
    intro->Zoom();
    Step(4.1);
    EXPECT_TRUE(done);
}

}  // namespace
