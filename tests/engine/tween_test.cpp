// The tween library on a hand-driven TweenManager (no engine): eases, timing, loops, completion and kill rules,
// sequences, clocks, text and counter tweens, and safety of handles and callbacks.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/tween/tween.h"

namespace engine {
namespace {

// The scope makes this manager the current one, which the static Tween functions use. It is
// declared after the manager so that it is destroyed first and never refers to a dead manager.
class TweenTest : public ::testing::Test {
protected:
    TweenManager manager;
    TweenManager::Scope scope{manager};

    // `n` updates of `dt` seconds on both clocks.
    void Step(float dt, int n = 1) {
        // Time passes only here, so a tween gets its first value at the first Step after it is
        // created, not when it is created.
        for (int i = 0; i < n; ++i) manager.Update(dt, dt);
    }
};

// ------------------------------------------------------------------ eases

TEST(TweenEase, EveryEaseStartsAtZeroAndEndsAtOne) {
    for (int i = 0; i < kEaseCount; ++i) {
        // The cast relies on the eases being numbered from 0 without gaps up to kEaseCount.
        const Ease e = static_cast<Ease>(i);
        EXPECT_NEAR(EvaluateEase(e, 0.0f), 0.0f, 1e-5f) << EaseName(e);
        EXPECT_NEAR(EvaluateEase(e, 1.0f), 1.0f, 1e-5f) << EaseName(e);
    }
}

TEST(TweenEase, NamesRoundTripAndUnknownNamesAreRejected) {
    for (int i = 0; i < kEaseCount; ++i) {
        const Ease e = static_cast<Ease>(i);
        EXPECT_EQ(EaseFromName(EaseName(e)), e);
    }
    // Lookup ignores case but needs the whole name: a longer name that merely begins like a known
    // ease is rejected, and so is an empty one.
    EXPECT_EQ(EaseFromName(std::string("outback")), Ease::OutBack);
    EXPECT_EQ(EaseFromName("INOUTBOUNCE"), Ease::InOutBounce);
    EXPECT_FALSE(EaseFromName("OutQuadratic").has_value());
    EXPECT_FALSE(EaseFromName("").has_value());
}

struct MidpointCase {
    Ease ease;
    float atHalf;  // progress at half the duration
};

// Takes the parameter through WithParamInterface because TweenTest already derives from Test;
// TestWithParam would bring in a second Test base.
class TweenEaseMidpoint : public TweenTest, public ::testing::WithParamInterface<MidpointCase> {};

TEST_P(TweenEaseMidpoint, FloatTweenFollowsTheEase) {
    float v = 10.0f;
    Tween::To(&v, 20.0f, 2.0f).SetEase(GetParam().ease);
    // Two steps of 0.5 s reach the middle of the 2 s tween. With InQuad the progress there is
    // 0.25, so v is 10 + 10 * 0.25 = 12.5.
    Step(0.5f, 2);
    EXPECT_NEAR(v, 10.0f + 10.0f * GetParam().atHalf, 1e-4f) << EaseName(GetParam().ease);
}

// The expected values come from the ease formulas at 0.5: OutCubic is 1 - 0.5^3 = 0.875, OutSine
// is sin(45 degrees), and InExpo is 2^-5 = 0.03125. InBack is negative, so that tween is at about
// 9.12, below its start value of 10.
INSTANTIATE_TEST_SUITE_P(Eases, TweenEaseMidpoint,
                         ::testing::Values(MidpointCase{Ease::Linear, 0.5f}, MidpointCase{Ease::InQuad, 0.25f},
                                           MidpointCase{Ease::OutQuad, 0.75f}, MidpointCase{Ease::InOutQuad, 0.5f},
                                           MidpointCase{Ease::InCubic, 0.125f},
                                           MidpointCase{Ease::OutCubic, 0.875f},
                                           MidpointCase{Ease::OutSine, 0.70710678f},
                                           MidpointCase{Ease::InExpo, 0.03125f},
                                           // 2.70158 * 0.125 - 1.70158 * 0.25: the back ease dips below 0 first
                                           MidpointCase{Ease::InBack, -0.0876975f},
                                           MidpointCase{Ease::OutBounce, 0.765625f}));

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    float v = 0.0f;
    Tween::To(&v, 1.0f, 1.0f);
    Step(0.5f);
    // OutQuad at half time is 1 - 0.5 * 0.5 = 0.75, where a linear tween would give 0.5.
    EXPECT_NEAR(v, 0.75f, 1e-5f);
}

TEST_F(TweenTest, AnimationCurveIsTheProgressOfTheElapsedFraction) {
    float v = 0.0f;
    Tween::To(&v, 100.0f, 1.0f).SetEase(AnimationCurve::EaseInOut(0, 0, 1, 1));
    Step(0.25f);
    // At a quarter of the time the curve gives 0.1875 - 0.03125 = 0.15625, so v is 15.625.
    EXPECT_NEAR(v, 100.0f * (3 * 0.0625f - 2 * 0.015625f), 1e-3f);  // 3t^2 - 2t^3
    // A curve that comes back to 0 leaves the value at its start when the tween ends.
    float w = 5.0f;
    // The curve's value is used directly as progress: 1 at the middle key puts w at the full 15,
    // and 0 at the last key brings it back to 5, although the tween is then over.
    Tween::To(&w, 15.0f, 1.0f).SetEase(AnimationCurve({Keyframe(0, 0), Keyframe(0.5f, 1), Keyframe(1, 0)}));
    Step(0.25f, 2);
    EXPECT_NEAR(w, 15.0f, 1e-3f);
    Step(0.25f, 2);
    EXPECT_NEAR(w, 5.0f, 1e-3f);
}

TEST_F(TweenTest, CurveWithoutKeysIsRefusedWithAnError) {
    LogCapture log;
    float v = 0.0f;
    // The refused call leaves the tween alive with its earlier settings, so a bad curve costs the
    // ease and not the animation.
    Tween::To(&v, 1.0f, 1.0f).SetEase(AnimationCurve());
    EXPECT_TRUE(log.Contains("no keys"));
    Step(0.5f);
    EXPECT_NEAR(v, 0.75f, 1e-5f);  // still the default ease
}

// ------------------------------------------------------------------ timing

TEST_F(TweenTest, StartValueIsReadAfterTheDelayAndOnStartRunsThen) {
    float v = 0.0f;
    int starts = 0;
    Tween::To(&v, 10.0f, 1.0f).SetEase(Ease::Linear).SetDelay(0.5f).OnStart([&] { ++starts; });
    v = 4.0f;  // set by the caller after creating the tween
    Step(0.25f);
    // During the delay the tween neither reads nor writes v, so values set by other code stay in
    // place.
    EXPECT_EQ(v, 4.0f);
    EXPECT_EQ(starts, 0);
    v = 6.0f;  // still waiting: this is where it starts
    Step(0.25f);
    EXPECT_EQ(starts, 1);
    // The second step uses up exactly the 0.5 s delay. The tween starts with no time left to play,
    // reads 6 as its start and is still there.
    EXPECT_NEAR(v, 6.0f, 1e-5f);
    Step(0.5f);
    // Half of the way from 6 to 10 is 8; a start value read at creation would have given 5.
    EXPECT_NEAR(v, 8.0f, 1e-4f);
    Step(0.5f);
    EXPECT_EQ(v, 10.0f);
    EXPECT_EQ(starts, 1);
}

TEST_F(TweenTest, TimeLeftOverFromTheDelayIsPlayed) {
    float v = 0.0f;
    Tween::To(&v, 1.0f, 1.0f).SetEase(Ease::Linear).SetDelay(0.3f);
    Step(0.5f);
    // Of the 0.5 s step, 0.3 s go to the delay and the remaining 0.2 s are played in the same
    // update, so a delay does not round up to whole frames.
    EXPECT_NEAR(v, 0.2f, 1e-5f);
}

TEST_F(TweenTest, CompletionRunsOnceInTheUpdateThatReachesTheEnd) {
    float v = 0.0f;
    int completes = 0;
    int kills = 0;
    Tweener t = Tween::To(&v, 8.0f, 1.0f).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
    Step(0.25f, 3);
    EXPECT_EQ(completes, 0);
    EXPECT_TRUE(t.IsActive());
    Step(0.25f);
    EXPECT_EQ(completes, 1);
    // Completion also ends the tween, so OnKill runs here as well, without any call to Kill.
    EXPECT_EQ(kills, 1);
    // Compared exactly because the last write is the end value itself, not an interpolated one
    // close to it.
    EXPECT_EQ(v, 8.0f);
    EXPECT_FALSE(t.IsActive());
    Step(0.25f, 4);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(manager.TotalActive(), 0);
}

TEST_F(TweenTest, ZeroDurationCompletesOnItsFirstUpdate) {
    float v = 1.0f;
    int completes = 0;
    Tween::To(&v, 3.0f, 0.0f).OnComplete([&] { ++completes; });
    // Even with no duration nothing is written at creation; the value and OnComplete wait for the
    // next update.
    EXPECT_EQ(v, 1.0f);
    Step(0.01f);
    EXPECT_EQ(v, 3.0f);
    EXPECT_EQ(completes, 1);
}

struct LoopCase {
    LoopType type;
    // Elapsed time in seconds since the tween was created, counted across all its loops.
    float at;
    float expected;
};

class TweenLoops : public TweenTest, public ::testing::WithParamInterface<LoopCase> {};

// Three linear loops of 1 s from 0 to 10.
TEST_P(TweenLoops, ValueAtTime) {
    float v = 0.0f;
    Tween::To(&v, 10.0f, 1.0f).SetEase(Ease::Linear).SetLoops(3, GetParam().type);
    // Adding 0.5 before the cast rounds to the nearest whole step count, so a quotient slightly
    // below an integer does not lose a step. For 1.25 s this gives 10 steps.
    const int steps = static_cast<int>(GetParam().at / 0.125f + 0.5f);
    Step(0.125f, steps);
    EXPECT_NEAR(v, GetParam().expected, 1e-4f) << "t = " << GetParam().at;
}

// At 1.25 s the second loop is a quarter through: Restart counts up from 0 again and gives 2.5,
// while Yoyo runs back from 10 and gives 7.5. At 3.5 s all three loops are over and both types
// stay at 10, since the third Yoyo loop runs forward.
INSTANTIATE_TEST_SUITE_P(
    Loops, TweenLoops,
    ::testing::Values(LoopCase{LoopType::Restart, 0.5f, 5.0f}, LoopCase{LoopType::Restart, 1.25f, 2.5f},
                      LoopCase{LoopType::Restart, 2.75f, 7.5f}, LoopCase{LoopType::Restart, 3.5f, 10.0f},
                      LoopCase{LoopType::Yoyo, 0.5f, 5.0f}, LoopCase{LoopType::Yoyo, 1.25f, 7.5f},
                      LoopCase{LoopType::Yoyo, 2.0f, 0.0f}, LoopCase{LoopType::Yoyo, 2.25f, 2.5f},
                      LoopCase{LoopType::Yoyo, 3.5f, 10.0f}));

TEST_F(TweenTest, RestartLoopsRunFromTheStartValueEachTimeAndCountSteps) {
    float v = 2.0f;
    int steps = 0;
    int completes = 0;
    Tween::To(&v, 4.0f, 1.0f)
        .SetEase(Ease::Linear)
        .SetLoops(2)
        .OnStepComplete([&] { ++steps; })
        .OnComplete([&] { ++completes; });
    Step(0.5f);
    v = 100.0f;  // someone else writes: the next loop still restarts from 2
    Step(0.75f);
    // 1.25 s in total is a quarter into the second loop: 2 + 2 * 0.25 = 2.5. The start value was
    // stored at the first start and is not read again.
    EXPECT_NEAR(v, 2.5f, 1e-4f);
    EXPECT_EQ(steps, 1);
    Step(1.0f);
    EXPECT_EQ(v, 4.0f);
    // OnStepComplete runs for the last loop too, so two loops give two steps and one completion.
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, InfiniteLoopsNeverCompleteAndCompleteEndsTheCurrentLoop) {
    float v = 0.0f;
    int completes = 0;
    Tweener t = Tween::To(&v, 1.0f, 0.5f).SetLoops(-1, LoopType::Yoyo).OnComplete([&] { ++completes; });
    Step(0.1f, 1000);
    EXPECT_TRUE(t.IsActive());
    // With endless loops the total duration is infinite, so code that divides by it or waits for
    // it has to handle that case.
    EXPECT_EQ(t.Duration(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(completes, 0);
    // An explicit Complete is accepted even though there is no last loop to jump to; it runs
    // OnComplete and ends the tween.
    t.Complete();
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(t.IsActive());
}

// ------------------------------------------------------------------ kill and control

TEST_F(TweenTest, KillWithoutCompletingLeavesTheValueAndSkipsOnComplete) {
    float v = 0.0f;
    int completes = 0;
    int kills = 0;
    Tweener t = Tween::To(&v, 1.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++completes; }).OnKill([&] {
        ++kills;
    });
    Step(0.5f);
    // OnKill runs on every explicit kill shown here, but OnComplete only when the tween is
    // completed, so cleanup that must follow both endings belongs in OnKill.
    t.Kill();
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(kills, 1);
    EXPECT_FALSE(t.IsActive());
    Step(0.5f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
}

TEST_F(TweenTest, KillCompletingJumpsToTheEndAndRunsOnCompleteOnce) {
    float v = 0.0f;
    int completes = 0;
    Tweener t = Tween::To(&v, 1.0f, 1.0f).SetLoops(3, LoopType::Yoyo).OnComplete([&] { ++completes; });
    Step(0.2f);
    t.Kill(true);
    // Yoyo loops go forward, back and forward, so an odd count ends at the target. With an even
    // count the jump would land on the start value.
    EXPECT_EQ(v, 1.0f);  // three loops end forward
    EXPECT_EQ(completes, 1);
    // The handle is already dead, so the second completing kill must not run OnComplete again.
    t.Kill(true);
    Step(1.0f);
    EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, KillCompletingADelayedTweenReadsItsStartFirst) {
    float v = 3.0f;
    int starts = 0;
    Tweener t = Tween::To(&v, 2.0f, 1.0f).SetRelative().SetDelay(5.0f).OnStart([&] { ++starts; });
    // The tween is still in its delay and has no start value yet. Completing it first performs the
    // start, which reads 3 and runs OnStart, and then writes 3 + 2 = 5.
    t.Kill(true);
    EXPECT_EQ(v, 5.0f);
    EXPECT_EQ(starts, 1);
}

TEST_F(TweenTest, KillByTargetStopsOnlyThatTargetsTweens) {
    float a = 0.0f;
    float b = 0.0f;
    int targetObject = 0;
    float c = 0.0f;
    Tween::To(&a, 1.0f, 1.0f);
    Tween::To(&b, 1.0f, 1.0f);
    // A tween made from a pointer has that pointer as its target. One made from a getter and a
    // setter has no address to be found by, so the target is set by hand.
    Tween::To([&] { return c; }, [&](float x) { c = x; }, 1.0f, 1.0f).SetTarget(&targetObject);
    EXPECT_TRUE(Tween::IsTweening(&a));
    EXPECT_TRUE(Tween::IsTweening(&targetObject));
    EXPECT_EQ(Tween::TotalPlaying(), 3);

    EXPECT_EQ(Tween::Kill(&a), 1);
    // Kill by target returns how many tweens it ended. With true it completes them first, which is
    // why c jumps to 1.
    EXPECT_EQ(Tween::Kill(&targetObject, true), 1);
    EXPECT_EQ(c, 1.0f);
    EXPECT_FALSE(Tween::IsTweening(&a));
    EXPECT_FALSE(Tween::IsTweening(&targetObject));
    EXPECT_TRUE(Tween::IsTweening(&b));
    Step(0.5f);
    // Killed before its first update, this tween never wrote anything.
    EXPECT_EQ(a, 0.0f);
    EXPECT_GT(b, 0.0f);
    EXPECT_EQ(Tween::KillAll(), 1);
    EXPECT_EQ(Tween::TotalPlaying(), 0);
}

TEST_F(TweenTest, PausePlayAndRestart) {
    float v = 0.0f;
    Tweener t = Tween::To(&v, 1.0f, 1.0f).SetEase(Ease::Linear);
    Step(0.25f);
    t.Pause();
    EXPECT_FALSE(t.IsPlaying());
    // A paused tween does not count as playing, but it is still active and can go on.
    EXPECT_EQ(Tween::TotalPlaying(), 0);
    Step(0.25f, 4);
    // The second that passes during the pause is not made up later: after Play the tween goes on
    // from 0.25.
    EXPECT_NEAR(v, 0.25f, 1e-5f);
    t.Play();
    Step(0.25f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    EXPECT_NEAR(t.Elapsed(), 0.5f, 1e-5f);
    EXPECT_NEAR(t.ElapsedPercentage(), 0.5f, 1e-5f);
    t.Restart();
    // Restart writes the start value at once, without waiting for an update.
    EXPECT_EQ(v, 0.0f);
    Step(0.25f);
    EXPECT_NEAR(v, 0.25f, 1e-5f);
}

TEST_F(TweenTest, AutoKillOffKeepsACompleteTweenThatCanRestart) {
    float v = 0.0f;
    // With automatic killing off, reaching the end leaves the tween in the manager with a working
    // handle. Someone then has to kill it, or it stays there.
    Tweener t = Tween::To(&v, 1.0f, 0.5f).SetEase(Ease::Linear).SetAutoKill(false);
    Step(0.5f);
    EXPECT_TRUE(t.IsActive());
    EXPECT_TRUE(t.IsComplete());
    // A tween that is complete but kept does not count as tweening its target.
    EXPECT_FALSE(Tween::IsTweening(&v));
    t.Restart();
    EXPECT_FALSE(t.IsComplete());
    Step(0.25f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
}

TEST_F(TweenTest, RelativeAndFrom) {
    float a = 5.0f;
    // The end becomes start + 2, so this one runs from 5 to 7.
    Tween::To(&a, 2.0f, 1.0f).SetRelative().SetEase(Ease::Linear);
    float b = 5.0f;
    // From swaps the ends: the tween starts at the given 1 and runs to 5, the value found at the
    // call. That value has to be read before the new one is written.
    Tween::To(&b, 1.0f, 1.0f).From().SetEase(Ease::Linear);
    EXPECT_EQ(b, 1.0f);  // From sends the value to the given one at once
    float c = 5.0f;
    // With true the given value is an offset from the current one: it starts at 5 + 3 = 8 and
    // returns to 5, passing 6.5 halfway.
    Tween::To(&c, 3.0f, 1.0f).From(true).SetEase(Ease::Linear);
    EXPECT_EQ(c, 8.0f);
    Step(0.5f);
    EXPECT_NEAR(a, 6.0f, 1e-5f);
    EXPECT_NEAR(b, 3.0f, 1e-5f);
    EXPECT_NEAR(c, 6.5f, 1e-5f);
    Step(0.5f);
    EXPECT_EQ(a, 7.0f);
    EXPECT_EQ(b, 5.0f);
    EXPECT_EQ(c, 5.0f);
}

// ------------------------------------------------------------------ clocks

TEST_F(TweenTest, GameClockTweensStandStillAtTimeScaleZeroWhileRealClockTweensRun) {
    float game = 0.0f;
    float real = 0.0f;
    float real2 = 0.0f;
    Tween::To(&game, 1.0f, 1.0f).SetEase(Ease::Linear);
    Tween::To(&real, 1.0f, 1.0f).SetEase(Ease::Linear).SetUpdate(Clock::Real);
    // The bool overload is a short form: true selects the real clock, as Clock::Real does in the
    // line above.
    Tween::To(&real2, 1.0f, 1.0f).SetEase(Ease::Linear).SetUpdate(true);
    int called = 0;
    Tween::DelayedCall(0.5f, [&] { ++called; }, Clock::Real);
    // Five updates give 0.625 s of real time and none of game time. The delayed call is due at 0.5
    // s on the real clock and so has run once.
    for (int i = 0; i < 5; ++i) manager.Update(0.0f, 0.125f);  // paused game: no game time passes
    EXPECT_EQ(game, 0.0f);
    EXPECT_NEAR(real, 0.625f, 1e-5f);
    EXPECT_NEAR(real2, 0.625f, 1e-5f);
    EXPECT_EQ(called, 1);
}

TEST_F(TweenTest, DelayedCallRunsOnceAndCanBeCancelled) {
    int a = 0;
    int b = 0;
    Tween::DelayedCall(1.0f, [&] { ++a; });
    // A delayed call is an ordinary tween handle, so Kill before its time cancels it.
    Tweener cancelled = Tween::DelayedCall(1.0f, [&] { ++b; });
    Step(0.5f);
    cancelled.Kill();
    Step(0.25f, 2);
    EXPECT_EQ(a, 1);
    Step(1.0f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
}

// ------------------------------------------------------------------ value types

TEST_F(TweenTest, GetterSetterTweensOfEveryValueType) {
    Vector2 v2(0, 0);
    Vector3 v3(0, 0, 0);
    Vector4 v4(0, 0, 0, 0);
    Color col(0, 0, 0, 0);
    int i = 0;
    Quaternion q = Quaternion::identity();
    // The lambdas capture by reference, so each variable must outlive its tween. The pair of
    // getter and setter decides which value type is tweened.
    Tween::To([&] { return v2; }, [&](Vector2 x) { v2 = x; }, Vector2(2, 4), 1.0f).SetEase(Ease::Linear);
    Tween::To([&] { return v3; }, [&](Vector3 x) { v3 = x; }, Vector3(2, 4, 6), 1.0f).SetEase(Ease::Linear);
    Tween::To([&] { return v4; }, [&](Vector4 x) { v4 = x; }, Vector4(2, 4, 6, 8), 1.0f).SetEase(Ease::Linear);
    Tween::To([&] { return col; }, [&](Color x) { col = x; }, Color(1, 0.5f, 0, 1), 1.0f).SetEase(Ease::Linear);
    Tween::To([&] { return i; }, [&](int x) { i = x; }, 10, 1.0f).SetEase(Ease::Linear);
    Tween::To([&] { return q; }, [&](Quaternion x) { q = x; }, Quaternion::Euler(0, 90, 0), 1.0f)
        .SetEase(Ease::Linear);
    Step(0.25f, 2);
    EXPECT_EQ(v2, Vector2(1, 2));
    EXPECT_EQ(v3, Vector3(1, 2, 3));
    EXPECT_EQ(v4, Vector4(1, 2, 3, 4));
    EXPECT_EQ(col, Color(0.5f, 0.25f, 0, 0.5f));
    // The int tween is interpolated between 0 and 10 like the others and hands whole numbers to
    // its setter.
    EXPECT_EQ(i, 5);
    EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 45, 0)), 0.0f, 0.1f);  // slerp: halfway round
    Step(0.5f);
    EXPECT_EQ(v3, Vector3(2, 4, 6));
    EXPECT_EQ(i, 10);
    EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 90, 0)), 0.0f, 0.1f);
}

