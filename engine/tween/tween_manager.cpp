// The tween pool and its update.
//
// Storage: three parallel arrays indexed by slot.
//   hot   what the per-frame fast path reads and writes (32 bytes a tween, contiguous);
//   warm  the rest of the play state;
//   cold  callbacks, value tracks, curves, links and sequence timelines, allocated the first time a slot needs
//         them and kept (emptied) when the slot is reused.
// Freed slots go on a free list. A slot is identified by its serial, unique for the manager's lifetime, so a
// stale handle never reaches a newer tween that reuses its slot.
//
// Re-entrancy: user code (getters, setters, callbacks) may kill, complete, restart or create tweens at any
// moment. Every piece of code that calls out re-reads its record by index afterwards (the arrays may have grown)
// and checks that the record still holds the same tween (serial) in the same run (epoch: bumped by every jump).
// The cold data of a record is never destroyed while one of its functions runs: releasing waits until the
// outermost call returns.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/log/log.h"
#include "engine/tween/tween.h"

namespace engine {

namespace {

// Empty has no value to write and serves delayed calls, Float writes through a raw pointer, Track
// goes through the getter and setter object in Cold::track, and Sequence drives other records
// along a timeline.
enum class Kind : std::uint8_t { Empty, Float, Track, Sequence };
// Marker stored in Hot::ease: Render then evaluates Cold::curve instead of calling EvaluateEase.
// Refresh keeps such tweens off the fast path, which doesn't look at cold data.
constexpr std::uint8_t kCurveEase = 255;

// 32 bytes: two records per cache line.
struct Hot {
    // Not owned. The float has to outlive the tween, or the tween has to be killed or linked to an
    // object that dies no later than the float.
    float* ptr = nullptr;
    float loopPos = 0.0f;      // position inside the current loop, seconds
    // Written together with Warm::duration by SetDuration, so the frame loop can multiply instead
    // of divide.
    float invDuration = 0.0f;  // 1 / duration, 0 for a zero-length tween
    float start = 0.0f;        // float tweens
    float change = 0.0f;       // float tweens: end - start
    std::uint8_t ease = static_cast<std::uint8_t>(Ease::OutQuad);
    std::uint8_t mode = 0;      // kSkip, kSlow or kFast
    std::uint8_t clock = 0;     // 0 game, 1 real
    std::uint8_t backward = 0;  // the current loop runs back (Yoyo)
};
// With 8-byte pointers the fields take 8 + 4 * 4 + 4 = 28 bytes, and the pointer's alignment pads
// that to 32. One more 4-byte field still fits; anything beyond that fails here.
static_assert(sizeof(Hot) == 32);
// Hot::mode: not updated by the frame / updated by the general path / may take the fast path.
constexpr std::uint8_t kSkip = 0;
constexpr std::uint8_t kSlow = 1;
constexpr std::uint8_t kFast = 2;

// One timeline entry, either a callback (fn is used) or a child tween (slot and serial are used).
struct SeqItem {
    float at = 0.0f;
    // The child's delay plus all its loops, in seconds; stays 0 for a callback.
    float span = 0.0f;
    bool callback = false;
    std::uint32_t slot = 0;
    std::uint64_t serial = 0;
    std::function<void()> fn;
};

struct SeqData {
    std::vector<SeqItem> items;
    // End of the timeline, trailing intervals included. The build operations copy it into the
    // record's duration through SetDuration.
    float length = 0.0f;
    // Start of the tween added last, which is where Join puts the next one. Appended intervals and
    // callbacks leave it alone.
    float lastStart = 0.0f;
    float innerU = 0.0f;     // timeline time driven so far in the current loop
    bool innerFresh = true;  // nothing of the current loop driven yet
    // Set at the first start, when the items are sorted. From then on Buildable refuses changes,
    // so Drive can hold references into items while user code runs.
    bool locked = false;
};

struct Cold {
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;
    std::shared_ptr<detail::Life> link;
    AnimationCurve curve;
    std::unique_ptr<detail::TweenTrack> track;
    std::unique_ptr<SeqData> seq;
    int calls = 0;  // user functions of this record running right now

    // Leaves calls untouched: FinishRelease is reached only once the count is 0.
    void Reset() {
        onStart = nullptr;
        onUpdate = nullptr;
        onStepComplete = nullptr;
        onComplete = nullptr;
        onKill = nullptr;
        link.reset();
        curve.keys.clear();
        track.reset();
        seq.reset();
    }
};

struct Warm {
    std::uint64_t serial = 0;  // 0: free slot
    float duration = 0.0f;     // one loop, seconds
    // Only compared with other pointers, never dereferenced, so it may point at something already
    // destroyed.
    const void* target = nullptr;
    std::int64_t completedLoops = 0;
    float delay = 0.0f;
    // Advanced by StepSlow for top-level tweens. A child in a sequence doesn't use it; SeekChild
    // subtracts the delay from the timeline time instead.
    float delayElapsed = 0.0f;
    float end = 0.0f;  // float tweens: the end value as given
    std::int32_t loops = 1;
    std::uint32_t parent = 0;
    std::uint64_t parentSerial = 0;
    // Lets code that has called out tell a jump from normal progress: the serial stays the same
    // after a restart, but the epoch doesn't.
    std::uint32_t epoch = 0;
    Kind kind = Kind::Empty;
    LoopType loopType = LoopType::Restart;
    // Startup has run. Rewind leaves this set, so a restarted tween replays with the start values
    // it first read and OnStart isn't run a second time.
    bool started = false;
    bool complete = false;
    bool paused = false;
    bool inSequence = false;
    bool relative = false;
    // From has already fixed the start and end values, so Startup must not read them again.
    bool fromApplied = false;
    bool autoKill = true;
    bool linked = false;
    // Created while an update was running. The record stays at kSkip until FlushFresh, so a new
    // tween gets its first step in the next frame, whichever slot it received.
    bool fresh = false;
    // Destroyed while one of its own functions was running. The last CallGuard to leave then
    // empties the cold data and frees the slot.
    bool pendingRelease = false;
};

// The eases most tweens use, inlined into the frame loop; the others go through EvaluateEase.
[[gnu::always_inline]] inline float FastEase(std::uint8_t e, float t) {
    // These formulas must agree with EvaluateEase: Render uses that one for the same tween at loop
    // ends and on the slow path, and a difference would show as a jump in the value. Example:
    // OutQuad at t = 0.5 gives 0.5 * 1.5 = 0.75.
    switch (static_cast<Ease>(e)) {
        case Ease::Linear: return t;
        case Ease::OutQuad: return t * (2.0f - t);
        case Ease::InQuad: return t * t;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: {
            const float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        default: return EvaluateEase(static_cast<Ease>(e), t);
    }
}

// NaN, infinities and negative times all become 0, so durations and delays are finite and not
// negative everywhere else.
float Sanitize(float seconds) { return (std::isfinite(seconds) && seconds > 0.0f) ? seconds : 0.0f; }

struct RegistryEntry {
    std::uint32_t id;
    TweenManager* manager;
};
// Deliberately leaked: handles may be checked during static destruction.
std::vector<RegistryEntry>& Registry() {
    static auto* registry = new std::vector<RegistryEntry>();
    return *registry;
}
// Starts at 1 because ManagerById treats id 0 as a handle that belongs to no manager.
std::uint32_t g_nextManagerId = 1;
// Set by TweenManager::Scope; while set, it takes precedence over the engine's own manager.
TweenManager* g_scoped = nullptr;

}  // namespace

int detail::TweenValue<int>::Lerp(int a, int b, float p) {
    // The difference is taken in double because b - a can overflow int: from -2000000000 to
    // 2000000000 it is 4000000000. lround then rounds halves away from zero, so 0 to 5 at p = 0.5
    // gives 3.
    const double v = static_cast<double>(a) + (static_cast<double>(b) - static_cast<double>(a)) * p;
    return static_cast<int>(std::lround(v));
}

struct TweenManager::Impl {
    std::vector<Hot> hot;
    std::vector<Warm> warm;
    // Held by pointer so that a Cold keeps its address when the arrays grow. That is why CallGuard
    // and Drive may hold a Cold* across user code, while references to Hot and Warm may dangle
    // after it.
    std::vector<std::unique_ptr<Cold>> cold;
    std::vector<std::uint32_t> freeSlots;
    std::vector<std::uint32_t> freshSlots;
    // Starts at 1, since serial 0 marks a free slot. ClearAll doesn't reset it, so handles from
    // before a clear can't match later tweens.
    std::uint64_t nextSerial = 1;
    int updating = 0;
    int quiet = 0;  // > 0: replaying positions, user callbacks are not run

