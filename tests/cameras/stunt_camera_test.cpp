// The chase camera through the stunts of the shipped Track 1, on the real game scene driven by the autopilot:
// in every frame through the loop and the half pipe the car must be on screen and nothing of the track may stand
// between the camera and the car.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "content/levels/level_loader.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "game/cameras/drive_camera_controller.h"
#include "vehicle/car_audio.h"
#include "session/session_fixture.h"

namespace {

using engine::Vector3;

struct Box2 {
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    void Add(const Vector3& p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    bool Contains(const Vector3& p, float margin) const {
        return p.x >= minX - margin && p.x <= maxX + margin && p.z >= minZ - margin && p.z <= maxZ + margin;
    }
};

class StuntCamera : public session_test::SessionFixture {
protected:
    // Drives Track level `index` (file `file`) with the autopilot through the ground area of the pieces `isStunt`
    // picks, and checks in every frame there that the car is on screen and nothing of the track stands between
    // the camera and the car, until the car leaves that area.
    template <class IsStunt>
    void ExpectCarInViewThrough(int index, const std::string& file, IsStunt isStunt, int minStuntPieces) {
        auto def = game::LoadLevelFile(ContentDir() + "/levels/" + file);
        ASSERT_TRUE(def.ok()) << def.error;
        Box2 stunts;
        int stuntPieces = 0;
        for (const game::PieceDef& piece : def->pieces) {
            if (!isStunt(piece)) continue;
            ++stuntPieces;
            for (const Vector3& p : piece.points) stunts.Add(p);
        }
        ASSERT_GE(stuntPieces, minStuntPieces) << file << " should have its stunts";

        LoadLevel(game::GameMode::Track, index);
        ASSERT_NE(gm(), nullptr) << build().error;
        game::DriveCameraController* chase = build().driveCamera;
        ASSERT_NE(chase, nullptr);

        int checked = 0, upsideDown = 0, leftStunts = 0;
        std::string faults;
        bool wasInside = false;
        for (int frame = 0; frame < 60 * 120 && leftStunts == 0; ++frame) {
            Frames(1);
            engine::CarController* c = car();
            ASSERT_NE(c, nullptr);
            ASSERT_FALSE(ui()->IsLoseShowing()) << "lost at " << c->transform()->position().x;
            if (!chase->isActiveAndEnabled()) continue;  // the intro flies the camera
            engine::Rigidbody* body = c->GetComponent<engine::Rigidbody>();
            const Vector3 centre = body->worldCenterOfMass();
            const bool inside = stunts.Contains(centre, 3.0f);
            if (wasInside && !inside) ++leftStunts;
            wasInside = inside;
            if (!inside) continue;
            ++checked;
            if (c->transform()->up().y < -0.5f) ++upsideDown;

            engine::Camera* cam = engine::Camera::main();
            ASSERT_NE(cam, nullptr);
            const Vector3 vp = cam->WorldToViewportPoint(centre);
            const Vector3 eye = cam->transform()->position();
            std::string fault;
            if (vp.z <= cam->nearClipPlane || vp.x < 0 || vp.x > 1 || vp.y < 0 || vp.y > 1)
                fault = fmt::format("off screen (viewport {:.2f},{:.2f},{:.2f})", vp.x, vp.y, vp.z);
            const Vector3 toCar = centre - eye;
            for (const engine::RaycastHit& h : engine::Physics::RaycastAll(eye, toCar, toCar.magnitude())) {
                if (h.collider && h.collider->attachedRigidbody() == body) continue;
                fault += fmt::format(" hidden by '{}' {:.1f} m from the camera", h.collider->gameObject()->name(),
                                     h.distance);
                break;
            }
            if (!fault.empty() && faults.size() < 3000)
                faults += fmt::format("t={:.2f} car ({:.1f},{:.1f},{:.1f}) up.y {:.2f}: {}\n", engine::Time::time(),
                                      centre.x, centre.y, centre.z, c->transform()->up().y, fault);
        }
        std::printf("[ measured ] %s: %d frames through the stunts, %d of them upside down\n", file.c_str(), checked,
                    upsideDown);
        EXPECT_GT(checked, 60) << "the car should spend over a second in the stunts";
        EXPECT_GT(upsideDown, 3) << "the car should have gone round upside down";
        EXPECT_EQ(leftStunts, 1) << "the car should have come out of the stunts";
        EXPECT_TRUE(faults.empty()) << faults;
    }
};

TEST_F(StuntCamera, KeepsTheCarInViewThroughTrackOnesLoopAndHalfPipe) {
    ExpectCarInViewThrough(0, "track_01.json", [](const game::PieceDef& p) {
        return p.kind == game::PieceKind::Loop || p.kind == game::PieceKind::Tube;
    }, 2);
}

// A corkscrew rolls the car about its own length: the camera rolls with it and keeps it in the picture, and no
// wall of the roll comes between them.
TEST_F(StuntCamera, KeepsTheCarInViewThroughACorkscrew) {
    ExpectCarInViewThrough(8, "track_09.json", [](const game::PieceDef& p) {
        return std::any_of(p.roll.begin(), p.roll.end(), [](float r) { return std::abs(r) >= 90; });
    }, 1);
}

// Track 1's opening, as the player sees and hears it: a kicker within seconds of the start, then the big jump:
// in its flight the view widens and the wind swells, at the landing the view punches in and settles back, and
// every landing thumps once.
TEST_F(StuntCamera, JumpsWidenTheViewAndTheLandingIsSeenAndHeard) {
    LoadLevel(game::GameMode::Track, 0);
    ASSERT_NE(gm(), nullptr) << build().error;
    game::DriveCameraController* chase = build().driveCamera;
    ASSERT_NE(chase, nullptr);
    ASSERT_TRUE(RunUntil([&] { return car() && car()->canControl(); }, 30.0));
    const double controlAt = engine::Time::time();
    engine::CarController* c = car();
    auto* audio = c->GetComponent<engine::CarAudio>();
    ASSERT_NE(audio, nullptr);
    const int landingsBefore = c->airTime().landings;  // the drop onto the road at the spawn may count
    const int heardBefore = audio->landingsHeard();

    float widest = 0, loudestWind = 0;
    double firstLandingAt = -1, bigLandingAt = -1;
    int seen = landingsBefore;
    while (bigLandingAt < 0 && engine::Time::time() < controlAt + 40) {
        Frames(1);
        widest = std::max(widest, chase->jumpFieldOfViewChange());
        loudestWind = std::max(loudestWind, audio->windLevel());
        if (c->airTime().landings == seen) continue;
        seen = c->airTime().landings;
        if (firstLandingAt < 0) firstLandingAt = engine::Time::time();
        if (c->airTime().landedAfter > 0.6f) bigLandingAt = engine::Time::time();
    }
    ASSERT_GT(firstLandingAt, 0) << "no jump landed; car at x " << c->transform()->position().x;
    EXPECT_LT(firstLandingAt - controlAt, 6.5) << "the first stunt comes within seconds of the start";
    ASSERT_GT(bigLandingAt, 0) << "no jump with air time; car at x " << c->transform()->position().x;
    EXPECT_GT(widest, 0.4f * game::DriveCameraController::kAirWidenDegrees);
    EXPECT_GT(loudestWind, 0.3f);
    const float atLanding = chase->jumpFieldOfViewChange();
    float narrowest = atLanding;
    while (engine::Time::time() < bigLandingAt + 0.4) {
        Frames(1);
        narrowest = std::min(narrowest, chase->jumpFieldOfViewChange());
    }
    EXPECT_GT(atLanding - narrowest, 3.0f) << "the landing punches the view in";
    std::printf("[ measured ] Track 1: first landing %.1f s after the start, big jump landed %.1f s after it, "
                "view widened %.1f deg, punched in %.1f deg\n",
                firstLandingAt - controlAt, bigLandingAt - controlAt, widest, atLanding - narrowest);
    EXPECT_EQ(audio->landingsHeard() - heardBefore, seen - landingsBefore) << "each landing heard once";
    while (engine::Time::time() < bigLandingAt + 1.5) Frames(1);
    if (c->airTime().seconds == 0) {
        EXPECT_NEAR(chase->jumpFieldOfViewChange(), 0.0f, 0.5f);
    }
}

}  // namespace