TEST_F(TweenTest, ValueTweenOwnsItsValue) {
    std::vector<float> seen;
    // There is no getter: the tween keeps the value itself, starting from the given 10, and passes
    // it to the callback in each update.
    Tween::Float(10.0f, 0.0f, 1.0f, [&](float x) { seen.push_back(x); }).SetEase(Ease::Linear);
    Step(0.5f, 2);
    // Two updates make exactly two calls. The start value of 10 is not reported separately.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0], 5.0f, 1e-5f);
    EXPECT_EQ(seen[1], 0.0f);
}

TEST_F(TweenTest, MissingGetterOrSetterMakesNoTween) {
    LogCapture log;
    // An empty std::function is refused at creation with a logged error. The caller gets a dead
    // handle, not a tween that would throw when its getter is called.
    Tweener t = Tween::To(std::function<float()>(), [](float) {}, 1.0f, 1.0f);
    EXPECT_FALSE(t.IsActive());
    EXPECT_TRUE(log.Contains("missing"));
    EXPECT_FALSE(Tween::To(static_cast<float*>(nullptr), 1.0f, 1.0f).IsActive());
}

// ------------------------------------------------------------------ text

struct TextCase {
    const char* start;
    const char* end;
    float at;  // fraction of the 1 s linear tween
    const char* expected;
};