    // ------------------------------------------------------------------ slots
    bool Alive(std::uint32_t idx, std::uint64_t serial) const {
        // The range check comes first because the arrays may have been cleared since the handle
        // was made. The test against 0 stops an empty handle from matching a free slot.
        return idx < warm.size() && warm[idx].serial == serial && serial != 0;
    }
    Cold& EnsureCold(std::uint32_t idx) {
        if (!cold[idx]) cold[idx] = std::make_unique<Cold>();
        return *cold[idx];
    }
    Cold* ColdOf(std::uint32_t idx) const { return cold[idx].get(); }

    // Changes the duration and its inverse as a pair; setting one alone would make the fast path
    // and Advance disagree about where a loop ends.
    void SetDuration(std::uint32_t idx, float d) {
        d = Sanitize(d);
        warm[idx].duration = d;
        hot[idx].invDuration = d > 0.0f ? 1.0f / d : 0.0f;
    }

    // Takes the most recently freed slot, or grows all three arrays by one so that they keep the
    // same length. Growing invalidates references to Hot and Warm records, so callers index again
    // afterwards.
    std::uint32_t Alloc(Kind kind, float duration) {
        std::uint32_t idx;
        if (!freeSlots.empty()) {
            idx = freeSlots.back();
            freeSlots.pop_back();
            // The cold data needs no reset here: FinishRelease emptied it before the slot went on
            // the free list.
            hot[idx] = Hot{};
            warm[idx] = Warm{};
        } else {
            idx = static_cast<std::uint32_t>(hot.size());
            hot.emplace_back();
            warm.emplace_back();
            cold.emplace_back();
        }
        Warm& w = warm[idx];
        w.serial = nextSerial++;
        w.kind = kind;
        SetDuration(idx, duration);
        // The frame loop may not have reached this index yet; without the mark, a tween made in a
        // callback could be stepped in the frame that created it.
        if (updating > 0) {
            w.fresh = true;
            freshSlots.push_back(idx);
        }
        Refresh(idx);
        return idx;
    }

    // Derives Hot::mode from the rest of the record. Call it after changing anything the
    // conditions below read, such as pause, link, ease, delay or OnUpdate; otherwise the frame
    // loop goes on using the old mode.
    void Refresh(std::uint32_t idx) {
        const Warm& w = warm[idx];
        Hot& h = hot[idx];
        const bool runnable = w.serial != 0 && !w.inSequence && !w.paused && !w.complete && !w.fresh;
        const Cold* c = ColdOf(idx);
        // The fast path only moves loopPos and writes the float, so whatever needs more is
        // excluded: startup, a running delay, tracks, links, curves and OnUpdate. OnStepComplete
        // and OnComplete are no obstacle, because reaching a loop end leaves the fast path anyway.
        const bool fast = runnable && w.started && w.delayElapsed >= w.delay && w.kind == Kind::Float &&
                          w.duration > 0.0f && !w.linked && h.ease != kCurveEase && !(c && c->onUpdate);
        h.mode = fast ? kFast : (runnable ? kSlow : kSkip);
    }

    // An unlinked tween is never dead in this sense. A tween marked as linked whose life record is
    // missing counts as dead.
    bool LinkDead(std::uint32_t idx) const {
        if (!warm[idx].linked) return false;
        const Cold* c = ColdOf(idx);
        return !c || !c->link || !c->link->alive;
    }

    // Keeps a record's cold data alive while one of its functions runs.
    struct CallGuard {
        Impl& m;
        std::uint32_t idx;
        Cold* c;
        CallGuard(Impl& impl, std::uint32_t i, Cold* cd) : m(impl), idx(i), c(cd) { ++c->calls; }
        ~CallGuard() {
            // Guards nest when a callback leads to another function of the same record, so only
            // the outermost one releases. The record is indexed afresh because warm may have grown
            // during the call.
            if (--c->calls == 0 && m.warm[idx].pendingRelease) m.FinishRelease(idx);
        }
        CallGuard(const CallGuard&) = delete;
        CallGuard& operator=(const CallGuard&) = delete;
    };
    // A counter rather than a flag, so that a nested replay ending early doesn't switch callbacks
    // back on for the outer one.
    struct QuietScope {
        Impl& m;
        explicit QuietScope(Impl& impl) : m(impl) { ++m.quiet; }
        ~QuietScope() { --m.quiet; }
        QuietScope(const QuietScope&) = delete;
        QuietScope& operator=(const QuietScope&) = delete;
    };

    // Runs one callback of the record; true when the record still holds the same tween afterwards.
    bool Invoke(std::uint32_t idx, std::function<void()> Cold::*member) {
        const std::uint64_t serial = warm[idx].serial;
        Cold* c = ColdOf(idx);
        // Having nothing to run counts as success, so callers go on as if a callback had returned
        // normally.
        if (!c || !(c->*member) || quiet > 0) return true;
        {
            CallGuard guard(*this, idx, c);
            (c->*member)();
        }
        // Checks the serial only. A callback that restarted the tween still gives true here, which
        // is why callers in the middle of a run also compare the epoch.
        return Alive(idx, serial);
    }

    // The slot is listed as free only after its cold data is emptied, so Alloc can't hand it out
    // half cleared.
    void FinishRelease(std::uint32_t idx) {
        warm[idx].pendingRelease = false;
        if (Cold* c = ColdOf(idx)) c->Reset();
        freeSlots.push_back(idx);
    }
    void Release(std::uint32_t idx) {
        Cold* c = ColdOf(idx);
        if (c && c->calls > 0) {
            warm[idx].pendingRelease = true;
        } else {
            FinishRelease(idx);
        }
    }

    // Ends a tween (and, for a sequence, everything in it).
    void Destroy(std::uint32_t idx, bool runOnKill) {
        Warm& w = warm[idx];
        if (w.serial == 0) return;
        const Kind kind = w.kind;
        // Cleared before any user code runs: handles already read as inactive inside OnKill, and a
        // nested kill of the same tween finds nothing to do.
        w.serial = 0;
        ++w.epoch;
        hot[idx].mode = kSkip;
        Cold* c = ColdOf(idx);
        if (c) {
            // Keeps the items and OnKill alive through the calls below. Its scope ends before
            // Release, so this guard isn't counted there; only functions further up the stack
            // delay the release.
            CallGuard guard(*this, idx, c);
            if (kind == Kind::Sequence && c->seq) {
                auto& items = c->seq->items;
                // Children go in reverse timeline order, before the sequence's own OnKill runs.
                for (size_t k = items.size(); k-- > 0;) {
                    if (!items[k].callback && Alive(items[k].slot, items[k].serial))
                        Destroy(items[k].slot, runOnKill);
                }
            }
            // Called directly rather than through Invoke, so it also runs during a quiet replay.
            if (runOnKill && c->onKill) c->onKill();
        }
        Release(idx);
    }

