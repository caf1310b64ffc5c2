// The simulated ad SDKs in their automatic mode: latency, fill, failures, the full-screen overlay and its
// countdown, revenue, callbacks from the simulation's own thread.
#include "sdk_fixture.h"

#include <map>
#include "engine/ui/text.h"

#include "sdk/main_thread.h"

using namespace sdk_test;
using engine::sdk::SimFailure;

namespace {

// Runs the simulated ad SDKs on hand-driven time and checks what they report. A test changes the
// live settings, asks for a load or a show, moves time on with Step or Frames, and then compares
// the recorded callbacks and the overlay with what it expects. Listen feeds the mediation records;
// the ad network tests set handlers of their own.
class SimulatedAdsTest : public SdkTest {
  protected:
    engine::sdk::SimulatedMediationSdk& max() { return *sims_->mediation; }
    engine::sdk::SimulatedAdNetworkSdk& network() { return *sims_->adNetwork; }
    // Returns a reference into the installed settings, so it needs settings to be installed and is
    // valid as long as they stay so.
    const std::string& unit() const {
        return engine::sdk::Deployment::Current()->mediation.interstitialAdUnitId;
    }
    const std::string& rewardedUnit() const {
        return engine::sdk::Deployment::Current()->mediation.rewardedAdUnitId;
    }

    // Records what the mediation SDK reports, in order.
    std::vector<std::string> seen;
    // Filled by interstitial failures alone, from loading and from displaying alike; the rewarded
    // callbacks set in Listen record no failures.
    std::vector<int> errors;
    double paid = 0;
    // Both ad kinds write the same words into seen, so a test that mixes them could not tell them
    // apart. The sum in paid grows with interstitials only.
    void Listen() {
        engine::sdk::InterstitialCallbacks i;
        i.onLoaded = [this](const std::string&, const auto&) { seen.push_back("loaded"); };
        i.onLoadFailed = [this](const std::string&, const engine::sdk::MediationErrorInfo& e) {
            seen.push_back("load failed");
            errors.push_back(e.code);
        };
        i.onDisplayed = [this](const std::string&, const auto&) { seen.push_back("displayed"); };
        i.onDisplayFailed = [this](const std::string&, const engine::sdk::MediationErrorInfo& e,
                                   const auto&) {
            seen.push_back("display failed");
            errors.push_back(e.code);
        };
        i.onHidden = [this](const std::string&, const auto&) { seen.push_back("hidden"); };
        i.onRevenuePaid = [this](const std::string&, const engine::sdk::MediationAdInfo& info) {
            seen.push_back("paid");
            paid += info.revenue;
        };
        max().SetInterstitialCallbacks(i);
        engine::sdk::RewardedCallbacks r;
        r.onLoaded = [this](const std::string&, const auto&) { seen.push_back("loaded"); };
        r.onDisplayed = [this](const std::string&, const auto&) { seen.push_back("displayed"); };
        r.onReceivedReward = [this](const std::string&, const auto&, const auto&) {
            seen.push_back("reward");
        };
        r.onHidden = [this](const std::string&, const auto&) { seen.push_back("hidden"); };
        r.onRevenuePaid = [this](const std::string&, const auto&) { seen.push_back("paid"); };
        max().SetRewardedCallbacks(r);
    }
};

}  // namespace