class TweenText : public TweenTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TweenText, Reveal) {
    std::string text = GetParam().start;
    Tween::To([&] { return text; }, [&](const std::string& s) { text = s; }, std::string(GetParam().end), 1.0f)
        .SetEase(Ease::Linear);
    // The duration is 1 s and the ease linear, so a single step of this many seconds is also the
    // fraction revealed.
    Step(GetParam().at);
    EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Text, TweenText,
    ::testing::Values(TextCase{"", "Hello", 0.4f, "He"}, TextCase{"", "Hello", 1.0f, "Hello"},
                      // a longer start text is overwritten, then erased
                      TextCase{"abcdef", "XY", 0.5f, "XYdef"}, TextCase{"abcdef", "XY", 1.0f, "XY"},
                      // tags are copied whole and closed after the revealed part
                      TextCase{"", "<color=#fff>ABCD</color>!", 0.4f, "<color=#fff>AB</color>"},
                      TextCase{"", "<b>AB</b><i>CD</i>", 0.5f, "<b>AB</b><i></i>"},
                      TextCase{"", "<color=#fff>ABCD</color>!", 1.0f, "<color=#fff>ABCD</color>!"},
                      // a tag that is never closed is copied as it is
                      TextCase{"", "<size=40>AB", 0.5f, "<size=40>A"},
                      // a lone '<' is an ordinary character
                      TextCase{"", "a<b", 0.7f, "a<"},
                      // characters, not bytes
                      TextCase{"", "\xC3\xA9t\xC3\xA9", 0.7f, "\xC3\xA9t"}));