    // ------------------------------------------------------------------ playing
    // First update after the delay: read start values, lock a sequence, run OnStart.
    bool Startup(std::uint32_t idx) {
        const std::uint64_t serial = warm[idx].serial;
        Warm& w = warm[idx];
        // Set before any getter or callback runs, so a nested Complete doesn't start the tween
        // again.
        w.started = true;
        switch (w.kind) {
            case Kind::Float:
                if (!w.fromApplied) {
                    Hot& h = hot[idx];
                    // The value is read when the delay ends, not when the tween is created.
                    // Example: the float is 3 and the end is 5; normally change is 2, but a
                    // relative tween ends at 8 and change is 5.
                    h.start = *h.ptr;
                    const float end = w.relative ? h.start + w.end : w.end;
                    h.change = end - h.start;
                }
                break;
            case Kind::Track: {
                Cold* c = ColdOf(idx);
                if (!w.fromApplied && c && c->track) {
                    const bool relative = w.relative;
                    CallGuard guard(*this, idx, c);
                    c->track->Start(relative);
                }
                // The getter is user code and may have killed this tween.
                if (!Alive(idx, serial)) return false;
                break;
            }
            case Kind::Sequence: {
                SeqData& sd = *ColdOf(idx)->seq;
                if (!sd.locked) {
                    sd.locked = true;
                    // Drive relies on this order. A stable sort keeps entries with equal times in
                    // the order they were added.
                    std::stable_sort(sd.items.begin(), sd.items.end(),
                                     [](const SeqItem& a, const SeqItem& b) { return a.at < b.at; });
                }
                sd.innerU = 0.0f;
                sd.innerFresh = true;
                break;
            }
            case Kind::Empty: break;
        }
        // Comes before OnStart, so if the callback pauses the tween, the mode it sets is not
        // overwritten here.
        Refresh(idx);
        return Invoke(idx, &Cold::onStart);
    }

    // Writes the value for the record's current loop position (not for sequences).
    bool Render(std::uint32_t idx) {
        const Hot& h = hot[idx];
        // A zero-length tween counts as being at its end. Otherwise, with a duration of 2 and
        // loopPos 0.5, f is 0.25, or 0.75 on a backward loop.
        float f = h.invDuration > 0.0f ? h.loopPos * h.invDuration : 1.0f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        // Flipped before the ease is applied, so a backward loop retraces the forward curve
        // instead of easing anew from the other side.
        if (h.backward) f = 1.0f - f;
        const Warm& w = warm[idx];
        if (w.kind == Kind::Empty || w.kind == Kind::Sequence) return true;
        float p;
        if (h.ease == kCurveEase) {
            const Cold* c = ColdOf(idx);
            p = c ? c->curve.Evaluate(f) : f;
        } else {
            p = EvaluateEase(static_cast<Ease>(h.ease), f);
        }
        if (w.kind == Kind::Float) {
            *h.ptr = h.start + h.change * p;
            return true;
        }
        // Copied because the setter may create tweens, after which w may refer to freed memory.
        const std::uint64_t serial = w.serial;
        Cold* c = ColdOf(idx);
        if (c && c->track) {
            CallGuard guard(*this, idx, c);
            c->track->Apply(p);
        }
        return Alive(idx, serial);
    }

    // An endless tween would never let its sequence finish, so inside one it plays a single loop.
    // SeqInsert computes the span by the same rule.
    std::int64_t EffectiveLoops(const Warm& w) const { return (w.loops < 0 && w.inSequence) ? 1 : w.loops; }

    // Moves a started tween forward by dt seconds (or to its end), running its callbacks. False when the tween
    // is gone or was jumped by a callback.
    bool Advance(std::uint32_t idx, double dt, bool toEnd) {
        const std::uint64_t serial = warm[idx].serial;
        const std::uint32_t epoch = warm[idx].epoch;
        // Has to be asked after every call that may run user code. It indexes warm again, so it
        // remains usable after the arrays grow.
        auto still = [&] { return Alive(idx, serial) && warm[idx].epoch == epoch; };

        std::int64_t loops = EffectiveLoops(warm[idx]);
        const double d = warm[idx].duration;
        // Endless tweens can't be played to a last loop, and with zero length they would loop
        // forever in one call, so both end with the loop they are in.
        if (loops < 0 && (toEnd || d <= 0.0)) loops = warm[idx].completedLoops + 1;
        std::int64_t steps = 0;
        bool finished = false;

        if (warm[idx].kind == Kind::Sequence) {
            // Sequences go loop by loop, because each loop must drive its children to the end and
            // run its timeline callbacks. Example: duration 2, loopPos 1.5 and dt 3 give pos 4.5;
            // the timeline is driven to 2, then again to 2, then to 0.5.
            double pos = hot[idx].loopPos + dt;
            while (true) {
                if (d > 0.0 && !toEnd && pos < d) {
                    hot[idx].loopPos = static_cast<float>(pos);
                    if (!RenderSeq(idx) || !still()) return false;
                    break;
                }
                // Lands exactly on the end, so entries at the very end of the timeline are reached
                // despite rounding.
                hot[idx].loopPos = static_cast<float>(d);
                if (!RenderSeq(idx) || !still()) return false;
                ++warm[idx].completedLoops;
                ++steps;
                if (loops >= 0 && warm[idx].completedLoops >= loops) {
                    finished = true;
                    warm[idx].complete = true;
                    break;
                }
                pos = d > 0.0 ? pos - d : 0.0;
                if (!NextSeqLoop(idx) || !still()) return false;
            }
        } else {
            Warm& w = warm[idx];
            Hot& h = hot[idx];
            // A value tween depends only on its position, so any number of loops is crossed by
            // arithmetic and the value is written once.
            const double pos = h.loopPos + dt;
            if (d > 0.0 && !toEnd && pos < d) {
                h.loopPos = static_cast<float>(pos);
            } else {
                const std::int64_t remaining =
                    loops < 0 ? std::numeric_limits<std::int64_t>::max() : std::max<std::int64_t>(0, loops - w.completedLoops);
                // Example: with d = 2 and pos = 5, two loops are crossed and loopPos becomes 1.
                // Infinity exceeds any remaining count, which forces the finishing branch.
                const double crossed = (toEnd || d <= 0.0) ? std::numeric_limits<double>::infinity() : std::floor(pos / d);
                const bool yoyo = w.loopType == LoopType::Yoyo;
                if (crossed >= static_cast<double>(remaining)) {
                    steps = remaining;
                    w.completedLoops += remaining;
                    finished = true;
                    w.complete = true;  // set before any callback runs, so a nested Complete() is a no-op
                    h.loopPos = static_cast<float>(d);
                    // The direction is that of the last loop played, whose index is completedLoops
                    // - 1. After two Yoyo loops that index is 1, so the tween runs backward and
                    // ends on its start value.
                    h.backward = (yoyo && w.completedLoops > 0 && ((w.completedLoops - 1) & 1)) ? 1 : 0;
                } else {
                    steps = static_cast<std::int64_t>(crossed);
                    w.completedLoops += steps;
                    // The clamp absorbs rounding in the subtraction, which could otherwise leave
                    // the position slightly outside the loop.
                    h.loopPos = static_cast<float>(std::clamp(pos - crossed * d, 0.0, d));
                    h.backward = (yoyo && (w.completedLoops & 1)) ? 1 : 0;
                }
            }
            if (!Render(idx) || !still()) return false;
        }

        // The order is fixed: value first, then one OnUpdate per call, one OnStepComplete for each
        // loop crossed, and finally OnComplete.
        if (!Invoke(idx, &Cold::onUpdate) || !still()) return false;
        for (std::int64_t s = 0; s < steps; ++s) {
            // Tested in each round because a callback may remove itself. It also avoids spinning
            // through a large loop count when nobody listens.
            if (!ColdOf(idx) || !ColdOf(idx)->onStepComplete) break;
            if (!Invoke(idx, &Cold::onStepComplete) || !still()) return false;
        }
        if (finished) {
            // Takes the finished tween out of the frame loop before OnComplete runs, so a Restart
            // inside the callback has the last word on the mode.
            Refresh(idx);
            // A Restart inside OnComplete bumps the epoch, so this returns before the auto-kill
            // and the new run survives.
            if (!Invoke(idx, &Cold::onComplete) || !still()) return false;
            // Children stay alive after finishing, because their sequence may loop or run back
            // over them; they end with the sequence.
            if (!warm[idx].inSequence && warm[idx].autoKill) {
                Destroy(idx, true);
                return false;
            }
        }
        return true;
    }