TEST_F(SimulatedAdsTest, InterstitialLoadsAfterItsLatencyShowsTheOverlayPaysAndCloses) {
    // A reference to the settings in use, so later assignments act on the running simulation.
    auto& s = max().core().settings;
    s.loadLatency = 1.5;
    s.countdownSeconds = 5;
    s.autoCloseAfter = 1;
    s.revenuePerImpression = 0.003;
    bool initialized = false;
    max().SetOnSdkInitialized([&] { initialized = true; });
    max().SetSdkKey(engine::sdk::Deployment::Current()->mediation.sdkKey);
    max().Initialize();
    Step(s.initLatency + 0.05);
    ASSERT_TRUE(initialized);
    EXPECT_TRUE(max().hasValidKey());
    Listen();

    max().LoadInterstitial(unit());
    // With the time scale at 0 the scaled game clock stands still, so a latency counted on it
    // would never end. The steps reach 1.4 s, just short of the 1.5 s latency, and then 1.55 s,
    // just past it.
    engine::Time::set_timeScale(0);  // latency is real time
    Step(1.4);
    EXPECT_FALSE(max().IsInterstitialReady(unit()));
    Step(0.15);
    ASSERT_TRUE(max().IsInterstitialReady(unit()));

    max().ShowInterstitial(unit(), "win_replay");
    Frames(1);
    auto& overlay = max().core().overlay();
    ASSERT_TRUE(overlay.fullscreenVisible());
    EXPECT_EQ(overlay.kindText()->text, "Interstitial");
    EXPECT_EQ(overlay.countdownText()->text, "Ad ends in 5");
    bool hasAdLabel = false;
    for (auto* t : overlay.root()->GetComponentsInChildren<engine::Text>(true)) hasAdLabel |= t->text == "AD";
    EXPECT_TRUE(hasAdLabel);
    Step(2.05);
    EXPECT_TRUE(engine().facts().isPaused);  // the ad covers the game like a separate screen
    // After 2.05 s of the 5 s countdown 2.95 s are left, and the label rounds up to 3.
    EXPECT_EQ(overlay.countdownText()->text, "Ad ends in 3");
    // This brings the total past 6 s: 5 s of countdown plus the 1 s after which the ad closes
    // itself.
    Step(4);
    EXPECT_FALSE(overlay.fullscreenVisible());
    // The pause is checked one frame after the overlay has gone, which gives the engine a frame to
    // resume.
    Frames(1);
    EXPECT_FALSE(engine().facts().isPaused);
    // Revenue belongs to the impression, so "paid" follows "displayed" and does not wait for the
    // ad to close.
    EXPECT_EQ(seen, (std::vector<std::string>{"loaded", "displayed", "paid", "hidden"}));
    EXPECT_DOUBLE_EQ(paid, 0.003);
    EXPECT_FALSE(max().IsInterstitialReady(unit()));  // used up

    // Showing with nothing loaded fails to display.
    max().ShowInterstitial(unit(), "");
    Frames(1);
    EXPECT_EQ(seen.back(), "display failed");
    EXPECT_EQ(errors.back(), SimFailure::kNotReady);
}

TEST_F(SimulatedAdsTest, RewardedPaysWhenTheCountdownEndsAndClosingEarlyPaysNothing) {
    auto& s = max().core().settings;
    s.loadLatency = 0.5;
    s.countdownSeconds = 3;
    s.autoCloseAfter = -1;  // only the close button
    Listen();
    max().LoadRewardedAd(rewardedUnit());
    Step(0.6);
    max().ShowRewardedAd(rewardedUnit(), "get_cash");
    Frames(1);
    auto& overlay = max().core().overlay();
    ASSERT_TRUE(overlay.fullscreenVisible());
    EXPECT_EQ(overlay.countdownText()->text, "Reward in 3");
    Step(1);
    overlay.closeButton()->Press();  // before the countdown ends
    Frames(1);
    EXPECT_FALSE(overlay.fullscreenVisible());
    // Closed after about 1 s of 3, the ad has still earned its impression revenue, but there is no
    // "reward" entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"loaded", "displayed", "paid", "hidden"}));

    seen.clear();
    max().LoadRewardedAd(rewardedUnit());
    Step(0.6);
    max().ShowRewardedAd(rewardedUnit(), "get_cash");
    // Just past the 3 s countdown: the reward is earned here, while the overlay stays open because
    // automatic closing is off.
    Step(3.1);
    EXPECT_EQ(overlay.countdownText()->text, "Reward earned");
    EXPECT_TRUE(overlay.fullscreenVisible());  // waits for the player
    Step(10);
    overlay.closeButton()->Press();
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"loaded", "displayed", "paid", "reward", "hidden"}));
}

