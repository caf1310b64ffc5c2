// Tweens: values animated over time (interface motion, fades, camera moves, counting numbers).
//
//     Tween::To(&speed, 10.0f, 0.5f).SetEase(Ease::OutBack).OnComplete([this] { Ready(); });
//     DOLocalMove(panel, {0, 50, 0}, 0.3f).SetDelay(0.2f).SetRelative();     // transform_tweens.h
//     Sequence s = Tween::Sequence();
//     s.Append(fadeIn).Join(slide).AppendInterval(1.0f).AppendCallback([] { ... }).SetLoops(-1);
//
// The model
//   * A tween has a duration, an ease (default OutQuad), a delay, a loop count (1; -1 = forever) and loop type
//     (Restart: every loop runs from the start value; Yoyo: every second loop runs back), and a clock (Game by
//     default: scaled by the time scale and frozen at time scale 0; Real: advances whatever the time scale).
//   * Start values are read when the tween starts playing, i.e. at its first update after the delay, not when it
//     is created. Whatever the caller sets right after creating a tween is where it starts. `SetRelative()` makes
//     the end value an offset from that start. `From()` is the exception: it reads the current value at once (as
//     the end), sends the target to the given value at once and animates back from there.
//   * Callbacks, in the order they run within one update: OnStart (once, when the tween starts playing after its
//     delay), OnUpdate (every update while playing), OnStepComplete (at the end of each loop), OnComplete (once,
//     in the update in which the last loop ends), OnKill (when the tween goes, for whatever reason but a dead
//     link). Each setter replaces the earlier action of the same kind.
//   * Once complete, a tween is killed (handles read inactive) unless `SetAutoKill(false)` keeps it around, in
//     which case it sits at its end until killed or restarted.
//   * `Kill(false)` stops a tween where it is: OnComplete does not run (OnKill does). `Kill(true)` / `Complete()`
//     jump to the end value and run OnComplete; Kill(true) then kills, Complete() kills unless SetAutoKill(false).
//     A tween set to loop forever completes at the end of its current loop.
//   * `SetLink(object)`: once the object is destroyed the tween is dropped at its next update, before it writes
//     anything, and none of its callbacks run any more (they would most likely reach into the dead object).
//     The transform shortcuts set the link (and the target) to the transform themselves.
//   * Targets: `SetTarget(p)` tags a tween so that `Tween::Kill(p)` / `Tween::IsTweening(p)` find it. Float
//     tweens on a `float*` are tagged with that pointer. Tweens inside a sequence are left to their sequence.
//
// Sequences
//   A sequence is itself a tween (delay, loops, clock, callbacks, kill) whose timeline drives the tweens placed in
//   it; those are no longer updated on their own and their own clock and pause state are ignored. A tween's span
//   in the timeline is its delay plus its duration times its loops (a tween set to loop forever counts one loop
//   inside a sequence), taken when it is added: set delay, duration and loops first. A nested tween reads its start
//   values when the timeline first reaches it, so a tween appended after another tween of the same value starts
//   where that one ended. On a Restart loop the nested tweens go back to the start values they read the first
//   time. A sequence's own timeline runs linearly (eases belong to the tweens inside). Nested tweens belong to
//   their sequence: Kill / Complete / Pause / Play / Restart on them are refused (with an error line); kill or
//   complete the sequence instead. A sequence that has started playing, or that sits inside another sequence, can
//   no longer be changed.
//
// Updating
//   The engine updates its manager once per frame, after the scheduler and before LateUpdate:
//   `engine.tweens().Update(gameDeltaSeconds, realDeltaSeconds)`. Tweens created during an update (for example
//   in an OnComplete action) are not advanced in that update: they start with the next one. A tween's first update
//   (after its delay) already plays that frame's time; a zero-length tween completes in it. Killing, completing
//   or creating tweens from inside any callback is safe. Updating running float tweens allocates nothing: tween
//   records live in contiguous pools that are reused, and callbacks are stored once, at creation.
//
// Handles (`Tweener`, `Sequence`) are small values, cheap to copy. Every call on a handle whose tween is gone
// (complete, killed, or its manager destroyed) does nothing; IsActive() is then false.
//
// Tests can use a manager without an engine: `TweenManager m; TweenManager::Scope use(m);` makes `Tween::...`
// create tweens in `m`, which the test then updates by hand.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/math/animation_curve.h"
#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/time/time.h"
#include "engine/tween/ease.h"