    // ------------------------------------------------------------------ sequences
    bool RenderSeq(std::uint32_t idx) {
        const Hot& h = hot[idx];
        // On a backward loop the timeline time falls while loopPos rises: with a duration of 4,
        // loopPos 1 is timeline time 3.
        const float u = h.backward ? warm[idx].duration - h.loopPos : h.loopPos;
        const std::uint64_t serial = warm[idx].serial;
        const std::uint32_t epoch = warm[idx].epoch;
        SeqData& sd = *ColdOf(idx)->seq;
        const bool ok = Drive(idx, sd.innerU, u, sd.innerFresh);
        // Returns without storing u when a callback jumped the sequence: Rewind has then reset
        // innerU, and overwriting it would make the next run skip its first entries.
        if (!ok || !Alive(idx, serial) || warm[idx].epoch != epoch) return false;
        SeqData& sd2 = *ColdOf(idx)->seq;
        sd2.innerU = u;
        sd2.innerFresh = false;
        return true;
    }

    bool NextSeqLoop(std::uint32_t idx) {
        Warm& w = warm[idx];
        if (w.loopType == LoopType::Restart) {
            const std::uint64_t serial = w.serial;
            const std::uint32_t epoch = w.epoch;
            // Rewinds the children only. Calling Rewind on the sequence itself would bump its
            // epoch and stop the Advance that is running this loop.
            RewindChildren(idx);
            if (!Alive(idx, serial) || warm[idx].epoch != epoch) return false;
            SeqData& sd = *ColdOf(idx)->seq;
            sd.innerU = 0.0f;
            sd.innerFresh = true;
            hot[idx].backward = 0;
        } else {
            // Nothing is rewound here: the timeline stays where it is and the next loop runs the
            // other way. innerU carries over, since the end of one loop is the same timeline time
            // as the start of the next.
            hot[idx].backward = (w.completedLoops & 1) ? 1 : 0;
        }
        hot[idx].loopPos = 0.0f;
        return true;
    }

    // Drives the sequence's timeline from time `from` to time `to` of its current loop.
    bool Drive(std::uint32_t idx, float from, float to, bool fresh) {
        const std::uint64_t serial = warm[idx].serial;
        const std::uint32_t epoch = warm[idx].epoch;
        auto still = [&] { return Alive(idx, serial) && warm[idx].epoch == epoch; };
        Cold* c = ColdOf(idx);
        // Keeps items alive if a callback kills the sequence, so the references into it stay valid
        // until this returns.
        CallGuard guard(*this, idx, c);
        std::vector<SeqItem>& items = c->seq->items;  // locked: does not change while playing
        const size_t n = items.size();
        if (fresh || to > from) {
            for (size_t k = 0; k < n; ++k) {
                const SeqItem& it = items[k];
                const float s = it.at;
                if (it.callback) {
                    // Forward, a callback runs when its time lies after from and up to to, so one
                    // that sits exactly on a frame boundary runs once. Example: one at 1.0 runs
                    // when driving 0.5 to 1.0 and not again from 1.0 to 1.5. A fresh loop includes
                    // from itself, or callbacks at time 0 would be missed.
                    if ((fresh ? s >= from : s > from) && s <= to && it.fn && quiet == 0) {
                        it.fn();
                        if (!still()) return false;
                    }
                    continue;
                }
                const float e = s + it.span;
                // Skips children not reached yet and those that an earlier drive has already
                // finished.
                if (to < s || (!fresh && from >= e)) continue;
                if (!Alive(it.slot, it.serial)) continue;
                // Finishing outright lands the child on its last loop's end, free of the rounding
                // a seek to the same time could bring.
                if (to >= e) {
                    FinishChild(it.slot);
                } else {
                    SeekChild(it.slot, static_cast<double>(to) - s);
                }
                if (!still()) return false;
            }
        } else if (to < from) {
            // Runs in reverse, so when several children animate the same value, the earliest one
            // writes last and its value stands.
            for (size_t k = n; k-- > 0;) {
                const SeqItem& it = items[k];
                const float s = it.at;
                if (it.callback) {
                    // The mirror of the forward rule: from is excluded and to is included, so a
                    // callback at the turning point of a Yoyo doesn't run a second time.
                    if (s < from && s >= to && it.fn && quiet == 0) {
                        it.fn();
                        if (!still()) return false;
                    }
                    continue;
                }
                const float e = s + it.span;
                // Leaves out children that ended at or before the new time, which keep their end
                // value, and children that start at or after the old time.
                if (to >= e || from <= s) continue;
                if (!Alive(it.slot, it.serial)) continue;
                // When to lies before the child, the time is held at 0, which returns the child to
                // its start.
                SeekChild(it.slot, std::max(0.0, static_cast<double>(to) - s));
                if (!still()) return false;
            }
        }
        return true;
    }

    // Seconds played since the delay ended. A finished tween counts all its loops and sits at the end of the last.
    double PlayPosition(std::uint32_t idx) const {
        std::int64_t loops = warm[idx].completedLoops;
        // Two finished loops of 3 seconds have completedLoops 2 and loopPos 3. Counting one whole
        // loop plus loopPos gives 6; without the decrement it would be 9.
        if (warm[idx].complete && loops > 0) --loops;
        return static_cast<double>(loops) * warm[idx].duration + hot[idx].loopPos;
    }

    // Child time `local` counts from the child's start in the timeline, its delay included.
    void SeekChild(std::uint32_t idx, double local) {
        if (LinkDead(idx)) return;
        const double delay = warm[idx].delay;
        if (local < delay) {
            // The timeline has moved back into the child's delay, so its value returns to the
            // start. A child that hasn't moved needs nothing.
            if (warm[idx].started && PlayPosition(idx) > 0.0) SeekBack(idx, 0.0);
            return;
        }
        // Example: a child with a delay of 1 at local time 1.5 has play position 0.5.
        const double pos = local - delay;
        bool justStarted = false;
        if (!warm[idx].started) {
            const std::uint64_t serial = warm[idx].serial;
            if (!Startup(idx) || !Alive(idx, serial)) return;
            justStarted = true;
        }
        const double cur = PlayPosition(idx);
        // A child that has just started is advanced even by 0 seconds, so that its first value is
        // written and OnUpdate runs.
        if (pos > cur || justStarted) {
            Advance(idx, std::max(0.0, pos - cur), false);
        } else if (pos < cur) {
            SeekBack(idx, pos);
        }
    }

    void FinishChild(std::uint32_t idx) {
        if (LinkDead(idx)) return;
        if (!warm[idx].started) {
            const std::uint64_t serial = warm[idx].serial;
            if (!Startup(idx) || !Alive(idx, serial)) return;
        }
        // A child that already finished is left alone, so its OnComplete isn't repeated.
        if (warm[idx].complete) return;
        Advance(idx, 0.0, true);
    }