TEST_F(SimulatedAdsTest, FillRateFailureInjectionAndNoNetwork) {
    auto& s = max().core().settings;
    s.loadLatency = 0.2;
    Listen();
    // The step of 0.25 s outlasts the 0.2 s latency, so the result of the load is known when this
    // returns.
    auto loadOnce = [&] {
        max().LoadInterstitial(unit());
        Step(0.25);
    };
    // The counter is used up by the first two loads, so the third one fills and leaves an ad
    // ready.
    s.failNextLoads = 2;
    loadOnce();
    loadOnce();
    loadOnce();
    EXPECT_EQ(errors, (std::vector<int>{SimFailure::kInjected, SimFailure::kInjected}));
    EXPECT_TRUE(max().IsInterstitialReady(unit()));
    max().ShowInterstitial(unit(), "");  // use it up
    // Set after the show call above, so it does not hit that ad but waits for the next show, near
    // the end of these steps. Setting it earlier would make the first ad fail and leave none for
    // the later check.
    s.failNextShows = 1;
    Frames(1);
    max().core().overlay().closeButton()->Press();
    Frames(1);

    errors.clear();
    s.fillRate = 0;
    loadOnce();
    s.fillRate = 1;
    s.noNetwork = true;
    loadOnce();
    s.noNetwork = false;
    // An offline device gives the same error code as the simulation's own noNetwork switch, so the
    // list below ends with two equal codes.
    engine().facts().reachability = engine::NetworkReachability::NotReachable;  // the device is offline
    loadOnce();
    EXPECT_EQ(errors,
              (std::vector<int>{SimFailure::kNoFill, SimFailure::kNoNetwork, SimFailure::kNoNetwork}));
    engine().facts().reachability = engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    loadOnce();
    ASSERT_TRUE(max().IsInterstitialReady(unit()));
    max().ShowInterstitial(unit(), "");
    Frames(1);
    EXPECT_EQ(seen.back(), "display failed");  // the injected display failure
    EXPECT_EQ(errors.back(), SimFailure::kInjected);

    // A fill rate of one half fills about half of many loads, the same way for the same seed.
    s.fillRate = 0.5;
    errors.clear();
    int filled = 0;
    // At one half, 200 loads fill about 100 times with a standard deviation of about 7, so the
    // limits of 70 and 130 leave more than four deviations on either side.
    for (int i = 0; i < 200; ++i) {
        max().LoadInterstitial(unit());
        Step(0.25);
        if (max().IsInterstitialReady(unit())) {
            ++filled;
            // The ad is shown and closed before the next round; one left ready would be counted
            // again even if the next load failed.
            max().ShowInterstitial(unit(), "");
            Frames(1);
            max().core().overlay().closeButton()->Press();
            Frames(1);
        }
    }
    EXPECT_GT(filled, 70);
    EXPECT_LT(filled, 130);
}

