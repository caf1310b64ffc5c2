// Where the game finds its outside SDKs.
//
// Each SDK is reached through `Sdks::Mediation()`, `Sdks::AdNetwork()` and so on. Until something is installed
// the simulated SDKs are the embedded default: the first access installs the whole simulated set with its
// files in the per-user data folder (engine::DataDir()). Tests install their own set (often scripted) with
// InstallSimulatedSdks and go back to nothing with Sdks::Reset().
//
// Access is thread-safe (analytics may be reached from any thread); installing is done on the main thread
// while nothing else uses the SDKs.
#pragma once

#include <filesystem>
#include <memory>

#include "sdk/ad_network_sdk.h"
#include "sdk/attribution_sdk.h"
#include "sdk/firebase_sdk.h"
#include "sdk/mediation_sdk.h"

namespace engine::sdk {

class SimulatedMediationSdk;
class SimulatedAdNetworkSdk;
class SimulatedAppDependencies;
class SimulatedAnalytics;
class SimulatedRemoteConfig;
class SimulatedAttribution;

struct SdkSet {
    std::shared_ptr<MediationSdk> mediation;
    std::shared_ptr<AdNetworkSdk> adNetwork;
    std::shared_ptr<AppDependencies> dependencies;
    std::shared_ptr<AnalyticsSdk> analytics;
    std::shared_ptr<RemoteConfigSdk> remoteConfig;
    std::shared_ptr<AttributionSdk> attribution;
};

struct Sdks {
    static MediationSdk& Mediation();
    static AdNetworkSdk& AdNetwork();
    static AppDependencies& Dependencies();
    static AnalyticsSdk& Analytics();
    static RemoteConfigSdk& RemoteConfig();
    static AttributionSdk& Attribution();

    // Installs a full set (every member must be set).
    static void Install(SdkSet set);
    // Drops the installed set; the next access installs the simulated default again.
    static void Reset();
    static bool installed();
};

// The simulated set, with typed handles for tests.
struct SimulatedSdks {
    std::shared_ptr<SimulatedMediationSdk> mediation;
    std::shared_ptr<SimulatedAdNetworkSdk> adNetwork;
    std::shared_ptr<SimulatedAppDependencies> dependencies;
    std::shared_ptr<SimulatedAnalytics> analytics;
    std::shared_ptr<SimulatedRemoteConfig> remoteConfig;
    std::shared_ptr<SimulatedAttribution> attribution;
    SdkSet set() const;
};

// Makes the simulated SDKs with their files in `dataFolder` (analytics.jsonl, attribution.jsonl,
// remote_config.json). `scripted`: every load, show, initialization, dependency answer and fetch waits for the
// test to settle it.
SimulatedSdks MakeSimulatedSdks(const std::filesystem::path& dataFolder, bool scripted = false);
// Makes them and installs them.
SimulatedSdks InstallSimulatedSdks(const std::filesystem::path& dataFolder, bool scripted = false);

}  // namespace engine::sdk