    // Moves a nested tween back to play position `pos` (a Yoyo loop of its sequence running back).
    void SeekBack(std::uint32_t idx, double pos) {
        Warm& w = warm[idx];
        const double d = warm[idx].duration;
        const std::int64_t loops = std::max<std::int64_t>(1, EffectiveLoops(w));
        // Finds the loop that contains pos. Example: d = 2 with 3 loops; pos 3 is loop 1 at 1
        // second, while pos 6 would be loop 3 and is capped to loop 2 at its end, 2 seconds.
        std::int64_t li = d > 0.0 ? std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(pos / d)), loops - 1) : 0;
        li = std::max<std::int64_t>(0, li);
        const double lp = std::clamp(pos - static_cast<double>(li) * d, 0.0, d);
        // The tween is no longer at its end, so a later forward pass must be able to play and
        // finish it again.
        w.complete = false;
        const std::uint64_t serial = w.serial;
        if (w.kind == Kind::Sequence) {
            // Within the same loop the inner timeline can simply be driven backward from where it
            // stands.
            if (li == w.completedLoops) {
                hot[idx].loopPos = static_cast<float>(lp);
                if (!RenderSeq(idx)) return;
            } else {
                // Another loop of a nested sequence can't be reached by driving back, so it is
                // rewound and replayed from 0 to pos. The replay repeats entries that have already
                // played, hence no callbacks.
                QuietScope q(*this);
                Rewind(idx);
                if (!Alive(idx, serial)) return;
                if (pos > 0.0) Advance(idx, pos, false);
            }
        } else {
            w.completedLoops = li;
            hot[idx].loopPos = static_cast<float>(lp);
            hot[idx].backward = (w.loopType == LoopType::Yoyo && (li & 1)) ? 1 : 0;
            if (!Render(idx)) return;
        }
        // Of the tween's own callbacks only OnUpdate belongs to the way back; a plain tween gets
        // no OnStepComplete or OnComplete here.
        if (Alive(idx, serial)) Invoke(idx, &Cold::onUpdate);
    }

    void RewindChildren(std::uint32_t idx) {
        Cold* c = ColdOf(idx);
        if (!c || !c->seq) return;
        CallGuard guard(*this, idx, c);
        auto& items = c->seq->items;
        const std::uint64_t serial = warm[idx].serial;
        // In reverse, so for children that share a value, the start value of the earliest is the
        // one left standing.
        for (size_t k = items.size(); k-- > 0;) {
            if (!items[k].callback && Alive(items[k].slot, items[k].serial)) Rewind(items[k].slot);
            // Rewinding a child can call its setter, which may end this sequence.
            if (!Alive(idx, serial)) return;
        }
    }

    // Back to play position 0 with the start values it read; nothing runs.
    void Rewind(std::uint32_t idx) {
        // Bumped first, so an Advance or Drive of this tween further up the stack stops once
        // control returns to it.
        ++warm[idx].epoch;
        const std::uint64_t serial = warm[idx].serial;
        if (warm[idx].kind == Kind::Sequence) {
            RewindChildren(idx);
            if (!Alive(idx, serial)) return;
            SeqData& sd = *ColdOf(idx)->seq;
            sd.innerU = 0.0f;
            sd.innerFresh = true;
        }
        Warm& w = warm[idx];
        // A tween that hasn't started has read no start value, so there is nothing to put back.
        if (!w.started) return;
        w.completedLoops = 0;
        w.complete = false;
        hot[idx].loopPos = 0.0f;
        hot[idx].backward = 0;
        // Writes the value at position 0; for a track this calls the user's setter. It is skipped
        // when the linked object is gone.
        if (w.kind != Kind::Sequence && !LinkDead(idx)) Render(idx);
    }

    // ------------------------------------------------------------------ frame
    void StepSlow(std::uint32_t idx, float dtIn) {
        if (LinkDead(idx)) {
            // The linked object is gone, so the tween ends without OnKill, which might use that
            // object.
            Destroy(idx, false);
            return;
        }
        double dt = dtIn;
        Warm& w = warm[idx];
        if (w.delayElapsed < w.delay) {
            // Time beyond the delay goes into playing. Example: delay 1, elapsed 0.75 and dt 0.5
            // leave 0.25, so the tween starts 0.25 seconds in.
            const double left = static_cast<double>(w.delay) - w.delayElapsed;
            if (dt < left) {
                w.delayElapsed += static_cast<float>(dt);
                return;
            }
            // Assigned rather than added, so that Refresh's test against the delay can't fail
            // through rounding.
            w.delayElapsed = w.delay;
            dt -= left;
        }
        if (!w.started) {
            const std::uint64_t serial = w.serial;
            if (!Startup(idx) || !Alive(idx, serial)) return;
        } else {
            // A tween restarted with its delay is already started; this lets it return to the fast
            // path once the delay is over.
            Refresh(idx);
        }
        Advance(idx, dt, false);
    }

    void Update(float gameDt, float realDt) {
        // The count is fixed at the start, so slots appended by callbacks wait for the next frame.
        // Reused slots below it are covered by the fresh mark.
        const size_t n = hot.size();
        Hot* hp = hot.data();
        for (size_t i = 0; i < n; ++i) {
            Hot& h = hp[i];
            if (h.mode == kSkip) continue;
            const float dt = h.clock ? realDt : gameDt;
            if (h.mode == kFast) {
                const float p = h.loopPos + dt;
                float f = p * h.invDuration;
                // At a loop end nothing has been stored yet, so StepSlow receives the full dt and
                // redoes the step with loops and callbacks.
                if (f < 1.0f) {
                    h.loopPos = p;
                    if (h.backward) f = 1.0f - f;
                    *h.ptr = h.start + h.change * FastEase(h.ease, f);
                    continue;
                }
            }
            StepSlow(static_cast<std::uint32_t>(i), dt);
            hp = hot.data();  // callbacks may have created tweens
        }
    }

    void FlushFresh() {
        for (std::uint32_t idx : freshSlots) {
            // A slot may be listed twice, or have been freed since it was listed; the flag,
            // cleared at the first visit, makes both harmless.
            if (idx < warm.size() && warm[idx].fresh) {
                warm[idx].fresh = false;
                Refresh(idx);
            }
        }
        freshSlots.clear();
    }

    // ------------------------------------------------------------------ control
    // Kill(complete) of a top-level tween.
    void KillOne(std::uint32_t idx, bool complete) {
        if (!complete || LinkDead(idx)) {
            // With a dead link, neither the completion nor OnKill runs.
            Destroy(idx, !LinkDead(idx));
            return;
        }
        CompleteOne(idx, true);
    }

    void CompleteOne(std::uint32_t idx, bool thenKill) {
        const std::uint64_t serial = warm[idx].serial;
        if (LinkDead(idx)) {
            Destroy(idx, false);
            return;
        }
        if (!warm[idx].complete) {
            if (!warm[idx].started) {
                // Completing skips whatever is left of the delay.
                warm[idx].delayElapsed = warm[idx].delay;
                if (!Startup(idx) || !Alive(idx, serial)) return;
            }
            ++warm[idx].epoch;  // stops an Advance of this tween further up the stack
            Advance(idx, 0.0, true);
        }
        // Advance has already destroyed the tween if it is auto-killed; this ends one that has
        // auto-kill switched off.
        if (thenKill && Alive(idx, serial)) Destroy(idx, true);
    }

    void ClearAll() {
        for (std::uint32_t i = 0; i < warm.size(); ++i) {
            // Ends everything without OnKill. Children go with their sequence and are then passed
            // over because their serial is 0.
            if (warm[i].serial != 0) Destroy(i, false);
        }
        // The arrays are dropped only when neither the frame loop nor a guard still refers to a
        // record. Otherwise they stay, and the slots return through the free list.
        bool busy = updating > 0;
        for (const Warm& w : warm) busy = busy || w.pendingRelease;
        if (!busy) {
            hot.clear();
            warm.clear();
            cold.clear();
            freeSlots.clear();
            freshSlots.clear();
        }
    }
};