TEST_F(TweenTest, PlainTextOptionRevealsTagsAsCharacters) {
    std::string text;
    Tween::ToText([&] { return text; }, [&](const std::string& s) { text = s; }, "<b>x", 1.0f,
                  TextOptions{.richText = false})
        .SetEase(Ease::Linear);
    Step(0.5f);
    // With rich text off all four characters count, so half of them is two and the tag is cut in
    // the middle.
    EXPECT_EQ(text, "<b");
}

TEST_F(TweenTest, ScrambleShowsRandomDigitsForUnrevealedCharacters) {
    std::string text = "old";
    std::vector<std::string> frames;
    Tween::ToText([&] { return text; },
                  [&](const std::string& s) {
                      text = s;
                      frames.push_back(s);
                  },
                  "<color=#0f0>12345</color>", 1.0f, TextOptions{.scramble = ScrambleMode::Numerals})
        .SetEase(Ease::Linear);
    Step(0.4f);
    // The setter runs once per update, so this frame is the one for 0.4 s.
    ASSERT_EQ(frames.size(), 1u);
    const std::string prefix = "<color=#0f0>12</color>";
    // ASSERT is needed here: substr in the next lines throws if the text is shorter than the
    // prefix.
    ASSERT_EQ(frames[0].substr(0, prefix.size()), prefix);
    const std::string tail = frames[0].substr(prefix.size());
    // Two of five visible characters are revealed and the other three are random digits, placed
    // after the closing tag. Nothing of the old text shows through.
    ASSERT_EQ(tail.size(), 3u);
    // The cast matters because isdigit has undefined behaviour for negative values, which a plain
    // char can hold.
    for (char ch : tail) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(ch))) << frames[0];
    Step(0.6f);
    EXPECT_EQ(text, "<color=#0f0>12345</color>");
}