namespace engine {

class Object;
class TweenManager;
class Tweener;
class Sequence;

enum class LoopType : std::uint8_t { Restart, Yoyo };

// Identifies one tween in one manager. Plain data; a handle holds one.
struct TweenId {
    std::uint32_t manager = 0;
    std::uint32_t slot = 0;
    std::uint64_t serial = 0;  // 0: no tween
    friend bool operator==(const TweenId&, const TweenId&) = default;
};

namespace detail {

// The operations behind the handles (implemented in tween_manager.cpp). Not for game code.
struct TweenOps {
    static bool IsActive(const TweenId& id);
    static bool IsPlaying(const TweenId& id);
    static bool IsComplete(const TweenId& id);
    static float Elapsed(const TweenId& id, bool includeLoops);
    static float ElapsedPercentage(const TweenId& id, bool includeLoops);
    static float Duration(const TweenId& id, bool includeLoops);
    static float Delay(const TweenId& id);
    static int CompletedLoops(const TweenId& id);
    static int Loops(const TweenId& id);
    static const void* Target(const TweenId& id);

    static void SetEase(const TweenId& id, Ease e);
    static void SetEaseCurve(const TweenId& id, const AnimationCurve& curve);
    static void SetDelay(const TweenId& id, float seconds);
    static void SetLoops(const TweenId& id, int loops, LoopType type);
    static void SetClock(const TweenId& id, Clock clock);
    static void SetTarget(const TweenId& id, const void* target);
    static void SetLink(const TweenId& id, const Object* object);
    static void SetRelative(const TweenId& id, bool relative);
    static void SetAutoKill(const TweenId& id, bool autoKill);
    static void From(const TweenId& id, bool relative);
    enum class Callback { Start, Update, StepComplete, Complete, Kill };
    static void SetCallback(const TweenId& id, Callback which, std::function<void()> fn);

    static void Kill(const TweenId& id, bool complete);
    static void Complete(const TweenId& id);
    static void Pause(const TweenId& id);
    static void Play(const TweenId& id);
    static void Restart(const TweenId& id, bool includeDelay);

    // Sequence building. `at` < 0 on Insert means "at the end".
    static void SeqInsert(const TweenId& seq, const TweenId& child, int mode, float at);
    static void SeqInterval(const TweenId& seq, float seconds, bool prepend);
    static void SeqCallback(const TweenId& seq, float at, bool append, std::function<void()> fn);
};

// The value plumbing of a getter/setter tween. Implementations: ValueTrack<T> below, the text tracks, the
// transform shortcuts.
class TweenTrack {
public:
    virtual ~TweenTrack() = default;
    // Reads the start value (if the track has a getter) and resolves the end: relative = start + end.
    virtual void Start(bool relative) = 0;
    // Turns the track into a "from" track: end = the current value, start = the given value (plus the current
    // value when relative); writes the start value. A track with a fixed start swaps start and end.
    virtual void From(bool relative) = 0;
    // Writes the value at `progress` (eased; 0 = start, 1 = end, may leave [0, 1]).
    virtual void Apply(float progress) = 0;
};

// Interpolation per value type (unclamped, so overshooting eases overshoot).
template <class T>
struct TweenValue;
template <>
struct TweenValue<float> {
    static float Lerp(float a, float b, float p) { return a + (b - a) * p; }
    static float Add(float a, float b) { return a + b; }
};
template <>
struct TweenValue<int> {
    // Rounds to the nearest integer (halves away from zero).
    static int Lerp(int a, int b, float p);
    static int Add(int a, int b) { return a + b; }
};
// Vectors and colours: their own unclamped lerp, and + for relative ends.
template <class T>
struct LerpUnclampedValue {
    static T Lerp(const T& a, const T& b, float p) { return T::LerpUnclamped(a, b, p); }
    static T Add(const T& a, const T& b) { return a + b; }
};
template <>
struct TweenValue<Vector2> : LerpUnclampedValue<Vector2> {};
template <>
struct TweenValue<Vector3> : LerpUnclampedValue<Vector3> {};
template <>
struct TweenValue<Vector4> : LerpUnclampedValue<Vector4> {};
template <>
struct TweenValue<Color> : LerpUnclampedValue<Color> {};
template <>
struct TweenValue<Quaternion> {
    // Spherical interpolation along the shorter arc.
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float p) {
        return Quaternion::SlerpUnclamped(a, b, p);
    }
    // A relative rotation turns further from the start: end = start * value.
    static Quaternion Add(const Quaternion& a, const Quaternion& b) { return a * b; }
};

template <class T>
inline constexpr bool kTweenable = std::is_same_v<T, float> || std::is_same_v<T, int> ||
                                   std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> ||
                                   std::is_same_v<T, Vector4> || std::is_same_v<T, Color> ||
                                   std::is_same_v<T, Quaternion>;

template <class T>
class ValueTrack final : public TweenTrack {
public:
    // Start read from `get` when the tween starts.
    ValueTrack(std::function<T()> get, std::function<void(T)> set, T end)
        : get_(std::move(get)), set_(std::move(set)), end_(end) {}
    // Fixed start (no getter).
    ValueTrack(T start, T end, std::function<void(T)> set) : set_(std::move(set)), start_(start), end_(end) {}

