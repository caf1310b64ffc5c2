// Tweens inside a running engine: the frame drives them on its two clocks, transform shortcuts write their
// transforms, and links drop tweens whose object was destroyed.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/tween/transform_tweens.h"
#include "engine/tween/tween.h"
#include "support/test_engine.h"

namespace engine {
namespace {

using testing_support::EngineTest;

// Frame hands its argument straight to RunFrame, so a test decides exactly how much time passes.
// The steps used are binary fractions such as 0.25, which add up without rounding error.
class TweenEngineTest : public EngineTest {
protected:
    // One frame of exactly `seconds` (at most 1/3 s of game time, the engine's hitch limit).
    void Frame(float seconds) { engine().RunFrame(seconds); }
};

TEST_F(TweenEngineTest, TheFrameDrivesTweensOnGameAndRealTime) {
    float game = 0.0f;
    float real = 0.0f;
    Tween::To(&game, 1.0f, 1.0f).SetEase(Ease::Linear);
    Tween::To(&real, 1.0f, 1.0f).SetEase(Ease::Linear).SetUpdate(Clock::Real);
    Frame(0.25f);
    EXPECT_NEAR(game, 0.25f, 1e-5f);
    EXPECT_NEAR(real, 0.25f, 1e-5f);
    // With a time scale of 0 the next two frames add 0.5 s to the real clock alone: real goes from
    // 0.25 to 0.75 while game stays at 0.25.
    engine().time().timeScale = 0.0f;  // paused
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_NEAR(game, 0.25f, 1e-5f);
    EXPECT_NEAR(real, 0.75f, 1e-5f);
    engine().time().timeScale = 2.0f;
    // 0.125 s of real time at scale 2 is 0.25 s of game time, which takes game from 0.25 to 0.5.
    Frame(0.125f);
    EXPECT_NEAR(game, 0.5f, 1e-5f);
    EXPECT_EQ(&TweenManager::Current(), &engine().tweens());
}

TEST_F(TweenEngineTest, LinkedTweenIsDroppedWhenItsObjectIsDestroyed) {
    GameObject* go = GameObject::Create("Mover");
    Transform* t = go->transform();
    int completes = 0;
    int kills = 0;
    // DOMove links the tween to the transform's object by itself. The plain float tween below has
    // no object to derive a link from, so it needs SetLink.
    Tweener tw = DOMove(t, Vector3(10, 0, 0), 1.0f).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
    float plain = 0.0f;
    Tween::To(&plain, 1.0f, 1.0f).SetLink(go);
    Frame(0.25f);
    EXPECT_GT(t->position().x, 0.0f);
    Destroy(go);  // goes at the end of this frame
    Frame(0.25f);
    // Still active, because tweens run earlier in the frame than the removal of destroyed objects.
    // The drop therefore comes one frame after the one that removes the object.
    EXPECT_TRUE(tw.IsActive());
    Frame(0.25f);  // the tweens see the dead link before writing anything
    EXPECT_FALSE(tw.IsActive());
    // A tween dropped through its link runs neither OnComplete nor OnKill, unlike one ended by
    // Kill.
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(kills, 0);
    EXPECT_EQ(engine().tweens().TotalActive(), 0);
    const float frozen = plain;
    Frame(0.25f);
    EXPECT_EQ(plain, frozen);
}

TEST_F(TweenEngineTest, LinkedTweenInsideASequenceStopsWritingButTheSequenceGoesOn) {
    GameObject* go = GameObject::Create("Part");
    float other = 0.0f;
    int completes = 0;
    Sequence s = Tween::Sequence();
    s.Append(DOLocalMoveX(go->transform(), 5.0f, 1.0f))
        .Join(Tween::To(&other, 1.0f, 1.0f))
        .OnComplete([&] { ++completes; });
    Frame(0.25f);
    Destroy(go);
    // Four frames of 0.25 s make up the full second. The object is gone after the second one, yet
    // the joined tween still reaches 1 and the sequence completes.
    Frame(0.25f);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_EQ(other, 1.0f);
    EXPECT_EQ(completes, 1);
}

TEST_F(TweenEngineTest, TransformShortcutsTargetTheirTransform) {
    GameObject* go = GameObject::Create("Box");
    Transform* t = go->transform();
    t->set_localPosition(Vector3(1, 2, 3));
    DOLocalMoveX(t, 5.0f, 1.0f).SetEase(Ease::Linear);
    DOScale(t, 3.0f, 1.0f).SetEase(Ease::Linear);
    EXPECT_TRUE(Tween::IsTweening(t));
    Frame(0.25f);
    t->set_localPosition(Vector3(t->localPosition().x, 7, 3));  // someone else moves y
    Frame(0.25f);
    // Halfway from 1 to 5 is 3. The y value written from outside stays at 7 because this tween
    // changes x alone; a tween writing the whole vector would put 2 back.
    EXPECT_NEAR(t->localPosition().x, 3.0f, 1e-4f);
    EXPECT_NEAR(t->localPosition().y, 7.0f, 1e-4f);
    EXPECT_NEAR(t->localScale().x, 2.0f, 1e-4f);
    EXPECT_NEAR(t->localScale().z, 2.0f, 1e-4f);
    // Both shortcuts use the transform as their target, so one call ends both and returns 2.
    EXPECT_EQ(Tween::Kill(t), 2);
    EXPECT_FALSE(Tween::IsTweening(t));
}

TEST_F(TweenEngineTest, MovesAndRotations) {
    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->set_position(Vector3(0, 10, 0));
    GameObject* go = GameObject::Create("Child");
    Transform* t = go->transform();
    // Passing false keeps the local position, so the child moves to (0, 10, 0) in world space, and
    // the world-space move below leaves its local y at 0.
    t->SetParent(parent->transform(), false);

    DOMove(t, Vector3(4, 10, 0), 1.0f).SetEase(Ease::Linear);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_NEAR(t->position().x, 2.0f, 1e-4f);
    EXPECT_NEAR(t->localPosition().y, 0.0f, 1e-4f);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_NEAR(t->position().x, 4.0f, 1e-4f);

    // Euler tweens turn each axis the short way: 350 -> 10 passes 0, not 180.
    t->set_localEulerAngles(Vector3(0, 350, 0));
    DOLocalRotate(t, Vector3(0, 10, 0), 1.0f).SetEase(Ease::Linear);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_NEAR(Quaternion::Angle(t->localRotation(), Quaternion::Euler(0, 0, 0)), 0.0f, 0.05f);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_NEAR(Quaternion::Angle(t->localRotation(), Quaternion::Euler(0, 10, 0)), 0.0f, 0.05f);

    // A relative euler tween turns by the angles given, here a full turn about z.
    t->set_localRotation(Quaternion::identity());
    // As an absolute target, 360 would be the same angle as the start and the short way would be
    // no turn at all. Relative, half the time gives 180 degrees.
    DOLocalRotate(t, Vector3(0, 0, 360), 1.0f).SetRelative().SetEase(Ease::Linear);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_NEAR(Quaternion::Angle(t->localRotation(), Quaternion::Euler(0, 0, 180)), 0.0f, 0.05f);
    Frame(0.25f);
    Frame(0.25f);

    const Quaternion target = Quaternion::Euler(0, 90, 0);
    // The full turn before this ended where it began, so the start is the identity rotation and
    // halfway to 90 degrees is 45.
    DORotateQuaternion(t, target, 1.0f).SetEase(Ease::Linear);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_NEAR(Quaternion::Angle(t->rotation(), Quaternion::Euler(0, 45, 0)), 0.0f, 0.05f);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_NEAR(Quaternion::Angle(t->rotation(), target), 0.0f, 0.05f);

    // Look at a point to the left, up in the parent's space.
    DOLookAt(t, t->position() + Vector3(-5, 0, 0), 0.5f);
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_NEAR(Vector3::Angle(t->forward(), Vector3(-1, 0, 0)), 0.0f, 0.1f);
}

TEST_F(TweenEngineTest, NullTransformMakesNoTween) {
    // The call returns a handle that is not active and registers nothing with the manager.
    EXPECT_FALSE(DOMove(nullptr, Vector3(1, 1, 1), 1.0f).IsActive());
    EXPECT_EQ(engine().tweens().TotalActive(), 0);
}

TEST_F(TweenEngineTest, TweensGoWithTheEngine) {
    float v = 0.0f;
    Tweener t = Tween::To(&v, 1.0f, 1.0f);
    engine_.reset();
    EXPECT_FALSE(t.IsActive());
    // Resetting the engine also ended its tweens, but the handle may still be used: a completing
    // kill then does nothing and leaves v at 0.
    t.Kill(true);
    EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace engine