TEST_F(TweenTest, ScrambleWithAllCharactersUsesLettersAndDigits) {
    std::string text;
    Tween::ToText([&] { return text; }, [&](const std::string& s) { text = s; }, "abcdefghijklmnopqrstuvwxyz", 1.0f,
                  TextOptions{.scramble = ScrambleMode::All})
        .SetEase(Ease::Linear);
    // One hundredth of 26 characters is less than one, so nothing is revealed and every character
    // seen is a scrambled one.
    Step(0.01f);
    ASSERT_EQ(text.size(), 26u);
    for (char ch : text) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)));
}

struct CounterCase {
    int from;
    int to;
    // Whether groups of three digits are separated by commas.
    bool thousands;
    float at;
    const char* expected;
};

class TweenCounter : public TweenTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(TweenCounter, WritesWholeNumbers) {
    const CounterCase& c = GetParam();
    std::string text;
    Tween::Counter(c.from, c.to, 1.0f, [&](const std::string& s) { text = s; }, CounterOptions{.thousands = c.thousands})
        .SetEase(Ease::Linear);
    Step(c.at);
    EXPECT_EQ(text, c.expected);
}

// A separator appears only from 1,000 up, so 500 looks the same with the option on. A minus sign
// stands before the first group, as in "-5,000", and counting down from 100 gives 25 at three
// quarters.
INSTANTIATE_TEST_SUITE_P(Counter, TweenCounter,
                         ::testing::Values(CounterCase{0, 1000, false, 0.5f, "500"},
                                           CounterCase{0, 1234567, true, 1.0f, "1,234,567"},
                                           CounterCase{0, 2000, true, 0.25f, "500"},
                                           CounterCase{0, 12000, true, 0.5f, "6,000"},
                                           CounterCase{0, -5000, true, 1.0f, "-5,000"},
                                           CounterCase{100, 0, false, 0.75f, "25"}));