    void Start(bool relative) override {
        if (get_) start_ = get_();
        if (relative) end_ = TweenValue<T>::Add(start_, end_);
    }
    void From(bool relative) override {
        if (get_) {
            const T current = get_();
            start_ = relative ? TweenValue<T>::Add(current, end_) : end_;
            end_ = current;
        } else {
            std::swap(start_, end_);
        }
        set_(start_);
    }
    void Apply(float progress) override { set_(TweenValue<T>::Lerp(start_, end_, progress)); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
    T start_{};
    T end_{};
};

template <class G>
using GetterValue = std::remove_cvref_t<std::invoke_result_t<G&>>;

}  // namespace detail

// The controls shared by single tweens and sequences. Every setter returns the handle for chaining.
template <class Self>
class TweenControls {
public:
    // ---- state
    bool IsActive() const { return detail::TweenOps::IsActive(id_); }
    // Active, not paused and not complete (a tween waiting out its delay counts as playing).
    bool IsPlaying() const { return detail::TweenOps::IsPlaying(id_); }
    // Only a tween kept by SetAutoKill(false), or one inside a sequence, can be seen complete.
    bool IsComplete() const { return detail::TweenOps::IsComplete(id_); }
    // Seconds played since the delay ended (all loops, or only the current loop).
    float Elapsed(bool includeLoops = true) const { return detail::TweenOps::Elapsed(id_, includeLoops); }
    // Elapsed / Duration; for a tween that loops forever with includeLoops, the fraction of the current loop.
    float ElapsedPercentage(bool includeLoops = true) const {
        return detail::TweenOps::ElapsedPercentage(id_, includeLoops);
    }
    // One loop, or all loops (infinity for a tween that loops forever). The delay is not included.
    float Duration(bool includeLoops = true) const { return detail::TweenOps::Duration(id_, includeLoops); }
    float Delay() const { return detail::TweenOps::Delay(id_); }
    int CompletedLoops() const { return detail::TweenOps::CompletedLoops(id_); }
    int Loops() const { return detail::TweenOps::Loops(id_); }
    const void* Target() const { return detail::TweenOps::Target(id_); }

    // ---- settings (set them before the tween starts; later changes apply from the next update)
    Self& SetEase(Ease e) { return Do(&detail::TweenOps::SetEase, e); }
    // Progress = curve.Evaluate(elapsed fraction).
    Self& SetEase(const AnimationCurve& curve) {
        detail::TweenOps::SetEaseCurve(id_, curve);
        return self();
    }
    Self& SetDelay(float seconds) { return Do(&detail::TweenOps::SetDelay, seconds); }
    // loops: -1 = forever; 0 counts as 1.
    Self& SetLoops(int loops, LoopType type = LoopType::Restart) {
        detail::TweenOps::SetLoops(id_, loops, type);
        return self();
    }
    Self& SetUpdate(Clock clock) { return Do(&detail::TweenOps::SetClock, clock); }
    Self& SetUpdate(bool ignoreTimeScale) {
        detail::TweenOps::SetClock(id_, ignoreTimeScale ? Clock::Real : Clock::Game);
        return self();
    }
    Self& SetTarget(const void* target) { return Do(&detail::TweenOps::SetTarget, target); }
    Self& SetLink(const Object* object) { return Do(&detail::TweenOps::SetLink, object); }
    Self& SetRelative(bool relative = true) { return Do(&detail::TweenOps::SetRelative, relative); }
    Self& SetAutoKill(bool autoKill) { return Do(&detail::TweenOps::SetAutoKill, autoKill); }
    Self& From(bool relative = false) { return Do(&detail::TweenOps::From, relative); }

