/*
 * Runs simulated ads through a state machine: a load request takes an ad to Loading and then to
 * Loaded or LoadFailed, a show request takes it through ShowRequested and Showing to Shown. In
 * automatic mode, scheduler jobs and overlay callbacks call the step methods; in scripted mode a
 * ScriptedAdController calls the same ones. A step checks and changes the state first, then passes
 * the matching hook to Deliver, which runs it inline or on the callback thread. `pendingShow_` and
 * `showing_` together allow one full-screen ad at a time.
 */
#include "sdk/sim/sim_ads.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/time/scheduler.h"
#include "engine/ui/text.h"
#include "sdk/sim/callback_thread.h"

namespace engine::sdk {

const char* ToString(SimAdFormat format) {
    switch (format) {
        case SimAdFormat::Interstitial: return "Interstitial";
        case SimAdFormat::Rewarded: return "Rewarded";
        case SimAdFormat::Banner: return "Banner";
        case SimAdFormat::AppOpen: return "AppOpen";
    }
    return "?";
}

namespace {

const char* OverlayKind(SimAdFormat format) {
    switch (format) {
        case SimAdFormat::Interstitial: return "Interstitial";
        case SimAdFormat::Rewarded: return "Rewarded video";
        case SimAdFormat::AppOpen: return "App open";
        case SimAdFormat::Banner: return "Banner";
    }
    return "";
}

}  // namespace

SimAdCore::SimAdCore(std::string title, SimAdSettings s)
    : settings(std::move(s)), rng_(settings.seed), overlay_(std::move(title), 32000) {}

SimAdCore::~SimAdCore() {
    worker_.reset();  // delivers what it has queued, then joins
    // An owner stored in `keepUntilLoaded` may itself hold the ad, a cycle that an answered load
    // would have broken. Clearing the link here lets both be freed. The locked `ad` keeps the ad
    // alive while its owner is being destroyed.
    for (const auto& w : ads_)
        if (auto ad = w.lock()) ad->keepUntilLoaded.reset();  // loads never answered
}

ScriptedAdController& SimAdCore::script() {
    if (!script_) script_ = std::make_unique<ScriptedAdController>(*this);
    return *script_;
}

std::thread::id SimAdCore::workerThreadId() const { return worker_ ? worker_->id() : std::thread::id(); }

std::shared_ptr<SimAd> SimAdCore::NewAd(SimAdFormat format, std::string unit) {
    auto ad = std::make_shared<SimAd>();
    ad->id = ++nextId_;
    ad->format = format;
    ad->unit = std::move(unit);
    // The list holds weak pointers and so keeps no ad alive. Dropping dead entries on each
    // creation stops it from growing without end, and appending preserves the creation order that
    // latest() relies on.
    std::erase_if(ads_, [](const std::weak_ptr<SimAd>& w) { return w.expired(); });
    ads_.push_back(ad);
    return ad;
}

bool SimAdCore::networkAvailable() const {
    if (settings.noNetwork) return false;
    Engine* e = Engine::CurrentOrNull();
    // Without an engine nothing reports reachability, so the network counts as available.
    return !e || e->facts().reachability != NetworkReachability::NotReachable;
}

// The jobs passed in capture a raw `this`. Locking the weak pointer around the call makes a job
// that outlives the core do nothing instead of touching freed memory. The core must therefore be
// owned by a shared_ptr: otherwise weak_from_this() is empty and no job would run. Negative delays
// are raised to zero.
void SimAdCore::After(double seconds, std::function<void()> fn) {
    std::weak_ptr<SimAdCore> weak = weak_from_this();
    Engine::Current().scheduler().Delay(nullptr, static_cast<float>(std::max(0.0, seconds)), Clock::Real,
                                        [weak, fn = std::move(fn)] {
                                            if (auto self = weak.lock()) fn();
                                        });
}

void SimAdCore::DeliverPlain(std::function<void()> job) {
    if (!settings.callbacksOnWorkerThread) {
        job();
        return;
    }
    // The thread is created by the first delivery that needs it and then kept for the core's
    // lifetime. A scripted call waits for its job, so a test can check the effect of a callback
    // right after the call.
    if (!worker_) worker_ = std::make_unique<CallbackThread>();
    if (scripted_)
        worker_->PostAndWait(std::move(job));
    else
        worker_->Post(std::move(job));
}

void SimAdCore::Deliver(const std::shared_ptr<SimAd>& ad, std::function<void()> job) {
    // The ad is checked again where the job runs: a destroyed ad reports nothing more.
    DeliverPlain([ad, job = std::move(job)] {
        // The captured pointer keeps the ad alive until the job has run. `destroyed` is atomic
        // because the main thread may set it while the callback thread reads it here.
        if (!ad->destroyed) job();
    });
}

// ---- initialization ----

void SimAdCore::RequestInit(std::function<void()> done) {
    pendingInit_ = std::move(done);
    if (scripted_) return;
    After(settings.initLatency, [this] { FinishInit(); });
}

bool SimAdCore::FinishInit() {
    if (!pendingInit_) return false;
    // The slot is emptied before delivery, because an inline callback may call RequestInit again
    // and a later clear would erase that new request. The explicit nullptr is needed since a
    // moved-from std::function is left in an unspecified state.
    auto done = std::move(pendingInit_);
    pendingInit_ = nullptr;
    DeliverPlain([done] {
        if (done) done();
    });
    return true;
}

// ---- loading ----

void SimAdCore::RequestLoad(const std::shared_ptr<SimAd>& ad) {
    // A repeated request during a load is dropped and not counted. The remaining states are
    // accepted, so it is up to the caller not to reload an ad that is requested or on screen.
    if (ad->destroyed || ad->state == SimAd::State::Loading) return;
    ++loadRequests_[static_cast<int>(ad->format)];
    ad->state = SimAd::State::Loading;
    if (scripted_) {
        pendingLoads_.push_back(ad);
        return;
    }
    // A waiting load does not keep its ad alive: if the last owner lets go during the delay, the
    // job finds nothing and decides nothing.
    std::weak_ptr<SimAd> weak = ad;
    After(settings.loadLatency, [this, weak] {
        if (auto a = weak.lock()) DecideLoad(a);
    });
}

// The order of the tests matters: a load without network uses up neither an injected failure nor a
// random draw, and an injected failure uses no draw, so neither shifts the seeded sequence. Draws
// lie in [0, 1): with a `fillRate` of 0.25 a draw of 0.20 fills and 0.30 does not.
void SimAdCore::DecideLoad(const std::shared_ptr<SimAd>& ad) {
    if (!networkAvailable()) {
        FinishLoad(ad, false, SimFailure::kNoNetwork, "No network connection");
    } else if (settings.failNextLoads > 0) {
        --settings.failNextLoads;
        FinishLoad(ad, false, SimFailure::kInjected, "Injected load failure");
    } else if (std::uniform_real_distribution<double>(0.0, 1.0)(rng_) >= settings.fillRate) {
        FinishLoad(ad, false, SimFailure::kNoFill, "No fill");
    } else {
        FinishLoad(ad, true, 0, "");
    }
}

// Settles a load once, since a second answer no longer finds the ad in Loading. The state is set
// before delivery so that a callback already sees the result. The owner moves from the ad into the
// delivery job, which breaks the cycle between them yet keeps the owner alive until its callback
// has run.
void SimAdCore::FinishLoad(const std::shared_ptr<SimAd>& ad, bool ok, int code, const std::string& message) {
    if (ad->destroyed || ad->state != SimAd::State::Loading) return;
    ad->state = ok ? SimAd::State::Loaded : SimAd::State::LoadFailed;
    std::shared_ptr<void> keep = std::move(ad->keepUntilLoaded);
    ad->keepUntilLoaded.reset();
    if (ok) {
        Deliver(ad, [ad, keep] {
            if (ad->onLoaded) ad->onLoaded();
        });
        // Visibility set before the load had no effect on screen, so it is applied again now; this
        // updates the strip and, in automatic mode, starts the paid refresh cycle.
        if (ad->format == SimAdFormat::Banner && ad->bannerVisible) SetBannerVisible(ad, true);
    } else {
        Deliver(ad, [ad, keep, code, message] {
            if (ad->onLoadFailed) ad->onLoadFailed(code, message);
        });
        // The retry goes back through RequestLoad, so a further failure schedules a further retry.
        if (ad->autoRetry && !scripted_) {
            std::weak_ptr<SimAd> weak = ad;
            After(settings.bannerRetrySeconds, [this, weak] {
                if (auto a = weak.lock()) RequestLoad(a);
            });
        }
    }
}

// Searches from the oldest request, dropping dead or settled entries on the way and leaving other
// formats queued. With rewarded, expired, interstitial in the queue, asking for Interstitial
// erases the last two, returns the interstitial ad and keeps the rewarded one.
std::shared_ptr<SimAd> SimAdCore::TakePendingLoad(SimAdFormat format) {
    for (auto it = pendingLoads_.begin(); it != pendingLoads_.end();) {
        auto ad = it->lock();
        if (!ad || ad->destroyed || ad->state != SimAd::State::Loading) {
            it = pendingLoads_.erase(it);
            continue;
        }
        if (ad->format == format) {
            pendingLoads_.erase(it);
            return ad;
        }
        ++it;
    }
    return nullptr;
}

int SimAdCore::pendingLoadCount(SimAdFormat format) const {
    int n = 0;
    for (const auto& w : pendingLoads_)
        if (auto ad = w.lock(); ad && !ad->destroyed && ad->state == SimAd::State::Loading && ad->format == format)
            ++n;
    return n;
}

// ---- showing ----

void SimAdCore::RequestShow(const std::shared_ptr<SimAd>& ad) {
    ++showRequests_[static_cast<int>(ad->format)];
    std::weak_ptr<SimAd> weak = ad;
    if (ad->state != SimAd::State::Loaded) {
        After(0, [this, ad] { FailDisplay(ad, SimFailure::kNotReady, "Ad not ready"); });
        return;
    }
    // A request that has not appeared yet blocks others just as an ad on screen does. The ad
    // refused here stays Loaded, so it can be requested again.
    if (showing_ || pendingShow_) {
        After(0, [this, ad] { FailDisplay(ad, SimFailure::kAlreadyShowing, "Another ad is on screen"); });
        return;
    }
    ad->state = SimAd::State::ShowRequested;
    pendingShow_ = ad;
    if (scripted_) return;
    if (settings.failNextShows > 0) {
        --settings.failNextShows;
        After(0, [this, weak] {
            if (auto a = weak.lock()) FailDisplay(a, SimFailure::kInjected, "Injected display failure");
        });
        return;
    }
    // BeginDisplay declines an ad that was destroyed or is no longer ShowRequested, so the state
    // is tested before paying. The displayed callback is delivered ahead of the paid one.
    After(0, [this, weak] {
        auto a = weak.lock();
        if (!a) return;
        BeginDisplay(a);
        if (a->state == SimAd::State::Showing) Pay(a, settings.revenuePerImpression);
    });
}

std::shared_ptr<SimAd> SimAdCore::pendingShow(SimAdFormat format) const {
    const auto& ad = pendingShow_;
    return ad && ad->format == format && ad->state == SimAd::State::ShowRequested ? ad : nullptr;
}

// `ad` must be the caller's own pointer, not a reference to `pendingShow_`, because the reset
// below would empty it. `rewardPaid` is cleared so that an ad loaded and shown again can pay
// another reward.
void SimAdCore::BeginDisplay(const std::shared_ptr<SimAd>& ad) {
    if (ad->destroyed || ad->state != SimAd::State::ShowRequested) return;
    pendingShow_.reset();
    ad->state = SimAd::State::Showing;
    ad->rewardPaid = false;
    showing_ = ad;

    SimAdOverlay::Show show;
    show.kind = OverlayKind(ad->format);
    show.rewarded = ad->format == SimAdFormat::Rewarded;
    show.countdownSeconds = settings.countdownSeconds;
    show.runCountdown = !scripted_;
    show.autoCloseAfter = settings.autoCloseAfter;
    std::weak_ptr<SimAd> weak = ad;
    show.onCountdownEnd = [this, weak] {
        if (auto a = weak.lock(); a && a->format == SimAdFormat::Rewarded) GrantReward(a);
    };
    show.onClose = [this, weak] {
        if (auto a = weak.lock()) EndDisplay(a);
    };
    overlay_.ShowFullscreen(std::move(show));
    if (settings.pauseAppWhileShowing) Engine::Current().PostAppEvent(AppEvent::Pause);

    Deliver(ad, [ad] {
        if (ad->onDisplayed) ad->onDisplayed();
    });
}

void SimAdCore::FailDisplay(const std::shared_ptr<SimAd>& ad, int code, const std::string& message) {
    if (ad->destroyed) return;
    // Refused ads come through here too, so the comparison keeps them from cancelling the request
    // of a different ad.
    if (pendingShow_ == ad) pendingShow_.reset();
    if (ad->state == SimAd::State::ShowRequested) ad->state = SimAd::State::Shown;  // a failed show uses the ad up
    Deliver(ad, [ad, code, message] {
        if (ad->onDisplayFailed) ad->onDisplayFailed(code, message);
    });
}

void SimAdCore::Click(const std::shared_ptr<SimAd>& ad) {
    if (ad->state != SimAd::State::Showing) return;
    Deliver(ad, [ad] {
        if (ad->onClicked) ad->onClicked();
    });
}

void SimAdCore::GrantReward(const std::shared_ptr<SimAd>& ad) {
    // Pays at most once per display. An ad closed before its countdown ended is already Shown and
    // gets nothing.
    if (ad->state != SimAd::State::Showing || ad->rewardPaid || ad->format != SimAdFormat::Rewarded) return;
    ad->rewardPaid = true;
    if (Text* t = overlay_.countdownText()) t->text = "Reward earned";
    Deliver(ad, [ad] {
        if (ad->onRewarded) ad->onRewarded();
    });
}

void SimAdCore::EndDisplay(const std::shared_ptr<SimAd>& ad) {
    // The first close wins; a later button press or timer stops here. The screen and `showing_`
    // are cleared before onHidden is delivered, so a handler that requests the next ad is not
    // refused because of this one.
    if (ad->state != SimAd::State::Showing) return;
    ad->state = SimAd::State::Shown;
    if (showing_ == ad) showing_.reset();
    overlay_.HideFullscreen();
    if (settings.pauseAppWhileShowing) Engine::Current().PostAppEvent(AppEvent::Resume);
    if (ad->destroyed) return;
    Deliver(ad, [ad] {
        if (ad->onHidden) ad->onHidden();
    });
}

void SimAdCore::Pay(const std::shared_ptr<SimAd>& ad, double usd) {
    if (ad->destroyed) return;
    Deliver(ad, [ad, usd] {
        if (ad->onPaid) ad->onPaid(usd);
    });
}

// ---- banners ----

void SimAdCore::SetBannerVisible(const std::shared_ptr<SimAd>& ad, bool visible) {
    ad->bannerVisible = visible;
    // A new generation makes earlier ticks stale. With a 30 second refresh, a banner shown at 0
    // (generation 1), hidden at 10 (2) and shown at 20 (3) pays at 20; the tick due at 30 still
    // carries 1 and stops, and the next payment comes at 50. Without this, two cycles would pay
    // side by side.
    ++ad->bannerGeneration;
    UpdateBannerStrip();
    if (visible && ad->state == SimAd::State::Loaded && !scripted_) BannerTick(ad, ad->bannerGeneration);
}

void SimAdCore::BannerTick(const std::weak_ptr<SimAd>& weak, uint64_t generation) {
    auto ad = weak.lock();
    if (!ad || ad->destroyed || !ad->bannerVisible || ad->bannerGeneration != generation ||
        ad->state != SimAd::State::Loaded)
        return;
    Pay(ad, settings.bannerRevenuePerImpression);
    After(settings.bannerRefreshSeconds, [this, weak, generation] { BannerTick(weak, generation); });
}

// The banners share one strip, so it is recomputed from the whole list: hiding one leaves the
// strip up while another loaded banner is visible.
void SimAdCore::UpdateBannerStrip() {
    bool any = false;
    for (const auto& w : ads_)
        if (auto ad = w.lock(); ad && !ad->destroyed && ad->format == SimAdFormat::Banner && ad->bannerVisible &&
                                ad->state == SimAd::State::Loaded)
            any = true;
    overlay_.SetBannerVisible(any);
}

void SimAdCore::DestroyAd(const std::shared_ptr<SimAd>& ad) {
    if (!ad || ad->destroyed) return;
    // Set before `keepUntilLoaded` is released, because that may run the owner's destructor, which
    // can call DestroyAd again and must return at the check above. The state stays as it was, so
    // readers have to test `destroyed` as well.
    ad->destroyed = true;
    ad->keepUntilLoaded.reset();
    if (showing_ == ad) {
        showing_.reset();
        overlay_.HideFullscreen();
        // Balances the Pause sent by BeginDisplay. An ad may be released when no engine is
        // current, hence the extra test.
        if (settings.pauseAppWhileShowing && Engine::CurrentOrNull()) Engine::Current().PostAppEvent(AppEvent::Resume);
    }
    if (pendingShow_ == ad) pendingShow_.reset();
    if (ad->format == SimAdFormat::Banner) UpdateBannerStrip();
}

std::shared_ptr<SimAd> SimAdCore::latest(SimAdFormat format) const {
    std::shared_ptr<SimAd> newest;
    for (const auto& w : ads_) {
        auto ad = w.lock();
        if (!ad || ad->destroyed || ad->format != format) continue;
        // The list runs from oldest to newest, so the last match is the newest, but a visible
        // banner ends the search: an older visible one is preferred to a newer hidden one.
        if (format == SimAdFormat::Banner && ad->bannerVisible) return ad;
        newest = ad;
    }
    return newest;
}

// ---- the scripted controller ----

bool ScriptedAdController::CompleteInitialization() { return core_.FinishInit(); }

namespace {

// Runs `step` on `ad` when there is one; says whether there was.
template <class Step>
bool Settle(const std::shared_ptr<SimAd>& ad, Step step) {
    if (!ad) return false;
    step(ad);
    return true;
}

}  // namespace

bool ScriptedAdController::SucceedLoad(SimAdFormat format) {
    return Settle(core_.TakePendingLoad(format), [&](const auto& ad) { core_.FinishLoad(ad, true, 0, ""); });
}

bool ScriptedAdController::FailLoad(SimAdFormat format, const std::string& message, int code) {
    return Settle(core_.TakePendingLoad(format), [&](const auto& ad) { core_.FinishLoad(ad, false, code, message); });
}

bool ScriptedAdController::Display(SimAdFormat format) {
    return Settle(core_.pendingShow(format), [&](const auto& ad) { core_.BeginDisplay(ad); });
}

bool ScriptedAdController::FailDisplay(SimAdFormat format, const std::string& message) {
    return Settle(core_.pendingShow(format),
                  [&](const auto& ad) { core_.FailDisplay(ad, SimFailure::kInjected, message); });
}

bool ScriptedAdController::Click() {
    return Settle(core_.showing(), [&](const auto& ad) { core_.Click(ad); });
}

bool ScriptedAdController::EarnReward() {
    auto ad = core_.showing();
    // GrantReward refuses silently, so its conditions are repeated here to tell the caller whether
    // a reward was granted.
    if (!ad || ad->format != SimAdFormat::Rewarded || ad->rewardPaid) return false;
    core_.GrantReward(ad);
    return true;
}

bool ScriptedAdController::Close() {
    return Settle(core_.showing(), [&](const auto& ad) { core_.EndDisplay(ad); });
}

bool ScriptedAdController::PayRevenue(SimAdFormat format, double usd) {
    std::shared_ptr<SimAd> ad;
    // Banners do not use the full-screen slot, so they are looked up by latest() and must be
    // loaded. Another format can be paid only while it is the ad on screen.
    if (format == SimAdFormat::Banner) {
        ad = core_.latest(SimAdFormat::Banner);
        if (ad && ad->state != SimAd::State::Loaded) ad = nullptr;
    } else if (auto s = core_.showing(); s && s->format == format) {
        ad = s;
    }
    return Settle(ad, [&](const auto& a) { core_.Pay(a, usd); });
}

}  // namespace engine::sdk