// ------------------------------------------------------------------ sequences

TEST_F(TweenTest, SequencePlacesTweensAndCallbacksOnItsTimeline) {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
    std::vector<std::string> events;
    Sequence s = Tween::Sequence();
    // Append adds at the current end, Join starts together with the tween appended before it, and
    // Insert uses an absolute time and moves nothing else.
    s.Append(Tween::To(&a, 1.0f, 1.0f).SetEase(Ease::Linear))                // 0 .. 1
        .Join(Tween::To(&b, 1.0f, 0.5f).SetEase(Ease::Linear))               // 0 .. 0.5
        .AppendInterval(0.5f)                                                // 1 .. 1.5
        .AppendCallback([&] { events.push_back("callback"); })               // 1.5
        .Append(Tween::To(&c, 1.0f, 1.0f).SetEase(Ease::Linear))             // 1.5 .. 2.5
        .Insert(0.25f, Tween::To(&d, 1.0f, 0.5f).SetEase(Ease::Linear))      // 0.25 .. 0.75
        .OnComplete([&] { events.push_back("complete"); });
    // The duration is where the last piece ends, so joined and inserted tweens lying inside it add
    // nothing.
    EXPECT_FLOAT_EQ(s.Duration(), 2.5f);
    EXPECT_EQ(Tween::TotalPlaying(), 1);  // the nested tweens do not run on their own

    Step(0.25f);  // 0.25
    EXPECT_NEAR(a, 0.25f, 1e-5f);
    EXPECT_NEAR(b, 0.5f, 1e-5f);
    // The playhead stands exactly on this tween's start, so it has begun with no time played.
    EXPECT_EQ(d, 0.0f);
    Step(0.25f);  // 0.5
    EXPECT_EQ(b, 1.0f);
    EXPECT_NEAR(d, 0.5f, 1e-5f);
    // This step passes the ends of a and d in one go; each still has to finish exactly on its end
    // value.
    Step(0.75f);  // 1.25
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(d, 1.0f);
    EXPECT_TRUE(events.empty());
    Step(0.25f);  // 1.5
    EXPECT_EQ(events, std::vector<std::string>{"callback"});
    // The callback and the start of c share the time 1.5: the callback has run, and c is at its
    // start value.
    EXPECT_EQ(c, 0.0f);
    Step(0.5f);  // 2.0
    EXPECT_NEAR(c, 0.5f, 1e-5f);
    Step(0.5f);  // 2.5
    EXPECT_EQ(c, 1.0f);
    // The sequence's own OnComplete comes after everything on its timeline.
    EXPECT_EQ(events, (std::vector<std::string>{"callback", "complete"}));
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(manager.TotalActive(), 0);
}