    // ---- callbacks
    Self& OnStart(std::function<void()> fn) { return Cb(detail::TweenOps::Callback::Start, std::move(fn)); }
    Self& OnUpdate(std::function<void()> fn) { return Cb(detail::TweenOps::Callback::Update, std::move(fn)); }
    Self& OnStepComplete(std::function<void()> fn) {
        return Cb(detail::TweenOps::Callback::StepComplete, std::move(fn));
    }
    Self& OnComplete(std::function<void()> fn) { return Cb(detail::TweenOps::Callback::Complete, std::move(fn)); }
    Self& OnKill(std::function<void()> fn) { return Cb(detail::TweenOps::Callback::Kill, std::move(fn)); }

    // ---- control
    void Kill(bool complete = false) { detail::TweenOps::Kill(id_, complete); }
    void Complete() { detail::TweenOps::Complete(id_); }
    void Pause() { detail::TweenOps::Pause(id_); }
    void Play() { detail::TweenOps::Play(id_); }
    // Back to the start values (read when it first started) and playing again, delay included unless asked.
    void Restart(bool includeDelay = true) { detail::TweenOps::Restart(id_, includeDelay); }

    // Forgets the tween (does not kill it).
    void Reset() { id_ = {}; }
    explicit operator bool() const { return IsActive(); }
    const TweenId& id() const { return id_; }
    friend bool operator==(const TweenControls& a, const TweenControls& b) { return a.id_ == b.id_; }

protected:
    TweenControls() = default;
    explicit TweenControls(const TweenId& id) : id_(id) {}
    TweenId id_;

private:
    Self& self() { return static_cast<Self&>(*this); }
    template <class Arg>
    Self& Do(void (*op)(const TweenId&, Arg), std::type_identity_t<Arg> arg) {
        op(id_, arg);
        return self();
    }
    Self& Cb(detail::TweenOps::Callback which, std::function<void()> fn) {
        detail::TweenOps::SetCallback(id_, which, std::move(fn));
        return self();
    }
};

// A handle to one tween (or to a sequence, seen as a tween).
class Tweener : public TweenControls<Tweener> {
public:
    Tweener() = default;
    explicit Tweener(const TweenId& id) : TweenControls(id) {}
};
using TweenHandle = Tweener;

// A handle to a sequence. Converts to Tweener.
class Sequence : public TweenControls<Sequence> {
public:
    Sequence() = default;
    explicit Sequence(const TweenId& id) : TweenControls(id) {}
    operator Tweener() const { return Tweener(id_); }  // NOLINT: a sequence is a tween

    // At the end of the timeline.
    Sequence& Append(const Tweener& t) { return Add(t, 0, 0.0f); }
    // At the start of the tween appended, inserted, joined or prepended last (0 when there is none).
    Sequence& Join(const Tweener& t) { return Add(t, 1, 0.0f); }
    // At `time` seconds from the start of the timeline.
    Sequence& Insert(float time, const Tweener& t) { return Add(t, 2, time); }
    // At the start; everything already there moves later by the tween's span.
    Sequence& Prepend(const Tweener& t) { return Add(t, 3, 0.0f); }
    Sequence& AppendInterval(float seconds) {
        detail::TweenOps::SeqInterval(id_, seconds, false);
        return *this;
    }
    Sequence& PrependInterval(float seconds) {
        detail::TweenOps::SeqInterval(id_, seconds, true);
        return *this;
    }
    // Runs when the timeline reaches its time (each loop; also when a Yoyo loop passes it going back).
    Sequence& AppendCallback(std::function<void()> fn) {
        detail::TweenOps::SeqCallback(id_, 0.0f, true, std::move(fn));
        return *this;
    }
    Sequence& InsertCallback(float time, std::function<void()> fn) {
        detail::TweenOps::SeqCallback(id_, time, false, std::move(fn));
        return *this;
    }

private:
    Sequence& Add(const Tweener& t, int mode, float at) {
        detail::TweenOps::SeqInsert(id_, t.id(), mode, at);
        return *this;
    }
};

// Text tweens.
enum class ScrambleMode : std::uint8_t {
    None,       // unrevealed characters show the start text
    Numerals,   // unrevealed characters are random digits
    Uppercase,  // random A-Z
    Lowercase,  // random a-z
    All,        // random letters and digits
    Custom,     // random characters of TextOptions::scrambleChars
};
struct TextOptions {
    // Rich text tags (<color=#fff>, <b>, <size=40> ...) are copied whole, never revealed a character at a time,
    // and tags left open at the reveal point are closed.
    bool richText = true;
    ScrambleMode scramble = ScrambleMode::None;
    std::string scrambleChars;  // for ScrambleMode::Custom
};
struct CounterOptions {
    bool thousands = false;        // "12,345"
    std::string separator = ",";   // used when thousands is true
};

// Owns and updates tweens. The engine has one (Engine::tweens()); tests may make their own.
class TweenManager {
public:
    TweenManager();
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // The manager `Tween::...` works on: the innermost Scope's, else the current engine's. Throws
    // std::logic_error when there is neither.
    static TweenManager& Current();
    static TweenManager* CurrentOrNull();