TEST_F(SimulatedAdsTest, AdNetworkCallsBackFromItsOwnThreadAndPaysInMicros) {
    auto& s = network().core().settings;
    s.loadLatency = 0.3;
    s.revenuePerImpression = 0.001234;
    s.countdownSeconds = 1;
    s.autoCloseAfter = 0.5;
    // The thread checks below make sense only in this mode, so the test stops here if the default
    // has changed.
    ASSERT_TRUE(s.callbacksOnWorkerThread);

    // Guards the local seen and value, which the SDK's thread writes while the test reads them.
    // This seen hides the fixture's member of the same name.
    std::mutex m;
    std::vector<std::pair<std::string, bool>> seen;  // callback, on the main thread
    engine::sdk::AdValue value;
    auto note = [&](const char* what) {
        std::lock_guard lock(m);
        seen.emplace_back(what, std::this_thread::get_id() == mainThread_);
    };
    bool initialized = false;
    network().Initialize([&] {
        note("initialized");
        // The flag is set on the main thread, where the test also reads it, so it needs no lock.
        engine::sdk::Sdks::AdNetwork().RunOnMainThread([&] {
            note("initialized, forwarded");
            initialized = true;
        });
    });
    auto ad =
        network().CreateInterstitialAd(engine::sdk::Deployment::Current()->adNetwork.interstitialAdUnitId);
    engine::sdk::InterstitialAd::Handlers h;
    h.onAdLoaded = [&] { note("loaded"); };
    h.onAdOpening = [&] { note("opening"); };
    h.onPaidEvent = [&](const engine::sdk::AdValue& v) {
        // note takes and releases the mutex itself, so it must run before the lock below. The
        // mutex is not recursive, and calling note with it held would deadlock.
        note("paid");
        std::lock_guard lock(m);
        value = v;
    };
    h.onAdClosed = [&] { note("closed"); };
    ad->SetHandlers(h);
    ad->LoadAd({});
    // Callbacks arrive on another thread: wait for each by running frames (the simulation decides on frames).
    auto waitFor = [&](size_t n) {
        for (int i = 0; i < 600; ++i) {
            {
                std::lock_guard lock(m);
                if (seen.size() >= n) return;
            }
            Frames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    // Three entries are due: the initialization, its forwarded part and the load.
    waitFor(3);
    ASSERT_TRUE(initialized);
    ASSERT_TRUE(ad->IsLoaded());
    ad->Show();
    // Covers the 1 s countdown and the 0.5 s until the ad closes itself; the wait for six entries
    // then allows for the thread's delay.
    Step(1.6);
    waitFor(6);
    std::lock_guard lock(m);
    // Initialization and the load run side by side; the ad's own callbacks come in their order.
    std::map<std::string, bool> onMain(seen.begin(), seen.end());
    // The map compares the callbacks and their threads without regard to order, because
    // initialization and load may finish either way round. The order of the last three is checked
    // separately.
    EXPECT_EQ(onMain, (std::map<std::string, bool>{{"initialized", false},
                                                   {"initialized, forwarded", true},
                                                   {"loaded", false},
                                                   {"opening", false},
                                                   {"paid", false},
                                                   {"closed", false}}));
    std::vector<std::string> last;
    for (size_t i = seen.size() - 3; i < seen.size(); ++i) last.push_back(seen[i].first);
    EXPECT_EQ(last, (std::vector<std::string>{"opening", "paid", "closed"}));
    // Micros are millionths of the currency unit: 0.001234 × 1,000,000 = 1234.
    EXPECT_EQ(value.valueMicros, 1234);
    EXPECT_EQ(value.precision, engine::sdk::AdValuePrecision::Estimated);
}

TEST_F(SimulatedAdsTest, AppOpenLoadHandsTheAdOverAndBannersPayWhileVisible) {
    auto& s = network().core().settings;
    s.loadLatency = 0.2;
    // With callbacks kept off the worker thread, the plain variables below need no lock.
    s.callbacksOnWorkerThread = false;
    s.bannerRefreshSeconds = 10;
    s.bannerRevenuePerImpression = 0.0005;
    std::shared_ptr<engine::sdk::AppOpenAd> appOpen;
    network().LoadAppOpenAd("unit", engine::sdk::AdOrientation::Portrait, {},
                            [&](std::shared_ptr<engine::sdk::AppOpenAd> ad, const engine::sdk::AdError* e) {
                                // A null error means success. Storing the shared pointer keeps the
                                // ad alive after the callback returns.
                                EXPECT_EQ(e, nullptr);
                                appOpen = ad;
                            });
    Step(0.25);
    ASSERT_TRUE(appOpen);

    int payments = 0;
    auto banner = network().CreateBannerView("banner", network().FullWidthAdaptiveBannerSize(),
                                             engine::sdk::AdPosition::Bottom);
    engine::sdk::BannerView::Handlers h;
    h.onPaidEvent = [&](const engine::sdk::AdValue&) { ++payments; };
    banner->SetHandlers(h);
    EXPECT_EQ(banner->GetHeightInPixels(), 0.0f);  // nothing loaded yet
    banner->LoadAd({});
    Step(0.25);
    EXPECT_EQ(payments, 1);
    EXPECT_TRUE(network().core().overlay().bannerVisible());
    // The height is 50 density-independent units, and 160 dpi is one pixel per unit; at 320 dpi it
    // would be 100 pixels.
    EXPECT_FLOAT_EQ(banner->GetHeightInPixels(), 50 * engine().facts().dpi / 160.0f);
    // The first payment came with the load, and 20.1 s hold two refreshes of 10 s, which makes
    // three.
    Step(20.1);
    EXPECT_EQ(payments, 3);
    banner->Hide();
    EXPECT_FALSE(network().core().overlay().bannerVisible());
    // Long enough for about three more refreshes, so an unchanged count shows that a hidden banner
    // earns nothing.
    Step(30);
    EXPECT_EQ(payments, 3);
    banner->Destroy();
    // Showing a destroyed banner must have no effect, not bring it back.
    banner->Show();
    EXPECT_FALSE(network().core().overlay().bannerVisible());
}