TEST_F(TweenTest, PrependAndPrependIntervalMoveTheTimelineLater) {
    float a = 0.0f;
    float b = 0.0f;
    Sequence s = Tween::Sequence();
    // Each prepended piece pushes the existing ones later. First a moves to 0.5 .. 1.5 behind b,
    // then the interval moves both by another 0.5 s, giving b 0.5 .. 1 and a 1 .. 2.
    s.Append(Tween::To(&a, 1.0f, 1.0f).SetEase(Ease::Linear))
        .Prepend(Tween::To(&b, 1.0f, 0.5f).SetEase(Ease::Linear))
        .PrependInterval(0.5f);
    EXPECT_FLOAT_EQ(s.Duration(), 2.0f);
    Step(0.75f);
    EXPECT_NEAR(b, 0.5f, 1e-5f);
    EXPECT_EQ(a, 0.0f);
    Step(0.75f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_NEAR(a, 0.5f, 1e-5f);
}

TEST_F(TweenTest, NestedTweensReadStartsWhenReachedAndRestartLoopsReturnToThem) {
    // One value animated 0 -> 1 -> 2 -> 3 by three appended tweens, looping: each piece starts where the one
    // before ended, and every loop starts again from the value the first piece read.
    float time = 0.0f;
    Sequence s = Tween::Sequence();
    // The pieces must not read their start at creation, when time is 0 for all three; the second
    // piece would then run from 0 to 2 and give 1 instead of 1.5.
    for (int k = 1; k <= 3; ++k) s.Append(Tween::To(&time, static_cast<float>(k), 1.0f).SetEase(Ease::Linear));
    s.SetLoops(-1);
    Step(0.5f);
    EXPECT_NEAR(time, 0.5f, 1e-5f);
    Step(1.0f);
    EXPECT_NEAR(time, 1.5f, 1e-5f);
    Step(1.0f);
    EXPECT_NEAR(time, 2.5f, 1e-5f);
    Step(1.0f);  // 3.5 s: second loop
    // 3.5 s is 0.5 s into the second loop. The variable was at 3, so the value must have been
    // reset to the 0 read in the first loop.
    EXPECT_NEAR(time, 0.5f, 1e-4f);
    Step(1.0f);
    EXPECT_NEAR(time, 1.5f, 1e-4f);
    s.Kill();
    // Killing the sequence also removes its three nested tweens, which otherwise would stay behind
    // with no one to run them.
    EXPECT_EQ(manager.TotalActive(), 0);
}

TEST_F(TweenTest, YoyoSequencePlaysItsTimelineBack) {
    float v = 0.0f;
    int calls = 0;
    Sequence s = Tween::Sequence();
    s.Append(Tween::To(&v, 1.0f, 1.0f).SetEase(Ease::Linear))
        .InsertCallback(0.5f, [&] { ++calls; })
        .SetLoops(2, LoopType::Yoyo);
    Step(0.75f);
    EXPECT_NEAR(v, 0.75f, 1e-5f);
    EXPECT_EQ(calls, 1);
    Step(0.5f);  // 1.25: back at 0.75 of the timeline
    // The second loop mirrors the timeline: at 1.25 s the position is 2 - 1.25 = 0.75.
    EXPECT_NEAR(v, 0.75f, 1e-5f);
    Step(0.5f);  // passes the callback going back
    EXPECT_NEAR(v, 0.25f, 1e-5f);
    // Callbacks run in both directions, once for each time the playhead passes them. An action
    // that may happen only once has to guard against this.
    EXPECT_EQ(calls, 2);
    // The total reaches 2.25 s, past the 2 s of both loops, so the value ends exactly at the start
    // of the timeline.
    Step(0.5f);
    EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, YoyoSequenceRunsBackThroughALoopingNestedSequence) {
    // The inner sequence plays its 0.5 s tween twice (restart); the outer one plays that forward, then back.
    float v = 0.0f;
    Sequence inner = Tween::Sequence();
    inner.Append(Tween::To(&v, 1.0f, 0.5f).SetEase(Ease::Linear)).SetLoops(2);
    Sequence outer = Tween::Sequence();
    outer.Append(inner).SetLoops(2, LoopType::Yoyo);
    // False leaves out the outer sequence's own loops. The inner loops still count, since they
    // take up room on the timeline: 2 * 0.5 s = 1 s.
    EXPECT_FLOAT_EQ(outer.Duration(false), 1.0f);
    Step(0.125f, 7);  // 0.875: second inner loop, 0.375 in
    EXPECT_NEAR(v, 0.75f, 1e-5f);
    // Two loops of 1 s mirror at 1 s, so 1.125 s maps to 0.875 on the outer timeline. That is
    // 0.375 s into the second inner loop, and 0.375 / 0.5 gives 0.75.
    Step(0.125f, 2);  // 1.125: going back, second inner loop at 0.375
    EXPECT_NEAR(v, 0.75f, 1e-5f);
    Step(0.125f, 4);  // 1.625: going back into the first inner loop, at 0.375
    EXPECT_NEAR(v, 0.75f, 1e-5f);
    Step(0.125f, 3);  // 2.0: back at the very start
    EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(outer.IsActive());
}

TEST_F(TweenTest, SequenceWithDelayAndNestedSequence) {
    float a = 0.0f;
    float b = 0.0f;
    Sequence inner = Tween::Sequence();
    inner.Append(Tween::To(&b, 1.0f, 0.5f).SetEase(Ease::Linear));
    Sequence outer = Tween::Sequence();
    // The delay shifts the whole sequence, so a runs from 1 to 1.5 s and the inner sequence from
    // 1.5 to 2 s.
    outer.Append(Tween::To(&a, 1.0f, 0.5f).SetEase(Ease::Linear)).Append(inner).SetDelay(1.0f);
    Step(1.0f);
    EXPECT_EQ(a, 0.0f);
    Step(0.5f);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 0.0f);
    Step(0.25f);
    EXPECT_NEAR(b, 0.5f, 1e-5f);
    Step(0.25f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_FALSE(outer.IsActive());
    // A nested sequence ends together with the outer one, so its handle is dead too.
    EXPECT_FALSE(inner.IsActive());
}

TEST_F(TweenTest, KillingASequenceKillsItsTweensAndCompletingItFinishesThem) {
    float a = 0.0f;
    float b = 0.0f;
    int bCompletes = 0;
    int calls = 0;
    Sequence s = Tween::Sequence();
    Tweener ta = Tween::To(&a, 1.0f, 1.0f);
    s.Append(ta).Append(Tween::To(&b, 1.0f, 1.0f).OnComplete([&] { ++bCompletes; })).AppendCallback([&] { ++calls; });
    Step(0.5f);
    // At 0.5 s the second tween and the callback have not been reached. Complete still plays them
    // to the end, including the nested OnComplete and the callback, each once.
    s.Complete();
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(bCompletes, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ta.IsActive());

    float c = 0.0f;
    Sequence s2 = Tween::Sequence();
    Tweener tc = Tween::To(&c, 1.0f, 1.0f).SetEase(Ease::Linear);
    s2.Append(tc);
    Step(0.5f);
    s2.Kill();
    EXPECT_FALSE(tc.IsActive());
    Step(0.5f);
    // A plain kill leaves c where it was, and the later step shows that the nested tween does not
    // go on by itself once its sequence is gone.
    EXPECT_NEAR(c, 0.5f, 1e-5f);
}

TEST_F(TweenTest, SequenceMisuseIsRefusedWithAnError) {
    LogCapture log;
    float a = 0.0f;
    Sequence s = Tween::Sequence();
    Tweener t = Tween::To(&a, 1.0f, 1.0f);
    s.Append(t);
    // Nested tweens are controlled through their sequence.
    t.Kill();
    // The refused Kill changes nothing: killing a nested tween directly would leave a gap in the
    // sequence.
    EXPECT_TRUE(t.IsActive());
    EXPECT_TRUE(log.Contains("inside a sequence"));
    // The same tween cannot go in twice, nor a sequence into itself.
    s.Append(t);
    EXPECT_TRUE(log.Contains("already inside a sequence"));
    s.Append(s);
    EXPECT_TRUE(log.Contains("cannot contain itself"));
    // A tween that already runs on its own cannot be adopted, and a started sequence is closed.
    float b = 0.0f;
    Tweener running = Tween::To(&b, 1.0f, 1.0f);
    // This step starts both the sequence and the free tween, which sets up the two refusals below.
    Step(0.1f);
    s.Append(running);
    EXPECT_TRUE(log.Contains("can no longer be changed"));
    // The first sequence is already closed and refuses any addition, so a new one is needed to get
    // as far as the check on the tween itself.
    Sequence s2 = Tween::Sequence();
    s2.Append(running);
    EXPECT_TRUE(log.Contains("already started"));
    // None of the refused calls altered the timeline: it still holds the one tween of 1 s.
    EXPECT_FLOAT_EQ(s.Duration(), 1.0f);
}

// ------------------------------------------------------------------ safety

TEST_F(TweenTest, DeadHandlesDoNothing) {
    float v = 0.0f;
    Tweener t = Tween::To(&v, 1.0f, 0.1f);
    Step(0.2f);
    ASSERT_FALSE(t.IsActive());
    // The slot is reused by a new tween; the old handle must not reach it.
    float w = 0.0f;
    Tweener fresh = Tween::To(&w, 1.0f, 1.0f).SetEase(Ease::Linear);
    t.Kill();
    t.Pause();
    // Setters on a dead handle return a handle, so a chain can run through without checks. The
    // callback given here must not be attached to anything.
    t.SetDelay(5.0f).SetEase(Ease::InQuad).OnComplete([] { FAIL(); });
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_EQ(t.Elapsed(), 0.0f);
    Step(0.5f);
    // Linear progress without delay gives 0.5. Had the old handle reached the new tween, the 5 s
    // delay would have kept w at 0.
    EXPECT_NEAR(w, 0.5f, 1e-5f);
    EXPECT_TRUE(fresh.IsActive());
    EXPECT_FALSE(Tweener().IsActive());
}

TEST(TweenManagerLifetime, HandlesOutliveTheirManager) {
    // Declared outside the block so that the handle is still there after the manager is destroyed.
    // The test has a manager of its own because the fixture's lives until the end of the test.
    Tweener t;
    float v = 0.0f;
    {
        TweenManager m;
        TweenManager::Scope use(m);
        t = Tween::To(&v, 1.0f, 1.0f);
        EXPECT_TRUE(t.IsActive());
    }
    EXPECT_FALSE(t.IsActive());
    // With the manager gone, a completing kill must do nothing: v keeps 0 instead of jumping to 1.
    t.Kill(true);
    EXPECT_EQ(v, 0.0f);
}

TEST_F(TweenTest, TweensCreatedDuringAnUpdateStartWithTheNextOne) {
    float a = 0.0f;
    float b = 0.0f;
    Tween::To(&a, 1.0f, 0.5f).OnComplete([&] { Tween::To(&b, 1.0f, 1.0f).SetEase(Ease::Linear); });
    Step(0.5f);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 0.0f);  // created in this update: not advanced yet
    // The new tween gets only the time of updates that begin after its creation, so b is at 0.25
    // and not at 0.75.
    Step(0.25f);
    EXPECT_NEAR(b, 0.25f, 1e-5f);
}

