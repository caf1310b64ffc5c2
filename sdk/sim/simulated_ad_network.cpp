/*
 * Puts the interfaces of an ad SDK on top of SimAdCore. Each ad object pairs a SimAd with a box of
 * user handlers: its methods forward to the core, and the core's answers come back through the
 * ad's hooks, which look up the handlers in the box and call them, possibly on the simulation's
 * callback thread. Objects hold the core weakly and hooks hold the box weakly, so either side may
 * go away first. App-open ads differ: they are handed over by a completion callback once loaded,
 * while the other kinds are created first and then told to load.
 */
#include "sdk/sim/simulated_ad_network.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/engine.h"
#include "sdk/main_thread.h"

namespace engine::sdk {

const char* ToString(AdValuePrecision precision) {
    switch (precision) {
        case AdValuePrecision::Unknown: return "Unknown";
        case AdValuePrecision::Estimated: return "Estimated";
        case AdValuePrecision::PublisherProvided: return "PublisherProvided";
        case AdValuePrecision::Precise: return "Precise";
    }
    return "Unknown";
}

namespace {

// Converts dollars to millionths: 0.002 becomes 2000. Rounding matters because a product such as
// 0.0004 * 1,000,000 may land just below 400, and a plain cast would cut it to 399.
AdValue Micros(double usd) {
    return AdValue{static_cast<int64_t>(std::llround(usd * 1'000'000.0)), AdValuePrecision::Estimated, "USD"};
}

// RequestLoad itself turns away just destroyed and loading ads, so this keeps a load from
// overwriting the state of an ad that is ready, requested or on screen. Shown is allowed, which
// lets one object be loaded and shown repeatedly.
bool CanLoad(const SimAd& ad) {
    return ad.state == SimAd::State::Idle || ad.state == SimAd::State::LoadFailed || ad.state == SimAd::State::Shown;
}

// The handlers an ad's owner attached, shared with the ad's hooks (see Guarded in sim_ads.h). A hook holds the
// box weakly: once the ad object is gone, its hooks report nothing.
template <class H>
using HandlerBox = Guarded<H>;

// Calls the handler `member` with `args`, if the ad object is alive and the handler is set.
template <class H, class F, class... A>
void Call(const std::weak_ptr<HandlerBox<H>>& box, F H::*member, A&&... args) {
    // Get() returns a copy and releases its lock before the handler runs, so a handler may call
    // SetHandlers without deadlocking on the box's mutex. The locked `b` keeps the box alive
    // during the call.
    if (auto b = box.lock())
        if (auto f = b->Get().*member) f(std::forward<A>(args)...);
}

// The hooks of a load and of paid impressions, shared by every format whose object loads itself.
template <class H>
void HookLoadAndPaid(SimAd& ad, std::weak_ptr<HandlerBox<H>> w) {
    ad.onLoaded = [w] { Call(w, &H::onAdLoaded); };
    ad.onLoadFailed = [w](int code, const std::string& m) { Call(w, &H::onAdFailedToLoad, AdError{code, m}); };
    ad.onPaid = [w](double usd) { Call(w, &H::onPaidEvent, Micros(usd)); };
}

// What every full-screen ad object shares: its simulated ad, the core and the handler box.
template <class Base, class H>
class SimFullscreen : public Base {
public:
    SimFullscreen(std::shared_ptr<SimAdCore> core, std::shared_ptr<SimAd> ad)
        : core_(core), ad_(std::move(ad)), box_(std::make_shared<HandlerBox<H>>()) {}
    // Dropping the object has the same effect as Destroy(). Doing both is harmless, as DestroyAd
    // returns at once for an ad already destroyed.
    ~SimFullscreen() override {
        if (auto c = core_.lock()) c->DestroyAd(ad_);
    }
    void SetHandlers(H handlers) override { box_->Set(std::move(handlers)); }
    void Show() override {
        if (auto c = core_.lock()) c->RequestShow(ad_);
    }
    void Destroy() override {
        if (auto c = core_.lock()) c->DestroyAd(ad_);
    }

protected:
    std::weak_ptr<SimAdCore> core_;
    std::shared_ptr<SimAd> ad_;
    std::shared_ptr<HandlerBox<H>> box_;
};

class SimAppOpenAd final : public SimFullscreen<AppOpenAd, AppOpenAd::Handlers> {
public:
    SimAppOpenAd(std::shared_ptr<SimAdCore> core, std::shared_ptr<SimAd> ad) : SimFullscreen(std::move(core), ad) {
        std::weak_ptr<HandlerBox<Handlers>> w = box_;
        ad->onDisplayed = [w] {
            auto b = w.lock();
            if (!b) return;
            // A single copy serves both calls, so they come from the same handler set even if
            // SetHandlers runs in between. One displayed event is reported as presented first and
            // as an impression second.
            Handlers h = b->Get();
            if (h.onAdDidPresentFullScreenContent) h.onAdDidPresentFullScreenContent();
            if (h.onAdDidRecordImpression) h.onAdDidRecordImpression();
        };
        ad->onDisplayFailed = [w](int code, const std::string& m) {
            Call(w, &Handlers::onAdFailedToPresentFullScreenContent, AdError{code, m});
        };
        ad->onHidden = [w] { Call(w, &Handlers::onAdDidDismissFullScreenContent); };
        ad->onPaid = [w](double usd) { Call(w, &Handlers::onPaidEvent, Micros(usd)); };
    }
};

// Interstitial and rewarded ads: objects that load themselves and then show once; their handlers share names.
template <class Base>
class SimLoadableFullscreen : public SimFullscreen<Base, typename Base::Handlers> {
protected:
    using Handlers = typename Base::Handlers;
    using Parent = SimFullscreen<Base, Handlers>;

public:
    SimLoadableFullscreen(std::shared_ptr<SimAdCore> core, std::shared_ptr<SimAd> ad)
        : Parent(std::move(core), ad) {
        // `this->` is required because the base class depends on a template parameter, and an
        // unqualified `box_` would not be found.
        std::weak_ptr<HandlerBox<Handlers>> w = this->box_;
        HookLoadAndPaid(*ad, w);
        ad->onDisplayed = [w] { Call(w, &Handlers::onAdOpening); };
        ad->onDisplayFailed = [w](int code, const std::string& m) {
            Call(w, &Handlers::onAdFailedToShow, AdError{code, m});
        };
        ad->onHidden = [w] { Call(w, &Handlers::onAdClosed); };
    }
    void LoadAd(const AdRequest&) override {
        if (auto c = this->core_.lock(); c && CanLoad(*this->ad_)) c->RequestLoad(this->ad_);
    }
    // DestroyAd leaves the state unchanged, so a destroyed ad can still read Loaded; the second
    // test rules that out.
    bool IsLoaded() const override { return this->ad_->state == SimAd::State::Loaded && !this->ad_->destroyed; }
};

using SimInterstitialAd = SimLoadableFullscreen<InterstitialAd>;

class SimRewardedAd final : public SimLoadableFullscreen<RewardedAd> {
public:
    SimRewardedAd(std::shared_ptr<SimAdCore> core, std::shared_ptr<SimAd> ad)
        : SimLoadableFullscreen(std::move(core), ad) {
        std::weak_ptr<HandlerBox<Handlers>> w = box_;
        // The reward is fixed at 1 "coins", whatever the ad unit.
        ad->onRewarded = [w] { Call(w, &Handlers::onUserEarnedReward, Reward{"coins", 1}); };
    }
};

class SimBannerView final : public BannerView {
public:
    SimBannerView(std::shared_ptr<SimAdCore> core, std::shared_ptr<SimAd> ad, AdSize size)
        : core_(core), ad_(std::move(ad)), size_(size), box_(std::make_shared<HandlerBox<Handlers>>()) {
        std::weak_ptr<HandlerBox<Handlers>> w = box_;
        // A banner wants to be visible from the start, so FinishLoad displays it without a call to
        // Show(); calling Hide() before the answer keeps it off screen. Setting the field directly
        // is enough because nothing is loaded yet.
        ad_->bannerVisible = true;
        HookLoadAndPaid(*ad_, w);
    }
    ~SimBannerView() override {
        if (auto c = core_.lock()) c->DestroyAd(ad_);
    }
    void SetHandlers(Handlers handlers) override { box_->Set(std::move(handlers)); }
    void LoadAd(const AdRequest&) override {
        // Unlike full-screen ads, a loaded banner may be loaded again. Leaving Loaded stops its
        // current refresh cycle at the next tick, and a successful load starts a new one if the
        // banner is visible.
        if (auto c = core_.lock(); c && ad_->state != SimAd::State::Loading) {
            ad_->state = SimAd::State::Idle;
            c->RequestLoad(ad_);
        }
    }
    void Show() override {
        if (auto c = core_.lock()) c->SetBannerVisible(ad_, true);
    }
    void Hide() override {
        if (auto c = core_.lock()) c->SetBannerVisible(ad_, false);
    }
    void Destroy() override {
        if (auto c = core_.lock()) c->DestroyAd(ad_);
    }
    // Reports zero until the banner is loaded, so layouts reserve no space for an absent one.
    // Height is given for 160 dpi: 50 at 320 dpi has a density of 2 and yields 100 pixels.
    float GetHeightInPixels() const override {
        if (ad_->destroyed || ad_->state != SimAd::State::Loaded) return 0.0f;
        Engine* e = Engine::CurrentOrNull();
        const float density = e ? e->facts().dpi / 160.0f : 1.0f;
        return static_cast<float>(size_.height) * density;
    }

private:
    std::weak_ptr<SimAdCore> core_;
    std::shared_ptr<SimAd> ad_;
    AdSize size_;
    std::shared_ptr<HandlerBox<Handlers>> box_;
};

}  // namespace

SimAdSettings SimulatedAdNetworkSdk::DefaultSettings() {
    SimAdSettings s;
    s.networkName = "AdMob";
    // With these settings, handlers that touch game state have to pass the work on through
    // RunOnMainThread.
    s.callbacksOnWorkerThread = true;  // this SDK calls back from its own threads
    return s;
}

// The core has to live in a shared_ptr, because its delayed jobs lock a weak pointer to it before
// they run.
SimulatedAdNetworkSdk::SimulatedAdNetworkSdk(SimAdSettings settings)
    : core_(std::make_shared<SimAdCore>("Simulated ad network ads", std::move(settings))) {}

SimulatedAdNetworkSdk::~SimulatedAdNetworkSdk() = default;

void SimulatedAdNetworkSdk::Initialize(std::function<void()> onComplete) {
    MainThread::Attach();
    core_->RequestInit(std::move(onComplete));
}

void SimulatedAdNetworkSdk::RunOnMainThread(std::function<void()> action) { MainThread::Post(std::move(action)); }

void SimulatedAdNetworkSdk::LoadAppOpenAd(const std::string& unit, AdOrientation /*orientation*/,
                                          const AdRequest& /*request*/, AppOpenLoadCallback completion) {
    MainThread::Attach();
    auto ad = core_->NewAd(SimAdFormat::AppOpen, unit);
    auto object = std::make_shared<SimAppOpenAd>(core_, ad);
    // The hook must not hold the object strongly: the object owns the ad and the ad owns the hook,
    // so neither would be freed. `keepUntilLoaded` forms such a cycle on purpose, and it ends when
    // the load is answered, the ad is destroyed or the core goes away.
    std::weak_ptr<SimAppOpenAd> weak = object;
    ad->keepUntilLoaded = object;  // the answer hands the ad over; until then the simulation holds it
    // Shared so that both hooks refer to one callback object; a load settles one way, so just one
    // of them uses it.
    auto done = std::make_shared<AppOpenLoadCallback>(std::move(completion));
    ad->onLoaded = [weak, done] {
        if (auto o = weak.lock(); o && *done) (*done)(o, nullptr);
    };
    ad->onLoadFailed = [done](int code, const std::string& m) {
        // The error lives on this stack frame, so the pointer is valid only during the callback; a
        // receiver that needs it later must copy it.
        AdError error{code, m};
        if (*done) (*done)(nullptr, &error);
    };
    // Requested last, when the hooks and the owner are in place for the answer.
    core_->RequestLoad(ad);
}

// The returned object is the ad's owner, as the core's list is weak. A caller that drops the
// pointer destroys the ad, even in the middle of a load.
std::shared_ptr<InterstitialAd> SimulatedAdNetworkSdk::CreateInterstitialAd(const std::string& unit) {
    MainThread::Attach();
    return std::make_shared<SimInterstitialAd>(core_, core_->NewAd(SimAdFormat::Interstitial, unit));
}

std::shared_ptr<RewardedAd> SimulatedAdNetworkSdk::CreateRewardedAd(const std::string& unit) {
    MainThread::Attach();
    return std::make_shared<SimRewardedAd>(core_, core_->NewAd(SimAdFormat::Rewarded, unit));
}

std::shared_ptr<BannerView> SimulatedAdNetworkSdk::CreateBannerView(const std::string& unit, const AdSize& size,
                                                                    AdPosition /*position*/) {
    MainThread::Attach();
    return std::make_shared<SimBannerView>(core_, core_->NewAd(SimAdFormat::Banner, unit), size);
}

AdSize SimulatedAdNetworkSdk::FullWidthAdaptiveBannerSize() const {
    Engine* e = Engine::CurrentOrNull();
    const float density = e ? e->facts().dpi / 160.0f : 1.0f;
    // Taking the smaller side gives the same width in portrait and landscape. A 1080 x 2400 screen
    // at 480 dpi has a density of 3 and yields 360. Without an engine the result is 320, and the
    // lower bound on the density prevents a division by zero when the dpi is reported as 0.
    const int widthPx = e ? std::min(e->facts().screenWidth, e->facts().screenHeight) : 320;
    return AdSize{static_cast<int>(widthPx / std::max(density, 0.1f)), 50, true};
}

}  // namespace engine::sdk