// ====================================================================== TweenManager

TweenManager::TweenManager() : impl_(std::make_unique<Impl>()), id_(g_nextManagerId++) {
    Registry().push_back({id_, this});
}

TweenManager::~TweenManager() {
    auto& reg = Registry();
    // Done before clearing, so a handle checked while user functions are being destroyed finds no
    // manager instead of a half-destroyed one.
    reg.erase(std::remove_if(reg.begin(), reg.end(), [this](const RegistryEntry& e) { return e.manager == this; }),
              reg.end());
    if (g_scoped == this) g_scoped = nullptr;
    impl_->ClearAll();
}

TweenManager* TweenManager::CurrentOrNull() {
    if (g_scoped) return g_scoped;
    if (Engine* e = Engine::CurrentOrNull()) return &e->tweens();
    return nullptr;
}

TweenManager& TweenManager::Current() {
    if (TweenManager* m = CurrentOrNull()) return *m;
    // Creating a tween needs a manager and throws without one; the static kill and query functions
    // use CurrentOrNull and report nothing found.
    throw std::logic_error("Tween: no tween manager (create an Engine, or a TweenManager::Scope)");
}

// Scopes nest and must end in reverse order of creation, since each one restores the manager it
// found.
TweenManager::Scope::Scope(TweenManager& m) : previous_(g_scoped) { g_scoped = &m; }
TweenManager::Scope::~Scope() { g_scoped = previous_; }