    // Makes a manager current for `Tween::...` while it lives (tests, tools).
    class Scope {
    public:
        explicit Scope(TweenManager& m);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TweenManager* previous_;
    };

    // Advances every tween by the frame's game seconds (scaled) or real seconds, by its clock.
    void Update(float gameDt, float realDt);
    // Drops every tween without running any callback (shutdown, scene teardown).
    void Clear();

    // Creation (Tween::... forwards here).
    Tweener AddFloat(float* value, float end, float duration);
    Tweener AddTrack(std::unique_ptr<detail::TweenTrack> track, float duration);
    Tweener AddDelayedCall(float seconds, std::function<void()> action, Clock clock);
    Sequence AddSequence();

    // Kills the running top-level tweens tagged with `target`; returns how many.
    int Kill(const void* target, bool complete = false);
    int KillAll(bool complete = false);
    // True when a top-level tween tagged with `target` is active and not complete.
    bool IsTweening(const void* target) const;
    // Active top-level tweens that are not paused nor complete.
    int TotalPlaying() const;
    // Every live tween record, nested ones included (for tests and diagnostics).
    int TotalActive() const;

    // Internals (tween_manager.cpp).
    struct Impl;
    Impl& impl() { return *impl_; }
    std::uint32_t id() const { return id_; }
    // The scramble seed of the next text tween (tween_text.cpp): a sequence of this manager's own, so a new
    // engine scrambles its texts as the previous one did.
    std::uint32_t NextScrambleSeed();

private:
    std::unique_ptr<Impl> impl_;
    std::uint32_t id_;
    std::uint32_t scrambleSeed_ = 0x9E3779B9u;
};

namespace Tween {

// The common case: animates *value (start read when the tween starts). Targets `value`.
Tweener To(float* value, float end, float duration);

// Any tweenable value through a getter and a setter: float, int, Vector2/3/4, Quaternion (slerp), Color,
// std::string (see ToText). The getter's return type decides the kind of tween.
Tweener ToText(std::function<std::string()> getter, std::function<void(const std::string&)> setter,
               std::string end, float duration, TextOptions options = {});
template <class G, class S>
Tweener To(G&& getter, S&& setter, const detail::GetterValue<G>& end, float duration) {
    using T = detail::GetterValue<G>;
    if constexpr (std::is_same_v<T, std::string>) {
        return ToText(std::function<std::string()>(std::forward<G>(getter)),
                      std::function<void(const std::string&)>(std::forward<S>(setter)), end, duration);
    } else {
        static_assert(detail::kTweenable<T>, "Tween::To: the getter must return a tweenable type");
        std::function<T()> get(std::forward<G>(getter));
        std::function<void(T)> set(std::forward<S>(setter));
        if (!get || !set) return TweenManager::Current().AddTrack(nullptr, duration);  // refused, with an error
        return TweenManager::Current().AddTrack(
            std::make_unique<detail::ValueTrack<T>>(std::move(get), std::move(set), end), duration);
    }
}

// A value that lives in the tween: runs from `from` to `to`, handing each value to `setter`.
template <class T>
Tweener Value(T from, T to, float duration, std::function<void(std::type_identity_t<T>)> setter) {
    static_assert(detail::kTweenable<T>, "Tween::Value: not a tweenable type");
    if (!setter) return TweenManager::Current().AddTrack(nullptr, duration);
    return TweenManager::Current().AddTrack(std::make_unique<detail::ValueTrack<T>>(from, to, std::move(setter)),
                                            duration);
}
inline Tweener Float(float from, float to, float duration, std::function<void(float)> setter) {
    return Value<float>(from, to, duration, std::move(setter));
}

// Counts from `from` to `to`, writing each whole number as text ("1,250" with thousands grouping).
Tweener Counter(int from, int to, float duration, std::function<void(const std::string&)> setter,
                CounterOptions options = {});

// Runs `action` after `seconds` on `clock` (a tween with no value; Kill() cancels it).
Tweener DelayedCall(float seconds, std::function<void()> action, Clock clock = Clock::Game);

::engine::Sequence Sequence();

int Kill(const void* target, bool complete = false);
int KillAll(bool complete = false);
bool IsTweening(const void* target);
int TotalPlaying();

}  // namespace Tween

}  // namespace engine