TEST_F(TweenTest, CallbacksMayKillCompleteAndCreateTweens) {
    // Kills itself from its own update action.
    float a = 0.0f;
    int aUpdates = 0;
    // The handle exists before the tween so that the lambda can capture it by reference; it is
    // assigned before the first update runs the action.
    Tweener ta;
    ta = Tween::To(&a, 1.0f, 1.0f).OnUpdate([&] {
        ++aUpdates;
        ta.Kill();
    });
    // Completes itself from its update action: completion still runs once.
    float b = 0.0f;
    int bCompletes = 0;
    Tweener tb;
    // Complete is called from inside the tween's own update, so the code after the action must not
    // treat the tween as still running, or OnComplete would run twice.
    tb = Tween::To(&b, 1.0f, 1.0f).OnUpdate([&] { tb.Complete(); }).OnComplete([&] { ++bCompletes; });
    // Kills another tween (and everything else) from its completion, and makes many new ones.
    float c = 0.0f;
    float d = 0.0f;
    // Sized once and not resized afterwards, because the tweens hold pointers to its elements.
    std::vector<float> spawned(200, 0.0f);
    // This runs while the manager is going through its tweens. KillAll empties the list under it
    // and the 200 creations can make its storage grow, so the manager may hold no reference to a
    // tween across a callback.
    Tween::To(&c, 1.0f, 0.1f).OnComplete([&] {
        Tween::KillAll();
        for (float& f : spawned) Tween::To(&f, 1.0f, 1.0f);
    });
    Tween::To(&d, 1.0f, 1.0f);
    Step(0.1f);
    EXPECT_EQ(aUpdates, 1);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(bCompletes, 1);
    EXPECT_EQ(c, 1.0f);
    EXPECT_FALSE(Tween::IsTweening(&d));
    // Exactly the new ones are left: a and d were killed, while b and c completed.
    EXPECT_EQ(Tween::TotalPlaying(), 200);
    Step(0.5f);
    EXPECT_EQ(aUpdates, 1);
    EXPECT_EQ(bCompletes, 1);
    EXPECT_GT(spawned.back(), 0.0f);
}

TEST_F(TweenTest, KillFromOnKillAndClearRunsNoCallbacks) {
    float a = 0.0f;
    float b = 0.0f;
    Tweener tb = Tween::To(&b, 1.0f, 1.0f);
    // The callback kills a tween that the same KillAll also covers. Whichever goes first, each
    // must be ended and counted once, so the result is 2.
    Tween::To(&a, 1.0f, 1.0f).OnKill([&] { tb.Kill(); });
    EXPECT_EQ(Tween::KillAll(), 2);
    EXPECT_EQ(manager.TotalActive(), 0);

    int calls = 0;
    Tween::To(&a, 1.0f, 1.0f).OnKill([&] { ++calls; }).OnComplete([&] { ++calls; });
    // Unlike KillAll, Clear drops the tweens without running OnKill or OnComplete.
    manager.Clear();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(manager.TotalActive(), 0);
}

}  // namespace
}  // namespace engine