void TweenManager::Update(float gameDt, float realDt) {
    Impl& m = *impl_;
    // A nested pass would step tweens a second time in the same frame.
    if (m.updating > 0) {
        Log::Error("TweenManager::Update called from inside a tween callback; ignored");
        return;
    }
    // Written as a negated comparison so that NaN is caught too. With a step of 0, tweens on the
    // other clock still move, and new ones still start.
    if (!(gameDt > 0.0f) || !std::isfinite(gameDt)) gameDt = 0.0f;
    if (!(realDt > 0.0f) || !std::isfinite(realDt)) realDt = 0.0f;
    struct Depth {
        Impl& m;
        explicit Depth(Impl& impl) : m(impl) { ++m.updating; }
        // Runs on exceptions as well, so the counter can't stay raised and block later updates.
        ~Depth() {
            if (--m.updating == 0) m.FlushFresh();
        }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth(m);
    m.Update(gameDt, realDt);
}

void TweenManager::Clear() { impl_->ClearAll(); }

Tweener TweenManager::AddFloat(float* value, float end, float duration) {
    if (!value) {
        Log::Error("Tween::To: no float to animate (null pointer)");
        return {};
    }
    Impl& m = *impl_;
    const std::uint32_t idx = m.Alloc(Kind::Float, duration);
    m.hot[idx].ptr = value;
    m.warm[idx].end = end;
    // The address doubles as the target, so Kill and IsTweening find the tween by the pointer it
    // animates until SetTarget changes it.
    m.warm[idx].target = value;
    return Tweener(TweenId{id_, idx, m.warm[idx].serial});
}

Tweener TweenManager::AddTrack(std::unique_ptr<detail::TweenTrack> track, float duration) {
    if (!track) {
        Log::Error("Tween::To: a getter or setter is missing; no tween made");
        return {};
    }
    Impl& m = *impl_;
    const std::uint32_t idx = m.Alloc(Kind::Track, duration);
    m.EnsureCold(idx).track = std::move(track);
    return Tweener(TweenId{id_, idx, m.warm[idx].serial});
}

Tweener TweenManager::AddDelayedCall(float seconds, std::function<void()> action, Clock clock) {
    if (!action) {
        Log::Error("Tween::DelayedCall: no action given; no tween made");
        return {};
    }
    Impl& m = *impl_;
    // The wait is the tween's duration and the action is its OnComplete. Completing it early
    // therefore runs the action, killing it doesn't, and setting another OnComplete replaces the
    // action.
    const std::uint32_t idx = m.Alloc(Kind::Empty, seconds);
    m.hot[idx].clock = clock == Clock::Real ? 1 : 0;
    m.hot[idx].ease = static_cast<std::uint8_t>(Ease::Linear);
    m.EnsureCold(idx).onComplete = std::move(action);
    return Tweener(TweenId{id_, idx, m.warm[idx].serial});
}

Sequence TweenManager::AddSequence() {
    Impl& m = *impl_;
    // The length is 0 until entries are added; each build operation updates it.
    const std::uint32_t idx = m.Alloc(Kind::Sequence, 0.0f);
    m.hot[idx].ease = static_cast<std::uint8_t>(Ease::Linear);
    m.EnsureCold(idx).seq = std::make_unique<SeqData>();
    return Sequence(TweenId{id_, idx, m.warm[idx].serial});
}

int TweenManager::Kill(const void* target, bool complete) {
    Impl& m = *impl_;
    // Tweens created by callbacks during the loop get serials from here up and are spared, which
    // also keeps the loop from chasing tweens that keep recreating themselves.
    const std::uint64_t limit = m.nextSerial;
    int count = 0;
    for (std::uint32_t i = 0; i < m.warm.size(); ++i) {
        const Warm& w = m.warm[i];
        // Children are passed over because their sequence controls them, even when their own
        // target matches.
        if (w.serial == 0 || w.serial >= limit || w.inSequence || w.target != target) continue;
        m.KillOne(i, complete);
        ++count;
    }
    return count;
}

int TweenManager::KillAll(bool complete) {
    Impl& m = *impl_;
    const std::uint64_t limit = m.nextSerial;
    int count = 0;
    for (std::uint32_t i = 0; i < m.warm.size(); ++i) {
        const Warm& w = m.warm[i];
        // The same snapshot rule as in Kill; children end together with their sequence.
        if (w.serial == 0 || w.serial >= limit || w.inSequence) continue;
        m.KillOne(i, complete);
        ++count;
    }
    return count;
}

bool TweenManager::IsTweening(const void* target) const {
    for (const Warm& w : impl_->warm) {
        // Paused and delayed tweens count; finished ones kept alive and children of sequences
        // don't.
        if (w.serial != 0 && !w.inSequence && !w.complete && w.target == target) return true;
    }
    return false;
}

int TweenManager::TotalPlaying() const {
    int n = 0;
    for (const Warm& w : impl_->warm) n += (w.serial != 0 && !w.inSequence && !w.paused && !w.complete) ? 1 : 0;
    return n;
}

int TweenManager::TotalActive() const {
    int n = 0;
    // Counts every occupied slot, including paused and finished tweens and the children of
    // sequences.
    for (const Warm& w : impl_->warm) n += w.serial != 0 ? 1 : 0;
    return n;
}

// ====================================================================== handle operations

namespace {

TweenManager* ManagerById(std::uint32_t id) {
    if (id == 0) return nullptr;
    for (const RegistryEntry& e : Registry())
        if (e.id == id) return e.manager;
    return nullptr;
}

// Keeps the index rather than references, so w() and h() still reach the record after the arrays
// have grown.
struct Found {
    TweenManager::Impl* m = nullptr;
    std::uint32_t idx = 0;
    explicit operator bool() const { return m != nullptr; }
    Warm& w() const { return m->warm[idx]; }
    Hot& h() const { return m->hot[idx]; }
};

Found Find(const TweenId& id) {
    TweenManager* mgr = ManagerById(id.manager);
    if (!mgr) return {};
    TweenManager::Impl& m = mgr->impl();
    // Fails for a slot that was freed or reused, so an old handle acts as an inactive tween.
    if (!m.Alive(id.slot, id.serial)) return {};
    return Found{&m, id.slot};
}

bool RefuseNested(const Found& f, const char* what) {
    // The parent positions its children by timeline time, so controlling one directly would put it
    // out of step.
    if (!f.w().inSequence) return false;
    Log::Error("Tween {}: the tween is inside a sequence; control the sequence instead", what);
    return true;
}

// A sequence that may still be built.
SeqData* Buildable(const Found& s, const char* what) {
    if (!s || s.w().kind != Kind::Sequence) {
        Log::Error("Sequence {}: not an active sequence", what);
        return nullptr;
    }
    SeqData* sd = s.m->ColdOf(s.idx)->seq.get();
    // Once sorted, or once its length has been counted in a parent's timeline, a sequence can't
    // change without upsetting the entries around it.
    if (sd->locked || s.w().started || s.w().inSequence) {
        Log::Error("Sequence {}: the sequence has started playing or is inside another sequence; it can no longer "
                   "be changed",
                   what);
        return nullptr;
    }
    return sd;
}

}  // namespace

bool detail::TweenOps::IsActive(const TweenId& id) { return static_cast<bool>(Find(id)); }

bool detail::TweenOps::IsPlaying(const TweenId& id) {
    const Found f = Find(id);
    return f && !f.w().paused && !f.w().complete;
}

bool detail::TweenOps::IsComplete(const TweenId& id) {
    const Found f = Find(id);
    return f && f.w().complete;
}

float detail::TweenOps::Elapsed(const TweenId& id, bool includeLoops) {
    const Found f = Find(id);
    if (!f) return 0.0f;
    // The delay isn't counted in either case.
    return includeLoops ? static_cast<float>(f.m->PlayPosition(f.idx)) : f.h().loopPos;
}

float detail::TweenOps::ElapsedPercentage(const TweenId& id, bool includeLoops) {
    const Found f = Find(id);
    if (!f) return 0.0f;
    const double d = f.w().duration;
    const std::int64_t loops = f.m->EffectiveLoops(f.w());
    // Endless tweens have no total, so they report progress within the current loop.
    if (!includeLoops || loops < 0) {
        if (d <= 0.0) return f.w().complete ? 1.0f : 0.0f;
        return static_cast<float>(f.h().loopPos / d);
    }
    // Example: 3 loops of 2 seconds at play position 3 give 3 / 6 = 0.5.
    const double total = d * static_cast<double>(std::max<std::int64_t>(1, loops));
    if (total <= 0.0) return f.w().complete ? 1.0f : 0.0f;
    return static_cast<float>(std::min(1.0, f.m->PlayPosition(f.idx) / total));
}

float detail::TweenOps::Duration(const TweenId& id, bool includeLoops) {
    const Found f = Find(id);
    if (!f) return 0.0f;
    const float d = f.w().duration;
    if (!includeLoops) return d;
    if (f.w().loops < 0) return std::numeric_limits<float>::infinity();
    return d * static_cast<float>(f.w().loops);
}

float detail::TweenOps::Delay(const TweenId& id) {
    const Found f = Find(id);
    return f ? f.w().delay : 0.0f;
}

int detail::TweenOps::CompletedLoops(const TweenId& id) {
    const Found f = Find(id);
    if (!f) return 0;
    return static_cast<int>(std::min<std::int64_t>(f.w().completedLoops, std::numeric_limits<int>::max()));
}

int detail::TweenOps::Loops(const TweenId& id) {
    const Found f = Find(id);
    return f ? f.w().loops : 0;
}

const void* detail::TweenOps::Target(const TweenId& id) {
    const Found f = Find(id);
    return f ? f.w().target : nullptr;
}

void detail::TweenOps::SetEase(const TweenId& id, Ease e) {
    const Found f = Find(id);
    if (!f) return;
    f.h().ease = static_cast<std::uint8_t>(e);
    f.m->Refresh(f.idx);
}

void detail::TweenOps::SetEaseCurve(const TweenId& id, const AnimationCurve& curve) {
    const Found f = Find(id);
    if (!f) return;
    // Refused before anything is changed, so the former ease stays in force.
    if (curve.keys.empty()) {
        Log::Error("Tween SetEase: the animation curve has no keys; the ease is left as it was");
        return;
    }
    f.m->EnsureCold(f.idx).curve = curve;
    f.h().ease = kCurveEase;
    f.m->Refresh(f.idx);
}

void detail::TweenOps::SetDelay(const TweenId& id, float seconds) {
    const Found f = Find(id);
    if (!f) return;
    f.w().delay = Sanitize(seconds);
    // Raising the delay of a running tween takes it off the fast path and makes it wait for the
    // difference: with 1 second elapsed and a new delay of 3, it pauses for 2 seconds.
    f.m->Refresh(f.idx);
}

void detail::TweenOps::SetLoops(const TweenId& id, int loops, LoopType type) {
    const Found f = Find(id);
    if (!f) return;
    // 0 is taken as one loop, and any negative count as -1, which means endless.
    if (loops == 0) loops = 1;
    if (loops < -1) loops = -1;
    f.w().loops = loops;
    f.w().loopType = type;
    f.m->Refresh(f.idx);
}

void detail::TweenOps::SetClock(const TweenId& id, Clock clock) {
    const Found f = Find(id);
    // Needs no Refresh, since the mode doesn't depend on the clock.
    if (f) f.h().clock = clock == Clock::Real ? 1 : 0;
}

void detail::TweenOps::SetTarget(const TweenId& id, const void* target) {
    const Found f = Find(id);
    if (f) f.w().target = target;
}

void detail::TweenOps::SetLink(const TweenId& id, const Object* object) {
    const Found f = Find(id);
    if (!f) return;
    Cold& c = f.m->EnsureCold(f.idx);
    if (object) {
        // The shared life record outlives the object, so LinkDead can still read its alive flag
        // after the object is destroyed.
        c.link = object->life();
        f.w().linked = true;
    } else {
        c.link.reset();
        f.w().linked = false;
    }
    f.m->Refresh(f.idx);
}

void detail::TweenOps::SetRelative(const TweenId& id, bool relative) {
    const Found f = Find(id);
    if (!f) return;
    if (f.w().started || f.w().fromApplied) {
        Log::Error("Tween SetRelative: the tween has already read its start values; no effect");
        return;
    }
    f.w().relative = relative;
}

void detail::TweenOps::SetAutoKill(const TweenId& id, bool autoKill) {
    const Found f = Find(id);
    if (!f) return;
    f.w().autoKill = autoKill;
    // Advance tests autoKill only at the moment of finishing, so a tween that has already finished
    // must be ended here.
    if (autoKill && f.w().complete && !f.w().inSequence) f.m->Destroy(f.idx, true);
}

void detail::TweenOps::From(const TweenId& id, bool relative) {
    const Found f = Find(id);
    if (!f) return;
    Warm& w = f.w();
    if (w.started) {
        Log::Error("Tween From: the tween has already started; no effect");
        return;
    }
    if (w.fromApplied) return;
    if (f.m->LinkDead(f.idx)) return;
    relative = relative || w.relative;
    switch (w.kind) {
        case Kind::Float: {
            Hot& h = f.h();
            // The current value becomes the end. Example: value 10 and given value 2 set the float
            // to 2 at once and run it back to 10; if relative, it starts at 12 and change is -2.
            const float current = *h.ptr;
            h.start = relative ? current + w.end : w.end;
            h.change = current - h.start;
            *h.ptr = h.start;
            w.fromApplied = true;
            break;
        }
        case Kind::Track: {
            // Set before the track's code runs, since w may no longer be valid afterwards.
            w.fromApplied = true;
            Cold* c = f.m->ColdOf(f.idx);
            if (c && c->track) {
                TweenManager::Impl::CallGuard guard(*f.m, f.idx, c);
                c->track->From(relative);
            }
            break;
        }
        case Kind::Empty:
        case Kind::Sequence: Log::Error("Tween From: only value tweens can run from a value"); break;
    }
}

void detail::TweenOps::SetCallback(const TweenId& id, Callback which, std::function<void()> fn) {
    const Found f = Find(id);
    if (!f) return;
    Cold& c = f.m->EnsureCold(f.idx);
    switch (which) {
        case Callback::Start: c.onStart = std::move(fn); break;
        case Callback::Update: c.onUpdate = std::move(fn); break;
        case Callback::StepComplete: c.onStepComplete = std::move(fn); break;
        case Callback::Complete: c.onComplete = std::move(fn); break;
        case Callback::Kill: c.onKill = std::move(fn); break;
    }
    // Adding or removing OnUpdate decides whether the tween may take the fast path.
    f.m->Refresh(f.idx);
}

void detail::TweenOps::Kill(const TweenId& id, bool complete) {
    const Found f = Find(id);
    if (!f || RefuseNested(f, "Kill")) return;
    f.m->KillOne(f.idx, complete);
}

void detail::TweenOps::Complete(const TweenId& id) {
    const Found f = Find(id);
    if (!f || RefuseNested(f, "Complete")) return;
    f.m->CompleteOne(f.idx, false);
}

void detail::TweenOps::Pause(const TweenId& id) {
    const Found f = Find(id);
    if (!f || RefuseNested(f, "Pause")) return;
    f.w().paused = true;
    f.m->Refresh(f.idx);
}

void detail::TweenOps::Play(const TweenId& id) {
    const Found f = Find(id);
    if (!f || RefuseNested(f, "Play")) return;
    f.w().paused = false;
    f.m->Refresh(f.idx);
}

void detail::TweenOps::Restart(const TweenId& id, bool includeDelay) {
    const Found f = Find(id);
    if (!f || RefuseNested(f, "Restart")) return;
    TweenManager::Impl& m = *f.m;
    const std::uint32_t idx = f.idx;
    const std::uint64_t serial = f.w().serial;
    if (m.LinkDead(idx)) {
        m.Destroy(idx, false);
        return;
    }
    m.Rewind(idx);
    // Rewinding can call setters, and one of them may have killed the tween.
    if (!m.Alive(idx, serial)) return;
    Warm& w = m.warm[idx];
    // Skipping the delay means marking it as fully elapsed, because StepSlow and Refresh compare
    // the two.
    w.delayElapsed = includeDelay ? 0.0f : w.delay;
    w.paused = false;
    w.complete = false;
    m.Refresh(idx);
}

void detail::TweenOps::SeqInsert(const TweenId& seq, const TweenId& child, int mode, float at) {
    static constexpr const char* kNames[] = {"Append", "Join", "Insert", "Prepend"};
    const char* what = kNames[std::clamp(mode, 0, 3)];
    const Found s = Find(seq);
    SeqData* sd = Buildable(s, what);
    if (!sd) return;
    // Slot numbers have meaning only within one manager, so a child from another manager can't be
    // driven.
    if (child.manager != seq.manager && child.serial != 0) {
        Log::Error("Sequence {}: the tween belongs to another tween manager", what);
        return;
    }
    const Found c = Find(child);
    if (!c) {
        Log::Error("Sequence {}: the tween to add is not active", what);
        return;
    }
    if (c.idx == s.idx) {
        Log::Error("Sequence {}: a sequence cannot contain itself", what);
        return;
    }
    Warm& cw = c.w();
    if (cw.inSequence) {
        Log::Error("Sequence {}: the tween is already inside a sequence", what);
        return;
    }
    // The sequence has to play the child from its very beginning, delay included.
    if (cw.started || cw.delayElapsed > 0.0f) {
        Log::Error("Sequence {}: the tween has already started playing on its own", what);
        return;
    }
    const float loops = cw.loops < 0 ? 1.0f : static_cast<float>(cw.loops);
    // Example: a delay of 0.5 and 3 loops of 1 second take up 3.5 seconds.
    const float span = cw.delay + cw.duration * loops;
    float start = 0.0f;
    switch (mode) {
        case 0: start = sd->length; break;
        case 1: start = sd->lastStart; break;
        case 2: start = Sanitize(at); break;
        default:
            // Prepending moves all existing entries back by the span to make room at time 0.
            for (SeqItem& it : sd->items) it.at += span;
            sd->length += span;
            start = 0.0f;
            break;
    }
    SeqItem item;
    item.at = start;
    item.span = span;
    item.slot = c.idx;
    item.serial = cw.serial;
    sd->items.push_back(std::move(item));
    sd->lastStart = start;
    // An entry that overlaps earlier ones may end before the timeline does, so the length only
    // ever grows.
    sd->length = std::max(sd->length, start + span);
    cw.inSequence = true;
    cw.parent = s.idx;
    cw.parentSerial = s.w().serial;
    // The child now counts as not runnable, so the frame loop leaves it to the sequence.
    s.m->Refresh(c.idx);
    s.m->SetDuration(s.idx, sd->length);
}

void detail::TweenOps::SeqInterval(const TweenId& seq, float seconds, bool prepend) {
    const Found s = Find(seq);
    SeqData* sd = Buildable(s, prepend ? "PrependInterval" : "AppendInterval");
    if (!sd) return;
    const float d = Sanitize(seconds);
    if (prepend) {
        for (SeqItem& it : sd->items) it.at += d;
        // Shifted along with the entries, so a following Join still lines up with the same tween.
        sd->lastStart += d;
    }
    sd->length += d;
    s.m->SetDuration(s.idx, sd->length);
}

void detail::TweenOps::SeqCallback(const TweenId& seq, float at, bool append, std::function<void()> fn) {
    const Found s = Find(seq);
    SeqData* sd = Buildable(s, append ? "AppendCallback" : "InsertCallback");
    if (!sd) return;
    if (!fn) {
        Log::Error("Sequence {}: no action given", append ? "AppendCallback" : "InsertCallback");
        return;
    }
    SeqItem item;
    item.at = append ? sd->length : Sanitize(at);
    item.callback = true;
    item.fn = std::move(fn);
    // A callback inserted past the end lengthens the sequence, as Drive would otherwise never
    // reach it.
    sd->length = std::max(sd->length, item.at);
    sd->items.push_back(std::move(item));
    s.m->SetDuration(s.idx, sd->length);
}

// ====================================================================== Tween::

Tweener Tween::To(float* value, float end, float duration) {
    return TweenManager::Current().AddFloat(value, end, duration);
}

Tweener Tween::DelayedCall(float seconds, std::function<void()> action, Clock clock) {
    return TweenManager::Current().AddDelayedCall(seconds, std::move(action), clock);
}

Sequence Tween::Sequence() { return TweenManager::Current().AddSequence(); }

int Tween::Kill(const void* target, bool complete) {
    TweenManager* m = TweenManager::CurrentOrNull();
    // Without a manager there are no tweens to end, so this returns 0 instead of throwing.
    return m ? m->Kill(target, complete) : 0;
}

int Tween::KillAll(bool complete) {
    TweenManager* m = TweenManager::CurrentOrNull();
    return m ? m->KillAll(complete) : 0;
}

bool Tween::IsTweening(const void* target) {
    TweenManager* m = TweenManager::CurrentOrNull();
    return m && m->IsTweening(target);
}

int Tween::TotalPlaying() {
    TweenManager* m = TweenManager::CurrentOrNull();
    return m ? m->TotalPlaying() : 0;
}

}  // namespace engine
